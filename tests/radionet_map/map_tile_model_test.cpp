// What a radio map tile makes of the statistics: the receivers of the
// "&"-separated texts, the times of the page, the colour of a status, the
// level of a receiver and the lines of the hint and information window.

#include "radionet/map/map_model.h"

#include <gtest/gtest.h>

#include <clocale>

#include <string>
#include <vector>

#include "foundation/convert_error.h"
#include "radio/packet_format.h"
#include "support/scoped_locale.h"

namespace {

// Checks without widgets how statistics texts become receiver entries and how a filled record
// becomes a colour state and lines of text. SetReceivers reads its texts as parallel columns for
// source, level, time and packets, matched by position between the "&" signs. Records are then
// filled directly and handed to StatusColorState, HintLines and InfoLines. This fixed moment is
// passed as the current time, so that no result depends on the day of the run.
const QDateTime kNow(QDate(2026, 12, 10), QTime(13, 0));

TEST(MapTileReceivers, ItemsUntilATdveNumberZero) {
  FK_RECEIVER_LIST list;
  // The number 0 in front ends the reading at once, so the 2 behind it is never taken.
  radionet::SetReceivers(list, "0&2", "-70", "", "", kNow);
  EXPECT_EQ(list.Count(), 0);
  // '2&0&3': the entry of TDV-E 2, then the reading stops (no second copy).
  radionet::SetReceivers(list, "2&0&3", "-70/-71&-80&-90", "", "5&6&7", kNow);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(0)->MasterIndex, 2);
  EXPECT_EQ(list.Get(0)->LevelText, "-70/-71");
  EXPECT_EQ(list.Get(0)->Packets, 5u);
  EXPECT_EQ(list.Get(1), nullptr);
}

TEST(MapTileReceivers, OneReceiverGetsACopyWithTheLastLevel) {
  FK_RECEIVER_LIST list;
  radionet::SetReceivers(list, "5", "-80/-85", "10/12 14:35:20", "12", kNow);
  // A text of exactly one item yields two entries: the first keeps the whole level text, the
  // second only the value after the last slash. The hint counts the entries behind the first,
  // hence one receiver.
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(0)->LevelText, "-80/-85");
  EXPECT_EQ(list.Get(1)->LevelText, "-85");
  EXPECT_EQ(list.Get(1)->MasterIndex, 5);
  EXPECT_EQ(list.Get(1)->Packets, 12u);
  radionet::RadioBlockRecord r;
  r.DeviceType = radionet::kKindIrbas;
  r.Receivers = list;
  const std::vector<std::string> hint = radionet::HintLines(r);
  ASSERT_GE(hint.size(), 4u);
  EXPECT_EQ(hint[3], "Приёмников: 1");
  EXPECT_EQ(hint[4], "Лучший: ТДВ-Э 5");
  EXPECT_EQ(hint[5], "        Уровень: -80/-85");
}

TEST(MapTileReceivers, RetransmitterItemsAndTheirDigits) {
  FK_RECEIVER_LIST list;
  // The digits after the arrow hold the block number in the last five places: 1100042 = 11 *
  // 100000 + 42, so "11-42". With an arrow the number in front is not kept as a TDV-E number, and
  // an arrow with nothing behind it gives identifier 0 without ending the list.
  radionet::SetReceivers(list, "3<-1100042&<-&7", "", "", "", kNow);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(radio::BlockIdToText(list.Get(0)->Retransmitter), "11-42");
  EXPECT_EQ(list.Get(0)->MasterIndex, 0);
  EXPECT_EQ(list.Get(0)->SourceText(), "11-42");
  EXPECT_EQ(list.Get(1)->Retransmitter.Value(), 0u);
  EXPECT_EQ(list.Get(1)->SourceText(), "?");
  EXPECT_EQ(list.Get(2)->MasterIndex, 7);
  // The leading number modulo 256.
  radionet::SetReceivers(list, "258&1", "", "", "", kNow);
  // The number is stored in one byte: 258 - 256 = 2. It is not 0, so the reading goes on.
  EXPECT_EQ(list.Get(0)->MasterIndex, 2);
}

TEST(MapTileReceivers, LevelIsTheLastValue) {
  const struct {
    const char* text;
    double level;
  } cases[] = {{"-71.5/-80", -80}, {"abc", 0}, {"-63.5", -63.5}, {"-1/-2/-3/-77.25", -77.25}, {"", 0}};
  // The part after the last slash counts, however many values precede it; text that is no number,
  // or none at all, gives 0.
  for (const auto& c : cases) {
    FK_RECEIVER r;
    r.LevelText = c.text;
    EXPECT_DOUBLE_EQ(r.Level(), c.level) << c.text;
  }
}

TEST(MapTileTimes, DoutTimeTakesThisYearUnlessThatIsAnHourAhead) {
  const QDateTime at13(QDate(2026, 12, 10), QTime(13, 0));
  const QDateTime at14(QDate(2026, 12, 10), QTime(14, 0));
  // The text has no year. Seen from 13:00, 14:35:20 lies 1:35:20 ahead, more than an hour, so the
  // year before is taken; from 14:00 it is only 35:20 ahead and this year stands.
  EXPECT_EQ(radionet::ParseDoutTime("10/12 14:35:20", at13), QDateTime(QDate(2025, 12, 10), QTime(14, 35, 20)));
  EXPECT_EQ(radionet::ParseDoutTime("10/12 14:35:20", at14), QDateTime(QDate(2026, 12, 10), QTime(14, 35, 20)));
  // The day comes first, so this is 1 February, and other separators than slash and space are
  // accepted.
  EXPECT_EQ(radionet::ParseDoutTime("01.02-03:04:05", at14), QDateTime(QDate(2026, 2, 1), QTime(3, 4, 5)));
  // An impossible day, month or hour raises an error, as do empty and meaningless texts, instead
  // of yielding some default time.
  for (const char* bad : {"", "32/12 10:00:00", "10/13 10:00:00", "10/12 25:00:00", "x"})
    EXPECT_THROW(radionet::ParseDoutTime(bad, at14), EConvertError) << bad;
}

TEST(MapTileColours, StatusGivesTheColourState) {
  radionet::RadioBlockRecord r;
  r.DeviceType = radionet::kKindRetransmitter;
  const struct {
    uint8_t kind;
    const char* status;
    uint8_t state;
  } cases[] = {
      {radionet::kKindRetransmitter, "Активен (12)", radionet::kColorGood},
      {radionet::kKindRetransmitter, "активен", radionet::kColorBad},
      {radionet::kKindRetransmitter, "", radionet::kColorBad},
      {radionet::kKindTdve, "Ok", radionet::kColorGood},
      {radionet::kKindTdve, "OK", radionet::kColorBad},
  };
  for (const auto& c : cases) {
    r.DeviceType = c.kind;
    // Both fields get the same text, and the kind decides which one is judged. The comparison
    // minds the case: "Ok" is good but "OK" is bad, and a retransmitter's text may continue after
    // "Активен".
    r.RtrStatus = c.status;
    r.MasterState = c.status;
    EXPECT_EQ(radionet::StatusColorState(r), c.state) << c.status;
  }
  radionet::RadioBlockRecord plain;
  plain.DeviceType = radionet::kKindTdvk;
  // With no channel there is nothing to judge, so the state is neither good nor bad.
  EXPECT_EQ(radionet::StatusColorState(plain), radionet::kColorPlain);
  CS_INFO k1;
  k1.Name = "K1";
  k1.State = 3;
  plain.Channels.AddOrReplace(k1);
  EXPECT_EQ(radionet::StatusColorState(plain), radionet::kColorBad);
  k1.State = 0;
  // The name is the key: the new K1 takes the place of the faulty one, so the count stays 1 and
  // the bad state disappears.
  plain.Channels.AddOrReplace(k1);
  EXPECT_EQ(plain.Channels.Count(), 1);
  EXPECT_EQ(radionet::StatusColorState(plain), radionet::kColorGood);
  EXPECT_EQ(radionet::ColorOfState(radionet::kColorSelected), 0xFFC1C1u);
  EXPECT_EQ(radionet::ColorOfState(radionet::kColorBad), 0xB7B7FFu);
}

TEST(MapTileLines, ChannelStatesAndInformationLines) {
  CS_INFO c;
  // 6 still has a name; 7 lies past it and must give "?".
  c.State = 7;
  EXPECT_EQ(c.StateName(), "?");
  c.State = 6;
  EXPECT_EQ(c.StateName(), "Не подключен");

  testsupport::ScopedLocale ru(LC_ALL, testsupport::kRussianLocale);
  // The lines below expect a decimal comma, which needs this locale; the checks above have already
  // run by then.
  if (!ru.active()) GTEST_SKIP() << "no Russian locale";
  radionet::RadioBlockRecord r;
  r.DeviceType = radionet::kKindRetransmitter;
  // The lower half of the identifier comes first in the braces, so this is 11-42.
  r.BlockId = BLOCK_ID{42, 11};
  // Exactly halfway between two tenths: the expected "12,3" means that a half is rounded up.
  r.Snr = 12.25f;
  r.Zona = 3;
  r.RtrTable.Add({BLOCK_ID{0, 0}, 1, -70.5f});
  CS_INFO ch;
  ch.Name = "K1";
  ch.Value = "12";
  ch.Active = 1;
  r.Channels.Add(ch);
  const std::vector<std::string> info = radionet::InfoLines(r);
  ASSERT_GE(info.size(), 12u);
  EXPECT_EQ(info[0], "Ретранслятор: 11-42");
  EXPECT_EQ(info[1], "Сигнал/шум: 12,3 дБ");
  EXPECT_EQ(info[4], "Зона: 3");
  EXPECT_EQ(info[8], "Таблица ретрансляторов:");
  EXPECT_EQ(info[9], "1:0-0 Зона=1 Ур=-70,5");
  EXPECT_EQ(info[10], "Количество каналов: 1");
  EXPECT_EQ(info[11], "    K1:12 (Активен OK)");
  const std::vector<std::string> hint = radionet::HintLines(r);
  EXPECT_EQ(hint[0], "Тип: Ретранслятор");
  EXPECT_EQ(hint[9], "Записей в таблице ретрансляторов 1");
}

TEST(MapTileLines, TextsAreCutToWholeCharacters) {
  // The limit counts characters, not bytes: these Cyrillic letters take two bytes each in UTF-8,
  // so three of them are six bytes.
  EXPECT_EQ(radionet::CutText("абвгд", 3), "абв");
  EXPECT_EQ(radionet::CutText("abc", 3), "abc");
  EXPECT_EQ(radionet::CutText("", 3), "");
}

}  // namespace
