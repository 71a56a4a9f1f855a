// The meter serials typed into a window as block names: one field, and the
// range "от".."до" of a meter list, each text read whole; a slip, a number
// out of its field or an empty text is refused, naming the field and the
// text, and the range in force stays as it was.

#include "gasstand/serial_range.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace gasstand;

constexpr uint32_t Serial(uint32_t year, uint32_t number) { return year << 16 | number; }

TEST(SerialRange, TypedRangeIsTakenWholeOrRefusedKeepingTheRangeBefore) {
  const SerialRange before{Serial(10, 1), Serial(13, 0)};
  struct Case {
    const char* from;
    const char* to;
    std::optional<SerialRange> taken;  // empty: refused
    const char* refused_field;
    const char* refused_text;
  };
  const Case cases[] = {
      {"10-01", "14-00", SerialRange{Serial(10, 1), Serial(14, 0)}, nullptr, nullptr},
      {"10-00100", " 10-65535 ", SerialRange{Serial(10, 100), Serial(10, 65535)}, nullptr, nullptr},
      {"0-0", "255-65535", SerialRange{0, Serial(255, 65535)}, nullptr, nullptr},
      // From above to is taken as typed: the range then holds nothing.
      {"14-00", "10-01", SerialRange{Serial(14, 0), Serial(10, 1)}, nullptr, nullptr},
      // Slips: never the leading digits (10-12, 10-2, 10-0, year 10).
      {"10-01", "2023-12x", std::nullopt, "Показать до", "2023-12x"},
      {"10-12x", "14-00", std::nullopt, "Показать от", "10-12x"},
      {"10-01", "10-2 5", std::nullopt, "Показать до", "10-2 5"},
      {"10-", "14-00", std::nullopt, "Показать от", "10-"},
      {"10", "14-00", std::nullopt, "Показать от", "10"},
      {"10-01", "10-1,5", std::nullopt, "Показать до", "10-1,5"},
      // Out of the fields: year 0..255, number 0..65535.
      {"256-1", "14-00", std::nullopt, "Показать от", "256-1"},
      {"10-01", "10-65536", std::nullopt, "Показать до", "10-65536"},
      {"10-01", "2023-123456", std::nullopt, "Показать до", "2023-123456"},
      {"-1-5", "14-00", std::nullopt, "Показать от", "-1-5"},
      // Empty: no meaning of its own in these fields.
      {"", "14-00", std::nullopt, "Показать от", ""},
      {"10-01", "", std::nullopt, "Показать до", ""},
      // The first refused field is named.
      {"x", "y", std::nullopt, "Показать от", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " .. " + c.to);
    SerialRange in_force = before;
    const std::optional<std::string> refusal = TakeSerialRange(in_force, c.from, c.to);
    if (c.taken) {
      EXPECT_EQ(refusal, std::nullopt);
      EXPECT_EQ(in_force, *c.taken);
      continue;
    }
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(in_force, before) << "the range before stays in force";
    EXPECT_EQ(refusal->rfind(std::string(c.refused_field) + "\n", 0), 0u) << *refusal;
    EXPECT_NE(refusal->find(std::string("Неверный номер радиоблока: ") + c.refused_text + "\n"), std::string::npos)
        << *refusal;
    EXPECT_NE(refusal->find("(год 0..255, номер 0..65535)"), std::string::npos) << *refusal;
  }
}

TEST(SerialRange, EndsAreHeldAndAnUpsideDownOrUntypedRangeHoldsNothing) {
  const SerialRange range{Serial(10, 1), Serial(14, 0)};
  EXPECT_FALSE(range.Empty());
  for (uint32_t held : {Serial(10, 1), Serial(11, 0), Serial(13, 65535), Serial(14, 0)})
    EXPECT_TRUE(range.Holds(held)) << std::hex << held;
  for (uint32_t outside : {Serial(10, 0), Serial(14, 1), 0u}) EXPECT_FALSE(range.Holds(outside)) << std::hex << outside;
  const SerialRange upside_down{Serial(14, 0), Serial(10, 1)};
  const SerialRange untyped;
  for (const SerialRange& empty : {upside_down, untyped}) {
    EXPECT_TRUE(empty.Empty());
    for (uint32_t s : {0u, Serial(10, 1), Serial(12, 0), Serial(14, 0)}) EXPECT_FALSE(empty.Holds(s));
  }
}

TEST(SerialRange, OneTypedSerialIsReadWholeOrRefusedNamingItsField) {
  const struct {
    const char* text;
    std::optional<uint32_t> serial;
  } cases[] = {{"10-00100", Serial(10, 100)}, {"10-1", Serial(10, 1)},     {" 255-65535", Serial(255, 65535)},
               {"10-1x", std::nullopt},       {"2023-12x", std::nullopt}, {"10", std::nullopt},
               {"10-65536", std::nullopt},    {"", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string refusal = "untouched";
    EXPECT_EQ(ReadSerialField("Показать от", c.text, &refusal), c.serial);
    if (c.serial)
      EXPECT_EQ(refusal, "untouched");
    else
      EXPECT_EQ(refusal, std::string("Показать от\nНеверный номер радиоблока: ") + c.text +
                             "\nВведите год и номер через \"-\" (год 0..255, номер 0..65535)");
  }
}

}  // namespace
