/*
 * Runs one TDV-E radio block on its own thread. StartUp opens the connection and finds the device
 * addresses; then RunCycle repeats: a one-shot command, a queued packet, a periodic transmission,
 * a poll of the mapped addresses, a rest and a parking place for the owner. Other threads hand in
 * work through a one-slot mailbox under a mutex and through atomics. Except for block transfers,
 * exchanges go through LineCommand, which uses current_address_ and leaves its result in
 * answer_low_ and answer_high_, so the address is set before a command and the answer is read
 * before the next one.
 */
#include "radio/tdve/tdve_thread.h"

#include <algorithm>
#include <cstring>

#include "controllers/fnv_m_connection.h"
#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "radio/received_packet.h"

namespace radio_tdve {

namespace {

// Line commands of the TDV-E.
constexpr uint8_t kTdveTakeByte = 33;
// LoadTransmitter sends this ahead of the block writes and gives up if it fails.
constexpr uint8_t kTdveEvenCommands = 35;
constexpr uint8_t kTdveTransmit = 36;
constexpr uint8_t kTdveAppendByte = 37;
constexpr uint8_t kTdveRegister = 38;
// The data byte picks what is read: 2 the receiver count (16 bits), 255 the transmitter count
// (high answer byte), 90 the CRC error count (16 bits).
constexpr uint8_t kTdveInitRadio = 39;
constexpr uint8_t kTdveClearReceive = 40;
constexpr uint8_t kTdveStatus = 41;
// The periodic word travels as two bytes, low half first; command 50 reads both back in one
// answer.
constexpr uint8_t kTdvePeriodicLow = 48;
constexpr uint8_t kTdvePeriodicHigh = 49;
constexpr uint8_t kTdvePeriodicRead = 50;
constexpr uint8_t kTdveBlockRead = 52;
constexpr uint8_t kTdveBlockWrite = 54;
constexpr uint8_t kTdveDividerLow = 57;
constexpr uint8_t kTdveDividerHigh = 58;
constexpr uint8_t kTdveDividerConfirm = 59;
constexpr uint8_t kTdveNoise = 210;
// A device proves its presence by answering with '^' in the high byte.
constexpr uint8_t kTdveIdentify = 255;
constexpr uint8_t kTdveMark = 94;  // '^'

// Bits of the device's status byte. After a take-byte command that status comes in the high answer
// byte, next to the data in the low one.
constexpr uint8_t kStatusNoByte = 0x02;
constexpr uint8_t kStatusPacketWaiting = 0x08;

// One block command carries at most this many bytes.
constexpr int kTdveBlockChunk = 64;

}  // namespace

TThreadTdvE::TThreadTdvE(TZVDConnection* connection, RECEIVED_PACKETS* ring, TdveEvents events, uint8_t index)
    : connection_(connection), ring_(ring), events_(std::move(events)), index_(index) {
  // block_ is set only for connections of the FNV-M family. It decides between block transfers and
  // byte-by-byte ones everywhere below; null means bytes.
  if (connection_ && link_layer::IsFnvMFamilyKind(connection_->kind())) block_ = dynamic_cast<TFNV_MConnection*>(connection_);
}

TThreadTdvE::~TThreadTdvE() {
  Terminate();
}

void TThreadTdvE::Start() {
  // A thread that has ended but was not joined is still joinable, so a restart needs Terminate()
  // first.
  if (thread_.joinable()) return;
  for (int i = 0; i < 256; ++i) {
    // Entries are only added here; an address already set in the live map stays set.
    if (address_map[i] != 0) address_map_[i].store(1);
  }
  if (name.size() > 40) name.resize(40);
  terminated_.store(false);
  thread_ = std::thread([this] { Execute(); });
}

void TThreadTdvE::Terminate() {
  terminated_.store(true);
  WaitFor();
}

// Must not be reached from a hook, since hooks run on the worker thread and a thread cannot join
// itself.
void TThreadTdvE::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

bool TThreadTdvE::QueueSend(std::span<const uint8_t> data, uint8_t address) {
  std::lock_guard<std::mutex> lock(mailbox_);
  // One slot serves both kinds of sending, so either one pending refuses the new packet and leaves
  // the queued one intact.
  if (send_pending_.load() || periodic_pending_.load()) return false;
  // The length is kept in one byte, so data beyond 255 bytes is cut off: 300 bytes are queued as
  // 255.
  const size_t n = std::min<size_t>(data.size(), 255);
  std::copy_n(data.begin(), n, queued_buffer_.begin());
  queued_length_ = static_cast<uint8_t>(n);
  queued_address_ = address;
  // Raised last, after the buffer, length and address are complete.
  send_pending_.store(true);
  return true;
}

bool TThreadTdvE::QueuePeriodic(std::span<const uint8_t> data, uint8_t address, uint16_t periodic_word,
                                uint16_t frequency) {
  std::lock_guard<std::mutex> lock(mailbox_);
  if (send_pending_.load() || periodic_pending_.load()) return false;
  const size_t n = std::min<size_t>(data.size(), 255);
  if (n != 0) std::copy_n(data.begin(), n, queued_buffer_.begin());
  queued_length_ = static_cast<uint8_t>(n);
  queued_address_ = address;
  frequency_.store(frequency);
  periodic_word_.store(periodic_word);
  // Drops a change left over from an earlier transmission, which would otherwise replace the new
  // word at the first check.
  change_pending_.store(false);
  periodic_pending_.store(true);
  return true;
}

bool TThreadTdvE::ChangePeriod(uint16_t periodic_word) {
  std::lock_guard<std::mutex> lock(mailbox_);
  // Accepted only while a periodic transmission is pending. Two changes before the worker looks
  // again leave just the second.
  if (send_pending_.load() || !periodic_pending_.load()) return false;
  new_periodic_word_.store(periodic_word);
  change_pending_.store(true);
  return true;
}

void TThreadTdvE::RequestLineCommand(uint8_t command, uint8_t address) {
  // The address goes first because the worker takes the command and then reads the address. The
  // other order could pair a new command with an old address.
  requested_address_.store(address);
  requested_command_.store(command);
}

bool TThreadTdvE::LineCommand(uint8_t data, uint8_t command) {
  if (!connection_) return false;
  const int32_t tries = attempts > 0 ? attempts : (TestOpros > 0 ? TestOpros : 1);
  const bool ok =
      connection_->LineExchange(current_address_.load(), data, command, 0, &answer_low_, &answer_high_, tries, 1);
  // A moving average in which each command weighs 5%: from 80, a success gives 81 and a failure
  // 76. Successes alone would only creep towards 100, so 99 and above is rounded up to 100.
  float q = quality_.load() * 0.95f + (ok ? 100.0f : 0.0f) * 0.05f;
  if (q >= 99.0f) q = 100.0f;
  quality_.store(q);
  if (ok) {
    last_error_.store(0);
  } else {
    const int32_t code = connection_->GetLastError();
    // Code 39 is not kept as an error, so HasError() stays clear, but the command still returns
    // false and still lowers the quality.
    last_error_.store(code == 39 ? 0 : code);
  }
  return ok;
}

bool TThreadTdvE::HasError() const {
  return !connection_ || !connection_->connected() || last_error_.load() != 0;
}

std::string TThreadTdvE::StatusText() const {
  if (!connection_ || !connection_->connected()) return "Не подсоединен...";
  const int32_t code = last_error_.load();
  return code != 0 ? ErrorText(code) : std::string();
}

void TThreadTdvE::PostError(const char* text) {
  if (events_.owner && events_.error) events_.error(index_, current_address_.load(), text);
}

void TThreadTdvE::PostSilent(uint8_t command) {
  if (events_.owner && events_.silent) events_.silent(index_, current_address_.load(), command);
}

// Sleeps in slices of at most 10 ms so that a stop request is noticed quickly. False means the
// worker is stopping and the caller should unwind.
bool TThreadTdvE::Wait(uint32_t ms) {
  for (uint32_t waited = 0; waited < ms; waited += 10) {
    if (Stopping()) return false;
    sys::Sleep(std::min<uint32_t>(10, ms - waited));
  }
  return !Stopping();
}

int TThreadTdvE::CountMap() const {
  int n = 0;
  // Starts at 1 because entry 0 is the automatic flag and not a device address.
  for (int a = 1; a < 256; ++a) n += address_map_[a].load() != 0;
  return n;
}

void TThreadTdvE::Search() {
  for (int a = 1; a < 256 && !Stopping(); ++a) {
    current_address_.store(static_cast<uint8_t>(a));
    // exchange() returns the old entry, so the change mark is raised only for an address that was
    // not in the map. A scan adds addresses and does not remove silent ones. Each failed try also
    // counts in LineCommand, so a scan of a mostly empty line pulls the quality down.
    if (LineCommand(0, kTdveIdentify) && answer_high_ == kTdveMark && address_map_[a].exchange(1) == 0)
      addresses_changed_.store(true);
  }
}

bool TThreadTdvE::StartUp() {
  if (!connection_) return false;
  while (!connection_->connected() && !Stopping()) {
    // Both steps are retried every 20 ms for as long as it takes: a failed Open() starts over,
    // while a failed Connect() repeats only itself.
    if (connection_->Open()) {
      while (!connection_->Connect()) {
        if (!Wait(20)) return false;
      }
      connection_->BeginUse();
    } else if (!Wait(20)) {
      return false;
    }
  }
  if (Stopping()) return false;
  // Flag 0 asks for a scan even if addresses are already mapped, so found devices join the given
  // ones.
  if (connection_->connected() && address_map_[0].load() != 0) {
    Search();
    if (CountMap() != 0) found_by_scan_.store(true);
  }
  // With an empty map there is nothing to poll, so the scan repeats, 190 ms apart, until a device
  // answers or the owner adds an address.
  while (CountMap() == 0 && !Stopping()) {
    Search();
    if (CountMap() != 0) {
      found_by_scan_.store(true);
      break;
    }
    if (!Wait(190)) return false;
  }
  return !Stopping();
}

void TThreadTdvE::Execute() {
  // False means stopped or no connection; the thread then ends without a single cycle.
  if (!StartUp()) return;
  while (!Stopping()) RunCycle();
}

void TThreadTdvE::RunCycle() {
  // 1. The one-shot command.
  const uint8_t requested = requested_command_.exchange(0);
  if (requested != 0) {
    const uint8_t address = requested_address_.load();
    current_address_.store(address);
    // Only commands 39 and 40 are carried out, and only for a non-zero address; anything else is
    // taken from the slot and dropped.
    if (address != 0 && (requested == kTdveInitRadio || requested == kTdveClearReceive)) {
      if (LineCommand(0, requested)) {
        status_.store(answer_low_);
      } else {
        PostSilent(requested);
      }
    }
  }
  if (Stopping()) return;
  // 2. A single packet.
  if (send_pending_.load()) {
    {
      // The packet is copied out and the flag cleared before transmission, so the owner can queue
      // the next packet while this one is being sent. It also means a failed send is not repeated.
      std::lock_guard<std::mutex> lock(mailbox_);
      send_address_ = queued_address_;
      transmit_length_ = queued_length_;
      transmit_buffer_ = queued_buffer_;
      send_pending_.store(false);
    }
    current_address_.store(send_address_);
    if (send_address_ != 0 && LoadTransmitter()) {
      if (!LineCommand(0, kTdveTransmit)) PostError("Не удается послать пакет...");
    }
  }
  if (Stopping()) return;
  // 3. A periodic transmission.
  if (periodic_pending_.load()) {
    // This call holds the cycle for the whole transmission: no poll, one-shot command or parking
    // happens until it returns. Its false returns clear the pending flag, so starting over does
    // not repeat the same request.
    if (!RunPeriodic()) return;
  }
  if (Stopping()) return;
  // 4. The poll.
  const uint32_t started = sys::GetTickCount();
  for (int a = 1; a < 256 && !Stopping(); ++a) {
    if (address_map_[a].load() != 0) PollAddress(static_cast<uint8_t>(a));
  }
  if (Stopping()) return;
  // 5. The cycle's end.
  if (post_cycles) {
    if (events_.owner && events_.cycle) events_.cycle(index_, cycle_.load());
    cycle_.fetch_add(1);
  }
  // 6. The rest of the period, unless the owner wants something.
  while (!Stopping() && sys::GetTickCount() - started < period_ms) {
    // The time runs from before the poll, so a 30 ms poll with a 100 ms period leaves about 70 ms
    // of rest, and a poll longer than the period leaves none. Pending work ends the rest early so
    // that it does not wait out a long period.
    if (pause_.load() || send_pending_.load() || requested_command_.load() != 0 || periodic_pending_.load()) break;
    sys::Sleep(10);
  }
  // 7. Parked while the owner uses the connection.
  while (pause_.load() && !Stopping()) {
    // From here on the owner may use the connection; a stop request also ends the parking.
    paused_.store(true);
    sys::Sleep(10);
  }
  paused_.store(false);
}

// False when the cycle is to begin again at once (no poll this time).
bool TThreadTdvE::RunPeriodic() {
  {
    std::lock_guard<std::mutex> lock(mailbox_);
    // Unlike a single packet, the pending flag stays up while this runs. That keeps new sends out
    // of the mailbox and lets ChangePeriod through.
    send_address_ = queued_address_;
    transmit_length_ = queued_length_;
    transmit_buffer_ = queued_buffer_;
  }
  current_address_.store(send_address_);
  auto drop = [this] {
    periodic_word_.store(0);
    new_periodic_word_.store(0);
    frequency_.store(0);
    change_pending_.store(false);
    periodic_pending_.store(false);
  };
  // An empty packet fails in LoadTransmitter, so it ends here as well.
  if (send_address_ == 0 || !LoadTransmitter()) {
    drop();
    return false;
  }
  const uint16_t frequency = frequency_.load();
  if (frequency != 0) {
    if (!SetFrequency(frequency)) {
      periodic_pending_.store(false);
      return false;
    }
    // With a frequency of its own, the transmission goes out with bit 0x2000 of the word cleared:
    // 0x2064 becomes 0x0064. Without one, the word is sent as queued.
    periodic_word_.store(periodic_word_.load() & ~0x2000);
  }
  uint16_t word = periodic_word_.load();
  // Low byte first: for 0x1234 this sends 0x34 with command 48 and then 0x12 with command 49.
  if (!LineCommand(static_cast<uint8_t>(word), kTdvePeriodicLow)) {
    PostSilent(kTdvePeriodicLow);
    PostError("Не удается послать периодический пакет...L");
    periodic_pending_.store(false);
    return false;
  }
  if (!LineCommand(static_cast<uint8_t>(word >> 8), kTdvePeriodicHigh)) {
    PostSilent(kTdvePeriodicHigh);
    PostError("Не удается послать периодический пакет...");
    periodic_pending_.store(false);
    return false;
  }
  while (!Stopping()) {
    if (!Wait(100)) break;
    // Each round either sends a requested change or reads the word back. A change that fails is
    // not retried and the old word stays.
    if (change_pending_.exchange(false)) {
      const uint16_t next = new_periodic_word_.load();
      if (LineCommand(static_cast<uint8_t>(next), kTdvePeriodicLow) &&
          LineCommand(static_cast<uint8_t>(next >> 8), kTdvePeriodicHigh)) {
        periodic_word_.store(next);
      }
    } else if (LineCommand(0, kTdvePeriodicRead)) {
      periodic_word_.store(static_cast<uint16_t>(answer_high_ << 8 | answer_low_));
    } else {
      PostSilent(kTdvePeriodicRead);
    }
    // A zero word ends the transmission, whether it was read from the device or sent as a change.
    // A failed read keeps the last word, so the loop goes on.
    if (periodic_word_.load() == 0) break;
  }
  periodic_pending_.store(false);
  return true;
}

void TThreadTdvE::PollAddress(uint8_t address) {
  current_address_.store(address);
  // 1. The status, both answer bytes alike.
  if (!LineCommand(0, kTdveStatus)) {
    // Only a failed status command marks the address faulty; later failures in this method leave
    // the mark clear.
    address_fault_[address].store(true);
    PostSilent(kTdveStatus);
    Wait(50);
    return;
  }
  address_fault_[address].store(false);
  // The status must arrive twice alike. If the two bytes differ, the receive buffer is cleared and
  // the address is left until the next cycle.
  if (answer_low_ != answer_high_) {
    LineCommand(0, kTdveClearReceive);
    return;
  }
  status_.store(answer_low_);
  // 2. The counts.
  if (!LineCommand(2, kTdveRegister)) {
    PostSilent(kTdveRegister);
    return;
  }
  in_receiver_.store(static_cast<uint16_t>(answer_high_ << 8 | answer_low_));
  if (!LineCommand(255, kTdveRegister)) {
    PostSilent(kTdveRegister);
    return;
  }
  in_transmitter_.store(answer_high_);
  if (post_counters && events_.owner && events_.counters) {
    events_.counters(index_, address, status_.load(), in_receiver_.load(), in_transmitter_.load());
  }
  // 3. Packets with a bad CRC.
  if (read_crc_errors) {
    if (!LineCommand(90, kTdveRegister)) {
      PostSilent(kTdveRegister);
      return;
    }
    crc_errors_.store(static_cast<uint16_t>(answer_high_ << 8 | answer_low_));
  }
  // With reception off, status and counts are still gathered, but packets stay in the device and
  // the noise is not read.
  if (!receive_enabled) return;
  // 5. The packets waiting.
  auto take_byte = [this](uint8_t& byte) {
    if (!LineCommand(0, kTdveTakeByte)) {
      PostError("Не выполнена РУФ команда...");
      return false;
    }
    // Each byte brings a fresh status, so after the last byte of a packet the loop below already
    // knows whether another one waits.
    status_.store(answer_high_);
    if (answer_high_ & kStatusNoByte) {
      PostError("Нет байта в буфере радиоприема...");
      return false;
    }
    byte = answer_low_;
    return true;
  };
  while (status_.load() & kStatusPacketWaiting) {
    uint8_t count = 0;
    if (!take_byte(count) || !take_byte(level_)) return;
    // The device's count is two more than the packet's bytes: a count of 12 gives the level byte
    // and then 10 bytes of packet. A count of 2 gives an empty packet, which PushPacket ignores.
    const int length = static_cast<uint8_t>(count - 2);
    if (block_) {
      if (!BlockRead(length)) {
        PostError("Не удалось прочитать пакет блочной командой 52/53...");
        LineCommand(0, kTdveClearReceive);
        return;
      }
      // Block reads do not refresh status_, so it is asked for again here; otherwise the loop
      // would test the status from before the packet.
      if (!LineCommand(1, kTdveStatus)) {
        PostSilent(kTdveStatus);
        Wait(50);
        return;
      }
      if (answer_low_ != answer_high_) return;
      status_.store(answer_low_);
    } else {
      for (int i = 0; i < length; ++i) {
        uint8_t byte = 0;
        if (!take_byte(byte)) return;
        receive_buffer_[i] = byte;
        if (i >= kMaxPacket) {
          PostError("Неправдоподобно длинный блок...");
          return;
        }
      }
    }
    if (Stopping()) return;
    PushPacket(length);
    sys::Sleep(1);
  }
  // 6. The noise floor, when asked for and nothing waits.
  if (events_.owner && noise_request_.load()) ReadNoise();
}

void TThreadTdvE::ReadNoise() {
  // Cleared before the command, so a failed reading is not tried again until someone asks anew.
  noise_request_.store(false);
  if (!LineCommand(1, kTdveNoise)) return;
  const uint16_t reading = static_cast<uint16_t>(answer_high_ << 8 | answer_low_);
  // Scales the 16-bit reading down for display: 6400 becomes 50.
  noise_byte_.store(static_cast<uint8_t>(reading / 128));
  if (!LineCommand(0, kTdveStatus)) return;
  status_.store(answer_low_);
  // A packet that came in meanwhile suppresses the report, although noise_byte_ has already been
  // updated.
  if (answer_low_ & kStatusPacketWaiting) return;
  if (events_.noise) events_.noise(index_, current_address_.load(), reading);
}

bool TThreadTdvE::BlockRead(int length) {
  // Several block reads for a packet longer than one block carries.
  int done = 0;
  while (done < length) {
    // A packet of 150 bytes is read as 64, 64 and 22. The requested size is the one data byte of
    // the command, and an answer of any other size fails the packet.
    const int n = std::min(kTdveBlockChunk, length - done);
    const uint8_t asked = static_cast<uint8_t>(n);
    uint8_t answer[kTdveBlockChunk + 4] = {};
    int32_t got = 0;
    const int32_t tries = attempts > 0 ? attempts : (TestOpros > 0 ? TestOpros : 1);
    if (!block_->DeviceBlockExchange(current_address_.load(), kTdveBlockRead, 1, &asked, &got, answer, tries) ||
        got != n) {
      return false;
    }
    // A chunk that would run past the buffer is still read from the device but not stored.
    if (done + n <= static_cast<int>(receive_buffer_.size())) std::memcpy(&receive_buffer_[done], answer, n);
    done += n;
  }
  return true;
}

bool TThreadTdvE::BlockWrite() {
  int done = 0;
  const int32_t tries = attempts > 0 ? attempts : (TestOpros > 0 ? TestOpros : 1);
  while (done < transmit_length_) {
    // 100 bytes go out as 64 and 36. A failure midway returns false, and the caller then does not
    // start the transmission.
    const int n = std::min(kTdveBlockChunk, transmit_length_ - done);
    uint8_t answer[kTdveBlockChunk + 4] = {};
    int32_t got = 0;
    if (!block_->DeviceBlockExchange(current_address_.load(), kTdveBlockWrite, n, &transmit_buffer_[done], &got,
                                     answer, tries)) {
      return false;
    }
    done += n;
  }
  return true;
}

void TThreadTdvE::PushPacket(int length) {
  // Packets of unusable length are dropped without being counted.
  if (length < 1 || length > kMaxPacket) return;
  if (!ring_) return;
  BUFFER_PACKET record;
  std::memcpy(record.Packet, receive_buffer_.data(), static_cast<size_t>(length));
  record.Info.Source = index_;
  record.Info.Address = current_address_.load();
  record.Info.Level = level_;
  // The record is in the ring before the counters and the hook, so whoever the hook wakes finds
  // the packet there. The hook runs on this worker's thread.
  ring_->Push(record);
  address_packets_[record.Info.Address].fetch_add(1);
  packets_.fetch_add(1);
  if (events_.owner && events_.new_packet) events_.new_packet();
}

// Only fills the device's transmit buffer; the caller starts the sending with command 36 or with
// the periodic word.
bool TThreadTdvE::LoadTransmitter() {
  if (transmit_length_ == 0) return false;
  if (block_) {
    if (!LineCommand(0, kTdveEvenCommands)) {
      PostError("Не удалось установить режим ожидания четных команд...");
      return false;
    }
    if (!BlockWrite()) {
      PostError("Не удается послать пакет блочной командой 54...");
      return false;
    }
    return true;
  }
  for (int i = 0; i < transmit_length_; ++i) {
    if (!LineCommand(transmit_buffer_[i], kTdveAppendByte)) {
      PostError("Не удалось записать в буфер передатчика...");
      return false;
    }
    // The command itself succeeded, but a zero low answer byte means the device did not accept the
    // byte.
    if (answer_low_ == 0) {
      PostError("Ошибка записи в буфер передатчика...");
      return false;
    }
  }
  return true;
}

bool TThreadTdvE::SetFrequency(uint16_t divider) {
  if (divider == 0) return true;
  // Both limits are allowed values: 96 and 3903 pass, 95 and 3904 do not.
  if (divider < 96 || divider > 3903) {
    PostError("Ошибочное значение радиочастоты...");
    return false;
  }
  // For 1000 (0x03E8), lo is 0xE8 and hi is 0x03.
  const uint8_t lo = static_cast<uint8_t>(divider), hi = static_cast<uint8_t>(divider >> 8);
  if (!LineCommand(lo, kTdveDividerLow)) {
    PostSilent(kTdveDividerLow);
    PostError("Не удается установить радиочастоту L...");
    return false;
  }
  if (!LineCommand(hi, kTdveDividerHigh)) {
    PostSilent(kTdveDividerHigh);
    PostError("Не удается установить радиочастоту H...");
    return false;
  }
  if (!LineCommand(hi, kTdveDividerConfirm)) {
    PostSilent(kTdveDividerConfirm);
    PostError("Не удается установить радиочастоту H...");
    return false;
  }
  // The confirming answer has to spell the same divider, high byte first; otherwise the setting
  // counts as failed even though the three commands went through.
  if (static_cast<uint16_t>(answer_high_ << 8 | answer_low_) != divider) {
    PostError("Не удается установить радиочастоту...");
    return false;
  }
  return true;
}

}  // namespace radio_tdve
