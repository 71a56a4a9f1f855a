// The APC Smart-UPS exchange against the simulated UPS: on a
// pseudo-terminal as a direct serial line (identity, polls with the slow
// values on the first and seventh, an alert inside an answer, the tick's
// two-second gap, the tests and settings, no UPS at all, broken answers)
// and behind a simulated line adapter on a controller's line at 2400 baud.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engineering/apc_session.h"
#include "link/line_bus_fixture.h"
#include "sim/apc_ups_sim.h"
#include "sim/drbf_bridge_sim.h"
#include "support/meter_window_test.h"

namespace {

using engineering::ApcSession;
using sim::ApcUps;

constexpr int kApcCom = 91;

class ApcDirect : public testsupport::MeterWindowTest<ApcUps, kApcCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    session_.port = kApcCom;
    session_.connection = &connection_;
    session_.on_list_line = [this](const std::string& line) { list_.push_back(line); };
    session_.on_beep = [this] { ++beeps_; };
    session_.on_hint = [this](const std::string& hint) { hint_ = hint; };
    session_.on_status = [this](const std::string& text) { status_ = text; };
    session_.clock = [](int* h, int* m) {
      *h = 7;
      *m = 5;
    };
    session_.now_ms = [this] { return clock_ms_; };
  }
  size_t Heard(char c) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count(meter_.heard.begin(), meter_.heard.end(), c));
  }
  ApcSession session_;
  std::vector<std::string> list_;
  int beeps_ = 0;
  std::string hint_, status_;
  uint64_t clock_ms_ = 100000;
};

TEST_F(ApcDirect, IdentityThenPollsWithSlowValuesEverySixth) {
  EXPECT_EQ(session_.timeout_ms, 3000);
  bool identity = false;
  ASSERT_TRUE(session_.Tick(&identity));
  EXPECT_TRUE(identity);
  EXPECT_FALSE(session_.need_identity);
  const engineering::ApcValues& v = session_.values;
  EXPECT_EQ(v.adapter_label, "Подключение напрямую через RS-232");
  EXPECT_EQ(v.model, "Smart-UPS 1000  05/10/11");
  EXPECT_EQ(v.serial, "AS0512123456");
  EXPECT_EQ(v.min_line, "201.5");
  EXPECT_EQ(v.max_line, "247.0");
  EXPECT_EQ(v.sensitivity, "Высокая");
  EXPECT_EQ(v.low_transfer, "196");
  EXPECT_EQ(v.high_transfer, "253");
  EXPECT_EQ(v.battery_output, "230");
  EXPECT_EQ(v.self_test_interval, "336");
  EXPECT_EQ(v.input, "230.4");
  EXPECT_EQ(v.output, "229.8");
  EXPECT_EQ(v.load, 34);
  EXPECT_EQ(v.battery_volts, "27.60");
  EXPECT_EQ(v.runtime, "0045:");
  EXPECT_EQ(v.charge, 100);
  EXPECT_EQ(v.transfer, "O");
  EXPECT_EQ(status_.rfind("Обменов: 1, Ошибок: 0, Время опроса: ", 0), 0u) << status_;
  EXPECT_TRUE(list_.empty());

  // A tick within two seconds of the last does nothing.
  clock_ms_ += 1999;
  EXPECT_FALSE(session_.Tick());
  for (int poll = 2; poll <= 7; ++poll) {
    clock_ms_ += 2000;
    ASSERT_TRUE(session_.Tick()) << poll;
  }
  EXPECT_EQ(Heard('Y'), 1u);  // the identity once
  EXPECT_EQ(Heard('L'), 7u);
  EXPECT_EQ(Heard('B'), 2u);  // polls 1 and 7
  EXPECT_EQ(Heard('G'), 2u);
  EXPECT_EQ(session_.exchanges, 7u);
  EXPECT_EQ(session_.errors, 0u);

  // A test button: the next poll waits two seconds from it.
  clock_ms_ += 5000;
  EXPECT_EQ(session_.FrontPanelTest(), "Выполнен.");
  clock_ms_ += 1500;
  EXPECT_FALSE(session_.Tick());
  clock_ms_ += 500;
  EXPECT_TRUE(session_.Tick());
}

TEST_F(ApcDirect, AlertInsideAnAnswerIsListedAndTakenOut) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.answers['L'] = "230!.4";
    meter_.answers['G'] = "T";
    meter_.alerts = "$";
  }
  ASSERT_TRUE(session_.Tick());
  EXPECT_EQ(session_.values.input, "230.4");
  EXPECT_EQ(list_, (std::vector<std::string>{"07:05 Напряжения восстановлено. Работаем от сети.",
                                             "07:05 Нет напряжения ! UPS работает от батарей !"}));
  EXPECT_EQ(beeps_, 2);
  EXPECT_STREQ(engineering::ApcTransferReason(session_.values.transfer), "line voltage notch or spike");
}

TEST_F(ApcDirect, NoUpsTimesOutTwiceAndCountsTheTick) {
  session_.timeout_ms = 300;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = ApcUps::Fault::kSilent;
  }
  ASSERT_TRUE(session_.Tick());
  EXPECT_TRUE(session_.need_identity);  // tried again next tick
  ASSERT_EQ(list_.size(), 2u);
  EXPECT_EQ(list_[0].rfind("Ошибка [Y]->[] (0 байт ", 0), 0u) << list_[0];
  EXPECT_EQ(list_[1].rfind("Ошибка [L]->[] (0 байт ", 0), 0u) << list_[1];
  EXPECT_EQ(hint_, "Ошибка обмена с бесперебойником !");
  EXPECT_EQ(session_.errors, 1u);
  EXPECT_EQ(status_.rfind("Обменов: 1, Ошибок: 1, Время опроса: ", 0), 0u) << status_;
  clock_ms_ += 2000;
  ASSERT_TRUE(session_.Tick());
  EXPECT_EQ(Heard('Y'), 2u);
  EXPECT_EQ(session_.errors, 2u);
}

TEST_F(ApcDirect, BrokenAnswersAndButtons) {
  // Every answer up to the last is meant to come (the one without its line
  // end too: its bytes are listed): the session's own time-out rides out
  // a loaded machine. Only the silence at the end is given up sooner.
  ASSERT_TRUE(session_.Tick());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = ApcUps::Fault::kShort;  // the line never ends
    meter_.fault_count = 1;
  }
  std::string answer;
  EXPECT_FALSE(session_.Exchange("L", &answer));
  ASSERT_FALSE(list_.empty());
  EXPECT_EQ(list_.back().rfind("Ошибка [L]->[230.4] (5 байт ", 0), 0u) << list_.back();
  EXPECT_EQ(hint_.rfind("Ошибка чтения из UPS ! ", 0), 0u);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = ApcUps::Fault::kGarbled;
    meter_.fault_count = 2;
  }
  EXPECT_EQ(session_.FrontPanelTest(), "Ошибка !");
  EXPECT_EQ(session_.BatteryTest(), std::nullopt);  // left as it was
  EXPECT_EQ(session_.BatteryTest(), "Идет тестирование...");
  EXPECT_EQ(session_.BatteryResult(), "Батареи в порядке.");
  EXPECT_EQ(session_.PowerFailTest(), "Выполнен.");
  EXPECT_EQ(session_.Calibration(), "Идет калибровка...");
  EXPECT_EQ(session_.StepSetting('s'), "M");
  EXPECT_EQ(session_.StepSetting('l'), "188");
  EXPECT_EQ(session_.StepSetting('u'), "264");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = ApcUps::Fault::kSilent;
    meter_.fault_count = 1;
  }
  session_.timeout_ms = 300;
  EXPECT_EQ(session_.BatteryResult(), "Нет ответа");
}

TEST(ApcBehindAdapter, ReadsThroughTheLineAdapterAt2400Baud) {
  constexpr uint8_t kAdapter = 23;
  ApcUps ups;
  auto port = std::make_shared<sim::DrbfBridgePort>();
  linebus::MemorySite site;
  site.line.SetDevice(kAdapter, sim::BlockDevice(sim::DrbfBridgeBlock(kAdapter, port, [&](std::span<const uint8_t> b) {
                        return ups.Take(std::vector<uint8_t>(b.begin(), b.end()));
                      })));
  ASSERT_TRUE(site.Ready());
  ApcSession session;
  session.connection = site.connection.get();
  session.port = kAdapter;
  std::vector<std::string> list;
  session.on_list_line = [&](const std::string& line) { list.push_back(line); };
  ASSERT_TRUE(session.Tick());
  EXPECT_FALSE(session.need_identity) << (list.empty() ? "" : list[0]);
  EXPECT_EQ(port->mode, 3);  // the adapter's setting byte of 2400 baud
  EXPECT_EQ(session.values.adapter_label.rfind("ID=57 VER=150 [", 0), 0u) << session.values.adapter_label;
  EXPECT_EQ(session.values.model, "Smart-UPS 1000  05/10/11");
  EXPECT_EQ(session.values.input, "230.4");
  EXPECT_EQ(session.errors, 0u);
}

}  // namespace
