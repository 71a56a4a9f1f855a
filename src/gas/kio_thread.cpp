/*
 * Runs a serial line of modules from one worker thread: Execute opens the port, then repeats a
 * cycle of polls, queued writes, transfers and address search. Requests arrive as atomic fields or
 * queue entries and are picked up at fixed points of the cycle, so a new request waits for the
 * work in progress. Register exchanges go through master_, whose slave_address and timeout are
 * shared, so a step sets both before its first exchange. Results go back through Sync, which drops
 * calls once termination has begun; code after a Sync therefore cannot assume that the call ran.
 */
#include "gas/kio_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "devkit/pointer_transfer.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "link/serial_modbus.h"
#include "platform/ticks.h"
#include "services/current_connection.h"

namespace gas {

namespace {

constexpr int kSpeed38400 = 8;

// Keeps the low 16 bits, so four digits and the terminator fit the buffer: 0x1002A gives "002A".
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

}  // namespace

ThreadKio::ThreadKio(int timeout, int channel, KioWindowLink* window, Synchronize synchronize,
                     TZVDConnection* connection)
    : window_(window), synchronize_(std::move(synchronize)), connection_(connection), channel_(channel) {
  timeout_ms = timeout;
  master_ = std::make_unique<COM_MODBUS>(0, timeout, connection);
  mask_.fill(kSerialMaskAny);
  PackSerialDigits(mask_.data());
  // Filling and then emptying the vector leaves its capacity at kKioFirmwareRoom, so a later image
  // of accepted size is assigned without a reallocation.
  firmware.assign(kKioFirmwareRoom, 0xFF);
  firmware.resize(0);
}

ThreadKio::~ThreadKio() { Terminate(); }

void ThreadKio::Resume() {
  // Assigning to a std::thread that is still joinable ends the program, so a second call must do
  // nothing. The flag is not cleared again: after Terminate the object cannot be restarted.
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] { Execute(); });
}

void ThreadKio::Terminate() {
  terminated_ = true;
  {
    // The empty locked block closes a gap: a sleeper tests terminated_ under this mutex, and
    // without the lock the notification could fall between its test and its wait and be lost.
    std::lock_guard<std::mutex> lock(sleep_mutex_);
  }
  sleep_wake_.notify_all();
  // The worker may be waiting in a hand-over to the very thread that joins here. That ends only if
  // the hand-over gives up by itself, as the one from MakeStopAwareHandOver does when its
  // `stopping` reports termination.
  if (thread_.joinable()) thread_.join();
}

void ThreadKio::SetLog(SERIAL_LOG* log) { master_->journal = log; }

void ThreadKio::PostCommand(Command command, int address) {
  std::lock_guard<std::mutex> lock(command_mutex_);
  // The mask keeps the value inside the 256 marks, because RunCommands indexes poll_list without a
  // check of its own.
  commands_.emplace_back(command, address & 0xFF);
}

void ThreadKio::SetPolled(int address) {
  if (address >= 0 && address <= 252) poll_list[static_cast<size_t>(address)] = 1;
}

void ThreadKio::ClearPollList() {
  for (std::atomic<uint8_t>& mark : poll_list) mark = 0;
}

void ThreadKio::ForgetAddress(int address) {
  if (address < 0 || address > 252) return;
  poll_list[static_cast<size_t>(address)] = 0;
  poll_results[static_cast<size_t>(address)] = 0;
}

// ---- hand-over ----

void ThreadKio::Sync(const std::function<void()>& call) {
  if (terminated_) return;
  if (!synchronize_) {
    call();
    return;
  }
  synchronize_(call);
}

void ThreadKio::SayPort(const std::string& text) {
  // The text is captured by copy: a job whose hand-over was given up can stay in the window's
  // queue after this function has returned.
  Sync([this, text] { window_->PortStatus(text); });
}
void ThreadKio::SayOperation(const std::string& text) {
  Sync([this, text] { window_->OperationStatus(text); });
}
void ThreadKio::Say(const std::string& text) {
  message = text;
  Sync([this, text] { window_->Message(text); });
}
void ThreadKio::SayProgress(int value) {
  progress = value;
  Sync([this, value] { window_->ProgressPosition(value); });
}
void ThreadKio::SayRange(int value) {
  Sync([this, value] { window_->ProgressRange(value); });
}

void ThreadKio::SleepMs(int ms) {
  std::unique_lock<std::mutex> lock(sleep_mutex_);
  // The predicate makes Terminate cut the sleep short and sends a spurious wake-up back to waiting
  // for the rest of the time.
  sleep_wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return terminated_.load(); });
}

int ThreadKio::Tries() const {
  const int n = attempts.load();
  return n >= 1 && n <= 50 ? n : 5;
}

// ---- exchanges ----

bool ThreadKio::ReadRegisters(uint16_t start, uint16_t count, uint16_t* out, int tries) {
  if (tries < 1 || tries > 50) tries = 5;
  for (int f = 0; f < tries && !terminated_; ++f) {
    if (master_->read_holding_registers(start, count, out)) {
      // Quality falls with the number of failed tries: with 5 tries, success at the first gives
      // 100, at the third 100 - 2 * 100 / 5 = 60.
      link_quality = 100.0 - f * 100.0 / tries;
      return true;
    }
  }
  // Termination between tries also ends here, so false does not prove that the module failed;
  // callers that report an error test terminated_ first.
  link_quality = 0.0;
  return false;
}

bool ThreadKio::WriteRegisters(uint16_t start, uint16_t count, const uint16_t* values) {
  // Unlike the read, which corrects only its own copy, this stores the 5 back into the shared
  // setting.
  if (attempts < 1 || attempts > 50) attempts = 5;
  // The answer must name this write's start and count (a late answer of
  // the firmware block before is no answer to this one), and the line
  // falls quiet before a try is repeated.
  return devkit::WriteRegistersEchoed(*master_, start, count, values, attempts,
                                      [this] { return terminated_.load(); });
}

bool ThreadKio::OpenChannel() {
  TZVDConnection* link = connection_ != nullptr ? connection_ : CurrentConnection;
  const bool ok = link != nullptr && link->AdapterOpen(channel_, kSpeed38400, 0, 0, 0);
  const std::string text = ok ? "Порт подключения: открыт..." : link_layer::PortOpenFailureText(link);
  message = text;
  SayPort(text);
  if (master_->journal != nullptr) master_->journal->write_line(text.c_str());
  port_open = ok;
  return ok;
}

bool ThreadKio::PollAddress(int address) {
  current_address = address;
  master_->slave_address = static_cast<uint8_t>(address);
  master_->timeout = timeout_ms;
  block_writes_done = writes_done.load();
  const bool ok = ReadRegisters(0, static_cast<uint16_t>(kKioRegisterCount), block.data(), attempts);
  ++polls;
  if (ok) {
    poll_results[static_cast<size_t>(address)] = 1;
  } else {
    // An error other than silence means that something came back but was not a proper answer,
    // which is taken as several modules replying at one address.
    if (master_->error_code != modbuserr::kNoAnswer) Say("Конфликт адреса: " + std::to_string(address));
    poll_results[static_cast<size_t>(address)] = 2;
  }
  // The window is called after a failure too; the mark tells it which case it has: 1 answered, 2
  // failed, and 0, set by PollPart, not polled.
  Sync([this, address] { window_->PollResult(address); });
  current_address = -1;
  return ok;
}

void ThreadKio::RunCommands() {
  for (;;) {
    std::pair<Command, int> command;
    {
      // The lock covers only the removal of one entry. Held across the ClearModules hand-over, it
      // would block a window thread that is inside PostCommand, and neither thread could go on.
      std::lock_guard<std::mutex> lock(command_mutex_);
      if (commands_.empty()) return;
      command = commands_.front();
      commands_.pop_front();
    }
    switch (command.first) {
      case Command::kClearPollList: ClearPollList(); break;
      case Command::kClearModules: Sync([this] { window_->ClearModules(); }); break;
      case Command::kAdd: poll_list[static_cast<size_t>(command.second)] = 1; break;
      case Command::kRemove: poll_list[static_cast<size_t>(command.second)] = 0; break;
    }
  }
}

void ThreadKio::RunWrites() {
  KIO_WRITE_TASK task;
  while (!terminated_ && tasks.Pop(task)) {
    // A task with an unusable count is skipped, yet its sequence number is still published, so
    // writes_done does not stall behind it.
    if (task.count == 0 || task.count > 4) {
      writes_done = task.sequence;
      continue;
    }
    master_->slave_address = static_cast<uint8_t>(task.address);
    master_->timeout = timeout_ms;
    const bool written = WriteRegisters(task.first, task.count, task.values.data());
    // Published for failed writes as well, and before the messages, so the window already sees the
    // new number when it handles them.
    writes_done = task.sequence;
    if (written) {
      SayOperation("Успешно записано");
      Say("Успешо записано: A=" + std::to_string(task.address) + " R=0x" + Hex4(task.first) + " v=0x" +
          Hex4(task.values[0]));
    } else {
      SayOperation("Ошибка записи");
      Say("Ошибка записи: A=" + std::to_string(task.address) + " Reg=0x" + Hex4(task.first));
    }
  }
}

void ThreadKio::PollPart() {
  // Commands come first so that marks changed by the window count in this cycle's polls. Writes
  // come last, so their effect shows in the polls of the next cycle.
  RunCommands();
  // The exchange takes the request and clears it in one step; a request made while the search runs
  // stays set for the next cycle.
  if (resolve_request.exchange(false)) ResolveConflicts();
  if (scan_address == kKioNoScan || poll_during_scan) {
    state = kKioPolling;
    for (int a = 0; a <= kKioHighestAddress && !terminated_; ++a) {
      if (poll_list[static_cast<size_t>(a)])
        PollAddress(a);
      else
        poll_results[static_cast<size_t>(a)] = 0;
    }
  }
  current_address = -1;
  RunWrites();
}

void ThreadKio::Execute() {
  state = kKioIdle;
  const auto open_channel = [this] {
    while (!terminated_) {
      if (OpenChannel()) break;
      // About half a second between attempts to open the port, cut into short sleeps.
      for (int n = 0; n < 100 && !terminated_; ++n) SleepMs(5);
    }
  };
  open_channel();
  while (!terminated_) {
    // A port lost on the way (a pulled adapter) is opened again by its
    // name before the next cycle, as at the start.
    TZVDConnection* link = connection_ != nullptr ? connection_ : CurrentConnection;
    if (link != nullptr && link->AdapterPortLost()) {
      open_channel();
      if (terminated_) break;
    }
    uint64_t cycle_start = sys::GetTickCount64();
    PollPart();
    if (terminated_) break;
    if (firmware_target != kKioNoTarget) {
      state = kKioFirmware;
      // Cleared before the start so that an abort left from earlier does not stop this update at
      // its first block.
      abort_firmware = false;
      UpdateFirmware();
      abort_firmware = false;
      // The board goes first and the target last: once the window sees kKioNoTarget, it can set a
      // new board without this line overwriting it.
      firmware_board = -1;
      firmware_target = kKioNoTarget;
    }
    if (info_read_show || info_read_auto) {
      const bool show = info_read_show;
      if (ReadInfo()) Sync([this, show] { window_->InfoRead(show); });
      // Cleared whether or not the read succeeded, so a failed read is not repeated until it is
      // requested again.
      info_read_show = false;
      info_read_auto = false;
    }
    if (info_write.exchange(false)) WriteInfo();
    // Keeps a scan moving on a busy line: if the work above took 700 ms, only 300 ms would be left
    // for search steps, so the clock restarts and they get a full second. After 400 ms of work the
    // remaining 600 ms are used as they are.
    if (scan_address != kKioNoScan && sys::GetTickCount64() - cycle_start > 500) cycle_start = sys::GetTickCount64();
    while (!terminated_ && sys::GetTickCount64() - cycle_start < 1000) {
      if (scan_address != kKioNoScan) {
        SearchStep();
      } else {
        state = kKioIdle;
        SleepMs(1);
      }
    }
    if (probe_request.exchange(false)) ProbeLimberton();
    SleepMs(1);
  }
}

// ---- search ----

bool ThreadKio::ProbeAddress(int address) {
  master_->slave_address = static_cast<uint8_t>(address);
  master_->timeout = timeout_ms;
  uint16_t word = 0;
  // One register and a single try, because an empty address costs a whole timeout.
  const bool ok = ReadRegisters(0, 1, &word, 1);
  if (!ok && master_->error_code != modbuserr::kNoAnswer) {
    Say("Конфликт адреса: " + std::to_string(address));
    if (address != 0) ++conflicts;
  }
  return ok;
}

// Handles one address per call and keeps its place in scan_address, so polls and writes can run
// between the steps of a long scan.
void ThreadKio::SearchStep() {
  state = kKioScanning;
  const int a = scan_address;
  if (a == kKioNoScan) return;
  SayOperation("Поиск: адрес " + std::to_string(a));
  if (terminated_) return;
  SayRange(kKioHighestAddress);
  SayProgress(a);
  if (ProbeAddress(a) && !terminated_) {
    bool polled = false;
    // Each PollAddress already repeats its read up to `attempts` times; with the default 5, a
    // module that answered the probe gets up to 25 reads.
    for (int n = 0; n < 5 && !polled && !terminated_; ++n) polled = PollAddress(a);
    // An answer at address 0 carries the module's real address in its own register. That one
    // replaces the whole poll list, and the scan ends here instead of going on to address 1.
    if (polled && a == 0) {
      if (KioAddressValid(block)) {
        Sync([this] { window_->ClearModules(); });
        ClearPollList();
        const int own = block[kKioRegAddress] & 0xFF;
        poll_list[static_cast<size_t>(own)] = 1;
        Say("Найден: адрес " + std::to_string(own));
      }
      stop = true;
    }
  }
  const int next = a + 1;
  scan_address = next;
  SayProgress(next);
  if (next <= scan_last && !stop) return;
  // Reset so that the stop which ended this scan does not also end the next one after a single
  // address.
  stop = false;
  scan_address = kKioNoScan;
  SayOperation("");
  Say("Поиск завершён");
  Sync([this] { window_->SearchFinished(); });
}

void ThreadKio::ResolveConflicts() {
  state = kKioSerialSearch;
  // The marks double as the set of taken addresses during the search, so they must start empty.
  ClearPollList();
  Sync([this] { window_->ClearModules(); });
  mask_.fill(0);
  for (size_t c = 0; c < kSerialMaskCells; ++c) mask_[c] = kSerialMaskAny;
  PackSerialDigits(mask_.data());
  master_->timeout = timeout_ms;
  SerialMaskSearch(0);
  stop = false;
  Say("Поиск по сер.номеру завершён");
}

// Depth-first search over the eight mask cells. Each value of cell `digit` is sent out and the
// matching modules are asked to answer: silence moves on to the next value, a proper answer is
// taken as one module, and a garbled one as several, which the next cell has to separate. Two
// modules that agree in cell 0 and differ in cell 1 collide at the first level and answer singly
// at the second.
void ThreadKio::SerialMaskSearch(int digit) {
  // With all eight cells fixed and the answers still colliding, no cell is left to tell the
  // modules apart.
  if (digit >= 8) {
    const std::string text = "Совпадение номеров: " + FormatSerialMask(mask_.data());
    Say(text);
    SayOperation(text);
    return;
  }
  Say("Поиск по разряду: " + std::to_string(digit));
  while (NextSerialMask(mask_.data(), digit)) {
    if (terminated_ || stop) return;
    PackSerialDigits(mask_.data());
    Say("Маска: " + FormatSerialMask(mask_.data()));
    // The byte at the higher index becomes the high half of the word: mask_[8] = 0x12 and mask_[9]
    // = 0x34 give 0x3412.
    const uint16_t words[2] = {static_cast<uint16_t>(mask_[9] * 256 + mask_[8]),
                               static_cast<uint16_t>(mask_[11] * 256 + mask_[10])};
    master_->slave_address = kKioAllAddress;
    // The mask goes to all modules at once and the result is ignored, so the wait is cut to the
    // minimum; the normal timeout must be restored before the read below.
    master_->timeout = 1;
    master_->write_multulze_registers(kKioRegSerialMask, 2, words);
    if (terminated_) return;
    master_->slave_address = kKioMaskedAddress;
    master_->timeout = timeout_ms;
    if (ReadRegisters(0, static_cast<uint16_t>(kKioRegisterCount), block.data(), 1)) {
      const std::string serial = KioSerialText(KioSerialOf(block));
      const int own = block[kKioRegAddress] & 0xFF;
      // A module keeps its address only if that is valid, within 1 to kKioHighestAddress and not
      // yet taken in this search. Of two modules set to 5, the first one found keeps it and the
      // second gets the lowest free address.
      if (KioAddressValid(block) && own >= 1 && own <= kKioHighestAddress && !poll_list[static_cast<size_t>(own)]) {
        poll_list[static_cast<size_t>(own)] = 1;
        Say("Найден КИО: " + serial + " А=" + std::to_string(own));
      } else {
        Say("Найден КИО: " + serial);
        int n = 1;
        while (n <= kKioHighestAddress && poll_list[static_cast<size_t>(n)]) ++n;
        if (n > kKioHighestAddress) return;
        Say("Установка адреса: A=" + std::to_string(n));
        if (master_->journal != nullptr) master_->journal->write_line(("Установка адреса:" + std::to_string(n)).c_str());
        // The address is in the high byte and its complement to 255 in the low byte: n = 5 gives 5
        // * 256 + 250 = 0x05FA.
        const uint16_t value = static_cast<uint16_t>(n * 256 + (255 - n));
        // The module is still selected by the mask just sent, so the masked address reaches it
        // without using its old address, which another module may share.
        master_->slave_address = kKioMaskedAddress;
        master_->timeout = timeout_ms;
        if (!WriteRegisters(kKioRegNewAddress, 1, &value)) {
          Say("Не удалось изменить адрес: A=" + std::to_string(n));
          return;
        }
        poll_list[static_cast<size_t>(n)] = 1;
      }
    } else if (master_->error_code != modbuserr::kNoAnswer) {
      SerialMaskSearch(digit + 1);
    }
  }
}

ThreadKio::Synchronize MakeStopAwareHandOver(std::function<void(std::function<void()>)> post,
                                             std::function<bool()> stopping) {
  struct HandOver {
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    bool given_up = false;
  };
  return [post = std::move(post), stopping = std::move(stopping)](std::function<void()> call) {
    if (stopping()) return;
    // Shared ownership, because the job can outlive the waiter: after a give-up it still locks
    // this mutex when the window gets to it.
    auto hand = std::make_shared<HandOver>();
    post([hand, call = std::move(call)] {
      // The call runs under the mutex, so the waiter cannot give up in the middle of it. Local
      // variables that the call refers to, as in WriteInfo, therefore stay alive until it ends.
      std::lock_guard<std::mutex> lock(hand->mutex);
      if (!hand->given_up) call();
      hand->done = true;
      hand->ran.notify_all();
    });
    // Locked only after `post` returns, so a `post` that runs the job at once on this thread does
    // not block itself.
    std::unique_lock<std::mutex> lock(hand->mutex);
    while (!hand->done) {
      if (stopping()) {
        hand->given_up = true;
        return;
      }
      // Nothing signals `ran` when `stopping` turns true, so the wait wakes every 10 ms to ask
      // again.
      hand->ran.wait_for(lock, std::chrono::milliseconds(10));
    }
  };
}

// ---- firmware ----

bool KioAcceptFirmware(ThreadKio& thread, const uint8_t* image, size_t length) {
  if (image == nullptr || length < kKioLeastFirmware || length > kKioFirmwareRoom) return false;
  thread.firmware.assign(image, image + length);
  return true;
}

void ThreadKio::UpdateFirmware() {
  SayOperation("");
  const int target = firmware_target;
  if (!((target >= 0 && target <= kKioHighestAddress) || target == kKioMaskedAddress)) {
    Say("Обновление ПО: A=" + std::to_string(target) + " - неправильный адрес!");
    return;
  }
  Say("Обновление ПО: A=" + std::to_string(target));
  master_->slave_address = static_cast<uint8_t>(target);
  master_->timeout = timeout_ms;
  // The module at the address must be the board the file was chosen for:
  // its board identifier is read now, just before the first block (the
  // tile's may be old, or never came, or another module took the address).
  uint16_t board = 0;
  if (!ReadRegisters(kKioRegBoard, 1, &board, attempts)) {
    if (terminated_) return;
    Say("Обновление ПО не начато: КИО не ответил на чтение типа устройства");
    return;
  }
  const int chosen = firmware_board;
  if (chosen >= 0 && (board & 0xFF) != chosen) {
    Say("Обновление ПО не начато: тип устройства КИО - " + std::to_string(board & 0xFF) +
        " не совпадает с типом файла прошивки - " + std::to_string(chosen));
    return;
  }
  const size_t length = firmware.size();
  // The division drops the remainder and one block is added: 2050 bytes give 33 blocks, the last
  // with 2 image bytes and 62 of filler. An exact multiple such as 2048 also gives 33, the last
  // all filler.
  const int blocks = static_cast<int>(length / 64) + 1;
  // The buffer past the image reads as erased flash.
  std::vector<uint8_t> image(static_cast<size_t>(blocks) * 64, 0xFF);
  std::copy(firmware.begin(), firmware.end(), image.begin());
  SayProgress(0);
  SayRange(blocks);
  std::array<uint16_t, 32> words{};
  for (int n = 0; n < blocks; ++n) {
    SayOperation("Обновление ПО: " + std::to_string(n * 100 / blocks) + "%");
    // Image bytes are packed high byte first: 0x12, 0x34 become 0x1234, the reverse of the
    // information text.
    for (size_t k = 0; k < 32; ++k)
      words[k] = static_cast<uint16_t>(image[static_cast<size_t>(n) * 64 + 2 * k] * 256 +
                                       image[static_cast<size_t>(n) * 64 + 2 * k + 1]);
    // The register number advances by 64 a block, the count of bytes, although a block has 32
    // registers: block 2 starts at kKioRegFirmware + 128.
    const uint16_t first = static_cast<uint16_t>((kKioRegFirmware + 64 * n) & 0xFFFF);
    if (terminated_ || !WriteRegisters(first, 32, words.data())) {
      SayOperation("");
      Say("Не удалось записать блок в КИО...");
      return;
    }
    SayProgress(n);
    // An abort takes effect only between blocks. Like a failed block, it leaves without the
    // restart write, with the earlier blocks already in the module.
    if (abort_firmware) {
      Say("Обновление прервано....");
      return;
    }
  }
  SayOperation("Обновление ПО: 100%");
  // Reached only after each block was accepted. Sent once, without the echo check and repeats that
  // WriteRegisters gives the blocks.
  master_->write_multulze_registers(kKioRegRestart, 1, words.data());
  SayRange(0);
  Say("Подождите ...КИО перезапускается....");
}

// ---- information text ----

bool ThreadKio::ReadInfo() {
  const int address = info_address;
  if (address < 0 || address > 255) return false;
  state = kKioInfoReading;
  std::array<char, kKioInfoBuffer> buffer{};
  master_->slave_address = static_cast<uint8_t>(address);
  master_->timeout = timeout_ms;
  SayOperation("Чтение информации A=" + std::to_string(address));
  SayProgress(0);
  SayRange(kKioInfoParts);
  Say("Чтение информации A=" + std::to_string(address));
  std::array<uint16_t, 64> words{};
  for (int k = 0; k < kKioInfoParts; ++k) {
    if (terminated_) return false;
    SayProgress(k);
    const KioInfoPart part = KioInfoPartOf(k);
    if (!ReadRegisters(part.first, part.count, words.data(), attempts)) {
      if (terminated_) return false;
      Say("Не удалось прочитать из КИО...");
      SayRange(0);
      return false;
    }
    // Register 0x3010 + k holds character 2k in its low byte.
    for (size_t r = 0; r < part.count; ++r) {
      buffer[part.offset + 2 * r] = static_cast<char>(words[r] & 0xFF);
      buffer[part.offset + 2 * r + 1] = static_cast<char>(words[r] >> 8);
    }
  }
  // Two terminators: one at the end of the whole buffer and one at the end of the transferred
  // text, so the text stays bounded even if the module sent no zero.
  buffer[kKioInfoBuffer - 1] = 0;
  buffer[kKioInfoBytes - 1] = 0;
  // Copied in one hand-over after the last part has arrived, so the window does not see a
  // half-filled buffer and a failed read leaves the old text in place.
  Sync([this, buffer] { info = buffer; });
  SayRange(0);
  SayOperation("");
  Say("Чтение завершено");
  return true;
}

void ThreadKio::WriteInfo() {
  int address = -1;
  std::array<char, kKioInfoBuffer> buffer{};
  // If this call is dropped because of termination, `address` stays -1 and the check below ends
  // the write before anything is sent.
  Sync([this, &address, &buffer] {
    address = info_write_address;
    buffer = info_write_text;
  });
  if (address < 0 || address > 255) return;
  state = kKioInfoWriting;
  master_->slave_address = static_cast<uint8_t>(address);
  master_->timeout = timeout_ms;
  SayProgress(0);
  SayRange(kKioInfoParts);
  const std::string text = "Запись информации в КИО А=" + std::to_string(address);
  SayOperation(text);
  Say(text);
  buffer[kKioInfoBuffer - 1] = 0;
  buffer[kKioInfoBytes - 1] = 0;
  std::array<uint16_t, 64> words{};
  for (int k = 0; k < kKioInfoParts; ++k) {
    if (terminated_) return;
    const KioInfoPart part = KioInfoPartOf(k);
    // Low byte first, mirroring ReadInfo: 'A', 'B' become 0x4241. The casts to uint8_t matter for
    // characters above 0x7F, which as signed char would be negative and spoil the sum.
    for (size_t r = 0; r < part.count; ++r)
      words[r] = static_cast<uint16_t>(static_cast<uint8_t>(buffer[part.offset + 2 * r + 1]) * 256 +
                                       static_cast<uint8_t>(buffer[part.offset + 2 * r]));
    // A failure ends the transfer at this part; the parts before it are already written to the
    // module.
    if (!WriteRegisters(part.first, part.count, words.data())) {
      Say("Не удалось записать в КИО...");
      SayRange(0);
      return;
    }
    SayProgress(k);
  }
  SayRange(0);
  SayOperation("");
  Say("Запись завершена");
}

// ---- the Лимбертон probe ----

void ThreadKio::ProbeLimberton() {
  TZVDConnection* link = connection_ != nullptr ? connection_ : CurrentConnection;
  if (link == nullptr) return;
  link->AdapterPurge();
  // Sent as raw bytes straight through the connection, not through master_, so no Modbus framing
  // is added to them.
  static const uint8_t kRequest[8] = {0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE};
  link->AdapterWrite(kRequest, 8);
  Say("Послан запрос Лимбертон...");
  Say("---------------------------------");
  const uint64_t start = sys::GetTickCount64();
  int32_t have = 0;
  while (!terminated_ && sys::GetTickCount64() - start < 3000) {
    // A failed query counts as nothing received, so an old count cannot end the wait.
    if (!link->AdapterGetInQueue(&have)) have = 0;
    // 69 bytes are 3 of header, 32 registers of 2 bytes and 2 of checksum.
    if (have >= 69) break;
    link->AdapterWaitInput(20);
  }
  if (have < 69) {
    Say("Не получено 69 байтов...");
  } else {
    uint8_t answer[69] = {};
    if (!link->AdapterRead(answer, 69)) {
      Say("Не удалось прочитать ответ...");
    } else {
      Say("Получен ответ 69 байтов:");
      Say("Адрес: " + std::to_string(answer[0]));
      Say("Функция: " + std::to_string(answer[1]));
      Say("Длина: " + std::to_string(answer[2]));
      for (int n = 0; n < 32; ++n) {
        // High byte first: 0x01, 0x2C is 0x012C, shown as 300.
        const unsigned word = answer[3 + 2 * n] * 256u + answer[4 + 2 * n];
        Say(" Рег " + std::to_string(n) + ": " + Hex4(word) + " (" + std::to_string(word) + ")");
      }
      char cs[16];
      // The last byte is printed first: 0x34 followed by 0x12 shows as 1234.
      std::snprintf(cs, sizeof cs, "%02X%02X", answer[68], answer[67]);
      Say(std::string("CS: ") + cs);
    }
  }
  link->AdapterPurge();
}

}  // namespace gas
