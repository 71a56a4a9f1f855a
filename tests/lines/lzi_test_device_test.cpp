// The talk unit's manual page core against the simulated unit and the
// controller's own line measurements: the stored data read at opening and
// written back, the poll round, the acoustic test, the microphone level
// and the call reset; and the data formats.

#include "lines/lzi_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>

#include "block_window_fixture.h"
#include "foundation/typed_number.h"
#include "sim/talk_unit_sim.h"

namespace {

constexpr uint8_t kLziUnit = 21;

TEST(LziData, SerialCheckByteDateWordAndTypedSettings) {
  EXPECT_EQ(lines::LziCheckByte(0x19, 0x04D2), 0x11);
  EXPECT_EQ(lines::LziPackDate(2024, 5, 17, 13, 45, 30), 0x2562DB5Eu);
  EXPECT_EQ(lines::LziDateText(0x2562DB5E), "13:45:30  17/05/2024");
  EXPECT_EQ(lines::LziDateText(0xFFFFFFFF), "Не задана...");
  EXPECT_EQ(lines::LziNewFormatNumber(5, 4095), 0x5FFF);
  EXPECT_EQ(lines::LziNewFormatNumber(17, 4097), 0x1001) << "the month's low 4 bits, the number mod 4096";
  // A typed setting is the whole number in its range or nothing: 300 is not
  // its low byte 44, a slip not the number in front of it, and neither is
  // replaced by the setting's default.
  using lines::LziMessageLength, lines::LziPhraseInterval;
  constexpr std::optional<uint8_t> no;
  const struct {
    const char* typed;
    std::optional<uint8_t> length, interval;
  } kTyped[] = {{"5", no, 5},  {"150", no, no}, {"1", no, no},    {"11", 11, no},  {"10", 10, 10}, {"100", 100, no},
                {"2", no, 2},  {"x", no, no},   {"300", no, no},  {"12x", no, no}, {"7,5", no, no}, {" 7 ", no, 7},
                {"", no, no}, {"-5", no, no}};
  for (const auto& c : kTyped) {
    EXPECT_EQ(LziMessageLength(c.typed), c.length) << c.typed;
    EXPECT_EQ(LziPhraseInterval(c.typed), c.interval) << c.typed;
  }
}

TEST(LziData, ControllerMeasurementsByModelAndVariant) {
  EXPECT_EQ(lines::LziControllerCurrent(3, 0xFF, 0xFF).text, "0 mA");
  EXPECT_EQ(lines::LziControllerCurrent(3, 0xFF, 0xFF).colour, lines::Colour::kYellow);
  EXPECT_EQ(lines::LziControllerCurrent(3, 0, 0).text, "") << "5000 mA is not shown";
  EXPECT_EQ(lines::LziControllerCurrent(6, 100, 0).text, "100 mA");
  EXPECT_EQ(lines::LziControllerCurrent(6, 100, 0).colour, lines::Colour::kLime);
  EXPECT_EQ(lines::LziControllerCurrent(6, 130, 0).colour, lines::Colour::kLightRed);
  EXPECT_EQ(lines::LziControllerVoltage(6, 0, 0xB8, 0x5D).text, "24.0 В");
  EXPECT_EQ(lines::LziControllerVoltage(6, 0, 0xB8, 0x5D).colour, lines::Colour::kLime);
  EXPECT_EQ(lines::LziControllerVoltage(3, 0, 0, 166).text, "20.0 В");
  EXPECT_EQ(lines::LziControllerVoltage(3, 0, 0, 166).colour, lines::Colour::kYellow);
  EXPECT_EQ(lines::LziControllerVoltage(3, 19, 0, 166).text, "16.7 В");
  EXPECT_EQ(lines::LziControllerVoltage(3, 19, 0, 166).colour, lines::Colour::kLightRed);
  // An exact half of the shown tenth rounds away from zero (1.25 V showed
  // as 1.2 V, 0.15 V as 0.1 V).
  for (const auto& [low, high, text] : {std::tuple{0xE2, 0x04, "1.3 В"}, {0x96, 0x00, "0.2 В"}, {0xDA, 0x2F, "12.3 В"}})
    EXPECT_EQ(lines::LziControllerVoltage(6, 0, static_cast<uint8_t>(low), static_cast<uint8_t>(high)).text, text)
        << text;
  EXPECT_EQ(lines::LziUnitVoltage(200).text, "U= 23.5 В");
  EXPECT_EQ(lines::LziUnitVoltage(200).colour, lines::Colour::kLime);
  EXPECT_EQ(lines::LziUnitVoltage(100).colour, lines::Colour::kYellow);
  EXPECT_EQ(lines::LziUnitVoltage(50).colour, lines::Colour::kLightRed);
}

class LziUnit : public blocktest::BlockCore {
 protected:
  void SetUp() override {
    model_ = std::make_shared<sim::TalkUnitModel>();
    auto state = sim::TalkUnitBlock(kLziUnit, model_);
    state->memory[9] = 7;
    state->memory[16] = 255;
    state->memory[17] = 60;
    const uint8_t stored[8] = {0x19, 0xD2, 0x04, 0x11, 0x5E, 0xDB, 0x62, 0x25};
    std::copy(stored, stored + 8, state->memory.begin() + 32);
    Place(kLziUnit, state);
    line_ = std::make_shared<sim::TalkLineModel>();
    site.line.SetDevice(0, sim::BlockDevice(sim::TalkLineController(line_)));
  }
  std::shared_ptr<sim::TalkUnitModel> model_;
  std::shared_ptr<sim::TalkLineModel> line_;
};

TEST_F(LziUnit, OpeningReadsTheStoredDataAndWritesGoBack) {
  lines::LziTest core(kLziUnit);
  const std::string caption = core.Open();
  EXPECT_EQ(caption.rfind("ИАЗ-ДН (ЛЗИ) ADR=21 ID=119 VER=258 [", 0), 0u) << caption;
  EXPECT_TRUE(core.threshold_enabled);
  EXPECT_EQ(core.threshold_item, 3);
  EXPECT_EQ(core.volume_item, 2);
  EXPECT_TRUE(core.volume_marked) << "a stored volume of 7";
  EXPECT_EQ(core.connector_address, "7");
  EXPECT_TRUE(core.serial_read);
  EXPECT_EQ(core.serial_year, 25);
  EXPECT_EQ(core.serial_number, 1234);
  EXPECT_EQ(core.date_text, "13:45:30  17/05/2024");
  EXPECT_EQ(core.phrase_interval_text, "5") << "255 shows as 5";
  EXPECT_EQ(core.message_length_text, "60");

  // Message length typed as 150 or 100x, phrase interval as 11: refused,
  // nothing written, the block's values shown again.
  const auto wrote = [&] {
    const auto taken = block->Taken();
    return std::any_of(taken.begin(), taken.end(), [](auto t) { return t.first == 101; });
  };
  for (const char* typed : {"150", "100x", ""}) {
    SCOPED_TRACE(typed);
    block->ClearTaken();
    EXPECT_EQ(core.MessageLengthEdited(typed),
              foundation::FieldRangeMessage(typed, lines::kLziMessageLengthMin, lines::kLziMessageLengthMax));
    EXPECT_FALSE(wrote());
    EXPECT_EQ(block->memory[17], 60);
    EXPECT_EQ(core.message_length_text, "60");
  }
  block->ClearTaken();
  EXPECT_NE(core.PhraseIntervalEdited("11"), "");
  EXPECT_FALSE(wrote());
  EXPECT_EQ(core.phrase_interval_text, "5");
  // Typed in range: written; the same value again: not written.
  block->ClearTaken();
  EXPECT_EQ(core.MessageLengthEdited("100"), "");
  EXPECT_EQ(block->memory[17], 100);
  EXPECT_EQ(core.message_length_text, "100");
  block->ClearTaken();
  EXPECT_EQ(core.MessageLengthEdited(" 100 "), "");
  EXPECT_FALSE(wrote());
  EXPECT_EQ(core.PhraseIntervalEdited("7"), "");
  EXPECT_EQ(block->memory[16], 7);

  // A new serial number and date: the bytes, the check byte; a byte that
  // already holds its value is not written again.
  block->memory[32] = 0;
  block->ClearTaken();
  EXPECT_TRUE(core.WriteSerial(26, 0x5001));
  EXPECT_EQ(block->memory[32], 26);
  EXPECT_EQ(block->memory[33], 0x01);
  EXPECT_EQ(block->memory[34], 0x50);
  EXPECT_EQ(static_cast<uint8_t>(block->memory[32] + block->memory[33] + block->memory[34] + block->memory[35]), 0);
  EXPECT_TRUE(core.WriteSerial(0, 99)) << "year 0: nothing happens";
  EXPECT_EQ(block->memory[32], 26);
  EXPECT_TRUE(core.WriteDate(0xFFFFFFFF));
  EXPECT_EQ(core.date_text, "Не задана...");
  // A unit gone silent: the write reports its failure.
  block->SetFault(sim::BlockState::Fault::kSilent);
  EXPECT_FALSE(core.WriteSerial(27, 1));
}

TEST_F(LziUnit, PollRoundAndTheOperatorsChecks) {
  lines::LziTest core(kLziUnit);
  core.Open();
  model_->state = 0x53;
  core.RequestThreshold(10);
  core.RequestVolume(0);
  core.Tick();
  EXPECT_EQ(model_->threshold_code, 80);
  EXPECT_FALSE(core.threshold_requested());
  EXPECT_EQ(block->memory[9], 0);
  EXPECT_EQ(core.volume_item, 0);
  EXPECT_FALSE(core.volume_marked);
  EXPECT_EQ(core.unit_voltage.text, "U= 23.5 В");
  using lines::Colour;
  EXPECT_EQ(core.lamps, (std::array<Colour, 4>{Colour::kRed, Colour::kYellow, Colour::kLime, Colour::kRed}));
  EXPECT_EQ(core.controller_voltage.text, "24.1 В");
  EXPECT_EQ(core.controller_current.text, "40 mA");
  EXPECT_EQ(core.frame().errors(), 0u);

  core.AcousticTest();
  EXPECT_EQ(core.signal.text, "60");
  EXPECT_EQ(core.signal_bar, 60);
  EXPECT_EQ(core.noise.text, "3");
  EXPECT_EQ(core.noise.colour, Colour::kButtonFace);
  model_->signal = 20;
  model_->noise = 30;
  core.AcousticTest();
  EXPECT_EQ(core.signal.colour, Colour::kLightRed);
  EXPECT_EQ(core.noise.colour, Colour::kLightRed);

  model_->noise = 48;
  core.MicrophoneLevel();
  EXPECT_EQ(core.noise.text, "48");
  EXPECT_EQ(core.noise.colour, Colour::kLime);
  EXPECT_EQ(model_->talk, (std::vector<int>{2, 255}));
  // Readings without a value are not added, the sum is still divided by 10.
  model_->no_value = true;
  core.MicrophoneLevel();
  EXPECT_EQ(core.noise.text, "0");
  EXPECT_EQ(core.noise.colour, Colour::kRed);

  model_->talk.clear();
  for (int i = 0; i < 5; ++i) core.ResetCall();
  EXPECT_EQ(model_->talk, (std::vector<int>{1, 2, 255, 1}));
  EXPECT_TRUE(core.SayPhrase());
  EXPECT_EQ(model_->phrases, 1);

  // The unit gone: "---" on grey, black lamps, a counted error.
  block->SetFault(sim::BlockState::Fault::kSilent);
  core.Tick();
  EXPECT_EQ(core.unit_voltage.text, "---");
  EXPECT_EQ(core.lamps[0], Colour::kBlack);
  EXPECT_EQ(core.frame().errors(), 1u);
  core.AcousticTest();
  EXPECT_EQ(core.signal.text, "Error");
  EXPECT_EQ(core.noise.text, "Error");
}

// The identity is asked like every exchange of the window, with ten tries
// per controller block: a few garbled blocks do not lose it.
TEST_F(LziUnit, TheIdentityOutlastsAFewGarbledBlocks) {
  site.controller.SetFault(sim::Fault::kWrongEcho, 3);
  lines::LziTest core(kLziUnit);
  const std::string caption = core.Open();
  EXPECT_EQ(caption.rfind("ИАЗ-ДН (ЛЗИ) ADR=21 ID=119 VER=258 [", 0), 0u) << caption;
  EXPECT_TRUE(core.frame().identified());
}

TEST_F(LziUnit, AUnitThatDoesNotAnswerGetsNothingRead) {
  block->SetFault(sim::BlockState::Fault::kSilent);
  lines::LziTest core(kLziUnit);
  EXPECT_EQ(core.Open(), "ИАЗ-ДН (ЛЗИ) без ID");
  EXPECT_TRUE(core.frame().tick_failed()) << "the first round counts as failed";
  EXPECT_EQ(core.frame().hint(), "") << "no failure text of its own";
  EXPECT_FALSE(core.threshold_enabled);
  EXPECT_EQ(core.connector_address, "----");
  EXPECT_TRUE(core.date_text.empty());
}

}  // namespace
