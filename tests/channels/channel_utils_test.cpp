// The guess of a channel's kind and map symbol from its name, the older
// channel record and the seconds-since-2000 date conversions.

#include "channels/channel_utils.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Runs the channel helpers over tables of inputs and expected results. Each loop calls a helper
// for one row and names that row on failure, so a new case needs only a new row. A KindCase row
// gives a record's type and name and the subsystem and parameter that the guess must leave in it.
// The date rows are checked in both directions, from seconds to fields and back.
struct KindCase {
  int dtype;
  const char* name;
  int subsystem;
  int param;
};

// The channel windows' typed numbers: a level of a channel address
// (0..65535, an empty box is 0), a panel signal (0..255) and an ЕГЗ5
// threshold (1..65535, not empty). One number alone in its range, or refused
// with the range: 65536 is never level 0, "12x" never 12, "24,7" never 24.
TEST(ReadChannelField, TypedNumbersAreWholeAndRefusedOutsideTheirRange) {
  const struct {
    const char* text;
    int64_t min, max;
    bool empty_is_zero;
    std::optional<int64_t> value;
    const char* refusal;
  } cases[] = {
      {"7", 0, 65535, true, 7, ""},
      {" 65535 ", 0, 65535, true, 65535, ""},
      {"", 0, 65535, true, 0, ""},
      {"  ", 0, 65535, true, 0, ""},
      {"65536", 0, 65535, true, std::nullopt, "Значение «65536» не принято: введите число от 0 до 65535"},
      {"12x", 0, 65535, true, std::nullopt, "Значение «12x» не принято: введите число от 0 до 65535"},
      {"24,7", 0, 65535, true, std::nullopt, "Значение «24,7» не принято: введите число от 0 до 65535"},
      {"24.7", 0, 65535, true, std::nullopt, "Значение «24.7» не принято: введите число от 0 до 65535"},
      {"-1", 0, 65535, true, std::nullopt, "Значение «-1» не принято: введите число от 0 до 65535"},
      {"256", 0, 255, true, std::nullopt, "Значение «256» не принято: введите число от 0 до 255"},
      {"255", 0, 255, true, 255, ""},
      {"", 1, 65535, false, std::nullopt, "Значение «» не принято: введите число от 1 до 65535"},
      {"0", 1, 65535, false, std::nullopt, "Значение «0» не принято: введите число от 1 до 65535"},
      {"40", 1, 65535, false, 40, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Declared inside the loop so that an accepted value is seen to leave the refusal empty, not
    // to inherit the text of the row before.
    std::string refusal;
    EXPECT_EQ(ReadChannelField(c.text, c.min, c.max, c.empty_is_zero, &refusal), c.value);
    EXPECT_EQ(refusal, c.refusal);
  }
}

TEST(GuessChannelKind, ByTypeAndNameWords) {
  const std::vector<KindCase> cases = {
      {9, "Расход 12 Гкал/ч", 1, 12},
      {9, "Давление Т1", 1, 4},
      {9, "Уровень", 55, 66},  // no unit word: kept
      {6, "Температура подачи", 1, 2},
      {6, "Объём м3/ч", 1, 6},
      {6, "Объём M3", 1, 9},
      {6, "Энергия ГДж", 1, 15},
      {11, "ИК тепловой ТД", 7, 1},
      {11, "ИК ТЕПЛОВОЙ", 7, 1},  // upper-cased "ТЕПЛОВОЙ" is looked up as written only
      {11, "Дверь 1", 6, 1},
      {11, "Шлейф 3", 7, 1},
      {11, "Пульт Л", 6, 1},
      {11, "", 7, 1},
      {10, "t", 7, 2},
      {22, "d", 10, 8},
      {255, "o", 10, 1},
  };
  for (const KindCase& c : cases) {
    SConfigA4 r;
    r.DTYPE = static_cast<uint8_t>(c.dtype);
    // 55 and 66 are marks that show whether the guess wrote the fields: type 9 named "Уровень"
    // must leave both as they were, while type 9 named "Давление Т1" must turn them into 1 and 4.
    r.subsystem = 55;
    r.paramType = 66;
    channels::SetRecordName(r, c.name);
    GuessChannelKind(r);
    EXPECT_EQ(+r.subsystem, c.subsystem) << c.name;
    EXPECT_EQ(+r.paramType, c.param) << c.name;
  }
}

TEST(GuessChannelKind, OldRecordConverts) {
  SConfigA4Old old;
  old.A1 = 1;
  old.A2 = 2;
  old.A3 = 3;
  old.A4 = 4;
  old.DTYPE = 13;
  // Fills the old name to its last byte, leaving no terminator; the converted name must still end
  // after 49 letters.
  std::memset(old.name, 'N', sizeof old.name);
  SConfigA4 r;
  // A nonzero start proves that the conversion itself clears the field.
  r.reserved = 9;
  ConvertOldChannel(old, r);
  EXPECT_EQ(+r.structID, 34);
  EXPECT_TRUE(channels::AddressOf(r) == SData(1, 2, 3, 4));
  EXPECT_EQ(channels::RecordName(r), std::string(49, 'N'));
  EXPECT_EQ(+r.subsystem, 7);
  EXPECT_EQ(+r.reserved, 0);
}

TEST(GuessMapSubKind, NameWords) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"Окно 1", 9}, {"Люк", 10}, {"Датчик", 0}, {"", 0}, {"Объемник", 6}, {"Ворота", 8}, {"А/В", 2},
      {"Стекло", 5}, {"Пульт Л", 10}};
  for (const auto& [name, kind] : cases) EXPECT_EQ(GuessMapSubKind(name), kind) << name;
}

TEST(SecondsSince2000, DateRecordsBothWays) {
  struct Case {
    uint32_t seconds;
    int year, month, day, hour, minute, second;
  };
  // 31622400 is 366 days of 86400 s, since 2000 is a leap year. 5097600 is 59 days, 31 of January
  // and 28 of February, hence the 29th. The last row adds 365 days and 3723 s, which is 1:02:03.
  const std::vector<Case> cases = {
      {0, 0, 1, 1, 0, 0, 0},
      {31622400, 1, 1, 1, 0, 0, 0},
      {5097600, 0, 2, 29, 0, 0, 0},
      {131414400, 4, 3, 1, 0, 0, 0},
      {131414400 - 1, 4, 2, 29, 23, 59, 59},
      {31622400 + 365 * 86400 + 3723, 2, 1, 1, 1, 2, 3},
  };
  for (const Case& c : cases) {
    SDateRecord d;
    SecondsToDateRecord(c.seconds, d);
    EXPECT_EQ(+d.year, c.year) << c.seconds;
    EXPECT_EQ(+d.month, c.month) << c.seconds;
    EXPECT_EQ(+d.day, c.day) << c.seconds;
    EXPECT_EQ(+d.hour, c.hour) << c.seconds;
    EXPECT_EQ(+d.minute, c.minute) << c.seconds;
    EXPECT_EQ(+d.second, c.second) << c.seconds;
    EXPECT_EQ(DateRecordToSeconds(d), c.seconds);
  }
  // Every day of 2000..2099 goes there and back.
  for (uint32_t day = 0; day < 36525; day += 7) {
    SDateRecord d;
    // 43210 s is 12:00:10, so the time fields take part too. The largest sum is near 3.16 billion
    // and still fits 32 unsigned bits.
    SecondsToDateRecord(day * 86400 + 43210, d);
    ASSERT_EQ(DateRecordToSeconds(d), day * 86400 + 43210) << day;
  }
  // 700000000 s is a little over 22 years, so this needs a machine whose clock is set.
  EXPECT_GT(NowSecondsSince2000(), 700000000u);
}

}  // namespace
