// The TDV-K settings as the dialog shows and returns them.

#include "radio/bench/tdvk_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Builds a 20-byte packet in which only the arguments vary. The period goes in low byte first:
// 1800 is 0x0708, so p[12] is 0x08 and p[13] is 0x07.
std::vector<uint8_t> TdvkServicePacket(uint8_t version, uint8_t model, uint8_t settings, uint16_t period_units) {
  std::vector<uint8_t> p(20, 0);
  p[0] = 20;
  p[1] = 'S';
  p[2] = 0x2C;
  p[3] = 0x01;
  p[4] = 21;
  p[5] = version;
  p[10] = 5;
  p[11] = 3;
  p[12] = period_units & 0xFF;
  p[13] = period_units >> 8;
  p[14] = settings;
  p[15] = 24;
  p[17] = model;
  return p;
}

}  // namespace

TEST(TdvkSettings, VersionsAndGasMetersDecideTheBoxesShown) {
  struct Case {
    uint8_t version, model;
    std::array<bool, 8> visible;
    bool panel, profile;
  };
  // With model 1, boxes 4 and 5 appear by version 40 and boxes 6 and 7 by version 63, but not yet
  // at 50. Model 4 loses the panel; model 21 keeps only box 6 and loses the profile button.
  const std::vector<Case> cases = {
      {39, 1, {true, true, true, true, false, false, false, false}, true, true},
      {40, 1, {true, true, true, true, true, true, false, false}, true, true},
      {50, 1, {true, true, true, true, true, true, false, false}, true, true},
      {63, 1, {true, true, true, true, true, true, true, true}, true, true},
      {8, 4, {true, true, true, true, false, false, false, false}, false, true},
      {41, 21, {false, false, false, false, false, false, true, false}, true, false},
  };
  for (const Case& c : cases) {
    const auto v = radio::TdvkSettingsFromPacket(TdvkServicePacket(c.version, c.model, 0, 1800));
    EXPECT_EQ(v.box_visible, c.visible) << int(c.version) << "/" << int(c.model);
    EXPECT_EQ(v.config_panel_visible, c.panel) << int(c.version);
    EXPECT_EQ(v.profile_button_visible, c.profile) << int(c.version);
    EXPECT_EQ(v.hours, 1);
    EXPECT_EQ(v.minutes, 0);
  }
}

TEST(TdvkSettings, PeriodBitsAndPassword) {
  EXPECT_EQ(radio::TdvkPeriodUnits(1, 0, 1), 1800);
  EXPECT_EQ(radio::TdvkPeriodUnits(0, 0, 3), 1);
  // Only box 0 is ticked. Of the block's 0x70, hidden bits 4 and 5 stay, while bit 6 has a
  // visible, unticked box and is cleared: 0x30 + 0x01 = 0x31.
  std::array<bool, 8> checked{};
  std::array<bool, 8> visible{true, true, true, true, false, false, true, true};
  checked[0] = true;
  // Bits 4 and 5 hidden: kept from the block's 0x30.
  EXPECT_EQ(radio::TdvkSettingsByte(checked, visible, 0x30 | 0x40), 0x31);
  // The password is always eight characters: spaces fill a short one, and a longer one loses its
  // end.
  EXPECT_EQ(radio::PadTdvkPassword("abcd"), "abcd    ");
  EXPECT_EQ(radio::PadTdvkPassword("123456789"), "12345678");
}
