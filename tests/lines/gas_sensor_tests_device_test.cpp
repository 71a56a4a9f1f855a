// The gas-sensing blocks' window cores against their simulated blocks: the
// НЗТ1's control bits, indicators, state and temperature; the РВК's
// concentration, channels, state and sensor switch, its round stopping at
// the first failure; the CO sensor's channels with one out, its link lamp
// and the slider text; silent and garbled blocks.

#include "lines/gas_sensor_tests.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "block_window_fixture.h"
#include "sim/gas_sensor_sim.h"

namespace {

using lines::Colour;

// Drives the window cores without a window: a fixture places a simulated block under an address,
// the test changes the model or the block's faults, and Tick runs a round whose texts, colours and
// counters are then compared. Fixture and simulated block share one model object, so a value set
// in a test reaches the next round, and what the core sent can be read back from the model. Open
// comes before Tick in these tests, as it gives the caption and, for the РВК, reads the sensor
// switch. The plain TEST cases need no block and check the static formatting functions.
constexpr uint8_t kNzt = 71, kRvk = 72, kCo = 73;

class Nzt : public blocktest::BlockCore {
 protected:
  void SetUp() override { Place(kNzt, sim::NztBlock(kNzt, model)); }
  std::shared_ptr<sim::NztModel> model = std::make_shared<sim::NztModel>();
};

TEST_F(Nzt, ShowsStatusBitsStateAndTemperature) {
  // Bit 0 turns the first lamp red. Bit 5 works the other way round: set, it leaves the last lamp
  // grey and gives the no-power text; clear, as in 0x11 below, the lamp is lime.
  model->status = 0x21;
  // The byte is signed: F6h is 246, and 246 - 256 = -10.
  model->temperature = 0xF6;
  lines::NztTest nzt(kNzt);
  EXPECT_EQ(nzt.Open().rfind("НЗТ1 ID=20 VER=259 [", 0), 0u);
  nzt.Tick(false, true);
  const std::array<Colour, 6> expected{Colour::kRed, Colour::kGrey, Colour::kGrey,
                                       Colour::kGrey, Colour::kGrey, Colour::kGrey};
  EXPECT_EQ(nzt.indicators(), expected);
  EXPECT_EQ(nzt.temperature_text(), "T= -10 °C");
  EXPECT_EQ(nzt.state_text(), "Нет питания");
  model->status = 0x11;
  nzt.Tick(false, true);
  EXPECT_EQ(nzt.state_text(), "Кнопка \"ТЕСТ\" нажата: ГАЗ !");
  EXPECT_TRUE(nzt.indicators()[4] == Colour::kRed);
  EXPECT_TRUE(nzt.indicators()[5] == Colour::kLime);
  EXPECT_EQ(nzt.frame().exchanges(), 2u);
  EXPECT_EQ(nzt.frame().errors(), 0u);
}

TEST_F(Nzt, SendsTheTwoControlBits) {
  lines::NztTest nzt(kNzt);
  nzt.Open();
  const struct {
    bool test, power;
    // Bit 1 follows test and bit 0 is power inverted: test without power gives 2 + 1 = 3, power
    // alone gives 0.
    int data;
  } cases[] = {{false, true, 0}, {true, false, 3}, {true, true, 2}, {false, false, 1}};
  for (const auto& c : cases) {
    nzt.Tick(c.test, c.power);
    EXPECT_EQ(model->control, c.data) << c.test << c.power;
  }
}

TEST_F(Nzt, ASilentBlockGivesTheHintAndCountsAnError) {
  lines::NztTest nzt(kNzt);
  nzt.Open();
  nzt.Tick(false, true);
  const std::string state = nzt.state_text();
  block->SetFault(sim::BlockState::Fault::kSilent);
  nzt.Tick(false, true);
  EXPECT_EQ(nzt.frame().hint(), "Ошибка чтения состояния датчика (ком.1)");
  EXPECT_EQ(nzt.frame().errors(), 1u);
  // A failed read keeps the last good state on show, unlike the CO core, which replaces its
  // channel texts with XX.
  EXPECT_EQ(nzt.state_text(), state);
}

class Rvk : public blocktest::BlockCore {
 protected:
  void SetUp() override { Place(kRvk, sim::RvkBlock(kRvk, model)); }
  // A core whose rounds are not held back by the once-a-second rule.
  std::unique_ptr<lines::RvkTest> Opened() {
    auto rvk = std::make_unique<lines::RvkTest>(kRvk);
    caption = rvk->Open();
    // With the default spacing a second Tick within the same second would send nothing, and the
    // checks after it would see old values.
    rvk->frame().set_spacing(0);
    return rvk;
  }
  std::shared_ptr<sim::RvkModel> model = std::make_shared<sim::RvkModel>();
  std::string caption;
};

TEST_F(Rvk, ReadsConcentrationChannelsAndState) {
  model->tenths = -10;  // FFh F6h
  // The channels scale differently: 512 x 5 / 1023 = 2.50, 100 x 500 / 1023 = 48.9, and 1023 x 5 /
  // 1023 = 5.00 on the last one.
  model->codes = {512, 100, 1024, 1023};
  auto rvk = Opened();
  EXPECT_EQ(caption.rfind("РВК ID=24 VER=258 [", 0), 0u);
  EXPECT_TRUE(rvk->sensor_on());
  rvk->Tick();
  EXPECT_EQ(rvk->concentration_text(), " %НКПР=-1.0");
  const std::array<std::string, 4> channels{"2.50", "48.9", "31.2", "5.00"};
  EXPECT_EQ(rvk->channel_texts(), channels);
  EXPECT_EQ(rvk->temperature_text(), "T= -5 °C");
  EXPECT_EQ(rvk->state_text(), "Концентрация в %НКПР=0.0");
  EXPECT_EQ(rvk->frame().exchanges(), 1u);
  EXPECT_EQ(rvk->frame().errors(), 0u);
}

TEST_F(Rvk, TheSwitchFollowsTheBlockAtOpeningAndTheOperatorAfter) {
  model->on = false;
  auto rvk = Opened();
  EXPECT_FALSE(rvk->sensor_on());
  // Forgets the commands of the opening, so that the loop below sees just those of the round.
  block->ClearTaken();
  rvk->Tick();
  // A switched-off sensor reports -127: the first state read leaves the box.
  EXPECT_FALSE(rvk->sensor_on());
  for (auto [command, data] : block->Taken()) {
    // Commands 1 and 2 carry the switch position as their data byte, so a round repeats the
    // operator's choice to the block.
    if (command == 1 || command == 2) {
      EXPECT_EQ(data, 0);
    }
  }
  rvk->SetSensorOn(true);
  block->ClearTaken();
  rvk->Tick();
  EXPECT_TRUE(model->on);
  for (auto [command, data] : block->Taken()) {
    if (command == 1 || command == 2) {
      EXPECT_EQ(data, 1);
    }
  }
}

// The first state read of the window's life ticks the switch for a sensor
// that reports a working state (-100 or more), whatever the round sent.
TEST_F(Rvk, TheFirstStateReadTicksTheSwitchOfAWorkingSensor) {
  // The two bytes stand on either side of the limit. Each pass opens a new core, because the box
  // is ticked by the first state read of a core's life.
  for (const uint8_t state : {uint8_t{0x9C}, uint8_t{0x9B}}) {  // -100, -101
    auto rvk = Opened();
    rvk->SetSensorOn(false);
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      // The block is already in use here, so its handler is replaced under its mutex. The state is
      // captured by value because the handler stays installed after this pass's loop variable is
      // gone.
      block->handlers[1] = [state](sim::BlockState&, uint8_t) { return std::pair<uint8_t, uint8_t>{20, state}; };
    }
    rvk->Tick();
    EXPECT_EQ(rvk->sensor_on(), state == 0x9C) << int(state);
    // With 9Ch the block still reports a working sensor in the next round, so a box that stays
    // clear shows that later reads respect the operator's choice.
    rvk->SetSensorOn(false);
    rvk->Tick();
    EXPECT_FALSE(rvk->sensor_on());  // only the first read
  }
}

TEST_F(Rvk, TheRoundStopsAtTheFirstFailure) {
  auto rvk = Opened();
  rvk->Tick();
  const std::string concentration = rvk->concentration_text();
  const auto channels = rvk->channel_texts();
  // The new model values make a wrong refresh visible: had the failed round updated a text, it
  // would no longer match the saved one.
  model->tenths = 500;
  model->codes = {1, 1, 1, 1};
  block->unanswered.insert(2);
  block->ClearTaken();
  rvk->Tick();
  EXPECT_EQ(rvk->frame().hint(), "Ошибка чтения концентрации газа (ком.2)");
  EXPECT_EQ(rvk->frame().errors(), 1u);
  EXPECT_EQ(rvk->concentration_text(), concentration);
  EXPECT_EQ(rvk->channel_texts(), channels);
  EXPECT_EQ(block->Taken().size(), 1u);  // nothing after the failed command
  // Now command 2 answers and command 1 fails. The concentration moves to 500 tenths = 50.0
  // although the round counts as an error, so values read before the failure are kept.
  block->unanswered = {1};
  rvk->Tick();
  EXPECT_EQ(rvk->frame().errors(), 2u);
  EXPECT_EQ(rvk->concentration_text(), " %НКПР=50.0");
  block->unanswered.clear();
  // Silences command 3 for data byte 2 alone: one missing channel is enough to fail a РВК round.
  block->unanswered_by_data.insert({3, 2});
  rvk->Tick();
  EXPECT_EQ(rvk->frame().hint(), "Ошибка чтения напряжение АЦП (ком.3)");
}

TEST_F(Rvk, AFailedSwitchReadAtOpeningIsOnlyAHint) {
  block->unanswered.insert(4);
  auto rvk = Opened();
  EXPECT_EQ(rvk->frame().hint(), "Ошибка чтения состояния датчика (ком.4)");
  block->unanswered.clear();
  rvk->Tick();
  EXPECT_EQ(rvk->frame().errors(), 0u);
}

TEST_F(Rvk, RoundsComeNoOftenerThanOnceASecond) {
  // Built directly, since Opened would set the spacing to 0 and remove the limit under test.
  lines::RvkTest rvk(kRvk);
  rvk.Open();
  rvk.Tick();
  const uint32_t after_first = rvk.frame().exchanges();
  rvk.Tick();  // at once: held back
  EXPECT_EQ(rvk.frame().exchanges(), after_first);
}

TEST(RvkTexts, Formulas) {
  EXPECT_EQ(lines::RvkTest::ConcentrationText(0xFF, 0xF6), " %НКПР=-1.0");
  // The two bytes form a signed 16-bit count of tenths, high byte first: 8000h is -32768, the
  // lowest value possible.
  EXPECT_EQ(lines::RvkTest::ConcentrationText(0x80, 0x00), " %НКПР=-3276.8");
  EXPECT_EQ(lines::RvkTest::ChannelText(2, 1024), "31.2");
  EXPECT_EQ(lines::RvkTest::ChannelText(1, 1023), "500.0");
  EXPECT_EQ(lines::RvkTest::ChannelText(0, 0), "0.00");
  // Codes above 1023 are not clamped: 65535 x 5 / 1023 = 320.31.
  EXPECT_EQ(lines::RvkTest::ChannelText(3, 65535), "320.31");
}

class Co : public blocktest::BlockCore {
 protected:
  void SetUp() override { Place(kCo, sim::CoBlock(kCo, model)); }
  std::shared_ptr<sim::CoModel> model = std::make_shared<sim::CoModel>();
};

// Channel codes that land on an exact half of the last decimal shown round
// away from zero (the C conversion rounds them to even: 11.25 as 11.2).
// No shown value of these sensors can be negative with a half: the
// concentration comes in whole tenths.
TEST(GasSensorTexts, ExactHalvesRoundAwayFromZero) {
  // Both codes of this channel fit (code + 40) x 30 / 1024: 384 x 30 / 1024 is exactly 11.25,
  // while 1064 x 30 / 1024 is just below 31.2 and no tie.
  EXPECT_EQ(lines::RvkTest::ChannelText(2, 344), "11.3");  // 11.25
  EXPECT_EQ(lines::RvkTest::ChannelText(2, 1024), "31.2");  // 31.171875
  // The value is code x 5000 / 1024, so 32 gives exactly 156.25.
  EXPECT_EQ(lines::CoTest::ChannelText(32), "156.3 mV");    // 156.25
  EXPECT_EQ(lines::CoTest::ChannelText(96), "468.8 mV");    // 468.75
  EXPECT_EQ(lines::CoTest::ChannelText(160), "781.3 mV");   // 781.25
  EXPECT_EQ(lines::RvkTest::ConcentrationText(0xFF, 0xFB), " %НКПР=-0.5");
}

TEST_F(Co, ReadsSixChannelsAndMarksOneThatIsOut) {
  lines::CoTest co(kCo);
  EXPECT_EQ(co.Open().rfind("DCO id=210 ver=257 [", 0), 0u);
  co.frame().set_spacing(0);
  // Command 10 carries the channel counted from 0, so data 3 silences the fourth one.
  block->unanswered_by_data.insert({10, 3});
  co.Tick();
  EXPECT_EQ(co.channel_texts()[0], "5000.0 mV");
  EXPECT_EQ(co.channel_hints()[0], "0x 400 ");
  EXPECT_EQ(co.channel_texts()[1], "48.8 mV");
  EXPECT_EQ(co.channel_texts()[3], "XX");
  EXPECT_EQ(co.channel_texts()[5], "2441.4 mV");
  EXPECT_EQ(co.frame().errors(), 0u);  // a channel out fails no cycle
  EXPECT_EQ(co.frame().exchanges(), 1u);
  EXPECT_EQ(co.frame().status_text().rfind("Обменов: 1, Ошибок: 0, Время опроса: ", 0), 0u);
}

TEST_F(Co, TheLinkLampBlinksWhileTheSensorAnswers) {
  lines::CoTest co(kCo);
  co.Open();
  co.frame().set_spacing(0);
  co.Tick();
  const Colour first = co.link_colour();
  co.Tick();
  EXPECT_TRUE(first != co.link_colour());
  // Either colour may come first; the test requires just that the next round changes it.
  EXPECT_TRUE(first == Colour::kLime || first == Colour::kBlue);
  EXPECT_EQ(co.link_hint(), "Связь с ФНВ");
  block->SetFault(sim::BlockState::Fault::kSilent);
  co.Tick();
  EXPECT_TRUE(co.link_colour() == Colour::kRed);
  EXPECT_EQ(co.link_hint(), "Нет связи с ФНВ по RS232");
  EXPECT_EQ(co.channel_texts()[0], "XX");
  block->SetFault(sim::BlockState::Fault::kNone);
  co.Tick();
  EXPECT_EQ(co.link_hint(), "Связь с ФНВ");
}

TEST_F(Co, GarbledAnswersStillGiveTexts) {
  lines::CoTest co(kCo);
  co.Open();
  co.frame().set_spacing(0);
  block->SetFault(sim::BlockState::Fault::kBadValues);
  for (int i = 0; i < 20; ++i) {
    co.Tick();
    // Wrong values are still answers, so a text must stay a reading in mV and not turn into the XX
    // of a channel that is out.
    for (const std::string& text : co.channel_texts()) EXPECT_NE(text.find(" mV"), std::string::npos);
  }
}

TEST(CoTexts, SliderAndChannels) {
  // The voltage is position x 5 / 255 and the bracket holds position - 30: 30 x 5 / 255 = 0.59,
  // and 30 - 30 = 0.
  EXPECT_EQ(lines::CoTest::SliderText(30), "0.59 В  (0)");
  EXPECT_EQ(lines::CoTest::SliderText(0), "0.00 В  (-30)");
  EXPECT_EQ(lines::CoTest::SliderText(255), "5.00 В  (225)");
  EXPECT_EQ(lines::CoTest::ChannelText(1024), "5000.0 mV");
  EXPECT_EQ(lines::CoTest::ChannelHint(0xABCD), "0x ABCD ");
}

TEST(NztTexts, ControlDataAndIndicators) {
  EXPECT_EQ(lines::NztTest::ControlData(true, false), 3);
  EXPECT_EQ(lines::NztTest::ControlData(false, true), 0);
  const auto all = lines::NztTest::IndicatorColours(0x1F);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(all[i] == Colour::kRed) << i;
  EXPECT_TRUE(all[5] == Colour::kLime);
}

}  // namespace
