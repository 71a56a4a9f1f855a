/*
 * Runs the polling loop for one LoRa block on its own thread. Execute first waits in StartUp for a
 * connection, then repeats one step: wait out the period, park if the window asked for a pause,
 * send what is queued, run a one-shot command, poll. The window hands work over through a
 * mutex-guarded transmit buffer and atomics, and results go back through the event hooks.
 * LineCommand and BlockCommand carry the exchanges for the worker and the window alike, so the
 * window may call them only while the worker is parked or not yet started.
 */
#include "radionet/lora/lora_thread.h"

#include <algorithm>

#include "controllers/fnv_m_connection.h"
#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "radio/receive_path.h"

namespace radionet_lora {

namespace {

constexpr uint32_t kLoraNoiseEveryMs = 2000;
constexpr uint32_t kLoraCrcEveryMs = 1000;
constexpr uint8_t kTransmitLoaded = 1;
constexpr uint8_t kTransmitReceive = 3;

}  // namespace

TThreadLora::TThreadLora(uint8_t line_address, TZVDConnection* connection, LoraEvents events)
    : address_(line_address), connection_(connection), events_(std::move(events)) {
  // For other kinds of connection block_ stays null: BlockCommand then fails at once and
  // LoadTransmitter sends the packet byte by byte.
  if (connection_ && link_layer::IsFnvMFamilyKind(connection_->kind()))
    block_ = dynamic_cast<TFNV_MConnection*>(connection_);
}

TThreadLora::~TThreadLora() { Terminate(); }

void TThreadLora::Start() {
  if (thread_.joinable()) return;
  terminated_.store(false);
  thread_ = std::thread([this] { Execute(); });
}

// The flag has to be set before the join, because the loops end only when they see it. A running
// exchange is finished first, so the caller can wait that long.
void TThreadLora::Terminate() {
  terminated_.store(true);
  WaitFor();
}

void TThreadLora::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

int32_t TThreadLora::Attempts() const { return attempts > 0 ? attempts : link_layer::TestOprosAttempts(); }

// Accepts at most 255 bytes, since the length is kept in one byte: 300 bytes are cut to 255, while
// a length of 256 would wrap to 0. An empty span returns true and queues nothing.
bool TThreadLora::QueueSend(std::span<const uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mailbox_);
  if (transmit_request_.load() != 0) return false;
  transmit_length_ = 0;
  if (bytes.empty()) return true;
  const size_t n = std::min<size_t>(bytes.size(), transmit_buffer_.size() - 1);
  std::copy_n(bytes.begin(), n, transmit_buffer_.begin());
  transmit_length_ = static_cast<uint8_t>(n);
  transmit_request_.store(kTransmitLoaded);
  return true;
}

void TThreadLora::RequestReceive() {
  std::lock_guard<std::mutex> lock(mailbox_);
  transmit_request_.store(kTransmitReceive);
}

bool TThreadLora::LineCommand(uint8_t data, uint8_t command, uint8_t& a1, uint8_t& a2) {
  if (!connection_) return false;
  return connection_->LineExchange(address_, data, command, 0, &a1, &a2, Attempts(), 1);
}

bool TThreadLora::Line(uint8_t data, uint8_t command, uint8_t& a1, uint8_t& a2) {
  return LineCommand(data, command, a1, a2);
}

bool TThreadLora::Block(uint8_t command, std::span<const uint8_t> request, std::vector<uint8_t>& answer) {
  return BlockCommand(command, request, answer);
}

bool TThreadLora::BlockCommand(uint8_t command, std::span<const uint8_t> request, std::vector<uint8_t>& answer) {
  answer.clear();
  if (!block_ || request.size() > static_cast<size_t>(kLoraBlockLimit)) return false;
  std::array<uint8_t, 256> buffer{};
  int32_t got = 0;
  // A true result from this exchange counts as failure, the opposite of LineExchange.
  if (!block_->DeviceBlockExchange(address_, command, static_cast<int32_t>(request.size()), request.data(), &got,
                                   buffer.data(), Attempts()))
    return false;
  if (got < 0 || got > static_cast<int32_t>(buffer.size())) return false;
  answer.assign(buffer.begin(), buffer.begin() + got);
  return true;
}

bool TThreadLora::SpiTransfer(std::span<const uint8_t> request, std::vector<uint8_t>& answer) {
  return BlockCommand(kLoraSpi, request, answer);
}

bool TThreadLora::ReadRegister(uint8_t address, uint8_t& value) {
  uint8_t a1 = 0, a2 = 0;
  // The block echoes the register address in the first answer byte; an answer with another address
  // is refused and value stays unchanged.
  if (!LineCommand(address, kLoraReadRegister, a1, a2) || a1 != address) return false;
  value = a2;
  return true;
}

bool TThreadLora::WriteEpromByte(uint8_t address, uint8_t value) {
  uint8_t a1 = 0, a2 = 0;
  if (!LineCommand(address, kLoraEpromSelect, a1, a2)) return false;
  // The answer to the select command is compared with the wanted value, and an equal cell is not
  // written again.
  if (a2 == value) return true;
  return LineCommand(value, kLoraEpromWrite, a1, a2);
}

void TThreadLora::Report(const std::string& text) {
  if (events_.error) events_.error(text);
}

void TThreadLora::Led(uint32_t colour) {
  if (events_.led) events_.led(colour);
}

// Returns true once the connection is up and false when the worker is told to stop. BeginUse is
// called only when this method made the connection itself.
bool TThreadLora::StartUp() {
  if (!connection_) {
    // Nothing to poll: wait for the end.
    while (!Stopping()) sys::Sleep(10);
    return false;
  }
  if (connection_->connected()) return true;
  Led(kLedRed);
  while (!Stopping()) {
    if (!connection_->Open()) {
      sys::Sleep(20);
      continue;
    }
    while (!Stopping() && !connection_->Connect()) sys::Sleep(20);
    if (Stopping()) return false;
    connection_->BeginUse();
    return true;
  }
  return false;
}

void TThreadLora::Execute() {
  if (!StartUp()) return;
  while (!Stopping()) {
    const uint64_t started = sys::GetTickCount64();
    while (!Stopping() && !pause_request_.load() && sys::GetTickCount64() - started < period_ms.load()) sys::Sleep(1);
    if (Stopping()) break;
    if (pause_request_.load()) {
      // Paused is set before the LED report, so that a window waiting for
      // it sees it without running that report.
      paused_.store(true);
      Led(kLedYellow);
      while (pause_request_.load() && !Stopping()) sys::Sleep(10);
      paused_.store(false);
    }
    if (Stopping()) break;
    if (transmit_request_.load() != 0) SendStep();
    // The exchange takes the command and empties the mailbox in one action, so a command runs once
    // and one set later waits for the next step.
    const uint8_t command = command_.exchange(0);
    if (command == kLoraInitRadio || command == kLoraClearReceive) {
      uint8_t a1 = 0, a2 = 0;
      LineCommand(0, command, a1, a2);
    }
    if (Stopping()) break;
    PollStep();
    const uint32_t step = steps_.fetch_add(1) + 1;
    // The light alternates to show that the worker is alive: step 1 is lime, step 2 green, step
    // 256 has low byte 0 and is green again.
    Led(connection_->connected() ? ((step & 0xFF) % 2 == 1 ? kLedLime : kLedGreen) : kLedRed);
  }
}

// With block transfers the whole packet goes in one command, after the block is told to await even
// commands. Otherwise each byte is appended singly, and a first answer byte of 0 means that it was
// not taken. The first failure is reported and ends the load.
bool TThreadLora::LoadTransmitter(std::span<const uint8_t> bytes) {
  uint8_t a1 = 0, a2 = 0;
  if (block_) {
    if (!LineCommand(0, kLoraEvenCommands, a1, a2)) {
      Report("35: Не удалось установить режим ожидания четных команд...");
      return false;
    }
    std::vector<uint8_t> answer;
    if (!BlockCommand(kLoraBlockLoad, bytes, answer)) {
      Report("54:Не удается послать пакет блочной командой 54...");
      return false;
    }
    if (!LoadAnswerAccepted(answer)) {
      Report("54:Ошибка в ответе команды 54...");
      return false;
    }
    return true;
  }
  for (uint8_t b : bytes) {
    if (!LineCommand(b, kLoraAppendByte, a1, a2)) {
      Report("37:Не удалось записать в буфер передатчика...");
      return false;
    }
    if (a1 == 0) {
      Report("37:Ошибка записи в буфер передатчика...");
      return false;
    }
  }
  return true;
}

// Copies the mailbox under the lock and exchanges without it, so the window is not held up by a
// slow line. The request stays set until done() clears it, which makes QueueSend refuse new
// packets meanwhile.
void TThreadLora::SendStep() {
  uint8_t request = 0;
  std::array<uint8_t, 256> bytes{};
  uint8_t length = 0;
  {
    std::lock_guard<std::mutex> lock(mailbox_);
    request = transmit_request_.load();
    bytes = transmit_buffer_;
    length = transmit_length_;
  }
  auto done = [this] {
    std::lock_guard<std::mutex> lock(mailbox_);
    transmit_request_.store(0);
    transmit_length_ = 0;
  };
  if (request == kTransmitLoaded && (length == 0 || !LoadTransmitter(std::span<const uint8_t>(bytes.data(), length)))) {
    done();
    return;
  }
  uint8_t a1 = 0, a2 = 0;
  // The request code is itself the data byte of the modem command: 1 starts the loaded packet, 3
  // switches to reception.
  if (LineCommand(request, kLoraModem, a1, a2)) {
    flags_ = a2;
    if (events_.modem) events_.modem(a1, a2);
  } else {
    Report("63:Не удалось послать команду 63...");
  }
  done();
}

void TThreadLora::PollStep() {
  uint8_t a1 = 0, a2 = 0;
  if (!LineCommand(0, kLoraModem, a1, a2)) return;
  flags_ = a2;
  if (events_.modem) events_.modem(a1, a2);
  if (!LineCommand(kCountBuffers, kLoraCounts, a1, a2)) return;
  const uint8_t in_transmitter = a2;
  uint16_t in_receiver = a1;
  // One byte cannot tell 255 from more, so the exact count is asked for, low byte first: answers
  // 44 and 1 give 1 * 256 + 44 = 300.
  if (a1 == 255) {
    if (!LineCommand(kCountReceiveExact, kLoraCounts, a1, a2)) return;
    in_receiver = static_cast<uint16_t>(a2 << 8 | a1);
  }
  if (events_.buffers) events_.buffers(in_receiver, in_transmitter);
  const uint64_t now = sys::GetTickCount64();
  if (read_noise.load() && (!noise_read_ || now - last_noise_ >= kLoraNoiseEveryMs)) {
    noise_read_ = true;
    // The time is noted before the exchange, so a failed reading also waits the full interval.
    last_noise_ = now;
    if (LineCommand(0, kLoraNoise, a1, a2) && events_.noise) events_.noise(a1);
  }
  if (!read_packets.load()) return;
  if (!(flags_ & kFlagBytesWaiting)) {
    if (read_crc_errors.load() && (!crc_read_ || now - last_crc_ >= kLoraCrcEveryMs)) {
      crc_read_ = true;
      last_crc_ = now;
      if (LineCommand(kCountCrcErrors, kLoraCounts, a1, a2) && events_.crc_errors)
        events_.crc_errors(static_cast<uint16_t>(a2 << 8 | a1));
    }
    return;
  }
  const DrainOutcome drained = DrainPacket(*this, flags_);
  if (drained.kind == DrainOutcome::kFailed) {
    Report(drained.error);
    if (drained.clear_receive) LineCommand(0, kLoraClearReceive, a1, a2);
    return;
  }
  // A packet drained while the worker is being stopped is not reported.
  if (Stopping() || drained.kind != DrainOutcome::kPacket) return;
  const LORA_PACKET packet = MakeLoraPacket(std::span<const uint8_t>(drained.data.data(), drained.length),
                                            drained.rssi, drained.snr, radio::LocalTDateTimeNow());
  if (events_.packet) events_.packet(packet);
}

}  // namespace radionet_lora
