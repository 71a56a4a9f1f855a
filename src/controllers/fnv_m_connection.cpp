/*
 * Sends line-block commands and raw stream bytes through a controller's port, with variants for a
 * gateway, a UDP port and a serial line. For each attempt LineBlockCommand builds a frame, empties
 * the port, writes it, then reads byte by byte, judging the whole buffer again each time until it
 * is settled or a limit is hit. The stream methods share that port but add no framing, so the
 * purge before a command also drops stream bytes still waiting. The gateway class holds no port:
 * it refuses exchanges and only fetches the port list over its own session.
 */
#include "controllers/fnv_m_connection.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "controllers/gateway_commands.h"
#include "controllers/udp_connection.h"
#include "foundation/checksums.h"
#include "link/connection_kinds.h"
#include "link/exchange_spy.h"
#include "link/link_settings.h"
#include "platform/ticks.h"

namespace {

constexpr int32_t kErrBadAnswerSum = 58;   // "Неверная КС в ответе ФНВ-М"
constexpr int32_t kErrBadDataLength = 62;  // "Ошибочный размер данных в команде ESC,4 ФНВ-М"

// The check byte of a frame: the sum of its bytes after the ESC.
uint8_t SumAfterEsc(const uint8_t* frame, size_t count) { return count > 1 ? Sum8({frame + 1, count - 1}) : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Frames

namespace fnvm {

// Sequence 1, address 5, command 2 and the single data byte 0x10 give 1B 04 01 05 02 01 10 1D: the
// check is 04+01+05+02+01+10, without the 1B.
std::vector<uint8_t> BuildLineBlockFrame(uint8_t sequence, uint8_t address, uint8_t command, const uint8_t* data,
                                         int32_t length) {
  // The clamped count serves as both the length byte and the copy size, so the two agree: 70
  // becomes 64, and a negative length becomes 0 instead of a huge size_t.
  const int32_t n = std::clamp(length, 0, kMaxBlockData);
  std::vector<uint8_t> frame;
  frame.reserve(kHeaderSize + static_cast<size_t>(n) + 1);
  frame.push_back(kEsc);
  frame.push_back(kLineBlockType);
  frame.push_back(sequence);
  frame.push_back(address);
  frame.push_back(command);
  frame.push_back(static_cast<uint8_t>(n));
  // Without data the block is filled with zeros, so the frame still holds as many bytes as its
  // length byte announces.
  if (data) frame.insert(frame.end(), data, data + n);
  else frame.insert(frame.end(), static_cast<size_t>(n), 0);
  frame.push_back(SumAfterEsc(frame.data(), frame.size()));
  return frame;
}

// Keeps no state between calls: the caller passes the whole buffer again after each new byte. Only
// kIncomplete asks for more; the other verdicts end the attempt.
AnswerStatus ParseLineBlockAnswer(const uint8_t* bytes, size_t count, uint8_t sequence, uint8_t address,
                                  uint8_t command, uint8_t* answer, int32_t* answer_length) {
  if (!bytes) return AnswerStatus::kIncomplete;
  size_t start = 0;
  while (start < count && bytes[start] != kEsc) ++start;
  const uint8_t* f = bytes + start;
  const size_t n = count - start;
  // The fields up to f[5] are read next, so the header must be whole. This also covers a buffer
  // without an ESC, where n is 0.
  if (n < kHeaderSize) return AnswerStatus::kIncomplete;
  // Checked before the length is used: a foreign frame is refused after six bytes, and the copy
  // below cannot exceed 64 bytes.
  if (f[1] != kLineBlockType || f[2] != sequence || f[3] != address || f[4] != command ||
      f[5] > kMaxBlockData)
    return AnswerStatus::kWrongFrame;
  const size_t length = f[5];
  // With 3 data bytes the total is 6 + 3 + 1 = 10, and the check byte is f[9].
  const size_t total = kHeaderSize + length + 1;
  if (n < total) return AnswerStatus::kIncomplete;
  if (SumAfterEsc(f, total - 1) != f[total - 1]) return AnswerStatus::kBadSum;
  // Copied only once the sum agrees, so a failed attempt leaves the caller's buffer as it was.
  if (answer && length > 0) std::memcpy(answer, f + kHeaderSize, length);
  if (answer_length) *answer_length = static_cast<int32_t>(length);
  return AnswerStatus::kComplete;
}

}  // namespace fnvm

// ---------------------------------------------------------------------------
// TFNV_MConnection

TFNV_MConnection::TFNV_MConnection(const std::string& serial_text) : TFNV_TConnection(serial_text) { kind_ = 5; }

TFNV_MConnection::TFNV_MConnection(const std::string& serial_text, int32_t remote_kind, const std::string& host,
                                   int32_t remote_port)
    : TFNV_TConnection(serial_text, remote_kind, host, remote_port) {
  kind_ = 5;
}

// Takes over the port, which may be null: the gateway class passes an empty pointer, and the
// methods here test port() before using it.
TFNV_MConnection::TFNV_MConnection(const std::string& serial_text, std::unique_ptr<COM> port)
    : TFNV_TConnection(serial_text, std::move(port)) {
  kind_ = 5;
}

TFNV_MConnection::~TFNV_MConnection() = default;

bool TFNV_MConnection::LineBlockCommand(uint8_t address, uint8_t command, int32_t length, const uint8_t* data,
                                        int32_t* answer_length, uint8_t* answer, int32_t attempts) {
  // Cleared before the checks, so every early return below reports an empty answer.
  if (answer_length) *answer_length = 0;
  if (!connected_ || !port() || !port()->IsOpen()) {
    last_error_ = zvderr::kNotConnected;
    return false;
  }
  // Refused here because BuildLineBlockFrame would silently shorten the block to 64 bytes.
  if (length < 0 || length > fnvm::kMaxBlockData) {
    last_error_ = kErrBadDataLength;
    return false;
  }
  // Null data is accepted only with length 0; both answer pointers are required because success
  // writes through them.
  if ((length > 0 && !data) || !answer || !answer_length) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  if (attempts < 1) attempts = 1;
  for (int32_t attempt = 0; attempt < attempts; ++attempt) {
    // Each attempt gets a new number, wrapping from 255 to 0. If attempt 7 timed out and its
    // answer arrives during attempt 8, the numbers differ and it is not taken for the new answer.
    const uint8_t sequence = sequence_++;
    const std::vector<uint8_t> frame = fnvm::BuildLineBlockFrame(sequence, address, command, data, length);
    // Must come before the write: leftover bytes would be parsed as the start of this answer,
    // while a later purge could drop the answer itself.
    port()->PurgeAll();
    if (!port()->Write(frame.data(), static_cast<uint32_t>(frame.size()))) {
      last_error_ = zvderr::kNoRs232Exchange;
      SpyBytes(frame.data(), static_cast<int32_t>(frame.size()), nullptr, 0);
      // Nothing was sent successfully, so the next attempt starts without waiting for an answer.
      continue;
    }
    // The longest answer frame, plus room for noise before it.
    std::vector<uint8_t> received;
    fnvm::AnswerStatus status = fnvm::AnswerStatus::kIncomplete;
    int32_t got_length = 0;
    const uint32_t start = sys::GetTickCount();
    // The cap is 4 * (6 + 65) = 284 bytes, against 71 for the longest frame. It is needed because
    // the time-out is tested only when no byte arrives, so steady noise without an ESC would
    // otherwise keep the loop running.
    while (status == fnvm::AnswerStatus::kIncomplete && received.size() < 4 * (fnvm::kHeaderSize + 65)) {
      uint8_t b = 0;
      if (port()->Read(&b, 1)) {
        received.push_back(b);
        status = fnvm::ParseLineBlockAnswer(received.data(), received.size(), sequence, address, command, answer,
                                            &got_length);
        continue;
      }
      // The limit runs from the end of the write and covers the whole answer, not each byte.
      // Unsigned subtraction gives the right elapsed time even when the tick counter wraps.
      if (sys::GetTickCount() - start >= kLineBlockAnswerMs) break;
      sys::Sleep(1);
    }
    // Shown before the verdict is acted on, so failed attempts appear with whatever bytes did
    // arrive.
    SpyBytes(frame.data(), static_cast<int32_t>(frame.size()), received.data(),
             static_cast<int32_t>(received.size()));
    switch (status) {
      case fnvm::AnswerStatus::kComplete:
        *answer_length = got_length;
        last_error_ = zvderr::kOk;
        UpdateLinkQuality(100);
        return true;
      case fnvm::AnswerStatus::kBadSum: last_error_ = kErrBadAnswerSum; break;
      case fnvm::AnswerStatus::kWrongFrame: last_error_ = zvderr::kWrongAnswer; break;
      case fnvm::AnswerStatus::kIncomplete:
        // Not a single byte means a silent device; noise or a frame cut short by the time-out
        // counts as a wrong answer.
        last_error_ = received.empty() ? zvderr::kDeviceSilent : zvderr::kWrongAnswer;
        break;
    }
    UpdateLinkQuality(0);
  }
  *answer_length = 0;
  // last_error_ keeps the reason of the last attempt; those of earlier ones are overwritten.
  return false;
}

int32_t TFNV_MConnection::StreamInCount() {
  if (!port() || !port()->IsOpen()) return 0;
  // Capped before the cast, since a larger unsigned count would turn negative and read as nothing
  // waiting.
  return static_cast<int32_t>(std::min<uint32_t>(port()->GetInQueue(), INT32_MAX));
}

int32_t TFNV_MConnection::StreamRead(uint8_t* buffer, int32_t maximum, uint32_t timeout_ms) {
  if (!buffer || maximum <= 0 || !port() || !port()->IsOpen()) return 0;
  const uint32_t start = sys::GetTickCount();
  int32_t waiting = StreamInCount();
  while (waiting <= 0) {
    // Tested before sleeping, so a time-out of 0 looks at the queue once and returns at once.
    if (sys::GetTickCount() - start >= timeout_ms) return 0;
    sys::Sleep(1);
    waiting = StreamInCount();
  }
  // Asks only for bytes already waiting, so the result may be shorter than maximum; callers
  // needing a fixed amount must loop.
  const int32_t n = std::min(waiting, maximum);
  // When the read fails, the port's own count tells how many bytes still reached the buffer.
  if (!port()->Read(buffer, static_cast<uint32_t>(n))) return static_cast<int32_t>(port()->bytes_read);
  return n;
}

bool TFNV_MConnection::StreamWrite(const uint8_t* data, int32_t count) {
  if (!data || count <= 0 || !port() || !port()->IsOpen()) return false;
  return port()->Write(data, static_cast<uint32_t>(count));
}

void TFNV_MConnection::StreamPurge() {
  if (port()) port()->PurgeAll();
}

// ---------------------------------------------------------------------------
// TFNV_MOverGatewayConnection

TFNV_MOverGatewayConnection::TFNV_MOverGatewayConnection(const std::string& network_text)
    : TFNV_MConnection("0", std::unique_ptr<COM>()), network_text_(network_text) {
  // Replaces the 5 set by the base constructor; GetPortList takes its default port from this
  // value.
  kind_ = 8;
}

TFNV_MOverGatewayConnection::~TFNV_MOverGatewayConnection() = default;

bool TFNV_MOverGatewayConnection::GetPortList(TStringList& ports) {
  // Reset first, so a failed call does not leave the version from an earlier one.
  gateway_version_ = "<?>";
  std::string host = network_text_;
  int32_t port = DefaultNetworkPort(kind_);
  if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
    const std::string digits = host.substr(colon + 1);
    // At most five digits keeps std::stoi from overflowing. "gw:4000" gives host "gw" and port
    // 4000, "gw:" fails here, and "gw:70000" passes here but fails the range test below.
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return false;
    port = std::stoi(digits);
    host.resize(colon);
  }
  if (host.empty() || port <= 0 || port > 0xFFFF) return false;
  gateway::Session session(link_layer::TcpConnectionTimeoutMs());
  if (!session.Open(host, static_cast<uint16_t>(port))) return false;
  gateway::Reply reply;
  bool ok = session.Transact("GETVER", reply);
  // A reply with another code leaves "<?>" and the listing still goes on; only a missing reply
  // stops it.
  if (ok && reply.code == gateway::kReplyOk) gateway_version_ = reply.text;
  ok = ok && session.Transact("GETDL", reply) && reply.code == gateway::kReplyOk;
  // Entries are added to what the list already holds, and on failure the list is left untouched.
  if (ok) gateway::ParsePortList(reply.text, ports);
  session.Close();
  return ok;
}

bool TFNV_MOverGatewayConnection::Open() {
  last_error_ = zvderr::kNotSupported;
  link_quality_ = 0;
  return false;
}

bool TFNV_MOverGatewayConnection::Connect() {
  connected_ = 0;
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TFNV_MOverGatewayConnection::TakeForUse() {
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TFNV_MOverGatewayConnection::Ping() {
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TFNV_MOverGatewayConnection::ReadBlock(uint8_t, uint8_t*, int32_t, int32_t) {
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TFNV_MOverGatewayConnection::WriteBlock(uint8_t, const uint8_t*, int32_t, int32_t) {
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TFNV_MOverGatewayConnection::Transact(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) {
  last_error_ = zvderr::kNotSupported;
  return false;
}

// Both answers get the no-answer mark, so a caller that ignores the result does not read stale
// values.
bool TFNV_MOverGatewayConnection::DirectLineCommand(uint8_t, uint8_t, uint8_t, uint16_t* answer1,
                                                    uint16_t* answer2) {
  if (answer1) *answer1 = kSpyNoAnswer;
  if (answer2) *answer2 = kSpyNoAnswer;
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TFNV_MOverGatewayConnection::LineBlockCommand(uint8_t, uint8_t, int32_t, const uint8_t*,
                                                   int32_t* answer_length, uint8_t*, int32_t) {
  if (answer_length) *answer_length = 0;
  last_error_ = zvderr::kNotSupported;
  return false;
}

int32_t TFNV_MOverGatewayConnection::StreamRead(uint8_t*, int32_t, uint32_t) {
  last_error_ = zvderr::kNotSupported;
  return 0;
}

bool TFNV_MOverGatewayConnection::StreamWrite(const uint8_t*, int32_t) {
  last_error_ = zvderr::kNotSupported;
  return false;
}

// StreamPurge needs no override: with a null port the inherited one does nothing.
int32_t TFNV_MOverGatewayConnection::StreamInCount() { return 0; }

std::string TFNV_MOverGatewayConnection::GetPortDescription(size_t size) {
  return foundation::CutToBufferSize(network_text_, size);
}

// ---------------------------------------------------------------------------
// TFNV_MEConnection

TFNV_MEConnection::TFNV_MEConnection(const std::string& network_text)
    : TFNV_MConnection("0", controllers::MakeNetworkTextPort(network_text, controllers::NetworkTextForm::kFastRuf)),
      network_text_(network_text) {
  kind_ = 10;
}

TFNV_MEConnection::~TFNV_MEConnection() = default;

// A null port means none could be made from the network text; that is reported here as a setup
// error, before the base class is involved.
bool TFNV_MEConnection::Open() {
  if (!port()) {
    last_error_ = kUdpSetupError;
    link_quality_ = 0;
    return false;
  }
  return TFNV_MConnection::Open();
}

std::string TFNV_MEConnection::GetPortDescription(size_t size) {
  return foundation::CutToBufferSize(port() ? port()->GetPortName() : network_text_, size);
}

// ---------------------------------------------------------------------------
// TFNV_L_4Connection

TFNV_L_4Connection::TFNV_L_4Connection(const std::string& serial_text, int32_t threshold)
    : TFNV_TConnection(serial_text), threshold_(threshold) {
  // The threshold is only stored and handed out by threshold(); nothing in this class acts on it.
  kind_ = 9;
}

TFNV_L_4Connection::TFNV_L_4Connection(const std::string& serial_text, int32_t remote_kind,
                                       const std::string& host, int32_t remote_port, int32_t threshold)
    : TFNV_TConnection(serial_text, remote_kind, host, remote_port), threshold_(threshold) {
  kind_ = 9;
}

TFNV_L_4Connection::~TFNV_L_4Connection() = default;
