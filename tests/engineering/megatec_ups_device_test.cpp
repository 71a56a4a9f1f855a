// The Megatec UPS as a registry instrument against the simulated UPS on a
// pseudo-terminal: the link test, the query, a supported and an echoed
// command, the worker's reports, and the faults; and Debian's NUT driver
// for the same protocol reading the simulated UPS, so that the simulator
// keeps to what a real UPS sends.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engineering/megatec_ups.h"
#include "instruments/device_transceiver.h"
#include "sim/megatec_ups_sim.h"
#include "support/meter_window_test.h"
#include "support/run_program.h"
#include "support/event_pump.h"

namespace {

constexpr int kMegatecCom = 87;

// The worker's reports as they come, for a test to wait on.
struct ReportLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<engineering::MegatecWorker::Report> reports;
  std::function<void(const engineering::MegatecWorker::Report&)> Sink() {
    return [this](const engineering::MegatecWorker::Report& r) {
      std::lock_guard<std::mutex> lock(mutex);
      reports.push_back(r);
      changed.notify_all();
    };
  }
};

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
  EXPECT_EQ(*answer, "(220.1 000.0 219.8 034 50.0 13.6 25.0 00000101");
  EXPECT_TRUE(ups_.SendCommand(t.get(), "T05"));
  bool echoed = false;  // echoed: not supported
  for (int k = 0; k < 3 && !echoed; ++k) echoed = !ups_.SendCommand(t.get(), "TL");
  EXPECT_TRUE(echoed);
  // T05 once, then TL as often as it was sent.
  const auto heard = Heard();
  const auto t05 = std::find(heard.begin(), heard.end(), "T05");
  ASSERT_NE(t05, heard.end());
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "T05"), 1);
  ASSERT_NE(t05 + 1, heard.end());
  for (auto h = t05 + 1; h != heard.end(); ++h) EXPECT_EQ(*h, "TL");

  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.status.clear();  // an empty line
  }
  // On a loaded machine an answer can come after its wait and end the wait
  // of the next request instead (an echo of TL above, or an empty line
  // here): each case is asked again until its own answer is read in time.
  const std::string no_answer = "не было ответа на посланную команду";
  const std::string refused = "Неверный ответ от бесперебойника: ";
  text.clear();
  for (int k = 0; k < 4 && text != refused; ++k) link = ups_.test_link(t.get(), &text);
  EXPECT_EQ(link, 3);
  EXPECT_EQ(text, refused);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::MegatecUps::Fault::kSilent;
  }
  text.clear();
  for (int k = 0; k < 4 && text != no_answer; ++k) link = ups_.test_link(t.get(), &text);
  EXPECT_EQ(link, 3);
  EXPECT_EQ(text, no_answer);
}

TEST_F(MegatecLine, WorkerPollsAndSendsOneCommand) {
  ReportLog log;
  std::mutex& m = log.mutex;
  std::condition_variable& changed = log.changed;
  std::vector<engineering::MegatecWorker::Report>& reports = log.reports;
  engineering::MegatecWorker worker(ups_, log.Sink());
  const auto wait_for = [&](const std::string& status) {
    std::unique_lock<std::mutex> lock(m);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] {
      for (const auto& r : reports)
        if (r.status == status) return true;
      return false;
    });
  };
  {
    // The first answer comes after the worker's 500 ms (as any may on a
    // loaded machine): that poll is reported with the line's error and no
    // values, and the worker polls again.
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::MegatecUps::Fault::kLate;
    meter_.fault_count = 1;
  }
  worker.Start();
  ASSERT_TRUE(wait_for("Данные получены успешно"));
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(reports[0].status, "не было ответа на посланную команду");
    EXPECT_EQ(reports[0].load, -1);
    EXPECT_TRUE(reports[0].memo.empty());
    // Later answers may be late too; the first poll answered in time
    // carries the memo and the load.
    const auto polled = std::find_if(reports.begin(), reports.end(), [](const auto& r) { return !r.memo.empty(); });
    ASSERT_NE(polled, reports.end());
    EXPECT_EQ(polled->load, 34);
    EXPECT_NE(polled->memo.find("Входное напряжение: 220.1В"), std::string::npos) << polled->memo;
    EXPECT_NE(polled->memo.find("Пищалка включена"), std::string::npos) << polled->memo;
    for (auto r = reports.begin(); r != polled; ++r) EXPECT_EQ(r->load, -1) << r->status;
  }
  EXPECT_FLOAT_EQ(ups_.load, 0.34f);
  EXPECT_FLOAT_EQ(ups_.input_voltage, 220.1f);
  EXPECT_FLOAT_EQ(ups_.input_fault_voltage, 0.0f);
  EXPECT_FLOAT_EQ(ups_.output_voltage, 219.8f);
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
    // Each command's result enables the actions again; the worker may have
    // polled again since.
    std::lock_guard<std::mutex> lock(m);
    for (const auto& r : reports) {
      const bool result = r.status == "Команда не поддерживается" || r.status == "Команда выполнена успешно";
      EXPECT_EQ(r.enable_actions, result) << r.status;
    }
  }
  EXPECT_TRUE(worker.SetCommand("S0.1"));
  ASSERT_TRUE(wait_for("Команда выполнена успешно"));

  // A garbled answer is reported with its text.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::MegatecUps::Fault::kGarbled;
    meter_.fault_count = -1;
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

// A status cut short (the UPS stops halfway, without its carriage return)
// is no reading: every poll is reported without values and nothing of it
// reaches the instrument's readings.
TEST_F(MegatecLine, AStatusCutShortIsNoReading) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::MegatecUps::Fault::kShort;
    meter_.fault_count = -1;
  }
  ReportLog log;
  std::mutex& m = log.mutex;
  std::condition_variable& changed = log.changed;
  std::vector<engineering::MegatecWorker::Report>& reports = log.reports;
  engineering::MegatecWorker worker(ups_, log.Sink());
  worker.Start();
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return reports.size() >= 2; }));
  }
  worker.Stop();
  for (const auto& r : reports) {
    EXPECT_EQ(r.load, -1) << r.status;
    EXPECT_TRUE(r.memo.empty()) << r.memo;
    EXPECT_NE(r.status, "Данные получены успешно");
    EXPECT_FALSE(r.status.empty());
  }
  EXPECT_FLOAT_EQ(ups_.load, 0.0f);
  EXPECT_FLOAT_EQ(ups_.input_voltage, 0.0f);
  EXPECT_GE(Heard().size(), 2u);
}

// Debian's NUT driver for UPS units on the Q1 protocols (package
// nut-server) reads the simulated UPS once and prints what it read. It cuts
// every answer by position, so a field of another width than the protocol's
// ("0.0" for the fault voltage) makes it refuse the answer as a "short
// reply" and give the UPS up, though this program reads either.
TEST_F(MegatecLine, NutDriverReadsTheSimulatedUps) {
  const std::string driver = "/lib/nut/nutdrv_qx";
  if (::access(driver.c_str(), X_OK) != 0) GTEST_SKIP() << driver << " (Debian package nut-server) is not installed";
  const std::string state = dir_.File("nut-state");
  ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
  // Run as root, the driver would switch to the user "nut"; it stays this
  // test's user so that it may open the pseudo-terminal and the folder.
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  // -d 1: one full read, its values printed as "name: value", then exit.
  const std::vector<std::string> argv = {"/usr/bin/env", "NUT_STATEPATH=" + state, driver, "-s", "ormix",
                                         "-x", "port=" + pty_.SlavePath(), "-x", "protocol=megatec",
                                         "-u", user->pw_name, "-d", "1", "-D"};
  const std::string out = dir_.File("nutdrv_qx.out");
  const pid_t pid = testsupport::SpawnProgram(argv, out);
  ASSERT_GT(pid, 0);
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  const std::string text = testsupport::ReadFileBytes(out);
  ASSERT_TRUE(ended) << "nutdrv_qx did not end within 60 s:\n" << text;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  EXPECT_EQ(text.find("short reply"), std::string::npos) << text;
  EXPECT_NE(text.find("Using protocol: Megatec"), std::string::npos) << text;
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos && line.find_first_of(" \t") > colon) values[line.substr(0, colon)] = line.substr(colon + 2);
  }
  const std::map<std::string, std::string> expected = {
      {"input.voltage", "220.1"},   {"input.voltage.fault", "0.0"}, {"output.voltage", "219.8"},
      {"ups.load", "34"},           {"input.frequency", "50.0"},    {"battery.voltage", "13.60"},
      {"ups.temperature", "25.0"},  {"ups.status", "OL CAL"},       {"ups.beeper.status", "enabled"},
      {"ups.type", "online"},       {"device.mfr", "ORMIX SIM"},    {"ups.firmware", "V1.00"},
      {"input.voltage.nominal", "220"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(values[name], value) << name << "\n" << text;
  const std::vector<std::string> heard = Heard();
  EXPECT_NE(std::find(heard.begin(), heard.end(), "Q1"), heard.end());
}

}  // namespace
