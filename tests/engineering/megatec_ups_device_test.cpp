// The Megatec UPS as a registry instrument against the simulated UPS on a
// pseudo-terminal: the link test, the query, a supported and an echoed
// command, the worker's reports, and the faults.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engineering/megatec_ups.h"
#include "instruments/device_transceiver.h"
#include "sim/megatec_ups_sim.h"
#include "support/meter_window_test.h"

namespace {

constexpr int kMegatecCom = 87;

class MegatecLine : public testsupport::MeterWindowTest<sim::MegatecUps, kMegatecCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    ups_.set_name("ИБП");
    ups_.set_dir(dir_.path());
    ups_.set_conn("com" + std::to_string(kMegatecCom));
  }
  std::vector<std::string> Heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.heard;
  }
  device_MEGATEC ups_;
};

TEST_F(MegatecLine, LinkTestQueryAndCommands) {
  std::string error;
  std::unique_ptr<device_transceiver> t(ups_.create_transceiver(&error));
  ASSERT_TRUE(t) << error;
  // The UPS's answer times (500 ms for a query, 100 ms for a command's echo)
  // can pass on a loaded machine before the simulator has answered; each
  // request starts by emptying the line, so asking again is a fresh exchange.
  std::string text;
  int link = 3;
  for (int k = 0; k < 3 && link != 2; ++k) link = ups_.test_link(t.get(), &text);
  EXPECT_EQ(link, 2) << text;
  std::optional<std::string> answer;
  for (int k = 0; k < 3 && !answer; ++k) answer = ups_.Query(t.get(), "Q1");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "(220.1 0.0 219.8 034 50.0 13.6 25.0 00000101");
  EXPECT_TRUE(ups_.SendCommand(t.get(), "T05"));
  bool echoed = false;  // echoed: not supported
  for (int k = 0; k < 3 && !echoed; ++k) echoed = !ups_.SendCommand(t.get(), "TL");
  EXPECT_TRUE(echoed);
  const auto heard = Heard();
  ASSERT_GE(heard.size(), 4u);
  EXPECT_EQ(heard[heard.size() - 2], "T05");
  EXPECT_EQ(heard.back(), "TL");

  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.status.clear();  // an empty line
  }
  EXPECT_EQ(ups_.test_link(t.get(), &text), 3);
  EXPECT_EQ(text, "Неверный ответ от бесперебойника: ");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::MegatecUps::Fault::kSilent;
  }
  text.clear();
  EXPECT_EQ(ups_.test_link(t.get(), &text), 3);
  EXPECT_FALSE(text.empty());
}

TEST_F(MegatecLine, WorkerPollsAndSendsOneCommand) {
  std::mutex m;
  std::condition_variable changed;
  std::vector<engineering::MegatecWorker::Report> reports;
  engineering::MegatecWorker worker(ups_, [&](const engineering::MegatecWorker::Report& r) {
    std::lock_guard<std::mutex> lock(m);
    reports.push_back(r);
    changed.notify_all();
  });
  const auto wait_for = [&](const std::string& status) {
    std::unique_lock<std::mutex> lock(m);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] {
      for (const auto& r : reports)
        if (r.status == status) return true;
      return false;
    });
  };
  worker.Start();
  ASSERT_TRUE(wait_for("Данные получены успешно"));
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(reports[0].load, 34);
    EXPECT_NE(reports[0].memo.find("Пищалка включена"), std::string::npos);
  }
  EXPECT_FLOAT_EQ(ups_.load, 0.34f);
  EXPECT_FLOAT_EQ(ups_.input_voltage, 220.1f);
  // A command's echo is awaited 100 ms: on a loaded machine it can come
  // late and the command be taken as done, so an unsupported command is
  // sent again until its echo is seen in time.
  const auto count = [&](const std::string& status) {  // with m held
    return std::count_if(reports.begin(), reports.end(),
                         [&](const auto& r) { return r.status == status; });
  };
  const auto results = [&] {
    return count("Команда не поддерживается") + count("Команда выполнена успешно");
  };
  bool unsupported = false;
  for (int k = 0; k < 3 && !unsupported; ++k) {
    std::ptrdiff_t before = 0;
    {
      std::lock_guard<std::mutex> lock(m);
      before = results();
    }
    ASSERT_TRUE(worker.SetCommand("TL"));
    if (k == 0) {
      EXPECT_FALSE(worker.SetCommand("T"));  // one at a time
    }
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return results() > before; }));
    unsupported = count("Команда не поддерживается") > 0;
  }
  ASSERT_TRUE(unsupported);
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_TRUE(reports.back().enable_actions || reports[reports.size() - 2].enable_actions);
  }
  EXPECT_TRUE(worker.SetCommand("S0.1"));
  ASSERT_TRUE(wait_for("Команда выполнена успешно"));

  // A garbled answer is reported with its text.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::MegatecUps::Fault::kGarbled;
  }
  ASSERT_TRUE(wait_for("Неверный ответ от бесперебойника: NAK"));
  // A silent UPS: the worker still stops at once.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::MegatecUps::Fault::kSilent;
  }
  const auto start = std::chrono::steady_clock::now();
  worker.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(worker.running());
}

}  // namespace
