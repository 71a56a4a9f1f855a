/*
 * Drives one serial line of sensors from a worker thread that starts at Resume and ends at
 * Terminate. Execute opens the port and then repeats a cycle of at least a second: window
 * commands, a requested serial-number search, the poll of listed addresses, the probe for an
 * unaddressed sensor, queued register tasks, and last a firmware update or read if one was asked
 * for. Results go to the window through Sync, while requests come in through a locked queue, the
 * task list and flags that the cycle picks up. The exchanges share one Modbus master, so Target
 * must set its address and timeout before a group of them.
 */
#include "gas/torvin_thread.h"

#include <chrono>
#include <cstdio>

#include "foundation/checksums.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "link/serial_modbus.h"
#include "platform/safe_file.h"
#include "services/current_connection.h"

namespace gas {

namespace {

// Bits above the low 16 are dropped, so the text has exactly four digits: 0x123F gives "123F" and
// 0x12345 gives "2345".
std::string TorvinHex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// No packed mask word holds a cell of 10..14: the first mask of a level is
// always broadcast.
constexpr uint16_t kTorvinNoMaskWord = 0xAAAA;

}  // namespace

ThreadTorvinD::ThreadTorvinD(int timeout, int port, TorvinWindowLink* window, Synchronize synchronize,
                             TZVDConnection* connection)
    : window_(window), synchronize_(std::move(synchronize)), connection_(connection), port_(port) {
  // The master is created here, so SetLog and LastError work before the thread starts. The
  // all-"any" cells are packed at once, which keeps the packed bytes of the mask in step with its
  // cells.
  timeout_ms = timeout;
  master_ = std::make_unique<COM_MODBUS>(0, timeout, connection);
  image.assign(kTorvinImageRoom, 0xFF);
  mask.fill(kSerialMaskAny);
  PackSerialDigits(mask.data());
}

// The join inside Terminate has to finish before the members that Execute uses are destroyed.
ThreadTorvinD::~ThreadTorvinD() { Terminate(); }

// Starts the thread once. A second call does nothing, and after Terminate the object cannot be
// started again, because neither started_ nor terminated_ is reset.
void ThreadTorvinD::Resume() {
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] { Execute(); });
}

void ThreadTorvinD::Terminate() {
  terminated_ = true;
  {
    // The empty locked block closes a gap: a sleeper that tested terminated_ just before it was
    // set holds this mutex until it is really waiting. Without the lock the notification could
    // fall between its test and its wait, and the sleep would run its full time.
    std::lock_guard<std::mutex> lock(sleep_mutex_);
  }
  sleep_wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ThreadTorvinD::PostControl(int value) {
  std::lock_guard<std::mutex> lock(control_mutex_);
  controls_.push_back(value);
}

void ThreadTorvinD::MarkActive(int address) {
  if (address >= 0 && address <= 252) poll_list[static_cast<size_t>(address)] = 1;
}

void ThreadTorvinD::MarkInactive(int address) {
  if (address >= 0 && address <= 252) poll_list[static_cast<size_t>(address)] = 0;
}

void ThreadTorvinD::SetLog(SERIAL_LOG* log) { master_->journal = log; }

int ThreadTorvinD::LastError() const { return master_->error_code; }

// ---- hand-over ----

void ThreadTorvinD::Sync(const std::function<void()>& call) {
  // A call that arrives after Terminate has set the flag is dropped. Without a synchronize_
  // function the window is called directly on the worker thread. The callers capture their text
  // and numbers by value, so a call carried out later does not refer to a local that is gone.
  if (terminated_ || window_ == nullptr) return;
  if (!synchronize_) {
    call();
    return;
  }
  synchronize_(call);
}

void ThreadTorvinD::Say(const std::string& text) {
  // The text is kept in message even when Sync drops the call or there is no window.
  message = text;
  Sync([this, text] { window_->Message(text); });
}
void ThreadTorvinD::SayStatus(const std::string& text) {
  Sync([this, text] { window_->Status(text); });
}
void ThreadTorvinD::SayPort(const std::string& text) {
  Sync([this, text] { window_->PortStatus(text); });
}
void ThreadTorvinD::SayRange(int value) {
  Sync([this, value] { window_->ProgressRange(value); });
}
void ThreadTorvinD::SayPosition(int value) {
  Sync([this, value] { window_->ProgressPosition(value); });
}
void ThreadTorvinD::SayHide() {
  Sync([this] { window_->HideProgress(); });
}
void ThreadTorvinD::Log(const std::string& text) {
  if (master_->journal != nullptr) master_->journal->write_line(text.c_str());
}

// Waits for the given time or until Terminate, whichever comes first. The predicate keeps a
// spurious wake-up from ending the pause early.
void ThreadTorvinD::SleepMs(int ms) {
  std::unique_lock<std::mutex> lock(sleep_mutex_);
  sleep_wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return terminated_.load(); });
}

// A count outside 1..50 is taken as 5, and unlike in WriteRegister the stored setting is left as
// it is.
int ThreadTorvinD::Tries() const {
  const int n = attempts.load();
  return n >= 1 && n <= 50 ? n : 5;
}

// Both settings stay in force until the next Target, so code that needs another address or a
// shorter timeout must call it again afterwards, as SearchDigit does around its broadcast.
void ThreadTorvinD::Target(int address, int timeout) {
  master_->slave_address = static_cast<uint8_t>(address);
  master_->timeout = timeout;
}

// ---- exchanges ----

bool ThreadTorvinD::ReadRegisters(uint16_t first, uint16_t count, uint16_t* out, int tries) {
  if (tries < 1 || tries > 50) tries = 5;
  for (int i = 0; i < tries && !terminated_; ++i) {
    if (master_->read_holding_registers(first, count, out)) {
      // The quality falls with the tries used: of 5 tries, success on the first gives 100, on the
      // second 80, on the fifth 20. A read that fails altogether gives 0. The value describes the
      // latest read, whether it came from polling, a probe or a task.
      link_quality = 100.0 - 100.0 * i / tries;
      return true;
    }
  }
  link_quality = 0.0;
  return false;
}

bool ThreadTorvinD::ReadRegister(uint16_t reg, uint16_t* value) { return ReadRegisters(reg, 1, value, attempts); }

bool ThreadTorvinD::WriteRegister(uint16_t reg, uint16_t value) {
  // An out-of-range setting is replaced in attempts itself, so later calls see 5 as well. The loop
  // then works on its own copy, and a change made meanwhile takes effect from the next write.
  if (attempts < 1 || attempts > 50) attempts = 5;
  const int tries = attempts;
  for (int i = 0; i < tries && !terminated_; ++i)
    if (master_->write_single_register(reg, value)) return true;
  return false;
}

// Sends one single-register write per value, in rising order, and stops at the first failure.
// Registers already written keep their new values, so a false result can mean a partly written
// group.
bool ThreadTorvinD::WriteRegisters(uint16_t first, int count, const uint16_t* values) {
  for (int k = 0; k < count; ++k)
    if (!WriteRegister(static_cast<uint16_t>(first + k), values[k])) return false;
  return true;
}

bool ThreadTorvinD::OpenPort() {
  // The connection is looked up at every attempt: the one given to the constructor if there is
  // one, otherwise whatever CurrentConnection points to now.
  TZVDConnection* link = connection_ != nullptr ? connection_ : CurrentConnection;
  const bool ok = link != nullptr && link->AdapterOpen(port_, kTorvinBaudIndex, 0, 0, 0);
  const std::string text = ok ? "Порт подключения: открыт..." : link_layer::PortOpenFailureText(link);
  message = text;
  SayPort(text);
  Log(text);
  port_open = ok;
  return ok;
}

void ThreadTorvinD::DrainControlQueue() {
  for (;;) {
    int value = 0;
    {
      // The lock covers just the removal of one value. It is released before the value is acted
      // on, so the window can post another value while ClearTiles is being handed over to it.
      std::lock_guard<std::mutex> lock(control_mutex_);
      if (controls_.empty()) return;
      value = controls_.front();
      controls_.pop_front();
    }
    // The two special codes are tested before the address ranges. Of the rest, 17 puts address 17
    // on the poll list and -17 takes it off; 0 has no negative form, and values beyond ±255 are
    // ignored.
    if (value == kTorvinClearPollList) {
      poll_list.fill(0);
    } else if (value == kTorvinClearTiles) {
      Sync([this] { window_->ClearTiles(); });
    } else if (value >= 0 && value <= 255) {
      poll_list[static_cast<size_t>(value)] = 1;
    } else if (value >= -255 && value <= -1) {
      poll_list[static_cast<size_t>(-value)] = 0;
    }
  }
}

// Reads the status registers into the shared block and records 1 for success or 2 for failure
// before the window is told. After a failure the block must not be taken for this sensor's data,
// so the result has to be checked first.
bool ThreadTorvinD::PollSensor(int address) {
  current_address = address;
  Target(address, timeout_ms);
  const bool ok = ReadRegisters(0, static_cast<uint16_t>(kTorvinStatusCount), block.data(), attempts);
  ++polls;
  if (ok) {
    results[static_cast<size_t>(address)] = 1;
  } else {
    // A garbled answer is two sensors talking at once.
    if (master_->error_code != modbuserr::kNoAnswer) Say("Конфликт адреса: " + std::to_string(address));
    results[static_cast<size_t>(address)] = 2;
  }
  Sync([this, address] { window_->SensorResult(address); });
  current_address = -1;
  return ok;
}

bool ThreadTorvinD::ProbeUnassigned() {
  current_address = kTorvinUnaddressed;
  Target(kTorvinUnaddressed, timeout_ms);
  // One try is enough here, because the probe is repeated every cycle. A garbled reply also counts
  // as an answer: several unaddressed sensors talking at once still mean that a search is needed.
  bool answered = ReadRegisters(0, static_cast<uint16_t>(kTorvinStatusCount), block.data(), 1);
  if (!answered) {
    const int error = master_->error_code;
    answered = error != modbuserr::kSendFailed && error != modbuserr::kNoAnswer && error != modbuserr::kException;
  }
  current_address = -1;
  return answered;
}

void ThreadTorvinD::RunTasks() {
  TorvinDTask task;
  // Runs until the queue is empty, including tasks added while it works. A failed read ends its
  // own task without a message, and the next task still runs.
  while (!terminated_ && tasks.TakeFirst(task)) {
    const int slave = task.slave & 0xFF;
    Target(slave, timeout_ms);
    if (task.kind == kTorvinTaskRead) {
      state = kTorvinRegisterRead;
      for (int k = 0; k < task.count && !terminated_; ++k) {
        const uint16_t reg = static_cast<uint16_t>(task.first + k);
        uint16_t value = 0;
        if (!ReadRegister(reg, &value)) break;
        Say("Reg[" + std::to_string(reg) + "]=0x" + TorvinHex4(value));
        Sync([this, slave, reg, value] { window_->RegisterValue(slave, reg, value); });
      }
    } else if (task.kind == kTorvinTaskWrite || task.kind == kTorvinTaskWriteBits) {
      state = kTorvinWriting;
      // A write task must carry 1 to 4 values; another count is skipped silently. A bit task must
      // carry exactly one, since values[1] is its mask there.
      if (task.count < 1 || task.count > 4) continue;
      if (task.kind == kTorvinTaskWriteBits) {
        // The register as the sensor holds it now: the bits the operator
        // did not change stay as they are, whoever set them.
        uint16_t now = 0;
        if (task.count != 1 || !ReadRegister(task.first, &now)) {
          SayStatus("Ошибка записи");
          Say("Ошибка записи: A=" + std::to_string(slave) + " Reg=0x" + TorvinHex4(task.first));
          continue;
        }
        // Bits outside the mask come from the sensor, those inside it from the task. With now
        // 0x1234, mask 0x00F0 and bits 0x0050 the word written is 0x1254.
        task.values[0] = static_cast<uint16_t>((now & ~task.values[1]) | (task.values[0] & task.values[1]));
      }
      if (WriteRegisters(task.first, task.count, task.values.data())) {
        SayStatus("Успешно записано");
        Say("Успешо записано: A=" + std::to_string(slave) + " R=0x" + TorvinHex4(task.first) + " v=0x" +
            TorvinHex4(task.values[0]));
      } else {
        SayStatus("Ошибка записи");
        Say("Ошибка записи: A=" + std::to_string(slave) + " Reg=0x" + TorvinHex4(task.first));
      }
      SleepMs(10);
    }
  }
}

void ThreadTorvinD::PollPart() {
  // Posted commands are applied first so that they count in this cycle. The search comes before
  // the poll because it rebuilds the poll list, and the sensors it finds are then read in the same
  // cycle.
  DrainControlQueue();
  // The exchange takes and clears the request in one step, so a request made while the search is
  // running is kept for the next cycle.
  if (search_request.exchange(false)) SearchBySerial();
  state = kTorvinPolling;
  for (int address = 0; address <= kTorvinHighestAddress && !terminated_; ++address) {
    if (poll_list[static_cast<size_t>(address)])
      PollSensor(address);
    else
      results[static_cast<size_t>(address)] = 0;
  }
  // An unaddressed sensor only sets the request; the search itself starts in the next cycle, after
  // the queued tasks of this one have run.
  if (!terminated_ && ProbeUnassigned()) search_request = true;
  current_address = -1;
  ++cycle_counter;
  RunTasks();
}

void ThreadTorvinD::Execute() {
  // Retries until the port opens or the thread is ended, with about half a second between attempts
  // (100 sleeps of 5 ms).
  const auto open_port = [this] {
    while (!terminated_ && !OpenPort())
      for (int i = 0; i < 100 && !terminated_; ++i) SleepMs(5);
  };
  open_port();
  while (!terminated_) {
    // A port lost on the way (a pulled adapter) is opened again by its
    // name before the next cycle, as at the start.
    TZVDConnection* link = connection_ != nullptr ? connection_ : CurrentConnection;
    if (link != nullptr && link->AdapterPortLost()) {
      open_port();
      if (terminated_) break;
    }
    const auto start = std::chrono::steady_clock::now();
    PollPart();
    if (!terminated_ && firmware_update_address != kTorvinNoUpdate) {
      state = kTorvinFirmwareUpdate;
      // The stop flag is cleared before and after the job, so a stop left over from something else
      // does not cancel this one, nor this one's stop the next. The address is reset last, which
      // makes a request run once whether it succeeds or fails.
      stop_request = false;
      UpdateFirmware();
      stop_request = false;
      firmware_update_address = kTorvinNoUpdate;
    }
    if (!terminated_ && firmware_read_address != kTorvinNoRead) {
      state = kTorvinFirmwareRead;
      stop_request = false;
      ReadFirmware();
      stop_request = false;
      firmware_read_address = kTorvinNoRead;
    }
    state = kTorvinIdle;
    // The cycle is filled up to one second from its start. One that took longer goes on after the
    // single 1 ms sleep below.
    const auto end = start + std::chrono::milliseconds(1000);
    while (!terminated_ && std::chrono::steady_clock::now() < end) SleepMs(1);
    SleepMs(1);
  }
}

// ---- search by serial-number mask ----

void ThreadTorvinD::SearchBySerial() {
  state = kTorvinSerialSearch;
  // The poll list doubles as the table of addresses in use during the search, so it has to start
  // empty. Sensors that the search does not find are no longer polled afterwards.
  poll_list.fill(0);
  Sync([this] { window_->ClearTiles(); });
  mask.fill(kSerialMaskAny);
  PackSerialDigits(mask.data());
  master_->timeout = timeout_ms;
  stop_request = false;
  SearchDigit(0);
  stop_request = false;
  SayHide();
  Say("Поиск по сер.номеру завершён");
  SayStatus("");
}

// Walks a tree of masks, with level n varying cell n. Silence rules a mask out, a clear answer
// yields one sensor, and a garbled one means several match, so the next cell is fixed too.
// Reaching level 8 means that all eight cells are fixed and the answers still collide, which is
// reported as equal numbers.
void ThreadTorvinD::SearchDigit(int n) {
  last_mask_high = kTorvinNoMaskWord;
  last_mask_low = kTorvinNoMaskWord;
  if (n >= 8) {
    const std::string text = "Совпадение номеров: " + FormatSerialMask(mask.data());
    Say(text);
    SayStatus(text);
    return;
  }
  Say("Поиск по разряду: " + std::to_string(n));
  if (n == 0) {
    SayRange(10);
    SayPosition(0);
  }
  for (;;) {
    if (!NextSerialMask(mask.data(), n) || terminated_) return;
    if (stop_request) {
      Say("Поиск прерван....");
      SayHide();
      return;
    }
    const std::string text = FormatSerialMask(mask.data());
    Say("Маска: " + text);
    if (!SerialMaskHasDigit(mask.data())) {
      Log("Ошибка в маске: " + text);
      return;
    }
    if (n == 0) SayPosition(mask[0]);
    SleepMs(1);
    Log("****************** Установка маски: " + text);
    PackSerialDigits(mask.data());
    // Each word is built low byte first: packed bytes 0x23 and 0xF1 give 0xF123.
    const uint16_t low = static_cast<uint16_t>(mask[8] | mask[9] << 8);
    const uint16_t high = static_cast<uint16_t>(mask[10] | mask[11] << 8);
    // The broadcast is never answered: one try, 1 ms, no check.
    Target(kTorvinBroadcast, 1);
    // A half is sent only when it differs from the last one sent, which saves a broadcast and its
    // wait for most masks. Both must have left the line before the probe, or sensors would answer
    // to a mix of old and new mask.
    if (high != last_mask_high) {
      last_mask_high = high;
      master_->write_single_register(kTorvinRegMaskHigh, high);
      LetTheLineCarry();
    }
    if (terminated_) return;
    if (low != last_mask_low) {
      last_mask_low = low;
      master_->write_single_register(kTorvinRegMaskLow, low);
      LetTheLineCarry();
    }
    if (terminated_) return;
    // The broadcast left a 1 ms timeout behind, too short for an answer, so the normal one is
    // restored together with the address for matched sensors.
    Target(kTorvinMatched, timeout_ms);
    bool several = true;
    for (int probe = 0; probe < 5; ++probe) {
      bool found = false;
      // False means that no address could be given, and it ends this level only; the level above
      // goes on with its next digit.
      if (!ProbeMaskedSensor(&found)) return;
      if (found) {
        several = false;
        break;
      }
      const int error = master_->error_code;
      // Silence counts only on the first probe. Once a garbled answer has been heard, later
      // silence does not prove the mask empty, so up to four more probes look for a clear answer
      // before the search goes one digit deeper.
      if (probe == 0 && (error == modbuserr::kSendFailed || error == modbuserr::kNoAnswer ||
                         error == modbuserr::kException)) {
        several = false;
        break;
      }
      SleepMs(10);
    }
    if (several && !terminated_) SearchDigit(n + 1);
  }
}

// A mask write is not answered and its 1 ms wait ends before the 8 bytes
// are on the line (4.2 ms at 19200 baud); the next request purges the
// port's queues, which would cut the mask off. Its bytes leave first: the
// line time, then until the port's output queue is empty.
void ThreadTorvinD::LetTheLineCarry() {
  TZVDConnection* link = connection_ != nullptr ? connection_ : CurrentConnection;
  if (link == nullptr) return;
  SleepMs(5);
  // The wait is bounded to about 200 ms, so a port whose queue does not drain cannot hold up the
  // search. It also ends if the queue length cannot be read.
  for (int i = 0; i < 200 && !terminated_; ++i) {
    int32_t waiting = 0;
    if (!link->AdapterGetOutQueue(&waiting) || waiting <= 0) return;
    SleepMs(1);
  }
}

bool ThreadTorvinD::AssignAddress(int address) {
  Log("Установка адреса:" + std::to_string(address));
  // The master must still be targeted at the matched sensor. The address goes out with a zero high
  // byte, which replaces the unconfirmed mark.
  if (WriteRegister(kTorvinRegAddress, static_cast<uint16_t>(address))) return true;
  Say("Не удалось изменить адрес: A=" + std::to_string(address));
  return false;
}

bool ThreadTorvinD::ProbeMaskedSensor(bool* found) {
  std::array<uint16_t, 3> regs{};
  if (!ReadRegisters(0, 3, regs.data(), 1)) {
    *found = false;
    return true;
  }
  *found = true;
  const std::string serial = NibblesToHexText(SerialOfWords(regs[1], regs[2]));
  const int address = regs[0] & 0xFF;
  Log("Сетевой адрес: " + std::to_string(address));
  // A sensor keeps its address if that is within 1..247 and not yet taken in this search. With
  // 0xF805 in register 0 and 5 free, it stays at 5 and the address is written back. If another
  // sensor already holds 5, this one gets the lowest free address instead.
  if (address >= kTorvinLowestAddress && address <= kTorvinHighestAddress && !poll_list[static_cast<size_t>(address)]) {
    poll_list[static_cast<size_t>(address)] = 1;
    Say("Найден датчик: " + serial + " А=" + std::to_string(address));
    if ((regs[0] >> 8) == kTorvinAddressUnconfirmed) return AssignAddress(address);
    return true;
  }
  Say("Найден датчик: " + serial);
  int free_address = 0;
  for (int a = kTorvinLowestAddress; a <= kTorvinHighestAddress; ++a)
    if (!poll_list[static_cast<size_t>(a)]) {
      free_address = a;
      break;
    }
  if (free_address == 0) {
    Say("Закончились адреса в диапазоне 1..247");
    return false;
  }
  Say("Установка нового адреса: A=" + std::to_string(free_address));
  if (!AssignAddress(free_address)) return false;
  // The new address is marked as used only after the sensor accepted it, so a failed write leaves
  // it free for the next sensor.
  poll_list[static_cast<size_t>(free_address)] = 1;
  return true;
}

// ---- firmware ----

devkit::PointerPort ThreadTorvinD::MemoryPort() {
  devkit::PointerPort p;
  // These calls make one attempt each, unlike WriteRegister, because the transfer does the
  // repeating and has to set the pointer again first. The unlock word goes out before every
  // pointer write.
  p.set_pointer = [this](uint32_t address) {
    return master_->write_single_register(kTorvinRegUnlock, TORVIND_UNLOCK_FIRMWARE) &&
           master_->write_single_register(kTorvinRegFirmwarePointer, static_cast<uint16_t>(address));
  };
  p.write_word = [this](uint16_t reg, uint16_t value) { return master_->write_single_register(reg, value); };
  p.read_word = [this](uint16_t reg, uint16_t* value) { return master_->read_holding_registers(reg, 1, value); };
  p.abandon = [this] { return terminated_.load(); };
  p.quiet = [this] { devkit::LetLineFallQuiet(*master_, [this] { return terminated_.load(); }); };
  return p;
}

// Sends blocks of 64 bytes as 16 groups of 4, from image position offset to sensor address
// pointer. In stage 1, block 1, group 2 is image 0x0248 and goes to 0x2248. The caller must
// already have set the pointer register to the same start. Returns 0 when done, a positive failure
// code, or -1 when stopped or ended.
int ThreadTorvinD::SendStage(int offset, uint32_t pointer, int blocks, int code_first, const char* status) {
  // A failed pair is repeated only after the pointer was set again to its
  // own address.
  devkit::PointerTransfer transfer(MemoryPort(), Tries(), code_first, code_first + 1);
  transfer.PointerAt(pointer);
  for (int b = 0; b < blocks; ++b) {
    SayStatus(status + std::to_string(b * 100 / blocks) + "%");
    for (int pair = 0; pair < 16; ++pair) {
      const int at = offset + b * 64 + pair * 4;
      const int code = transfer.Write(pointer + static_cast<uint32_t>(at - offset), image.data() + at);
      // Tested before the code, because a transfer given up at shutdown is not a failure to
      // report.
      if (terminated_) return -1;
      if (code != 0) return code;
      if (stop_request) {
        Say("Обновление прервано....");
        SayHide();
        return -1;
      }
    }
    SayPosition(b);
  }
  return 0;
}

// After a restart: up to `tries` reads of register 0, each after
// `pause_100ms` tenths of a second; an answer gets its address written back.
bool ThreadTorvinD::WaitForAnswer(int tries, int pause_100ms, int code_write, int* code) {
  // A restarting sensor is silent, not late: each unanswered read would
  // otherwise wait for a late answer.
  const devkit::LateAnswers on_time(*master_, 0);
  const int address = master_->slave_address;
  // The pauses alone add up to 6 s for 6 tries of 10 tenths, and to 5 s for 10 tries of 5. Six
  // tries also mark the wait of stage 2, the one that shows its progress.
  for (int j = 0; j < tries; ++j) {
    if (tries == 6) SayStatus("Обновление ПО этап 2: " + std::to_string(j * 16) + "%");
    for (int k = 0; k < pause_100ms; ++k) {
      SleepMs(100);
      // The code is left untouched here, so the caller's 0 tells it that the thread is ending and
      // there is nothing to report.
      if (terminated_) return false;
    }
    uint16_t value = 0;
    if (ReadRegister(kTorvinRegAddress, &value)) {
      if (!WriteRegister(kTorvinRegAddress, static_cast<uint16_t>(address))) {
        *code = code_write;
        return false;
      }
      return true;
    }
    if (tries == 6) SayPosition(j);
  }
  *code = code_write + 1;
  return false;
}

void ThreadTorvinD::UpdateFirmware() {
  const int address = firmware_update_address;
  SayStatus("");
  if (address > kTorvinHighestAddress && address != 255) {
    Say("Обновление ПО: A=" + std::to_string(address) + " - неправильный адрес!");
    return;
  }
  Say("Обновление ПО: A=" + std::to_string(address));
  Target(address, timeout_ms);
  // A sensor busy with its memory may answer late (the check, the pointer,
  // the data words); a late answer fails no step.
  const devkit::LateAnswers late(*master_);
  Say("Размер прошивки: " + std::to_string(image_length) + " (0x" + TorvinHex4(static_cast<unsigned>(image_length)) + ")");
  if (image.size() < kTorvinImageRoom) image.resize(kTorvinImageRoom, 0xFF);
  int code = 0;
  const auto fail = [&](int c) {
    SayHide();
    Say("Ошибка обновления ПО: " + std::to_string(c));
  };
  // Setting the low six bits moves the last data byte to the end of its 64-byte block: 0x1234
  // becomes 0x123F. The stage then consists of whole blocks.
  const int e1 = LastDataByteIndex(image.data(), 0x2000) | 0x3F;
  Say("Первая половина: 0.." + std::to_string(e1) + " (0x" + TorvinHex4(static_cast<unsigned>(e1)) + ")");
  if (e1 < 0x1000) return fail(1);
  // The sensor at the address must be the hardware the image is for: its
  // identifier is read now, just before anything is sent (the tile's may
  // be old, or never came, or another sensor took the address since).
  const int image_id = image[0x0206] | image[0x0207] << 8;
  uint16_t hardware_id = 0;
  if (!ReadRegister(kTorvinRegHardwareId, &hardware_id)) {
    SayHide();
    Say("Обновление ПО не начато: датчик не ответил на чтение аппаратного идентификатора");
    return;
  }
  if (hardware_id != image_id) {
    SayHide();
    Say("Обновление ПО не начато: аппаратный идентификатор датчика - " + std::to_string(hardware_id) +
        " не совпадает с идентификатором прошивки - " + std::to_string(image_id));
    return;
  }
  // The sensor must say it is ready before anything is sent.
  uint16_t ready = 0;
  if (!WriteRegister(kTorvinRegUnlock, TORVIND_UNLOCK_CHECK)) return fail(2);
  if (!WriteRegister(kTorvinRegCheck, TORVIND_CHECK_COMMAND)) return fail(3);
  if (!ReadRegister(kTorvinRegCheck, &ready)) return fail(4);
  if (ready != 0) return fail(5);
  // The sum starts behind the eight header bytes, since four of them receive the sum and the end
  // index, low byte first. It must be stored before the stage is sent, because the header is part
  // of the first block.
  const uint16_t sum1 = SumBytes16(image.data(), 0x0208, e1);
  image[0x0200] = static_cast<uint8_t>(sum1 & 0xFF);
  image[0x0201] = static_cast<uint8_t>(sum1 >> 8);
  image[0x0202] = static_cast<uint8_t>(e1 & 0xFF);
  image[0x0203] = static_cast<uint8_t>(e1 >> 8);
  if (!WriteRegister(kTorvinRegUnlock, TORVIND_UNLOCK_FIRMWARE) || !WriteRegister(kTorvinRegFirmwarePointer, 0x2200))
    return fail(6);
  // Counts the blocks from 0x0200 to e1: for 0x123F that is (4671 - 511) / 64 = 65.
  const int blocks1 = (e1 - 511) / 64;
  Say("Выполняется обновление младшей половины ПО (этап 1 из 3)");
  SayPosition(0);
  SayRange(blocks1);
  // The lower half is sent to addresses 0x2000 above its place in the image, a range that stage 3
  // writes again with the upper half. Stage 3 therefore has to wait until the sensor has restarted
  // and answered.
  code = SendStage(0x0200, 0x2200, blocks1, 7, "Обновление ПО: ");
  if (code < 0) return;
  if (code > 0) return fail(code);
  SayStatus("Обновление ПО этап 1: 100%");
  if (!WriteRegister(kTorvinRegUnlock, TORVIND_UNLOCK_RESTART)) return fail(9);
  if (!WriteRegister(kTorvinRegRestartForUpdate, TORVIND_RESTART_COMMAND)) return fail(10);
  SayHide();
  if (terminated_) return;
  Say("Подождите...Датчик перезапускается....");
  Say("Выполняется обновление ПО (этап 2 из 3)");
  SayRange(6);
  if (!WaitForAnswer(6, 10, 12, &code)) {
    if (code != 0) fail(code);
    return;
  }
  Say("Датчик отвечает....");
  const int e2 = LastDataByteIndex(image.data(), 0x4000) | 0x3F;
  Say("Вторая половина: 8192.." + std::to_string(e2) + " (0x2000.." + TorvinHex4(static_cast<unsigned>(e2)) + ")");
  if (e2 < 0x2000 || e2 > 0x3FFF) return fail(14);
  // The first 64 bytes of this half, which hold its header, are left out of the sum. The end index
  // e2 is found before the header bytes are filled in.
  const uint16_t sum2 = SumBytes16(image.data(), 0x2040, e2);
  image[0x2000] = 0xA5;
  image[0x2001] = 0x5A;
  image[0x2002] = 0x00;
  image[0x2003] = 0x00;
  image[0x2004] = static_cast<uint8_t>(sum2 & 0xFF);
  image[0x2005] = static_cast<uint8_t>(sum2 >> 8);
  image[0x2006] = static_cast<uint8_t>(e2 & 0xFF);
  image[0x2007] = static_cast<uint8_t>(e2 >> 8);
  if (!WriteRegister(kTorvinRegUnlock, TORVIND_UNLOCK_FIRMWARE)) return fail(15);
  if (!WriteRegister(kTorvinRegFirmwarePointer, 0x2000)) return fail(16);
  const int blocks2 = (e2 - 8191) / 64;
  Say("Всего блоков: " + std::to_string(blocks2));
  Say("Выполняется обновление старшей половины ПО (этап 3 из 3)");
  SayPosition(0);
  SayRange(blocks2);
  // Here image offset and sensor address are the same, and failures are reported as 17 or 18.
  code = SendStage(0x2000, 0x2000, blocks2, 17, "Обновление ПО этап 3: ");
  if (code < 0) return;
  if (code > 0) return fail(code);
  SayStatus("Обновление ПО этап 3: 100%");
  if (!WriteRegister(kTorvinRegRestart, 0)) return fail(19);
  if (!WaitForAnswer(10, 5, 20, &code)) {
    if (code != 0) fail(code);
    return;
  }
  SayHide();
  Say("Обновление ПО выполнено");
}

void ThreadTorvinD::ReadFirmware() {
  const int address = firmware_read_address;
  SayStatus("");
  if (address > kTorvinHighestAddress && address != 255) {
    Say("Чтение ПО: " + std::to_string(address) + " - неправильный адрес!");
    return;
  }
  Say("Чтение ПО: A=" + std::to_string(address));
  Target(address, timeout_ms);
  const devkit::LateAnswers late(*master_);
  std::string bytes;
  bytes.reserve(kTorvinLargestImage);
  int code = 0;
  bool stopped = false;
  if (!WriteRegister(kTorvinRegUnlock, TORVIND_UNLOCK_FIRMWARE)) {
    code = 1;
  } else if (!WriteRegister(kTorvinRegFirmwarePointer, 0)) {
    code = 2;
  } else {
    SayPosition(0);
    SayRange(kTorvinLargestImage / 4);
    // A failed pair is read again only after the pointer was set again to
    // its own offset: the file holds the memory byte for byte, or the read
    // ends with its code.
    devkit::PointerTransfer transfer(MemoryPort(), Tries(), 3, 4);
    transfer.PointerAt(0);
    for (int offset = 0; offset < kTorvinLargestImage; offset += 4) {
      SayStatus("Чтение ПО: " + TorvinHex4(static_cast<unsigned>(offset)));
      uint8_t four[4] = {};
      // The four bytes are appended only after a read without a code, so a failed group leaves no
      // zeros in the file.
      code = transfer.Read(static_cast<uint32_t>(offset), four);
      if (terminated_) {
        stopped = true;
        code = 0;
        break;
      }
      if (code != 0) break;
      bytes.append(reinterpret_cast<const char*>(four), 4);
      // The stop is looked at after the append, so the group just read is kept.
      if (stop_request) {
        Say("Чтение прервано....");
        SayHide();
        stopped = true;
        break;
      }
      SayPosition(offset / 4 + 1);
    }
  }
  // The file is written whole, with what was read (a stopped or failed read
  // leaves a shorter file, as the sensor gave it).
  const bool saved = sys::WriteFileAtomically(firmware_file, bytes);
  if (code != 0 || !saved) {
    SayHide();
    if (code != 0) Say("Ошибка чтения ПО: " + std::to_string(code));
    if (!saved) Say("Ошибка чтения ПО: 0");
    return;
  }
  if (stopped) return;
  SayHide();
  Say("Записано в файл torvind.bin  (" + TorvinHex4(0) + ".." + TorvinHex4(kTorvinLargestImage - 1) + ")");
}

}  // namespace gas
