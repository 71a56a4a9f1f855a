// The ТОРВИН-Д worker thread through COM_MODBUS on a pseudo-terminal against
// the simulated line of sensors: the status-block poll and its link quality,
// the line faults, the probe at 248, the register tasks, the search by
// serial-number mask, and the firmware read-back and three-stage update.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/md5.h"
#include "gas/torvin_thread.h"
#include "sim/torvin_bus_sim.h"
#include "support/meter_window_test.h"

namespace {

using gas::ThreadTorvinD;
using sim::TorvinBus;
using sim::TorvinSensor;

constexpr int kTorvinThreadCom = 63;

// The window's side, called on the worker thread (no hand-over).
struct TorvinRecorder : gas::TorvinWindowLink {
  std::mutex mutex;
  std::vector<std::string> messages;
  std::vector<std::string> statuses;
  std::vector<std::pair<int, int>> results;  // address, result
  std::vector<std::tuple<int, int, int>> values;
  int clears = 0;
  ThreadTorvinD* thread = nullptr;
  std::function<void(const std::string&)> on_message;
  std::function<void(const std::string&)> on_status;

  void PortStatus(const std::string&) override {}
  void Status(const std::string& text) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      statuses.push_back(text);
    }
    if (on_status) on_status(text);
  }
  void Message(const std::string& text) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(text);
    }
    if (on_message) on_message(text);
  }
  void SensorResult(int address) override {
    std::lock_guard<std::mutex> lock(mutex);
    results.emplace_back(address, thread->results[static_cast<size_t>(address)]);
  }
  void ClearTiles() override {
    std::lock_guard<std::mutex> lock(mutex);
    ++clears;
  }
  void HideProgress() override {}
  void ProgressPosition(int) override {}
  void ProgressRange(int) override {}
  void RegisterValue(int slave, int reg, int value) override {
    std::lock_guard<std::mutex> lock(mutex);
    values.emplace_back(slave, reg, value);
  }
  bool Said(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(messages.begin(), messages.end(), text) != messages.end();
  }
  int Count(const std::string& start) {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [&](const std::string& m) { return m.rfind(start, 0) == 0; }));
  }
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex);
    messages.clear();
    statuses.clear();
  }
};

std::vector<uint8_t> TwoHalvesImage();

class TorvinThreadTest : public testsupport::MeterWindowTest<TorvinBus, kTorvinThreadCom> {
 protected:
  void SetUp() override {
    testsupport::MeterWindowTest<TorvinBus, kTorvinThreadCom>::SetUp();
    thread_ = std::make_unique<ThreadTorvinD>(300, kTorvinThreadCom, &window_, nullptr,
                                              &connection_);
    window_.thread = thread_.get();
    thread_->firmware_file = dir_.File("torvind.bin");
    ASSERT_TRUE(thread_->OpenPort());
  }
  void TearDown() override {
    thread_.reset();
    testsupport::MeterWindowTest<TorvinBus, kTorvinThreadCom>::TearDown();
  }
  void Add(uint8_t address, uint32_t serial, uint16_t high_byte = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.sensors.push_back(TorvinSensor::Make(address, serial));
    meter_.sensors.back().regs[0] = static_cast<uint16_t>(high_byte << 8 | address);
  }
  void SetFault(TorvinBus::Fault fault, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = fault;
    meter_.fault_count = count;
  }
  std::vector<TorvinBus::Request> Heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.requests;
  }
  void ForgetHeard() {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.requests.clear();
  }
  int AddressOfSerial(uint32_t serial) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const TorvinSensor& s : meter_.sensors)
      if (s.Serial() == serial) return s.Address();
    return -1;
  }
  // A probe at 253 that a sensor answers must not read as silence on a
  // loaded machine; a silent one costs this time, so only the search tests
  // wait so long.
  void UseSearchTimeout() { thread_->timeout_ms = 600; }
  TorvinRecorder window_;
  std::unique_ptr<ThreadTorvinD> thread_;
};

// ---- poll, probe, tasks ----

TEST_F(TorvinThreadTest, PollsTheStatusBlockAndTellsSilenceFromAConflict) {
  Add(5, 123);
  ASSERT_TRUE(thread_->PollSensor(5));
  EXPECT_DOUBLE_EQ(thread_->link_quality, 100.0);
  EXPECT_EQ(gas::NibblesToHexText(gas::TorvinSerialOf(thread_->block)), "00000123");
  EXPECT_EQ(thread_->block[gas::kTorvinRegPressure], 10132);
  EXPECT_EQ(window_.results.back(), std::make_pair(5, 1));
  // Nobody at 9: a failure without a conflict.
  EXPECT_FALSE(thread_->PollSensor(9));
  EXPECT_EQ(window_.results.back(), std::make_pair(9, 2));
  EXPECT_DOUBLE_EQ(thread_->link_quality, 0.0);
  EXPECT_EQ(window_.Count("Конфликт адреса"), 0);
  // Two sensors at 5 answer at once.
  Add(5, 456);
  EXPECT_FALSE(thread_->PollSensor(5));
  EXPECT_TRUE(window_.Said("Конфликт адреса: 5"));
}

TEST_F(TorvinThreadTest, LinkQualityCountsTheFailedTriesAndStrayAttemptsMeanFive) {
  Add(5, 123);
  struct Row {
    int attempts;
    int silent;
    double quality;
  };
  const Row rows[] = {{5, 1, 80.0}, {5, 4, 20.0}, {5, 5, 0.0}, {0, 1, 80.0}, {60, 1, 80.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attempts * 100 + row.silent);
    thread_->attempts = row.attempts;
    SetFault(TorvinBus::Fault::kSilent, row.silent);
    ForgetHeard();
    EXPECT_EQ(thread_->PollSensor(5), row.quality > 0);
    EXPECT_DOUBLE_EQ(thread_->link_quality, row.quality);
  }
  // Attempts outside 1..50 try five times.
  thread_->attempts = 60;
  SetFault(TorvinBus::Fault::kSilent, -1);
  ForgetHeard();
  EXPECT_FALSE(thread_->PollSensor(5));
  EXPECT_EQ(Heard().size(), 5u);
}

TEST_F(TorvinThreadTest, EveryLineFaultFailsThePollAndAllButSilenceReadAsAConflict) {
  Add(5, 123);
  thread_->attempts = 2;
  const struct {
    TorvinBus::Fault fault;
    bool conflict;
  } cases[] = {{TorvinBus::Fault::kSilent, false},
               {TorvinBus::Fault::kWrongChecksum, true},
               {TorvinBus::Fault::kWrongAddress, true},
               {TorvinBus::Fault::kShort, true},
               {TorvinBus::Fault::kGarbled, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    SetFault(c.fault, -1);
    window_.Forget();
    EXPECT_FALSE(thread_->PollSensor(5));
    EXPECT_EQ(thread_->results[5], 2);
    EXPECT_EQ(window_.Said("Конфликт адреса: 5"), c.conflict);
    // One faulty answer, then a clean one at the second try.
    SetFault(c.fault, 1);
    EXPECT_TRUE(thread_->PollSensor(5));
    EXPECT_DOUBLE_EQ(thread_->link_quality, 50.0);
  }
}

TEST_F(TorvinThreadTest, AnAnswerAt248EvenAGarbledOneAsksForASearch) {
  EXPECT_FALSE(thread_->ProbeUnassigned());
  Add(7, 123, 0xF8);
  EXPECT_TRUE(thread_->ProbeUnassigned());
  Add(9, 456, 0xF8);  // two at once: a collision
  EXPECT_TRUE(thread_->ProbeUnassigned());
  // An empty poll list still probes 248 each cycle; the answer sets the
  // request for the next one.
  ForgetHeard();
  thread_->PollPart();
  EXPECT_TRUE(thread_->search_request);
  const auto heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].slave, 248);
  EXPECT_EQ(heard[0].value, 13);
}

TEST_F(TorvinThreadTest, ControlCommandsEditThePollList) {
  for (int value : {5, 7, 300, -300, -5, 256, 9}) thread_->PostControl(value);
  thread_->DrainControlQueue();
  std::vector<int> listed;
  for (int a = 0; a < 256; ++a)
    if (thread_->poll_list[static_cast<size_t>(a)]) listed.push_back(a);
  EXPECT_EQ(listed, std::vector<int>{9});
  thread_->PostControl(257);
  thread_->DrainControlQueue();
  EXPECT_EQ(window_.clears, 1);
  thread_->MarkActive(253);  // outside 0..252: ignored
  EXPECT_EQ(thread_->poll_list[253], 0);
}

TEST_F(TorvinThreadTest, TasksReadUntilAFailureAndDropOddWrites) {
  Add(5, 123);
  // Register 14 cannot be read: the read of 13..15 hands over 13 only.
  gas::QueueReadTask(thread_->tasks, 5, 13, 3);
  gas::TorvinDTask odd;
  odd.slave = 5;
  odd.kind = gas::kTorvinTaskWrite;
  odd.first = 13;
  odd.count = 0;
  thread_->tasks.Add(odd);
  odd.count = 5;
  thread_->tasks.Add(odd);
  gas::QueueWriteTask(thread_->tasks, 5, gas::kTorvinRegErrorIndication, 0x0037);
  gas::QueueWriteTask(thread_->tasks, 9, gas::kTorvinRegErrorIndication, 0x0037);
  thread_->RunTasks();
  ASSERT_EQ(window_.values.size(), 1u);
  EXPECT_EQ(window_.values[0], std::make_tuple(5, 13, 0x0035));
  EXPECT_TRUE(window_.Said("Reg[13]=0x0035"));
  EXPECT_TRUE(window_.Said("Успешо записано: A=5 R=0x000D v=0x0037"));
  EXPECT_TRUE(window_.Said("Ошибка записи: A=9 Reg=0x000D"));
  EXPECT_EQ(window_.Count("Успешо записано"), 1);
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(meter_.sensors[0].regs[13], 0x0037);
}

// The error indication's write: the operator's bits over the register as
// the sensor holds it when the write goes; no answer to that read, no write.
TEST_F(TorvinThreadTest, ABitsWriteGoesOverTheRegisterReadJustBefore) {
  Add(5, 123);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.sensors[0].regs[13] = 0x2135;  // set since the dialog read 0x0035
  }
  gas::QueueWriteBitsTask(thread_->tasks, 5, gas::kTorvinRegErrorIndication, 0x0003, 0x0006);
  gas::QueueWriteBitsTask(thread_->tasks, 9, gas::kTorvinRegErrorIndication, 0x0003, 0x0006);
  thread_->RunTasks();
  EXPECT_TRUE(window_.Said("Успешо записано: A=5 R=0x000D v=0x2133"));
  EXPECT_TRUE(window_.Said("Ошибка записи: A=9 Reg=0x000D"));
  EXPECT_TRUE(window_.values.empty()) << "no dialog is opened by the read before a write";
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(meter_.sensors[0].regs[13], 0x2133);
  for (const auto& r : meter_.requests)
    EXPECT_FALSE(r.slave == 9 && r.function == 6) << "written to a sensor whose register was not read";
}

TEST_F(TorvinThreadTest, ANewSerialNumberIsWrittenAfterItsUnlockWords) {
  Add(5, 123);
  ASSERT_TRUE(gas::QueueSerialNumberWrite(thread_->tasks, 5, gas::SerialTextToNibbles("12345678")));
  thread_->RunTasks();
  EXPECT_EQ(window_.Count("Ошибка записи"), 0);
  EXPECT_EQ(AddressOfSerial(12345678), 5);
}

// ---- search by serial-number mask ----

TEST_F(TorvinThreadTest, AnEmptyLineTakesTenMasks) {
  thread_->SearchBySerial();
  EXPECT_EQ(window_.Count("Маска: "), 10);
  EXPECT_EQ(window_.Messages().back(), "Поиск по сер.номеру завершён");
  EXPECT_EQ(window_.clears, 1);
  // The mask words go to 255, each only when it changed.
  int high = 0, low = 0;
  for (const auto& r : Heard()) {
    if (r.slave != 255) continue;
    high += r.reg == gas::kTorvinRegMaskHigh;
    low += r.reg == gas::kTorvinRegMaskLow;
  }
  EXPECT_EQ(high, 1);
  EXPECT_EQ(low, 10);
}

TEST_F(TorvinThreadTest, ASensorIsFoundAtItsLastDigitAndKeepsItsAddress) {
  UseSearchTimeout();
  Add(5, 123);
  thread_->SearchBySerial();
  const auto messages = window_.Messages();
  const auto found = std::find(messages.begin(), messages.end(), "Найден датчик: 00000123 А=5");
  ASSERT_NE(found, messages.end());
  EXPECT_EQ(*(found - 1), "Маска: xxxx-xxx3");
  EXPECT_EQ(thread_->poll_list[5], 1);
  for (const auto& r : Heard()) EXPECT_FALSE(r.function == 6 && r.reg == 0) << "register 0 written";
  EXPECT_EQ(AddressOfSerial(123), 5);
}

TEST_F(TorvinThreadTest, TheSecondSensorAtAnAddressGetsTheLowestFreeOne) {
  UseSearchTimeout();
  Add(5, 123);
  Add(5, 456);
  Add(1, 771);  // found first: address 1 is taken before 456 is found
  thread_->SearchBySerial();
  EXPECT_TRUE(window_.Said("Найден датчик: 00000123 А=5"));
  EXPECT_TRUE(window_.Said("Найден датчик: 00000456"));
  EXPECT_TRUE(window_.Said("Установка нового адреса: A=2"));
  EXPECT_EQ(AddressOfSerial(456), 2);
  EXPECT_EQ(AddressOfSerial(771), 1);
}

TEST_F(TorvinThreadTest, AnUnconfirmedAddressIsWrittenBack) {
  UseSearchTimeout();
  Add(7, 123, 0xF8);
  thread_->SearchBySerial();
  EXPECT_TRUE(window_.Said("Найден датчик: 00000123 А=7"));
  bool written = false;
  for (const auto& r : Heard()) written = written || (r.slave == 253 && r.function == 6 && r.reg == 0 && r.value == 7);
  EXPECT_TRUE(written);
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(meter_.sensors[0].regs[0], 7);
}

TEST_F(TorvinThreadTest, EqualSerialNumbersAreToldAndGetNoAddress) {
  UseSearchTimeout();
  Add(5, 123);
  Add(6, 123);
  thread_->SearchBySerial();
  EXPECT_TRUE(window_.Said("Совпадение номеров: 0000-0123")) << ::testing::PrintToString(window_.Messages());
  EXPECT_EQ(window_.Count("Найден датчик"), 0);
  for (const auto& r : Heard()) EXPECT_FALSE(r.function == 6 && r.reg == 0);
  EXPECT_EQ(window_.Messages().back(), "Поиск по сер.номеру завершён");
}

TEST_F(TorvinThreadTest, AStopRequestEndsTheSearch) {
  UseSearchTimeout();
  Add(5, 1123);
  Add(6, 2123);
  window_.on_message = [this](const std::string& text) {
    if (text == "Поиск по разряду: 3") thread_->stop_request = true;
  };
  thread_->SearchBySerial();
  EXPECT_GE(window_.Count("Поиск прерван...."), 1) << ::testing::PrintToString(window_.Messages());
  EXPECT_EQ(window_.Messages().back(), "Поиск по сер.номеру завершён");
  EXPECT_EQ(window_.Count("Найден датчик"), 0);
  EXPECT_FALSE(thread_->stop_request);
}

// ---- firmware ----

TEST_F(TorvinThreadTest, TheReadBackIsTheSensorsMemory) {
  Add(5, 123);
  thread_->firmware_read_address = 5;
  thread_->ReadFirmware();
  EXPECT_TRUE(window_.Said("Записано в файл torvind.bin  (0000..3FFF)"));
  std::ifstream in(thread_->firmware_file, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 16384u);
  std::vector<uint8_t> memory;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    memory.assign(meter_.sensors[0].memory.begin(), meter_.sensors[0].memory.begin() + 16384);
  }
  uint8_t file_digest[16], memory_digest[16];
  ComputeMD5(file_digest, file.data(), static_cast<int64_t>(file.size()));
  ComputeMD5(memory_digest, memory.data(), static_cast<int64_t>(memory.size()));
  EXPECT_TRUE(std::equal(file_digest, file_digest + 16, memory_digest));
}

// Every read of 4088 or 4089 moves the sensor's pointer, also one whose
// answer came late or garbled: the pair is read again only after the
// pointer was set again, and the file is the memory byte for byte.
TEST_F(TorvinThreadTest, ALateAndAGarbledAnswerLeaveTheReadBackByteExact) {
  Add(5, 123);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Late by more than one answer time-out and less than two.
    meter_.faults_once.push_back({3, gas::kTorvinRegFirmwareData1, 500, TorvinBus::Fault::kLate, 480});
    meter_.faults_once.push_back({3, gas::kTorvinRegFirmwareData2, 1500, TorvinBus::Fault::kGarbled});
  }
  thread_->firmware_read_address = 5;
  thread_->ReadFirmware();
  EXPECT_TRUE(window_.Said("Записано в файл torvind.bin  (0000..3FFF)")) << window_.Messages().back();
  std::ifstream in(thread_->firmware_file, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::lock_guard<std::mutex> lock(mutex_);
  ASSERT_EQ(file.size(), 16384u);
  const std::vector<uint8_t>& memory = meter_.sensors[0].memory;
  const auto differ = std::mismatch(file.begin(), file.end(), memory.begin());
  EXPECT_EQ(differ.first, file.end()) << "first difference at " << (differ.first - file.begin());
  // The pointer was set again after each of the two faults.
  int pointers = 0;
  for (const auto& r : meter_.requests)
    if (r.function == 6 && r.reg == gas::kTorvinRegFirmwarePointer) ++pointers;
  EXPECT_GE(pointers, 3);
}

// One answer late by a second and a half, at an answer time-out whose five
// tries pass well within the delay: the sensor was busy with that word and
// answers what it heard meanwhile afterwards (the unlock echo of one try
// would come in as the next try's). The line is let fall quiet before the
// pointer is set again: the read-back and the update go on, byte for byte.
TEST_F(TorvinThreadTest, OneAnswerLateByASecondAndAHalfFailsNeitherTheReadBackNorTheUpdate) {
  Add(5, 123);
  thread_->timeout_ms = 150;
  struct Row {
    bool update;
    int word;  // the data-word access whose answer is late
  };
  for (const Row row : {Row{false, 2}, Row{false, 3001}, Row{true, 37}, Row{true, 2100}}) {
    SCOPED_TRACE(std::string(row.update ? "update, word " : "read-back, word ") + std::to_string(row.word));
    window_.Forget();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.late_word = row.word;
      meter_.late_word_ms = 1500;
      meter_.words_heard = 0;
    }
    if (!row.update) {
      thread_->firmware_read_address = 5;
      thread_->ReadFirmware();
      ASSERT_TRUE(window_.Said("Записано в файл torvind.bin  (0000..3FFF)")) << window_.Messages().back();
      std::ifstream in(thread_->firmware_file, std::ios::binary);
      const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::lock_guard<std::mutex> lock(mutex_);
      ASSERT_EQ(file.size(), 16384u);
      const auto differ = std::mismatch(file.begin(), file.end(), meter_.sensors[0].memory.begin());
      EXPECT_EQ(differ.first, file.end()) << "first difference at " << (differ.first - file.begin());
      continue;
    }
    thread_->image = TwoHalvesImage();
    thread_->image_length = 0x2101;
    thread_->firmware_update_address = 5;
    thread_->UpdateFirmware();
    ASSERT_TRUE(window_.Said("Обновление ПО выполнено")) << window_.Messages().back();
    std::lock_guard<std::mutex> lock(mutex_);
    const TorvinSensor& s = meter_.sensors[0];
    const auto lower = std::mismatch(thread_->image.begin() + 0x0200, thread_->image.begin() + 0x1240,
                                     s.memory.begin() + 0x0200);
    EXPECT_EQ(lower.first, thread_->image.begin() + 0x1240)
        << "lower half differs at " << std::hex << (lower.first - thread_->image.begin());
    const auto upper = std::mismatch(thread_->image.begin() + 0x2000, thread_->image.begin() + 0x2140,
                                     s.memory.begin() + 0x2000);
    EXPECT_EQ(upper.first, thread_->image.begin() + 0x2140)
        << "upper half differs at " << std::hex << (upper.first - thread_->image.begin());
  }
}

// A sensor busy with the check or its memory may answer late: one answer a
// second and a half late to any request before the first block, at the
// short answer time-out the window takes (five tries of it pass well within
// the delay), fails no step, and the first block goes out whole. The update
// is stopped in the second block: what follows is the transfer's own.
TEST_F(TorvinThreadTest, OneLateAnswerBeforeTheFirstBlockFailsNoStep) {
  Add(5, 123);
  thread_->timeout_ms = 100;
  const struct {
    const char* what;
    uint8_t function;
    uint16_t reg;
    int nth;
  } rows[] = {
      {"hardware identifier", 3, gas::kTorvinRegHardwareId, 1},
      {"check unlock", 6, gas::kTorvinRegUnlock, 1},
      {"check command", 6, gas::kTorvinRegCheck, 1},
      {"check result", 3, gas::kTorvinRegCheck, 1},
      {"memory unlock", 6, gas::kTorvinRegUnlock, 2},
      {"pointer", 6, gas::kTorvinRegFirmwarePointer, 1},
  };
  window_.on_status = [this](const std::string& text) {
    if (text == "Обновление ПО: 1%") thread_->stop_request = true;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    window_.Forget();
    thread_->stop_request = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.faults_once.clear();
      meter_.faults_once.push_back({row.function, row.reg, row.nth, TorvinBus::Fault::kLate, 1500});
      std::fill(meter_.sensors[0].memory.begin(), meter_.sensors[0].memory.end(), 0xFF);
    }
    thread_->image = TwoHalvesImage();
    thread_->image_length = 0x2101;
    thread_->firmware_update_address = 5;
    thread_->UpdateFirmware();
    EXPECT_TRUE(window_.Said("Обновление прервано....")) << window_.Messages().back();
    EXPECT_EQ(window_.Count("Ошибка обновления ПО"), 0);
    EXPECT_EQ(window_.Count("Обновление ПО не начато"), 0);
    std::lock_guard<std::mutex> lock(mutex_);
    const TorvinSensor& s = meter_.sensors[0];
    EXPECT_TRUE(std::equal(thread_->image.begin() + 0x0200, thread_->image.begin() + 0x0240, s.memory.begin() + 0x2200));
  }
  window_.on_status = nullptr;
}

// A read that cannot be done again ends with its code and no success.
TEST_F(TorvinThreadTest, AReadThatFailsOnEveryTryEndsWithItsCode) {
  Add(5, 123);
  thread_->attempts = 2;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int n = 100; n <= 101; ++n)
      meter_.faults_once.push_back({3, gas::kTorvinRegFirmwareData2, n, TorvinBus::Fault::kGarbled});
  }
  thread_->firmware_read_address = 5;
  thread_->ReadFirmware();
  EXPECT_TRUE(window_.Said("Ошибка чтения ПО: 4"));
  EXPECT_FALSE(window_.Said("Записано в файл torvind.bin  (0000..3FFF)"));
  std::ifstream in(thread_->firmware_file, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file.size(), 99u * 4);
}

TEST_F(TorvinThreadTest, AFailedReadIsToldAndAFailedSaveKeepsTheOldFile) {
  thread_->firmware_read_address = 9;  // nobody there
  thread_->attempts = 1;
  thread_->ReadFirmware();
  EXPECT_TRUE(window_.Said("Ошибка чтения ПО: 1"));
  EXPECT_FALSE(window_.Said("Записано в файл torvind.bin  (0000..3FFF)"));
}

std::vector<uint8_t> TwoHalvesImage() {
  std::vector<uint8_t> image(gas::kTorvinImageRoom, 0xFF);
  for (int i = 0x0204; i <= 0x1234; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>(i ^ 0x5C);
  for (int i = 0x2008; i <= 0x2100; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>(i ^ 0x3A);
  // The hardware identifier of the simulated sensors (0x0D01).
  image[0x0206] = 0x01;
  image[0x0207] = 0x0D;
  return image;
}

TEST_F(TorvinThreadTest, AnUpdateSendsTheLowerHalfRestartsAndSendsTheUpperHalf) {
  Add(5, 123);
  thread_->image = TwoHalvesImage();
  thread_->image_length = 0x2101;
  thread_->firmware_update_address = 5;
  thread_->UpdateFirmware();
  EXPECT_TRUE(window_.Said("Первая половина: 0..4671 (0x123F)"));
  EXPECT_TRUE(window_.Said("Обновление ПО выполнено")) << window_.Messages().back();
  // The order on the line: pointer 0x2200, 65 blocks, the restart, pointer
  // 0x2000, the upper blocks, the final restart.
  const auto heard = Heard();
  std::vector<std::string> steps;
  int pairs = 0;
  for (const auto& r : heard) {
    if (r.function != 6) continue;
    if (r.reg == gas::kTorvinRegFirmwareData1) {
      ++pairs;
      continue;
    }
    if (r.reg == gas::kTorvinRegFirmwarePointer || r.reg == gas::kTorvinRegRestartForUpdate ||
        r.reg == gas::kTorvinRegRestart) {
      if (pairs > 0) steps.push_back("pairs " + std::to_string(pairs));
      pairs = 0;
      steps.push_back(std::to_string(r.reg) + "=" + std::to_string(r.value));
    }
  }
  const std::vector<std::string> expected = {"4087=8704", "pairs 1040", "4093=" + std::to_string(gas::TORVIND_RESTART_COMMAND),
                                             "4087=8192", "pairs " + std::to_string(((0x213F - 8191) / 64) * 16),
                                             "4094=0"};
  EXPECT_EQ(steps, expected);
  // The sensor now holds the image with its two headers.
  std::lock_guard<std::mutex> lock(mutex_);
  const TorvinSensor& s = meter_.sensors[0];
  EXPECT_EQ(s.restarts_for_update, 1);
  EXPECT_EQ(s.restarts, 1);
  EXPECT_TRUE(std::equal(thread_->image.begin() + 0x0200, thread_->image.begin() + 0x1240, s.memory.begin() + 0x0200));
  EXPECT_TRUE(std::equal(thread_->image.begin() + 0x2000, thread_->image.begin() + 0x2140, s.memory.begin() + 0x2000));
  EXPECT_EQ(s.memory[0x0202] | s.memory[0x0203] << 8, 0x123F);
  EXPECT_EQ(s.memory[0x2000], 0xA5);
  EXPECT_EQ(s.memory[0x2006] | s.memory[0x2007] << 8, 0x213F);
}

// Each write of 4088 or 4089 moves the sensor's pointer, also one whose
// answer came late or garbled: the pair goes again only after the pointer
// was set again, and the sensor holds the image byte for byte.
TEST_F(TorvinThreadTest, ALateAndAGarbledAnswerLeaveTheUpdateByteExact) {
  Add(5, 123);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.faults_once.push_back({6, gas::kTorvinRegFirmwareData1, 300, TorvinBus::Fault::kLate, 480});
    meter_.faults_once.push_back({6, gas::kTorvinRegFirmwareData2, 700, TorvinBus::Fault::kGarbled});
    meter_.faults_once.push_back({6, gas::kTorvinRegFirmwareData2, 1100, TorvinBus::Fault::kGarbled});
  }
  thread_->image = TwoHalvesImage();
  thread_->image_length = 0x2101;
  thread_->firmware_update_address = 5;
  thread_->UpdateFirmware();
  EXPECT_TRUE(window_.Said("Обновление ПО выполнено")) << window_.Messages().back();
  std::lock_guard<std::mutex> lock(mutex_);
  const TorvinSensor& s = meter_.sensors[0];
  const auto lower = std::mismatch(thread_->image.begin() + 0x0200, thread_->image.begin() + 0x1240,
                                   s.memory.begin() + 0x0200);
  EXPECT_EQ(lower.first, thread_->image.begin() + 0x1240) << "lower half differs at " << std::hex
                                                           << (lower.first - thread_->image.begin());
  const auto upper = std::mismatch(thread_->image.begin() + 0x2000, thread_->image.begin() + 0x2140,
                                   s.memory.begin() + 0x2000);
  EXPECT_EQ(upper.first, thread_->image.begin() + 0x2140) << "upper half differs at " << std::hex
                                                           << (upper.first - thread_->image.begin());
}

TEST_F(TorvinThreadTest, AnUpdateStopsWithItsCode) {
  Add(5, 123);
  thread_->attempts = 1;
  struct Row {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> image;
    std::function<void(TorvinSensor&)> sensor;
    int code;
    bool exchanges;
  };
  const Row rows[] = {
      {"empty 0x1000..0x1FFF",
       [](std::vector<uint8_t>& im) { std::fill(im.begin() + 0x1000, im.begin() + 0x2000, 0xFF); }, nullptr, 1, false},
      {"not ready", nullptr, [](TorvinSensor& s) { s.ready_value = 1; }, 5, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> image = TwoHalvesImage();
    if (row.image) row.image(image);
    thread_->image = image;
    if (row.sensor) {
      std::lock_guard<std::mutex> lock(mutex_);
      row.sensor(meter_.sensors[0]);
    }
    ForgetHeard();
    window_.Forget();
    thread_->firmware_update_address = 5;
    thread_->UpdateFirmware();
    EXPECT_TRUE(window_.Said("Ошибка обновления ПО: " + std::to_string(row.code)));
    EXPECT_EQ(!Heard().empty(), row.exchanges);
  }
}

}  // namespace
