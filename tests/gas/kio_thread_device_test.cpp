// The KIO poll thread through COM_MODBUS on a pseudo-terminal against the
// simulated line of KIO modules: polls and their link quality, write tasks,
// the address scan and the serial-mask conflict resolution, the firmware
// blocks, the information text in eight parts, the line faults, and the
// stop-aware hand-over.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gas/kio_thread.h"
#include "platform/codepage.h"
#include "sim/kio_bus_sim.h"
#include "support/meter_window_test.h"
#include "support/event_pump.h"

namespace {

using gas::ThreadKio;
using sim::KioBus;
using sim::KioModule;

// Runs ThreadKio against a simulated line in two ways: some tests call PollAddress or PollPart
// themselves, others set a request field, call Resume and wait for the message that ends the job.
// The thread reports to RecordingWindow, and the simulated modules keep what was written to them,
// so a test can compare both sides. Window records and simulated line have separate mutexes, and
// the helper methods take theirs on their own. The last test leaves out the line and checks just
// the hand-over between two threads.
constexpr int kKioThreadCom = 61;
constexpr int kWaitMs = 30000;

// The window's side, called on the poll thread (no hand-over).
struct RecordingWindow : gas::KioWindowLink {
  // Guards the lists and counters below, which the poll thread fills while the test reads them.
  // The thread pointer and on_position are outside it and are set before the thread is resumed.
  std::mutex mutex;
  std::vector<std::string> messages;
  std::vector<std::pair<int, int>> polls;  // address, result
  std::vector<std::string> serials;        // of the answered polls
  std::vector<int> positions;
  int clears = 0;
  int finished = 0;
  int info_reads = 0;
  // Filled in by the fixture after the thread is built, because the thread's constructor already
  // needs the window's address. PollResult uses it unchecked.
  ThreadKio* thread = nullptr;
  std::function<void(int)> on_position;

  void PortStatus(const std::string&) override {}
  void OperationStatus(const std::string&) override {}
  void Message(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(text);
  }
  void ProgressPosition(int value) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      positions.push_back(value);
    }
    // Called after the lock is released, so the callback may itself use Said or SaidStart; the
    // mutex is not recursive.
    if (on_position) on_position(value);
  }
  void ProgressRange(int) override {}
  // Takes the result from the thread's own table, where 1 is an answered poll and 2 a failed one.
  // The block is decoded just for an answered poll, as after a failed one it holds no answer of
  // this address.
  void PollResult(int address) override {
    std::lock_guard<std::mutex> lock(mutex);
    polls.emplace_back(address, thread->poll_results[static_cast<size_t>(address)]);
    if (thread->poll_results[static_cast<size_t>(address)] == 1)
      serials.push_back(gas::KioSerialText(gas::KioSerialOf(thread->block)));
  }
  void ClearModules() override {
    std::lock_guard<std::mutex> lock(mutex);
    ++clears;
  }
  void SearchFinished() override {
    std::lock_guard<std::mutex> lock(mutex);
    ++finished;
  }
  void InfoRead(bool) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++info_reads;
  }
  // Looks for the whole message, letter for letter. It locks the mutex itself, so calling it with
  // the mutex held would block for good.
  bool Said(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& m : messages)
      if (m == text) return true;
    return false;
  }
  // Matches the beginning of a message: rfind with position 0 can find the text at the very start
  // or nowhere.
  bool SaidStart(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& m : messages)
      if (m.rfind(text, 0) == 0) return true;
    return false;
  }
};

class KioThreadTest : public testsupport::MeterWindowTest<KioBus, kKioThreadCom> {
 protected:
  // The base fixture comes first because the thread is handed its connection_.
  void SetUp() override {
    testsupport::MeterWindowTest<KioBus, kKioThreadCom>::SetUp();
    thread_ = std::make_unique<ThreadKio>(300, kKioThreadCom, &window_, nullptr, &connection_);
    window_.thread = thread_.get();
  }
  // The thread goes before the line it talks over; window_ is a member and outlives both.
  void TearDown() override {
    thread_.reset();
    testsupport::MeterWindowTest<KioBus, kKioThreadCom>::TearDown();
  }
  void AddModule(uint8_t address, uint32_t prefix, uint32_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules.push_back(KioModule::Make(address, prefix, number));
  }
  // Returns a copy, so the checks that follow do not race with writes still coming in.
  std::vector<KioBus::Write> Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.writes;
  }
  // Keeps the order in which the modules were added, which lets a test tell the one that was moved
  // from the one that stayed.
  std::vector<int> Addresses() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> out;
    for (const KioModule& m : meter_.modules) out.push_back(m.address);
    return out;
  }
  RecordingWindow window_;
  std::unique_ptr<ThreadKio> thread_;
};

TEST_F(KioThreadTest, PollsAListedModuleAndTellsAnAbsentOneWithoutAConflict) {
  AddModule(5, 12, 12345);
  ASSERT_TRUE(thread_->OpenChannel());
  ASSERT_TRUE(thread_->PollAddress(5));
  EXPECT_DOUBLE_EQ(thread_->link_quality, 100.0);
  EXPECT_EQ(gas::KioAddressOf(thread_->block), 5);
  EXPECT_EQ(window_.serials, std::vector<std::string>{"12-012345"});
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The module stays in the list but falls silent. Silence means nobody is there, so the poll
    // fails without a conflict being told.
    meter_.modules[0].present = false;
  }
  EXPECT_FALSE(thread_->PollAddress(5));
  EXPECT_EQ(window_.polls.back(), std::make_pair(5, 2));
  EXPECT_DOUBLE_EQ(thread_->link_quality, 0.0);
  EXPECT_FALSE(window_.SaidStart("Конфликт адреса"));
}

TEST_F(KioThreadTest, LinkQualityCountsTheFailedTriesBeforeTheAnswer) {
  AddModule(5, 12, 12345);
  ASSERT_TRUE(thread_->OpenChannel());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = KioBus::Fault::kSilent;
    // One silent try out of five allowed: the answer comes on the second, and 4 / 5 gives a
    // quality of 80 %.
    meter_.fault_count = 1;
  }
  thread_->attempts = 5;
  ASSERT_TRUE(thread_->PollAddress(5));
  EXPECT_DOUBLE_EQ(thread_->link_quality, 80.0);
}

TEST_F(KioThreadTest, EveryLineFaultFailsThePollAndAllButSilenceReadAsAConflict) {
  AddModule(5, 12, 12345);
  ASSERT_TRUE(thread_->OpenChannel());
  thread_->attempts = 2;
  // Silence is the one fault that means an empty address. A damaged, short or foreign answer shows
  // that something did speak, which is how two modules talking at once appear.
  const struct {
    KioBus::Fault fault;
    bool conflict;
  } cases[] = {{KioBus::Fault::kSilent, false},
               {KioBus::Fault::kWrongChecksum, true},
               {KioBus::Fault::kWrongAddress, true},
               {KioBus::Fault::kShort, true},
               {KioBus::Fault::kGarbled, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.fault = c.fault;
      // With -1 the fault lasts through both tries and stays until it is set back to kNone below.
      meter_.fault_count = -1;
    }
    {
      std::lock_guard<std::mutex> lock(window_.mutex);
      // Cleared for each case, or the conflict told in an earlier one would be counted again.
      window_.messages.clear();
    }
    EXPECT_FALSE(thread_->PollAddress(5));
    EXPECT_EQ(thread_->poll_results[5], 2);
    EXPECT_EQ(window_.Said("Конфликт адреса: 5"), c.conflict);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = KioBus::Fault::kNone;
  }
  // The same poll succeeds once the line is clean, so the failures left no state that blocks the
  // address.
  EXPECT_TRUE(thread_->PollAddress(5));
}

TEST_F(KioThreadTest, WriteTasksGoOutInOrderAndOversizedOnesAreDropped) {
  AddModule(5, 12, 12345);
  ASSERT_TRUE(thread_->OpenChannel());
  // The control word below is made from the polled block, so the poll has to come first. With all
  // channels on it is 0, and flipping bit 3 gives 0x0008.
  thread_->PollAddress(5);
  // Switching channel 3 off: the control word with bit 3 set.
  gas::KioQueueRegisterWrite(thread_->tasks, 5, 0,
                             static_cast<uint16_t>(gas::KioControlWord(thread_->block) ^ (1u << 3)));
  // Four values, a whole serial, still go out; five do not, and neither does a count of 0. Both
  // bad tasks stand between the good ones, which shows that dropping them does not hold up the
  // queue.
  gas::KIO_WRITE_TASK five;
  five.address = 5;
  five.first = 0x3004;
  five.count = 5;
  thread_->tasks.Push(five);
  gas::KIO_WRITE_TASK none = five;
  none.count = 0;
  thread_->tasks.Push(none);
  ASSERT_TRUE(gas::KioQueueSerialWrite(thread_->tasks, 5, gas::KioSerialParse("12-54321")));
  // One call works off the whole queue: of four tasks, two reach the line.
  thread_->PollPart();
  const std::vector<KioBus::Write> writes = Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].slave, 5);
  EXPECT_EQ(writes[0].first, 0);
  EXPECT_EQ(writes[0].values, std::vector<uint16_t>{1u << 3});
  EXPECT_EQ(writes[1].first, 0x3004);
  EXPECT_EQ(writes[1].values.size(), 4u);
  EXPECT_TRUE(window_.Said("Успешо записано: A=5 R=0x0000 v=0x0008"));
  // Polled again to see the module's own registers: the new serial is in place and bit 0 of
  // channel 3's state now reads as switched off.
  thread_->PollAddress(5);
  EXPECT_EQ(gas::KioSerialText(gas::KioSerialOf(thread_->block)), "12-054321");
  EXPECT_EQ(thread_->block[3] & 1, 1);
  // A write nobody answers is told and dropped.
  gas::KioQueueRegisterWrite(thread_->tasks, 9, 1, 1);
  thread_->PollPart();
  EXPECT_TRUE(window_.Said("Ошибка записи: A=9 Reg=0x0001"));
  EXPECT_EQ(thread_->tasks.Size(), 0u);
}

TEST_F(KioThreadTest, AScanEndsAtTheLoneModuleAnsweringAtAddressZero) {
  AddModule(5, 12, 12345);
  // Address 0 is answered by a module whatever its own address is. With a single module the answer
  // is clean and its block names address 5, so the scan need not try the others.
  thread_->scan_address = 0;
  thread_->Resume();
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    std::lock_guard<std::mutex> lock(window_.mutex);
    return window_.finished > 0;
  }));
  EXPECT_TRUE(window_.Said("Найден: адрес 5"));
  EXPECT_TRUE(window_.Said("Поиск завершён"));
  // The module is polled at its own address afterwards.
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    std::lock_guard<std::mutex> lock(window_.mutex);
    for (const auto& p : window_.polls)
      if (p == std::make_pair(5, 1)) return true;
    return false;
  }));
}

TEST_F(KioThreadTest, TwoModulesOnOneAddressAreSeparatedBySerialMasks) {
  AddModule(7, 12, 12345);
  AddModule(7, 12, 12346);
  // A masked read answered after its time-out is taken for silence and the
  // next mask's read meets the late answer, so on a loaded machine the
  // modules get well over the fixture's 300 ms here.
  thread_->timeout_ms = 1500;
  // Ends the scan just past the shared address 7, so the test does not wait out the remaining
  // silent addresses.
  thread_->scan_last = 8;
  thread_->scan_address = 0;
  thread_->Resume();
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    std::lock_guard<std::mutex> lock(window_.mutex);
    return window_.finished > 0;
  }));
  EXPECT_TRUE(window_.Said("Конфликт адреса: 0"));
  EXPECT_TRUE(window_.Said("Конфликт адреса: 7"));
  // Two conflicts were told but one is counted: the collision at address 0 comes from both modules
  // answering there.
  EXPECT_EQ(thread_->conflicts.load(), 1);
  thread_->resolve_request = true;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return window_.Said("Поиск по сер.номеру завершён"); }));
  // An x matches any digit. The serials differ in the last digit, so fixing it to 5 and then to 6
  // leaves one module answering each time, and the search need not go on to the next digit.
  EXPECT_TRUE(window_.Said("Маска: xxxx-xxx5"));
  EXPECT_TRUE(window_.Said("Найден КИО: 12-012345 А=7"));
  EXPECT_TRUE(window_.Said("Маска: xxxx-xxx6"));
  EXPECT_TRUE(window_.Said("Найден КИО: 12-012346"));
  EXPECT_TRUE(window_.Said("Установка адреса: A=1"));
  EXPECT_FALSE(window_.SaidStart("Поиск по разряду: 1"));
  // The module found first keeps address 7 and the second one is moved to 1.
  EXPECT_EQ(Addresses(), (std::vector<int>{7, 1}));
}

TEST_F(KioThreadTest, EqualSerialsCannotBeSeparated) {
  AddModule(7, 12, 12345);
  AddModule(7, 12, 12345);
  // 72 silent masks at the fixture's 300 ms each: a late collision must
  // not pass for silence.
  thread_->resolve_request = true;
  thread_->Resume();
  // 72 silent masks of 300 ms are already 21.6 s, so this wait is given 120 s.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return window_.Said("Поиск по сер.номеру завершён"); }, 120000));
  // The digits stand as the serial's registers hold them: 0x1201 and 0x2345 for 12-012345. With no
  // mask to tell the modules apart, both keep address 7.
  EXPECT_TRUE(window_.Said("Совпадение номеров: 1201-2345")) << ::testing::PrintToString(window_.messages);
  EXPECT_EQ(Addresses(), (std::vector<int>{7, 7}));
}

// The bytes repeat after 256, that is after four blocks of 64, but neighbouring blocks differ:
// they begin with 3, 195, 131 and 67. A block stored in its neighbour's place would therefore be
// noticed.
std::vector<uint8_t> TestImage(size_t length) {
  std::vector<uint8_t> image(length);
  for (size_t i = 0; i < length; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  return image;
}

TEST_F(KioThreadTest, FirmwareGoesOutInBlocksAndTheModuleRestarts) {
  AddModule(5, 12, 12345);
  const std::vector<uint8_t> image = TestImage(2048);
  // A length of 2047 is refused; 2048 bytes make exactly 32 blocks of 64.
  EXPECT_FALSE(gas::KioAcceptFirmware(*thread_, image.data(), 2047));
  ASSERT_TRUE(gas::KioAcceptFirmware(*thread_, image.data(), image.size()));
  thread_->firmware_target = 5;
  thread_->Resume();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return window_.Said("Подождите ...КИО перезапускается...."); }));
  thread_->Terminate();
  const std::vector<KioBus::Write> writes = Writes();
  // 32 image blocks, one further block after them and the single write to register 8.
  ASSERT_EQ(writes.size(), 34u);
  for (size_t n = 0; n < 33; ++n) {
    // The start moves on by the 64 bytes of a block, not by its 32 registers: 0x4200, 0x4240,
    // 0x4280.
    EXPECT_EQ(writes[n].first, 0x4200 + 64 * n);
    ASSERT_EQ(writes[n].values.size(), 32u);
    if (n < 32) {
      // The earlier byte goes in the high half: the first bytes 3 and 10 make the word 0x030A.
      EXPECT_EQ(writes[n].values[0], image[64 * n] * 256 + image[64 * n + 1]);
      EXPECT_EQ(writes[n].values[31], image[64 * n + 62] * 256 + image[64 * n + 63]);
    }
  }
  EXPECT_EQ(writes[33].first, 8);
  // The closing write repeats the first word of the block that followed the image.
  EXPECT_EQ(writes[33].values, std::vector<uint16_t>{writes[32].values[0]});
}

// A block's answer names only its start register and count. The answer
// of block 3 held back comes out over block 4's request (after the repeat
// of block 3), which is lost in the collision: taken for block 4's answer,
// the module would be left without block 4 while the update goes on to
// restart it. It is refused by its start; block 4 goes again once the line
// fell quiet.
TEST_F(KioThreadTest, ALateBlockAnswerDoesNotPassForTheNextBlocks) {
  AddModule(5, 12, 12345);
  const std::vector<uint8_t> image = TestImage(2048);
  ASSERT_TRUE(gas::KioAcceptFirmware(*thread_, image.data(), image.size()));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.late_write = 3;
    // The held answer is kept over two more requests, the repeat of block 3 and then block 4.
    meter_.late_write_over = 2;
  }
  thread_->firmware_target = 5;
  thread_->Resume();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return window_.Said("Подождите ...КИО перезапускается...."); }));
  thread_->Terminate();
  // Held to the end of the test, because module refers into the simulated line's own list.
  std::lock_guard<std::mutex> lock(mutex_);
  const KioModule& module = meter_.modules[0];
  EXPECT_EQ(module.restarts, 1);
  // The words the module stored are compared, not the list of writes, whose length depends on the
  // repeats. Within a block the words lie at consecutive addresses, so block n's word k is at
  // 0x4200 + 64 * n + k.
  for (size_t n = 0; n < 32; ++n)
    for (size_t k = 0; k < 32; ++k) {
      const auto at = module.firmware.find(static_cast<uint16_t>(0x4200 + 64 * n + k));
      ASSERT_NE(at, module.firmware.end()) << "block " << n << " word " << k;
      ASSERT_EQ(at->second, image[64 * n + 2 * k] * 256 + image[64 * n + 2 * k + 1]) << "block " << n << " word " << k;
    }
}

TEST_F(KioThreadTest, AnAbortAfterBlockTenEndsTheUpdate) {
  AddModule(5, 12, 12345);
  const std::vector<uint8_t> image = TestImage(4096);
  ASSERT_TRUE(gas::KioAcceptFirmware(*thread_, image.data(), image.size()));
  // Runs on the poll thread in the middle of the update, so the abort falls at a known block. The
  // state is checked as well, so that a position 10 reported outside the update does not trigger
  // it.
  window_.on_position = [this](int value) {
    if (value == 10 && thread_->state == gas::kKioFirmware) thread_->abort_firmware = true;
  };
  thread_->firmware_target = 5;
  thread_->Resume();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return window_.Said("Обновление прервано...."); }));
  thread_->Terminate();
  const std::vector<KioBus::Write> writes = Writes();
  // Blocks 0 to 10 make 11 writes. The last one is a block at 0x4480, so register 8 was not
  // written and the module keeps running.
  ASSERT_EQ(writes.size(), 11u);
  EXPECT_EQ(writes.back().first, 0x4200 + 64 * 10);
  // The target is cleared, so no update is left pending after the abort.
  EXPECT_EQ(thread_->firmware_target, gas::kKioNoTarget);
}

TEST_F(KioThreadTest, InformationTextIsWrittenInEightPartsAndReadBack) {
  AddModule(5, 12, 12345);
  const std::string text = cp::Utf8ToCp1251("0~Котельная1~Вход2~Склад");
  // The buffer has a fixed size; zeros behind the text mark its end and fill the rest of the eight
  // parts.
  thread_->info_write_text.fill(0);
  std::copy(text.begin(), text.end(), thread_->info_write_text.begin());
  thread_->info_write_address = 5;
  thread_->info_write = true;
  thread_->Resume();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return window_.Said("Запись завершена"); }));
  std::vector<KioBus::Write> writes = Writes();
  ASSERT_EQ(writes.size(), 8u);
  EXPECT_EQ(writes[0].first, 0x3010);
  EXPECT_EQ(writes[0].values.size(), 48u);
  for (size_t k = 1; k < 8; ++k) {
    // The first part is the short one: 0x3010 + 48 is 0x3040, where part 1 starts, and from there
    // each takes 64 registers.
    EXPECT_EQ(writes[k].first, 0x3000 + 64 * k);
    EXPECT_EQ(writes[k].values.size(), 64u);
  }
  // Text goes with the earlier character in the low byte, the reverse of the firmware: "0~"
  // becomes 0x7E30. The casts keep Cyrillic code page bytes from turning negative where char is
  // signed.
  EXPECT_EQ(writes[0].values[0], static_cast<uint8_t>(text[1]) * 256 + static_cast<uint8_t>(text[0]));
  // Cleared so that the text found below can only have come from the module. The thread is already
  // running, so the request flag is raised last, after the buffer and the address are ready.
  thread_->info.fill(0);
  thread_->info_address = 5;
  thread_->info_read_show = true;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    std::lock_guard<std::mutex> lock(window_.mutex);
    return window_.info_reads > 0;
  }));
  EXPECT_TRUE(window_.Said("Чтение завершено"));
  EXPECT_EQ(std::string(thread_->info.data()), text);
}

TEST_F(KioThreadTest, TheLimbertonProbeTellsWhenNoAnswerCame) {
  AddModule(5, 12, 12345);
  thread_->probe_request = true;
  thread_->Resume();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return window_.Said("Не получено 69 байтов..."); }));
  EXPECT_TRUE(window_.Said("Послан запрос Лимбертон..."));
  // The flag drops by itself, so one request sends one probe.
  EXPECT_FALSE(thread_->probe_request);
}

TEST(KioHandOver, AHandOverGivenUpOnStopNeverRuns) {
  std::mutex mutex;
  std::deque<std::function<void()>> jobs;
  std::atomic<bool> stopping{false};
  // Made from two functions: one that passes a job to the window's side and one that tells of the
  // stop. The resulting call holds the worker until its job has run or the stop is seen.
  ThreadKio::Synchronize sync = gas::MakeStopAwareHandOver(
      [&](std::function<void()> job) {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(std::move(job));
      },
      [&] { return stopping.load(); });
  std::atomic<int> ran{0};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    sync([&] { ++ran; });
    returned = true;
  });
  // The window runs the first hand-over: the worker goes on.
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return !jobs.empty();
  }));
  {
    std::function<void()> job;
    {
      std::lock_guard<std::mutex> lock(mutex);
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    // Run with the queue's lock released, as the window would do it. Only after this can the
    // worker's call return and the join below finish.
    job();
  }
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(ran, 1);
  // A second one is posted, then the stop comes before the window runs it.
  returned = false;
  std::thread second([&] {
    sync([&] { ++ran; });
    returned = true;
  });
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return !jobs.empty();
  }));
  // The job is still in the queue, so the stop alone lets the worker go; without it the join would
  // wait for ever.
  stopping = true;
  second.join();
  EXPECT_TRUE(returned);
  std::function<void()> late;
  {
    std::lock_guard<std::mutex> lock(mutex);
    late = std::move(jobs.front());
  }
  // By now the worker has ended and the function it passed, a temporary on its stack, is gone. The
  // queued job has to notice this and do nothing, so the count stays 1.
  late();
  EXPECT_EQ(ran, 1);
}

}  // namespace
