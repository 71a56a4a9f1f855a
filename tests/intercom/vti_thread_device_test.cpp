// The talk-unit worker on a pseudo-terminal against the simulated ВТИ: the
// start (port, caption, information, clock once, the jobs of a newer
// firmware), the exchange rules (checksum retries, a surplus byte, a byte
// gained inside the answer, a short answer, silence, one attempt), line commands that are never carried out,
// train numbers and the restart over the line.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "intercom/vti_thread.h"
#include "link/raw_serial_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"
#include "sim/vti_sim.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace {

using intercom::ThreadVti;
using sim::VtiSim;

constexpr int kVtiTestCom = 47;

// A window that runs the synchronized calls at once on the worker's thread
// and keeps what it was told.
class RecordingVtiWindow final : public intercom::VtiWindow {
 public:
  void Synchronize(const std::function<void()>& call) override {
    std::lock_guard<std::mutex> lock(mutex);
    call();
  }
  void PostLinkState(int state) override {
    std::lock_guard<std::mutex> lock(mutex);
    link_states.push_back(state);
  }
  void ShowPortState(const std::string& text) override { port_state = text; }
  void SetCaption(const std::string& text) override { caption = text; }
  void AddMessage(const std::string& text) override { messages.push_back(text); }
  void ShowInformation() override { ++information; }
  void ShowTrainNumber(uint8_t address, uint16_t number) override { trains.emplace_back(address, number); }
  void ShowRestartResult(const std::string& text) override { restart = text; }
  void ShowLevels() override { ++levels; }

  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
  }
  size_t Count(const std::string& text) {
    const std::vector<std::string> all = Messages();
    return static_cast<size_t>(std::count(all.begin(), all.end(), text));
  }

  std::mutex mutex;
  std::string port_state;
  std::string caption;
  std::string restart;
  std::vector<std::string> messages;
  std::vector<int> link_states;
  std::vector<std::pair<uint8_t, uint16_t>> trains;
  int information = 0;
  int levels = 0;
};

class VtiOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kVtiTestCom);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) {
      {
        std::lock_guard<std::mutex> lock(raw_mutex_);
        raw_.insert(raw_.end(), chunk.begin(), chunk.end());
      }
      pending_.insert(pending_.end(), chunk.begin(), chunk.end());
      return vti_.Take(pending_);
    });
    worker_ = std::make_unique<ThreadVti>(300, kVtiTestCom);
    worker_->connection = &connection_;
    worker_->window = &window_;
    worker_->log = &log_;
    worker_->retries = 3;
    log_.show_characters = 1;
    log_.enable(true);
  }
  void TearDown() override {
    worker_.reset();
    pty_.StopPeer();
  }

  // For the exchange tests: the port open without the worker's loop.
  void OpenPort() { ASSERT_TRUE(connection_.AdapterOpen(kVtiTestCom, 11, 0, 0, 0)); }

  std::vector<std::vector<uint8_t>> Heard() {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return vti_.heard;
  }
  size_t HeardCount(uint8_t code) {
    size_t n = 0;
    for (const auto& request : Heard())
      if (!request.empty() && request[0] == code) ++n;
    return n;
  }
  std::string LogText() {
    std::ifstream in(log_.file_name());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  template <class Pred>
  bool WaitFor(Pred pred) {
    return testsupport::WaitUntil(pred);
  }
  void SetFault(VtiSim::Fault fault, int count) {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.fault = fault;
    vti_.fault_count = count;
  }

  testsupport::TempDir dir_;
  testsupport::PtyPair pty_;
  VtiSim vti_;
  std::vector<uint8_t> pending_;
  std::mutex raw_mutex_;
  std::vector<uint8_t> raw_;  // every byte the controller got
  TRawRS232Connection connection_;
  SERIAL_LOG log_{dir_.File("Vti.log")};
  RecordingVtiWindow window_;
  std::unique_ptr<ThreadVti> worker_;
};

TEST_F(VtiOnPty, StartReadsTheInformationSetsTheClockOnceAndFollowsNewerFirmware) {
  worker_->Start();
  ASSERT_TRUE(WaitFor([&] { return HeardCount(0xF1) > 0 && worker_->state == intercom::kVtiStateIdle &&
                                   worker_->tasks.Count() == 0; }));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(window_.mutex);
    return window_.trains.size() == 2;
  }));
  {
    std::lock_guard<std::mutex> lock(window_.mutex);
    EXPECT_EQ(window_.caption, "ВТИ   [COM" + std::to_string(kVtiTestCom) + "]");
    EXPECT_EQ(window_.port_state, "Порт подключения: открыт...");
    EXPECT_EQ(window_.information, 1);
  }
  EXPECT_EQ(worker_->info[8], 21);
  EXPECT_EQ(worker_->info[12], 29);
  EXPECT_EQ(HeardCount(0xE1), 1u);
  EXPECT_TRUE(worker_->clock_set);
  EXPECT_EQ(window_.Count("Установлено текущее время..."), 1u);
  const std::vector<std::vector<uint8_t>> heard = Heard();
  ASSERT_GE(heard.size(), 3u);
  EXPECT_EQ(heard[0], (std::vector<uint8_t>{0xE0, 0x20}));
  EXPECT_EQ(heard[1][0], 0xE1);
  // Job 32 (jumper update at 0) comes before job 33's identify at 0.
  EXPECT_EQ(heard[2], (std::vector<uint8_t>{0xF1, 0x00, 0x1D, 0x1D, 0xD5}));

  // A second information read does not set the clock again.
  worker_->tasks.AddTask(9);
  ASSERT_TRUE(WaitFor([&] { return HeardCount(0xE0) == 2 && worker_->tasks.Count() == 0 &&
                                   worker_->state == intercom::kVtiStateIdle; }));
  sys::Sleep(50);
  EXPECT_EQ(HeardCount(0xE1), 1u);
}

TEST_F(VtiOnPty, ExchangeRulesOneCaseEach) {
  OpenPort();
  const auto info = [&] {
    worker_->request[0] = 0xE0;
    worker_->SetChecksum(2);
    return worker_->Command(2, 18, true);
  };
  // A bad checksum is retried and logged.
  SetFault(VtiSim::Fault::kWrongChecksum, 1);
  EXPECT_TRUE(info());
  EXPECT_NE(LogText().find("Ошибка KS в ответе..."), std::string::npos);
  EXPECT_EQ(window_.Count("Ошибка KS в ответе..."), 1u);
  EXPECT_NE(LogText().find(" Повторная попытка номер: 1"), std::string::npos);

  // One surplus byte with the right first byte: accepted, purged before the
  // next request.
  SetFault(VtiSim::Fault::kSurplus, 1);
  size_t before = Heard().size();
  EXPECT_TRUE(info());
  EXPECT_EQ(Heard().size(), before + 1);
  EXPECT_EQ(worker_->answer[0], 0xE0);
  EXPECT_TRUE(info());
  EXPECT_EQ(worker_->received_length, 18);
  EXPECT_EQ(Heard().size(), before + 2) << "the surplus byte did not disturb the next exchange";

  // One byte more inside the answer: its first answer-length bytes fail the
  // checksum, so it is refused and the request repeated, and the answer
  // taken is the whole, right one.
  SetFault(VtiSim::Fault::kGained, 1);
  before = Heard().size();
  EXPECT_TRUE(info());
  EXPECT_EQ(Heard().size(), before + 2);
  EXPECT_EQ(window_.Count("Ошибка KS в ответе..."), 2u);
  EXPECT_EQ(worker_->received_length, 18);
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    EXPECT_TRUE(std::equal(vti_.info, vti_.info + 16, worker_->answer + 1));
  }

  // A short answer is retried without a message.
  const size_t messages = window_.Messages().size();
  SetFault(VtiSim::Fault::kShort, 1);
  before = Heard().size();
  EXPECT_TRUE(info());
  EXPECT_EQ(Heard().size(), before + 2);
  EXPECT_EQ(window_.Messages().size(), messages);

  // Silence: one message per attempt, then the command's failure.
  SetFault(VtiSim::Fault::kSilent, -1);
  before = Heard().size();
  EXPECT_FALSE(info());
  EXPECT_EQ(Heard().size(), before + 3);
  EXPECT_EQ(window_.Count("ВТИ не отвечает..."), 3u);
  EXPECT_EQ(window_.Count("Команда 0xE0 не выполнена..."), 1u);
  {
    std::lock_guard<std::mutex> lock(window_.mutex);
    ASSERT_GE(window_.link_states.size(), 2u);
    EXPECT_EQ(window_.link_states[window_.link_states.size() - 2], intercom::kVtiLinkStarted);
    EXPECT_EQ(window_.link_states.back(), intercom::kVtiLinkFailed);
  }

  // Retry count 1: one attempt, the failure line still shown.
  worker_->retries = 1;
  before = Heard().size();
  EXPECT_FALSE(info());
  EXPECT_EQ(Heard().size(), before + 1);
  EXPECT_EQ(window_.Count("Команда 0xE0 не выполнена..."), 2u);

  // A wrong first byte is refused.
  SetFault(VtiSim::Fault::kWrongAddress, 1);
  EXPECT_FALSE(info());
  EXPECT_EQ(window_.Count("Неправильный IB в ответе..."), 1u);
}

// A command's acknowledgement (the mode's: its code and the sum) damaged
// on every try, by its sum or its first byte: the command fails and no
// success is shown.
TEST_F(VtiOnPty, AGarbledAcknowledgementIsNoSuccess) {
  struct Case {
    VtiSim::Fault fault;
    const char* journal;
  };
  const Case cases[] = {
      {VtiSim::Fault::kWrongChecksum, "Ошибка KS в ответе..."},
      {VtiSim::Fault::kWrongAddress, "Неправильный IB в ответе..."},
  };
  OpenPort();
  size_t failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal);
    SetFault(c.fault, -1);
    worker_->tasks.AddTask(16, 1);
    worker_->RunTasks();
    EXPECT_GE(window_.Count(c.journal), 1u);
    EXPECT_EQ(window_.Count("Команда 0xE2 не выполнена..."), ++failures);
    EXPECT_EQ(window_.Count("Успешно установлен MASTER"), 0u);
  }
  SetFault(VtiSim::Fault::kNone, 0);
  worker_->tasks.AddTask(16, 1);
  worker_->RunTasks();
  EXPECT_EQ(window_.Count("Успешно установлен MASTER"), 1u);
}

TEST_F(VtiOnPty, LineCommandNeverCarriedOutIsSentTwentyTimes) {
  OpenPort();
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.units[5].never_done = true;
  }
  uint8_t r1 = 9, r2 = 9;
  EXPECT_FALSE(worker_->LineCommand(5, 0xFF, 0, r1, r2));
  EXPECT_EQ(HeardCount(0xF1), 20u);
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(r2, 0);
  EXPECT_TRUE(worker_->LineCommand(1, 0xFF, 0, r1, r2));
  EXPECT_EQ(r2, 0x77);
  EXPECT_EQ(HeardCount(0xF1), 21u);
}

TEST_F(VtiOnPty, TrainNumbersAndRestartOverTheLine) {
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.units[1].memory[0x28] = 0x34;
    vti_.units[1].memory[0x29] = 0x12;
    vti_.units[1].memory[0x2A] = 0xB9;
    vti_.units[0].memory[0x20] = 0x34;
    vti_.units[0].memory[0x21] = 0x12;
    vti_.units[0].memory[0x22] = 0xB8;  // wrong check byte
    sim::VtiLineUnit old_vti;
    old_vti.type = 8;
    old_vti.major = 5;
    old_vti.minor = 19;
    vti_.units[9] = old_vti;
    vti_.info[0] = 2;
  }
  OpenPort();
  worker_->info[0] = 2;
  worker_->tasks.AddTaskAt(33, 254);
  worker_->tasks.AddTaskAt(31, 9);
  worker_->RunTasks();
  ASSERT_EQ(window_.trains.size(), 2u);
  EXPECT_EQ(window_.trains[0], (std::pair<uint8_t, uint16_t>{0, 0}));
  EXPECT_EQ(window_.trains[1], (std::pair<uint8_t, uint16_t>{1, 4660}));
  EXPECT_EQ(window_.restart, "Версия ВТИ 5.19 не поддерживает перезапуск через УЛЗ...");
  for (const auto& request : Heard()) EXPECT_FALSE(request[0] == 0xF1 && request[2] == 0xE5) << "no restart sent";

  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.units[9].minor = 20;
  }
  worker_->tasks.AddTaskAt(31, 9);
  worker_->RunTasks();
  EXPECT_EQ(window_.restart, "ВТИ (адрес 9) успешно перезапущен...");
  std::lock_guard<std::mutex> lock(vti_.mutex);
  EXPECT_EQ(vti_.units[9].restarts, 1);
}

TEST_F(VtiOnPty, LevelsWaitWhileTheControllerIsBusyAndTerminationEndsTheOpenLoop) {
  OpenPort();
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.level_busy = 2;
  }
  worker_->tasks.AddReadLevels(3);
  worker_->RunTasks();
  EXPECT_EQ(window_.levels, 1);
  EXPECT_TRUE(worker_->ok_flag);
  EXPECT_EQ(worker_->levels[0], 3);
  EXPECT_EQ(worker_->levels[4], 40);
  EXPECT_EQ(HeardCount(0xDA), 3u);

  // A worker on a port that does not exist keeps trying until told to end.
  ThreadVti lost(300, 99);
  TRawRS232Connection nowhere;
  RecordingVtiWindow quiet;
  lost.connection = &nowhere;
  lost.window = &quiet;
  lost.Start();
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(quiet.mutex);
    return quiet.port_state == "Порт подключения: Ошибка... Указанный порт отствует в системе";
  }));
  const uint64_t asked = sys::GetTickCount64();
  lost.Terminate();
  lost.WaitFor();
  EXPECT_LT(sys::GetTickCount64() - asked, 500u);
  EXPECT_EQ(lost.state, intercom::kVtiStateEnded);
}

TEST_F(VtiOnPty, EscFramesGoOutAsTheyAreAndAFailedWriteIsReported) {
  OpenPort();
  ASSERT_TRUE(worker_->SendEsc(intercom::kVtiEscFromPanel));
  ASSERT_TRUE(worker_->SendEsc(intercom::kVtiEscBreak));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(raw_mutex_);
    return raw_.size() >= 4;
  }));
  {
    std::lock_guard<std::mutex> lock(raw_mutex_);
    EXPECT_EQ(raw_, (std::vector<uint8_t>{0x1B, 0x01, 0x1B, 0xFF}));
  }
  // Nothing goes once the worker is told to end.
  worker_->Terminate();
  EXPECT_FALSE(worker_->SendEsc(intercom::kVtiEscToPanel));
  sys::Sleep(50);
  {
    std::lock_guard<std::mutex> lock(raw_mutex_);
    EXPECT_EQ(raw_.size(), 4u);
  }

  // A port that is not open: the failure goes to the log and the window.
  ThreadVti closed(300, 99);
  TRawRS232Connection nowhere;
  RecordingVtiWindow window;
  closed.connection = &nowhere;
  closed.window = &window;
  closed.log = &log_;
  EXPECT_FALSE(closed.SendEsc(intercom::kVtiEscToPanel));
  EXPECT_EQ(window.Count("Не удалось послать ESC команду..."), 1u);
  EXPECT_NE(LogText().find("Не удалось послать ESC команду..."), std::string::npos);
}

}  // namespace
