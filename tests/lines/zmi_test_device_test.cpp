// The ЗМИ panel block window's core against a simulated block: a lamp's
// four modes by clicks written at the following polls, the buzzer's texts,
// buttons and temperature, the display steps of each mode, the failure
// hints and a silent or garbled block.

#include "lines/zmi_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "block_window_fixture.h"
#include "sim/line_blocks_sim.h"

namespace {

constexpr uint8_t kZmi = 61;

using Pairs = std::vector<std::pair<uint8_t, uint8_t>>;

class Zmi : public blocktest::BlockCore {
 protected:
  void SetUp() override { Place(kZmi, sim::ZmiBlock(kZmi)); }
};

TEST_F(Zmi, FourClicksOnALampStepItThroughItsModes) {
  lines::ZmiTest zmi(kZmi);
  EXPECT_EQ(zmi.Open().rfind("ЗМИ ID=60 VER=258 [", 0), 0u);
  zmi.Tick();
  Pairs written;
  for (int click = 0; click < 4; ++click) {
    zmi.ClickLamp(2);  // lamp 3, bit 4
    EXPECT_TRUE(zmi.write_pending());
    block->ClearTaken();
    zmi.Tick();
    uint8_t on = 0, blink = 0;
    for (auto [command, data] : block->Taken()) {
      if (command == 3) on = data;
      if (command == 4) blink = data;
    }
    written.emplace_back(on, blink);
    EXPECT_FALSE(zmi.write_pending());
    EXPECT_EQ(zmi.on_byte(), on);  // read back
    EXPECT_EQ(zmi.blink_byte(), blink);
  }
  EXPECT_EQ(written, (Pairs{{0, 4}, {4, 0}, {4, 4}, {0, 0}}));
  EXPECT_EQ(zmi.frame().errors(), 0u);
}

TEST_F(Zmi, ShowsButtonsTemperatureAndTheBuzzer) {
  lines::ZmiTest zmi(kZmi);
  zmi.Open();
  zmi.Tick();
  EXPECT_EQ(zmi.temperature_text(), "T= -10 °C");  // 0xF6
  const std::array<bool, 7> pressed{true, false, false, false, false, false, true};  // 0x41
  EXPECT_EQ(zmi.buttons(), pressed);
  EXPECT_EQ(zmi.buzzer_text(), "Выключен");
  zmi.ClickBuzzer();
  zmi.Tick();
  EXPECT_EQ(zmi.buzzer_text(), "Редкий бип");
  EXPECT_EQ(block->Memory(202), 0x80);
  EXPECT_EQ(zmi.frame().exchanges(), 2u);
  EXPECT_EQ(zmi.frame().status_text().rfind("Обменов: 2, Ошибок: 0, Время опроса: ", 0), 0u);
}

TEST(ZmiTexts, BuzzerModes) {
  EXPECT_STREQ(lines::ZmiTest::BuzzerText(0x00, 0x00), "Выключен");
  EXPECT_STREQ(lines::ZmiTest::BuzzerText(0x00, 0x80), "Редкий бип");
  EXPECT_STREQ(lines::ZmiTest::BuzzerText(0x80, 0x7F), "Включен");
  EXPECT_STREQ(lines::ZmiTest::BuzzerText(0xFF, 0x80), "Частый бип");
}

// The lamp on the screen, display step by display step, in each mode:
// R red, . off.
struct DisplayCase {
  uint8_t on, blink;
  const char* steps;
};
class ZmiDisplay : public Zmi, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(ZmiDisplay, BlinksAsTheBlock) {
  const DisplayCase c = GetParam();
  block->SetMemory(201, c.on);
  block->SetMemory(202, c.blink);
  lines::ZmiTest zmi(kZmi);
  zmi.Open();
  zmi.Tick();
  std::string seen;
  for (size_t i = 0; c.steps[i]; ++i) {
    zmi.DisplayTick();
    seen += zmi.lamps()[0] == lines::Colour::kRed ? 'R' : '.';
    EXPECT_TRUE(zmi.lamps()[1] == lines::Colour::kScrollBar);
  }
  EXPECT_EQ(seen, c.steps);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZmiDisplay,
                         ::testing::Values(DisplayCase{0, 0, "........."},
                                           DisplayCase{1, 0, "RRRRRRRRR"},
                                           // a short flash every 450 ms
                                           DisplayCase{0, 1, "R........R........R"},
                                           // 100 ms red, 100 ms off
                                           DisplayCase{1, 1, "RR..RR..RR"}));

TEST_F(Zmi, FailuresNameTheFirstCommandAndKeepTheDisplays) {
  lines::ZmiTest zmi(kZmi);
  zmi.Open();
  zmi.Tick();
  block->SetFault(sim::BlockState::Fault::kSilent);
  zmi.ClickLamp(0);
  zmi.Tick();
  EXPECT_EQ(zmi.frame().hint(), "Ошибка чтения состояние кнопок (ком.1)");
  EXPECT_EQ(zmi.frame().errors(), 1u);
  EXPECT_EQ(zmi.temperature_text(), "T= -10 °C");
  EXPECT_FALSE(zmi.write_pending());  // a failed write is not repeated
  // The block still holds what it had; the click's modes stay on screen
  // until a read says otherwise.
  EXPECT_EQ(block->Memory(202), 0);
  block->SetFault(sim::BlockState::Fault::kNone);
  block->unanswered.insert(3);
  zmi.ClickLamp(0);
  zmi.Tick();
  EXPECT_EQ(zmi.frame().hint(), "Ошибка записи статуса свечения светодиодов (ком.3)");
  EXPECT_EQ(zmi.frame().errors(), 2u);
}

TEST_F(Zmi, ASilentBlockOpensWithoutID) {
  block->SetFault(sim::BlockState::Fault::kSilent);
  lines::ZmiTest zmi(kZmi);
  EXPECT_EQ(zmi.Open(), "ЗМИ без ID");
  EXPECT_EQ(zmi.frame().hint(), "Ошибка чтения ID датчика (ком.255)");
  block->SetFault(sim::BlockState::Fault::kNone);
  zmi.Tick();
  EXPECT_EQ(zmi.frame().errors(), 1u);  // the failed identity counts in the first cycle
  zmi.Tick();
  EXPECT_EQ(zmi.frame().errors(), 1u);
}

TEST_F(Zmi, GarbledAnswersGiveModesAndTextsAllTheSame) {
  lines::ZmiTest zmi(kZmi);
  zmi.Open();
  block->SetFault(sim::BlockState::Fault::kBadValues);
  for (int i = 0; i < 30; ++i) {
    zmi.Tick();
    for (int k = 0; k < 10; ++k) zmi.DisplayTick();
    EXPECT_EQ(zmi.temperature_text().rfind("T= ", 0), 0u);
    EXPECT_FALSE(zmi.buzzer_text().empty());
  }
}

}  // namespace
