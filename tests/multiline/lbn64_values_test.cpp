// The ЛБН-64's values without a block: resistance texts, channel states from
// the group bytes, the kinds' packing, the threshold codes and the change
// rules of the threshold pages.

#include <gtest/gtest.h>

#include <string>

#include "multiline/lbn64_test.h"

namespace {

using multiline::Lbn64Data;

TEST(Lbn64Values, ResistanceTexts) {
  const struct {
    uint8_t reading;
    const char* text;
  } cases[] = {{0, "R ~ -140 Ом"},  {51, "R ~ 75 Ом"},    {75, "R ~ 218 Ом"},      {100, "R ~ 414 Ом"},
               {147, "R ~ 1030 Ом"}, {200, "R ~ 2987 Ом"}, {254, "R ~ 218298 Ом"}, {255, "R > 1МОм"}};
  for (const auto& c : cases) EXPECT_EQ(multiline::ResistanceText(c.reading), c.text) << int(c.reading);
  EXPECT_EQ(multiline::ResistanceText(51, "R = "), "R = 75 Ом");
}

TEST(Lbn64Values, StatesAreJudgedFromTheChannelsOwnBits) {
  Lbn64Data data;
  // Reed: 74 closed, 75 open.
  data.ChannelType[0] = multiline::kReedRelay;
  data.Reading[0] = 74;
  EXPECT_EQ(multiline::JudgeChannelState(data, 0), 11);
  data.Reading[0] = 75;
  EXPECT_EQ(multiline::JudgeChannelState(data, 0), 12);
  EXPECT_STREQ(multiline::StateHintText(11), "Замкнут");
  EXPECT_STREQ(multiline::StateHintText(12), "Разомкнут");
  // NAMUR channel 52: bit 4 of group 6.
  data.ChannelType[52] = multiline::kNamurCircuit;
  const struct {
    uint8_t a, b, code;
  } namur[] = {{0x00, 0x00, 8}, {0x10, 0x00, 9}, {0x00, 0x10, 7}, {0x10, 0x10, 10}, {0xEF, 0xEF, 8}};
  for (const auto& n : namur) {
    data.NamurBitsA[6] = n.a;
    data.NamurBitsB[6] = n.b;
    EXPECT_EQ(multiline::JudgeChannelState(data, 52), n.code) << int(n.a) << "/" << int(n.b);
  }
  // Fire channel 6: bits 4-5 of byte 1; channel 63: bits 6-7 of byte 15.
  data.ChannelType[6] = data.ChannelType[63] = multiline::kFireLoop;
  data.FireStatus[1] = 0x20;
  EXPECT_EQ(multiline::JudgeChannelState(data, 6), 5);
  EXPECT_STREQ(multiline::StateHintText(5), "Пожар");
  const uint8_t fire_codes[4] = {3, 6, 5, 4};
  for (int v = 0; v < 4; ++v) {
    data.FireStatus[15] = static_cast<uint8_t>(v << 6);
    EXPECT_EQ(multiline::JudgeChannelState(data, 63), fire_codes[v]) << v;
  }
  // Security channel 63: bit 7 of byte 7; never read (zeros): normal.
  data.ChannelType[62] = data.ChannelType[63] = multiline::kSecurityLoop;
  data.SecurityStatus[7] = 0x80;
  EXPECT_EQ(multiline::JudgeChannelState(data, 63), 1);
  EXPECT_EQ(multiline::JudgeChannelState(data, 62), 2);
}

TEST(Lbn64Values, KindsPackTwoBitsAChannel) {
  std::array<uint8_t, 64> kinds{};
  kinds[40] = 0;
  kinds[41] = 1;
  kinds[42] = 2;
  kinds[43] = 3;
  const std::array<uint8_t, 16> bytes = multiline::PackKinds(kinds);
  EXPECT_EQ(bytes[10], 0xE4);
  std::array<uint8_t, 64> back{};
  multiline::UnpackKinds(bytes, &back);
  EXPECT_EQ(back, kinds);
  // Unpacking a part leaves the other channels.
  std::array<uint8_t, 16> all_reed{};
  all_reed.fill(0xFF);
  multiline::UnpackKinds(all_reed, &back, 4, 4);
  for (int c = 0; c < 64; ++c) EXPECT_EQ(back[c], c >= 16 && c < 32 ? 3 : kinds[c]) << c;
}

TEST(Lbn64Values, ThresholdCodes) {
  EXPECT_EQ(multiline::KiloOhmToCode(0.0f), 0);
  EXPECT_EQ(multiline::KiloOhmToCode(1000.0f), 148);
  EXPECT_EQ(multiline::KiloOhmToCode(1e30f), 148);
  EXPECT_EQ(multiline::RoundHalfUp(3.5f), 4);
  EXPECT_EQ(multiline::RoundHalfUp(3.49f), 3);
  EXPECT_EQ(multiline::OneDecimal(multiline::CodeToKiloOhm(11)), "0.8");
  // An exact half of the tenth rounds away from zero (0.25 showed as 0.2).
  const struct {
    float value;
    const char* text;
  } kHalves[] = {{0.25f, "0.3"}, {2.25f, "2.3"}, {-0.25f, "-0.3"}, {1912.25f, "1912.3"}, {0.75f, "0.8"}};
  for (const auto& c : kHalves) EXPECT_EQ(multiline::OneDecimal(c.value), c.text) << c.value;
  // Either separator; anything left over, or no number, reads as nothing
  // (0 for the change rules, which then do nothing).
  EXPECT_EQ(multiline::ReadDecimal(" 2,5 "), 2.5f);
  EXPECT_EQ(multiline::ReadDecimal("2.5"), 2.5f);
  EXPECT_EQ(multiline::ReadDecimal("  2.5abc"), 0.0f);
  EXPECT_EQ(multiline::ReadDecimal("abc"), 0.0f);
  EXPECT_FALSE(multiline::ReadKiloOhmField("2,5x"));
  EXPECT_FALSE(multiline::ReadKiloOhmField("-1"));
}

// The change rules through an unconnected window core (no block needed:
// the rules do not exchange).
TEST(Lbn64Values, ChangeRulesWorkTheThresholdsOut) {
  multiline::Lbn64Test core(1);
  auto& f = core.fields();
  using F = multiline::ThresholdFields;
  // NAMUR 2.2/5.6: the first rule, then the second.
  f.EditNamRpar = "5.6";
  f.EditNamRpos = "";
  core.SetField(&F::EditNamRpos, "2.2");
  EXPECT_EQ(f.EditNamPorogM, "3.6");
  EXPECT_EQ(f.EditNamPorogL, "0.8");
  EXPECT_EQ(f.EditNamPorogH, "7.5");
  EXPECT_EQ(core.data().NamurCodes, (std::array<uint8_t, 3>{11, 40, 65}));
  f.EditNamRpar = "";
  core.SetField(&F::EditNamRpar, "5.6");
  EXPECT_EQ(f.EditNamPorogM, "4.0");
  EXPECT_EQ(f.EditNamPorogL, "1.0");
  EXPECT_EQ(f.EditNamPorogH, "8.0");
  EXPECT_EQ(core.data().NamurCodes, (std::array<uint8_t, 3>{11, 43, 65}));
  // Rpar no number: nothing changes.
  core.SetField(&F::EditNamRpar, "x");
  EXPECT_EQ(core.data().NamurCodes, (std::array<uint8_t, 3>{11, 43, 65}));
  std::string result = "kept", refused;
  EXPECT_FALSE(core.WriteThresholds(multiline::ThresholdKind::kNamur, &result, &refused));
  EXPECT_NE(refused.find("Значение «x» не принято: введите число от 0"), std::string::npos) << refused;
  // Typed with a comma, as a Russian locale shows decimals: the same codes
  // as with a point (2,2 once read as 2 and gave 10/40/66).
  f.EditNamRpar = "5,6";
  core.SetField(&F::EditNamRpos, "2");
  core.SetField(&F::EditNamRpos, "2,2");
  EXPECT_EQ(core.data().NamurCodes, (std::array<uint8_t, 3>{11, 40, 65}));
  // Security 6.2/20.
  f.EditOhrPos = "";
  core.SetField(&F::EditOhrPos, "6.2");
  EXPECT_EQ(f.EditPorogL, "2.5");
  EXPECT_EQ(f.EditPorogH, "22.4");
  EXPECT_EQ(core.data().SecurityCodes, (std::array<uint8_t, 2>{30, 104}));
  // Fire 6.2/6.2/50.
  f.EditFireRpos = "";
  core.SetField(&F::EditFireRpos, "6.2");
  EXPECT_EQ(f.EditPorogMFire, "7.7");
  EXPECT_EQ(f.EditPorogLFire, "2.8");
  EXPECT_EQ(f.EditPorogHFire, "23.2");
  EXPECT_EQ(core.data().FireCodes, (std::array<uint8_t, 3>{33, 66, 105}));
}

}  // namespace
