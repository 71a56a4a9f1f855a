// The ЛБН-С window's core against a simulated block: opening by version,
// the status tick's texts and test lamps, loop modes read and changed
// (directly and through the pending mode of a list), the last key, and a
// block that stops answering.

#include "multiline/lbns_test.h"

#include <gtest/gtest.h>

#include <mutex>

#include "../lines/block_window_fixture.h"
#include "sim/lbns_sim.h"
#include "support/line_answer_faults.h"

namespace {

constexpr uint8_t kLbnsTestAddress = 41;

class Lbns : public blocktest::BlockCore {
 protected:
  void Make(uint16_t version) {
    sim_ = sim::MakeLbnsBlock(kLbnsTestAddress, version);
    Place(kLbnsTestAddress, sim_.state);
  }
  template <typename Fn>
  void WithLive(Fn f) {
    std::lock_guard<std::mutex> lock(block->mutex);
    f(*sim_.live);
  }
  sim::LbnsBlock sim_;
};

TEST_F(Lbns, OpensByVersion) {
  Make(111);
  multiline::LbnsTest core(kLbnsTestAddress);
  EXPECT_EQ(core.Open(), "Тест блока ЛБН-С, Адрес 41");
  EXPECT_EQ(core.panel0().rfind("ID=191 [", 0), 0u) << core.panel0();
  EXPECT_NE(core.panel0().find("  VER=111"), std::string::npos);
  EXPECT_EQ(core.tamper_kind, 1);
  EXPECT_TRUE(core.sensor_type_shown);
  EXPECT_EQ(core.sensor_type, 1);
  EXPECT_EQ(core.link().quality(), 100.0f);
  EXPECT_EQ(AskOnRetryExhausted, 0);
}

TEST_F(Lbns, TheStatusTickShowsTheBlock) {
  Make(111);
  block->SetMemory(11, 8);
  WithLive([](sim::LbnsLive& l) {
    l.parameter[3] = 7;
    l.parameter[9] = 1;
    l.loop_states = 0x0004 | 0xC000;  // loop 2 alarm, loop 8 short
    l.alarm_bits = 0x02;
    l.status_bits = 0x40 | 0x80;
    l.last_key = {0x01, 0x45, 0x23, 0x01, 0x00, 0x00, 0x00, 0x5A};
    l.reading[4] = {5, 0};
  });
  multiline::LbnsTest core(kLbnsTestAddress);
  core.Open();
  EXPECT_EQ(core.sensor_type, -1);  // "USER" selects nothing
  core.Tick(multiline::LbnsTest::kAdjust);
  EXPECT_EQ(core.uline, "Напряжение питания U= 23.9 В");
  EXPECT_EQ(core.label_voltage, "23.9 В");
  EXPECT_EQ(core.tmpr, "Температура T= 23 °C");
  EXPECT_EQ(core.loops()[2].mode_text, "K3 - Пожарный Активный");
  EXPECT_EQ(core.loops()[2].mode, 1);
  EXPECT_EQ(core.power_mode, 1);
  EXPECT_EQ(core.loops()[1].state_text, "X6:UIN2 - Тревога");
  EXPECT_EQ(core.loops()[7].row_text, "X9:LED  - Замыкание");
  EXPECT_EQ(core.loops()[1].state_colour, 0xCC0000u);
  EXPECT_EQ(core.loops()[0].state_colour, 0x009900u);
  EXPECT_EQ(core.loops()[0].reading_text, " U= 190 / 130");
  EXPECT_TRUE(core.loops()[0].load_lamp);
  EXPECT_TRUE(core.loops()[4].short_lamp);
  EXPECT_EQ(core.tamp, "Крышка открыта");
  EXPECT_EQ(core.last_key, "Cчитан ключ 5A-000000012345-01  CRC=5A");
  EXPECT_EQ(core.uref, " U пит = 200 ");
  EXPECT_EQ(core.date_text, "Дата: НЕ УКАЗАНА");

  // Temperatures at and inside the range's ends.
  const struct {
    int8_t t;
    const char* text;
  } temperatures[] = {{-55, "вне диаппазона -55 125"},
                      {-54, "Температура T= -54 °C"},
                      {124, "Температура T= 124 °C"},
                      {125, "вне диаппазона -55 125"},
                      {-128, "Датчик не подключен (обрыв)"}};
  for (const auto& c : temperatures) {
    WithLive([&](sim::LbnsLive& l) { l.temperature = c.t; });
    core.ShowTemperature();
    EXPECT_EQ(core.tmpr, c.text) << int(c.t);
  }
}

TEST_F(Lbns, ModesChangeByLabelAndByList) {
  Make(110);
  multiline::LbnsTest core(kLbnsTestAddress);
  core.Open();
  EXPECT_FALSE(core.sensor_type_shown);
  core.Tick(multiline::LbnsTest::kOverview);
  core.ModeLabelClick(0);
  WithLive([](sim::LbnsLive& l) { EXPECT_EQ(l.parameter[1], 2); });
  EXPECT_EQ(core.loops()[0].mode_text, "K1 - Пожарный Пассивный");
  core.ModeListChange(5, 4);
  EXPECT_FALSE(core.loops()[5].lists_enabled);
  WithLive([](sim::LbnsLive& l) { EXPECT_EQ(l.parameter[6], 1); });  // nothing sent yet
  core.Tick(multiline::LbnsTest::kOverview);
  WithLive([](sim::LbnsLive& l) { EXPECT_EQ(l.parameter[6], 4); });
  EXPECT_EQ(core.loops()[5].mode_text, "K6 - Нормально замкнутый");
  EXPECT_TRUE(core.loops()[5].lists_enabled);
  core.ResetSmokeAlarms();
  WithLive([](sim::LbnsLive& l) { EXPECT_EQ(l.resets, 1); });
}

// A loop whose mode read failed shows "ошибка обмена": a click on its
// label has no mode to step from and sends nothing; once the mode is read
// again the click steps it.
TEST_F(Lbns, AModeLabelClickWithoutTheLoopsModeSendsNothing) {
  Make(111);
  multiline::LbnsTest core(kLbnsTestAddress);
  core.Open();
  WithLive([](sim::LbnsLive& l) { l.parameter[1] = 3; });
  block->SetFault(sim::BlockState::Fault::kSilent);
  core.ReadSettings();
  block->SetFault(sim::BlockState::Fault::kNone);
  ASSERT_EQ(core.loops()[0].mode_text, "ошибка обмена");
  block->ClearTaken();
  core.ModeLabelClick(0);
  for (const auto& [command, data] : block->Taken()) EXPECT_NE(command, 4) << "a mode written: " << int{data};
  WithLive([](sim::LbnsLive& l) { EXPECT_EQ(l.parameter[1], 3) << "the loop's mode as the block holds it"; });
  EXPECT_EQ(core.loops()[0].mode_text, "ошибка обмена");
  core.ReadSettings();
  core.ModeLabelClick(0);
  WithLive([](sim::LbnsLive& l) { EXPECT_EQ(l.parameter[1], 4); });
  EXPECT_EQ(core.loops()[0].mode_text, "K1 - Нормально замкнутый");
}

TEST_F(Lbns, ASilentBlockShowsItsTextsAndLosesQuality) {
  Make(111);
  multiline::LbnsTest core(kLbnsTestAddress);
  core.Open();
  block->SetFault(sim::BlockState::Fault::kSilent);
  core.ReadSettings();
  EXPECT_EQ(core.loops()[0].mode_text, "ошибка обмена");
  core.ShowSupplyVoltage();
  EXPECT_EQ(core.uline, "ошибка");
  core.ShowTemperature();
  EXPECT_EQ(core.tmpr, "ошибка опроса");
  core.ShowStatus();
  EXPECT_EQ(core.loops()[3].state_text, "Ошибка обмена");
  EXPECT_LT(core.link().quality(), 100.0f);
  EXPECT_FALSE(core.serial_read());
}

// The controller on a pseudo-terminal spoils one kind of answer for good
// (a short answer once) after the opening: the tick shows nothing of it
// and a mode click writes nothing (the write follows only a selection the
// block confirmed: without it the mode could go into whatever parameter
// was selected before); after the one short answer the block's own values
// come.
class LbnsOnPty : public blocktest::BlockOnLine<linebus::PtySite>,
                  public ::testing::WithParamInterface<testsupport::LineAnswerKind> {};

TEST_P(LbnsOnPty, SpoiltAnswersAreNotTaken) {
  using testsupport::LineAnswerKind;
  const LineAnswerKind kind = GetParam();
  const testsupport::AskFlag quiet(0);
  const sim::LbnsBlock lbns = sim::MakeLbnsBlock(kLbnsTestAddress, 111);
  Place(kLbnsTestAddress, lbns.state);
  multiline::LbnsTest core(kLbnsTestAddress);
  core.Open();
  core.ReadSettings();
  ASSERT_EQ(core.loops()[0].mode, 1);
  const bool recovers = kind == LineAnswerKind::kShort;
  if (kind == LineAnswerKind::kError) block->SetFault(sim::BlockState::Fault::kSilent);
  testsupport::SpoilLineAnswers(site.controller, kind, recovers ? 1 : -1);
  core.ModeLabelClick(0);
  core.ShowSupplyVoltage();
  core.ShowTemperature();
  core.ShowStatus();
  std::lock_guard<std::mutex> lock(block->mutex);
  if (recovers) {
    EXPECT_EQ(lbns.live->parameter[1], 2);
    EXPECT_EQ(core.tmpr, "Температура T= 23 °C");
    return;
  }
  EXPECT_EQ(lbns.live->parameter[1], 1);
  EXPECT_EQ(core.uline, "ошибка");
  EXPECT_EQ(core.tmpr, "ошибка опроса");
  EXPECT_EQ(core.loops()[3].state_text, "Ошибка обмена");
}

INSTANTIATE_TEST_SUITE_P(Kinds, LbnsOnPty, testsupport::kEveryLineAnswerKind, testsupport::LineAnswerKindParamName);

}  // namespace
