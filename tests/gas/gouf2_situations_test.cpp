// The situation rules of the "Автоматика" page and the ".gou" configuration
// file: the block kinds' limits, the channel button cycle, the file's keys
// and a save and load that keeps everything but the delay.

#include "gas/gouf2_situations.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/safe_file.h"
#include "support/temp_dir.h"

namespace {

// The ГОуФ-2 window's typed numbers: the unit address and a situation's
// first signal and block count (0..255), and a block's logical number
// (0..254, an empty cell none). One number alone in its range, or refused
// with the range: 256 is never 0, 300 never 44, "12a" never 12.
TEST(Gouf2Situations, TypedNumbersAreWholeAndRefusedOutsideTheirRange) {
  // An accepted row pairs its value with an empty refusal, a refused one pairs nullopt with the
  // full message. Blanks around a number are dropped, but a fraction is refused with either
  // separator, and an empty text is refused too, unlike in the logical table below.
  const struct {
    const char* text;
    std::optional<int> value;
    const char* refusal;
  } fields[] = {
      {"255", 255, ""},
      {" 7 ", 7, ""},
      {"256", std::nullopt, "Значение «256» не принято: введите число от 0 до 255"},
      {"12a", std::nullopt, "Значение «12a» не принято: введите число от 0 до 255"},
      {"2,5", std::nullopt, "Значение «2,5» не принято: введите число от 0 до 255"},
      {"2.5", std::nullopt, "Значение «2.5» не принято: введите число от 0 до 255"},
      {"-1", std::nullopt, "Значение «-1» не принято: введите число от 0 до 255"},
      {"", std::nullopt, "Значение «» не принято: введите число от 0 до 255"},
  };
  for (const auto& c : fields) {
    SCOPED_TRACE(c.text);
    // A fresh string for each row, so a message left by the row before cannot satisfy this one.
    std::string refusal;
    EXPECT_EQ(gas::ReadGouf2Field(c.text, 0, gas::kGouf2MaxField, &refusal), c.value);
    EXPECT_EQ(refusal, c.refusal);
  }
  // Here an empty or blank cell is a valid answer, kGouf2NoLogical, so the upper limit is one
  // lower than for the fields above: 254 passes and 255 is refused.
  const struct {
    const char* text;
    std::optional<uint8_t> value;
    const char* refusal;
  } logical[] = {
      {"", gas::kGouf2NoLogical, ""},
      {"  ", gas::kGouf2NoLogical, ""},
      {"0", 0, ""},
      {"254", 254, ""},
      {"255", std::nullopt, "Значение «255» не принято: введите число от 0 до 254"},
      {"300", std::nullopt, "Значение «300» не принято: введите число от 0 до 254"},
      {"x", std::nullopt, "Значение «x» не принято: введите число от 0 до 254"},
  };
  for (const auto& c : logical) {
    SCOPED_TRACE(c.text);
    std::string refusal;
    EXPECT_EQ(gas::ReadGouf2Logical(c.text, &refusal), c.value);
    EXPECT_EQ(refusal, c.refusal);
  }
}

// Three rules meet here. A negative number marks its own field, too many blocks for the kind marks
// only the count, and running past the last signal marks both fields. The signal rule is first +
// count * signals per block <= 255: kind 2 at 127 with 64 blocks of two gives 255 and passes,
// while kind 0 at 250 with two blocks of three gives 256 and fails.
TEST(Gouf2Situations, InputRulesMarkTheirFields) {
  struct Case {
    int kind, first, count;
    const char* start_mark;
    const char* count_mark;
  } cases[] = {
      {1, 0, 9, "", gas::kGouf2TooManyBlocks},     // "Бурен (Г)" takes 8 blocks at most
      {1, 0, 8, "", ""},
      {0, 250, 2, gas::kGouf2TooManyBlocks, gas::kGouf2TooManyBlocks},  // 256 signals
      {2, 127, 64, "", ""},                        // 255 is the last signal
      {0, 252, 1, "", ""},
      {3, -1, 1, gas::kGouf2BadValue, ""},
      {3, 0, -1, "", gas::kGouf2BadValue},
      {9, 250, 5, "", ""},                         // unknown kinds: one signal a block
      {9, 250, 6, gas::kGouf2TooManyBlocks, gas::kGouf2TooManyBlocks},
  };
  for (const Case& c : cases) {
    const gas::Gouf2SituationCheck check = gas::CheckGouf2Situation(c.kind, c.first, c.count);
    EXPECT_EQ(check.start_mark, c.start_mark) << c.kind << " " << c.first << " " << c.count;
    EXPECT_EQ(check.count_mark, c.count_mark) << c.kind << " " << c.first << " " << c.count;
    // An empty mark means no complaint, so ok() has to hold exactly when both marks are empty.
    EXPECT_EQ(check.ok(), !*c.start_mark && !*c.count_mark);
  }
}

TEST(Gouf2Situations, ChannelButtonGoesOnOffNothingAndBack) {
  GOUF2_SITUATION situation;
  int state = gas::Gouf2SituationChannelState(situation, 12);
  EXPECT_EQ(state, gas::kGouf2SituationNothing);
  // The fourth step repeats the first, which shows that the cycle closes.
  const int expected[] = {gas::kGouf2SituationOn, gas::kGouf2SituationOff, gas::kGouf2SituationNothing,
                          gas::kGouf2SituationOn};
  for (int want : expected) {
    state = gas::NextGouf2SituationChannelState(state);
    gas::SetGouf2SituationChannelState(situation, 12, state);
    EXPECT_EQ(gas::Gouf2SituationChannelState(situation, 12), want);
  }
  // Channel 12 lives in byte 12 / 8 = 1 at bit 12 % 8 = 4, hence 0x10. The cycle ended on "on", so
  // the off bit set in its second step must be gone.
  EXPECT_EQ(situation.on_mask[1], 0x10);
  EXPECT_EQ(situation.off_mask[1], 0);
}

// Gives every situation different numbers, so a load that mixes up two situations or two mask
// bytes fails the comparison.
GOUF2_SETTINGS Gouf2SampleSettings() {
  GOUF2_SETTINGS settings;
  settings.delay = 30;
  for (size_t s = 0; s < 4; ++s) {
    GOUF2_SITUATION& situation = settings.situations[s];
    situation.first_signal = static_cast<int32_t>(20 * s);
    situation.block_count = static_cast<int32_t>(2 + s);
    // Situation 2 is of kind 2 with two further bits set, 2 + 16 + 32 = 50; the others hold their
    // own index.
    situation.type = static_cast<int32_t>(s == 2 ? 2 | 16 | 32 : s);
    situation.on_mask = {static_cast<uint8_t>(1 << s), 0, 0xFF, 0, 0x02};
    situation.off_mask = {0, static_cast<uint8_t>(0x80 >> s), 0, 0x11, 0x01};
    // Logical numbers of situations 0, 1 and 3 are not saved, so a nonzero value there would be
    // lost in the round trip.
    situation.logical.fill(0);
  }
  // Fills exactly the four blocks situation 2 counts (2 + s) with 40, 255, 42, 43, so a block
  // without a number sits between numbered ones.
  for (size_t n = 0; n < 4; ++n) settings.situations[2].logical[n] = static_cast<uint8_t>(n == 1 ? 255 : 40 + n);
  return settings;
}

TEST(Gouf2Situations, ConfigFileRoundTripKeepsAllButTheDelay) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/kotel.gou";
  const GOUF2_SETTINGS saved = Gouf2SampleSettings();
  std::string reason;
  ASSERT_TRUE(gas::SaveGouf2Config(path, saved, &reason)) << reason;

  // The raw text is checked as well, because a key misspelt alike in saving and loading would
  // still pass the round trip.
  std::string bytes;
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes));
  EXPECT_NE(bytes.find("[GAZCFG]"), std::string::npos);
  EXPECT_NE(bytes.find("[OBORUDCFG]"), std::string::npos);
  EXPECT_NE(bytes.find("ON24=2"), std::string::npos);  // situation 2, mask byte 4
  EXPECT_NE(bytes.find("NZT2#0=40"), std::string::npos);
  EXPECT_NE(bytes.find("TYPE2=50"), std::string::npos);
  EXPECT_EQ(bytes.find("NZT1#"), std::string::npos);  // only kind 2 has logical numbers

  GOUF2_SETTINGS loaded;
  // Differs from the saved 30, so a load that touched the delay would show.
  loaded.delay = 99;
  std::string error;
  ASSERT_TRUE(gas::LoadGouf2Config(path, &loaded, &error)) << error;
  EXPECT_EQ(loaded.delay, 99);
  for (size_t s = 0; s < 4; ++s) EXPECT_EQ(loaded.situations[s], saved.situations[s]) << s;
  EXPECT_FALSE(gas::LoadGouf2Config(dir.path() + "/missing.gou", &loaded, &error));
  EXPECT_NE(error.find("missing.gou"), std::string::npos) << error;
}

TEST(Gouf2Situations, ConfigWithoutLogicalNumbersReadsThemAsNone) {
  GOUF2_SETTINGS settings;
  // The 7 is a marker: it tells entries the load set to 255 from entries it left alone.
  settings.situations[1].logical.fill(7);
  settings.situations[3].logical.fill(7);
  ASSERT_TRUE(gas::ReadGouf2ConfigBytes(
      "[GAZCFG]\r\nTYPE1=2\r\nCOUNT1=3\r\nTYPE3=1\r\nCOUNT3=3\r\n[OBORUDCFG]\r\nON10=200\r\n", "a.gou", &settings,
      nullptr));
  EXPECT_EQ(settings.situations[1].logical[0], 255);
  EXPECT_EQ(settings.situations[1].logical[2], 255);
  EXPECT_EQ(settings.situations[1].logical[3], 7);  // beyond the count: as it was
  EXPECT_EQ(settings.situations[3].logical[0], 7);  // not kind 2: as it was
  // ON10 is situation 1, mask byte 0, with its value in decimal.
  EXPECT_EQ(settings.situations[1].on_mask[0], 200);
  // Saving keeps the keys a file had already.
  const std::string bytes = gas::WriteGouf2ConfigBytes("[MY]\r\nNOTE=1\r\n", settings);
  EXPECT_NE(bytes.find("NOTE=1"), std::string::npos);
}

}  // namespace
