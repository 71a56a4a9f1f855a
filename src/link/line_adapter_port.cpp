#include "link/line_adapter_port.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/byte_writer.h"
#include "foundation/checksums.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/socket_util.h"
#include "platform/ticks.h"

namespace line_adapter {

uint8_t Checksum(const uint8_t* bytes, size_t length) {
  return static_cast<uint8_t>(0x100 - Sum8({bytes, length}));
}

namespace {

uint8_t SetupParity(uint8_t parity) {
  switch (parity) {
    case 0: return 0;  // none
    case 1: return 1;  // odd
    case 2: return 2;  // even
    case 4: return 3;  // space
    default: return 0xFF;  // mark is not supported
  }
}

uint8_t SetupStopBits(uint8_t stop_bits) {
  switch (stop_bits) {
    case 0: return 0;  // one
    case 2: return 1;  // two
    default: return 0xFF;  // one and a half is not supported
  }
}

}  // namespace

std::array<uint8_t, kSetupSize> BuildSetup(int baud_index, uint8_t parity, uint8_t stop_bits) {
  // Code, bytes 1..6 0, 1 (set-up), bytes 8..9 0, the length of the
  // parameters (6), the baud-rate divisor, 0xFF, parity, stop bits, 0xFF.
  const int32_t rate = BaudIndexToRate(baud_index);
  std::array<uint8_t, kSetupSize> d{};
  wire::ByteWriter w(d);
  w.PutU8(kSetupCode);
  w.Skip(6);
  w.PutU8(0x01);
  w.Skip(2);
  w.PutU8(6);
  w.PutU16Le(rate > 0 ? static_cast<uint16_t>(6250000 / rate - 1) : 0);
  w.PutU8(0xFF);
  w.PutU8(rate > 0 ? SetupParity(parity) : 0xFF);
  w.PutU8(rate > 0 ? SetupStopBits(stop_bits) : 0xFF);
  w.PutU8(0xFF);
  w.PutU8(Checksum(d.data(), kSetupSize - 1));
  return d;
}

std::vector<uint8_t> BuildData(uint16_t sequence, const uint8_t* bytes, size_t n) {
  if (n > kMaxPayload) n = kMaxPayload;
  // Code, bytes 1..6 0, 2 (data), the sequence number, the count, the
  // bytes, the checksum.
  std::vector<uint8_t> d(kDataFrameOverhead + n, 0);
  wire::ByteWriter w(d);
  w.PutU8(kDataCode);
  w.Skip(6);
  w.PutU8(0x02);
  w.PutU16Le(sequence);
  w.PutU8(static_cast<uint8_t>(n));
  if (bytes != nullptr) w.PutBytes({bytes, n});
  else w.Skip(n);
  w.PutU8(Checksum(d.data(), 11 + n));
  return d;
}

AnswerError ParseDataAnswer(const uint8_t* datagram, size_t length, DataAnswer* out) {
  if (datagram == nullptr || length < kMinAnswerSize) return AnswerError::kTooShort;
  wire::ByteReader r(datagram, length);
  r.Skip(2);
  const size_t l = r.U8();
  // The checksum must lie inside the datagram, and the count byte (10) and
  // the k serial bytes after it before the checksum.
  if (3 + l >= length || l < 8) return AnswerError::kBadLength;
  const uint16_t sequence = r.U16Le();
  r.Skip(5);
  const size_t k = r.U8();
  if (10 + k > 2 + l) return AnswerError::kBadLength;
  const std::span<const uint8_t> serial = r.Take(k);
  if (Checksum(datagram, 3 + l) != datagram[3 + l]) return AnswerError::kBadChecksum;
  out->sequence = sequence;
  out->bytes = serial.data();
  out->count = serial.size();
  return AnswerError::kNone;
}

}  // namespace line_adapter

namespace {
// Polls of one Purge that may still bring bytes: a line that never falls
// quiet must not keep the caller for ever.
constexpr int kMaxPurgePolls = 64;
}  // namespace

TRemoteVortanUdpCOM::TRemoteVortanUdpCOM(const std::string& host, int32_t port) : host_(host), udp_port_(port) {
  if (!udp_.Open(link_layer::LocalBindAddress().c_str(), 0, host_.c_str(), static_cast<uint16_t>(port & 0xFFFF))) {
    last_error_ = zvderr::kPortBusy;
    socket_failed_ = 1;
  }
}

TRemoteVortanUdpCOM::~TRemoteVortanUdpCOM() {
  TRemoteVortanUdpCOM::Close();
  udp_.Close();
}

bool TRemoteVortanUdpCOM::IsOpen() { return !socket_failed_ && sequence_ != -1; }

bool TRemoteVortanUdpCOM::ReceiveAnswer(size_t min_size, uint32_t ms, std::vector<uint8_t>* datagram) {
  const uint32_t start = sys::GetTickCount();
  for (;;) {
    const uint32_t elapsed = sys::GetTickCount() - start;
    if (elapsed >= ms) return false;
    if (!udp_.Wait(true, false, false, ms - elapsed)) {
      if (udp_.GetErrorCode() != 0) sys::Sleep(1);
      continue;
    }
    const uint32_t waiting = udp_.GetBytesAvailable();
    if (waiting == 0) {
      // A pending error (ICMP "port unreachable"): take it off and wait on.
      sys::PendingConnectError(udp_.GetSocket());
      sys::Sleep(1);
      continue;
    }
    datagram->assign(waiting, 0);
    if (!udp_.Receive(datagram->data(), static_cast<int>(waiting))) return false;
    datagram->resize(udp_.GetLastReceived());
    // Linux tells the size of the next datagram only: a short one is a stale
    // or broken answer and cannot grow, so it is dropped here.
    if (datagram->size() >= min_size) return true;
  }
}

bool TRemoteVortanUdpCOM::OpenByName() {
  if (socket_failed_) return false;
  const auto setup = line_adapter::BuildSetup(baud_index, parity, stop_bits);
  if (!udp_.Send(setup.data(), static_cast<int>(setup.size()))) return false;
  std::vector<uint8_t> answer;
  if (!ReceiveAnswer(line_adapter::kSetupAnswerSize, line_adapter::kAnswerWaitMs, &answer)) {
    last_error_ = zvderr::kUdpExchange;
    return false;
  }
  // The answer's content is not examined.
  last_error_ = zvderr::kOk;
  sequence_ = 0;
  queue_count_ = 0;
  return true;
}

bool TRemoteVortanUdpCOM::Close() {
  sequence_ = -1;
  return true;
}

bool TRemoteVortanUdpCOM::DataExchange(const uint8_t* bytes, size_t n) {
  // A closed port has no sequence; an exchange would make it look open.
  if (n > line_adapter::kMaxPayload || !IsOpen()) return false;
  const uint16_t sequence = static_cast<uint16_t>(sequence_);
  sequence_ = sequence_ == INT32_MAX ? 0 : sequence_ + 1;
  const std::vector<uint8_t> request = line_adapter::BuildData(sequence, bytes, n);
  if (!udp_.Send(request.data(), static_cast<int>(request.size()))) return false;

  std::vector<uint8_t> datagram;
  if (!ReceiveAnswer(line_adapter::kMinAnswerSize, line_adapter::kAnswerWaitMs, &datagram)) return false;
  if (datagram.size() > line_adapter::kMaxAnswerSize) return false;
  line_adapter::DataAnswer answer;
  if (line_adapter::ParseDataAnswer(datagram.data(), datagram.size(), &answer) != line_adapter::AnswerError::kNone)
    return false;
  if (answer.sequence != sequence) {
    // The adapter lost step with us: set it up again (this empties the
    // queue and restarts the sequence) and let the caller try again.
    OpenByName();
    return false;
  }
  if (queue_count_ + answer.count > queue_.size()) return false;
  std::memcpy(queue_.data() + queue_count_, answer.bytes, answer.count);
  queue_count_ += answer.count;
  return true;
}

bool TRemoteVortanUdpCOM::Write(const uint8_t* data, uint32_t count) {
  bytes_written = 0;
  failed = 1;
  if (data == nullptr && count > 0) return false;
  uint32_t sent = 0;
  while (sent < count) {
    const size_t chunk = std::min<size_t>(count - sent, line_adapter::kMaxPayload);
    if (!DataExchange(data + sent, chunk)) return false;
    sent += static_cast<uint32_t>(chunk);
    bytes_written = sent;
  }
  failed = 0;
  return true;
}

bool TRemoteVortanUdpCOM::Read(uint8_t* buffer, uint32_t count) {
  bytes_read = 0;
  failed = 1;
  if (!DataExchange(nullptr, 0)) return false;
  if (queue_count_ < count) return false;
  if (buffer != nullptr && count > 0) std::memcpy(buffer, queue_.data(), count);
  std::memmove(queue_.data(), queue_.data() + count, queue_count_ - count);
  queue_count_ -= count;
  bytes_read = count;
  failed = 0;
  return true;
}

bool TRemoteVortanUdpCOM::ReadByte(uint8_t* byte) { return Read(byte, 1); }

uint32_t TRemoteVortanUdpCOM::GetInQueue() {
  if (!DataExchange(nullptr, 0)) return 0;
  return static_cast<uint32_t>(queue_count_);
}

bool TRemoteVortanUdpCOM::Purge(uint32_t) {
  for (int i = 0; i < kMaxPurgePolls; ++i) {
    queue_count_ = 0;
    if (!DataExchange(nullptr, 0)) return false;
    if (queue_count_ == 0) return true;
  }
  queue_count_ = 0;
  return false;
}

std::string TRemoteVortanUdpCOM::GetPortName() { return "Vortan-UDP: " + host_ + ":" + std::to_string(udp_port_); }

std::string TRemoteVortanUdpCOM::GetErrorText() {
  return "Ошибка установления связи с ДРБФ-Е: " + ErrorText(static_cast<int32_t>(last_error_));
}
