// The FBD point lists and their value texts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engineering/fbd_points.h"

namespace {

using engineering::SP_FBD_ITEM;
using engineering::SP_FBD_LIST;
using engineering::WP_FBD_ITEM;
using engineering::WP_FBD_LIST;

// Builds a set point description: the divider at byte 0, the low limit at 4, the high limit at 8
// and the name from 12. The numbers are copied in the host's byte order, and the zero fill ends
// the name, so the name must be shorter than the space left for it.
std::vector<uint8_t> SetPointBytes(uint32_t divider, int32_t low, int32_t high, const char* name) {
  std::vector<uint8_t> bytes(engineering::kSpFbdBytes, 0);
  std::memcpy(&bytes[0], &divider, 4);
  std::memcpy(&bytes[4], &low, 4);
  std::memcpy(&bytes[8], &high, 4);
  std::memcpy(&bytes[12], name, std::strlen(name));
  return bytes;
}

TEST(FbdPoints, DividerGivesThePrecision) {
  struct Case {
    uint32_t divider;
    const char* text;
  };
  // The divider sets only the number of decimals; the value itself is not divided, so 21.47 with
  // divider 10 reads 21.5. Dividers 1, 0 and 7 all give none.
  for (const Case& c : {Case{10, "21.5"}, Case{100, "21.47"}, Case{1, "21"}, Case{0, "21"}, Case{7, "21"}}) {
    WP_FBD_LIST list;
    std::vector<uint8_t> bytes(engineering::kWpFbdBytes, 0);
    std::memcpy(&bytes[0], &c.divider, 4);
    std::memcpy(&bytes[4], "T\xCF\xD0", 3);  // "TПР" in code page 1251
    WP_FBD_ITEM* item = list.Add(bytes);
    item->value = 21.47f;
    EXPECT_EQ(engineering::FbdPointValueText(*item), c.text) << c.divider;
    // The name is held in code page 1251 but handed out in the encoding of this source's literals.
    EXPECT_EQ(item->Name(), "TПР");
  }
}

TEST(FbdPoints, SetPointLimitsAndArrows) {
  SP_FBD_LIST list;
  SP_FBD_ITEM* item = list.Add(SetPointBytes(10, 50, 950, "Уставка"));
  // Unlike a point's value, the limits are whole numbers that do get divided: 50 / 10 gives 5.0
  // and 950 / 10 gives 95.0.
  EXPECT_EQ(engineering::FbdSetPointLowText(*item), "5.0");
  EXPECT_EQ(engineering::FbdSetPointHighText(*item), "95.0");
  EXPECT_EQ(engineering::FbdSetPointStep(*item, "95.0", +1), "95.0");  // 950 is the limit
  EXPECT_EQ(engineering::FbdSetPointStep(*item, "95.0", -1), "94.9");
  // A comma is taken as the decimal sign, and a step down from the low limit stays on it.
  EXPECT_EQ(engineering::FbdSetPointStep(*item, "5,0", -1), "5.0");
  EXPECT_EQ(engineering::FbdSetPointStep(*item, "21,25", +1), "21.3");  // 212.5 rounds to 212, then +1
  // A text that is no number within the limits is not stepped from 0, from
  // its leading digits or from the limit: the arrow names the range.
  for (const char* text : {"abc", "", "7x", "96", "4,9", "-1"}) {
    EXPECT_EQ(engineering::FbdSetPointStep(*item, text, +1), std::nullopt) << text;
    const std::string refusal = engineering::FbdSetPointRangeText(*item, text);
    // rfind from position 0 tests only the beginning of the text, so the way the limits are
    // written after "5" and "95" is left open.
    EXPECT_EQ(refusal.rfind(std::string("Значение «") + text + "» не принято: введите число от 5", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(" до 95"), std::string::npos) << refusal;
  }

  // With a divider of 0 the limits are shown as they are stored, without decimals.
  SP_FBD_ITEM* raw = list.Add(SetPointBytes(0, -3, 40, ""));
  EXPECT_EQ(engineering::FbdSetPointLowText(*raw), "-3");
  EXPECT_EQ(engineering::FbdSetPointHighText(*raw), "40");
  EXPECT_EQ(list.IndexOf(raw), 1);
  SP_FBD_LIST other;
  SP_FBD_ITEM* stranger = other.Add(SetPointBytes(1, 0, 1, "x"));
  EXPECT_EQ(list.IndexOf(stranger), -1);
  EXPECT_EQ(list.Get(2), nullptr);
  EXPECT_EQ(list.Get(-1), nullptr);
  // Deleting the first item moves the second to index 0 at the same address, so pointers to the
  // remaining items stay good.
  list.Delete(0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(0), raw);
}

}  // namespace
