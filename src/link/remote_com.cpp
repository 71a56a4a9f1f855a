/*
 * Provides serial-port objects that work over a network, in place of a local COM. TRemoteCOM wraps
 * port operations in numbered RS2UDP frames, and its commands go through Exchange, which sends one
 * request and waits for the matching answer. The raw UDP and raw TCP ports carry bare bytes, so
 * they do their own timing and byte counting. MakeRemotePort picks the class from the port kind. A
 * port must be opened with OpenByName before data moves; the UDP classes already have their socket
 * from the constructor, while TCP connects only at that call.
 */
#include "link/remote_com.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_reader.h"
#include "link/line_adapter_port.h"
#include "link/link_settings.h"
#include "platform/socket_util.h"
#include "platform/ticks.h"
#include "platform/win_errors.h"

namespace {

constexpr size_t kMaxHostLength = 99;

// A longer host is cut without an error: of 120 characters the first 99 are used, both for the
// socket and in the port's name.
std::string CutHost(const std::string& host) { return host.substr(0, std::min(host.size(), kMaxHostLength)); }

// Ports are 32-bit in site records and connection strings; sockets take the
// low 16 bits, as the system's port conversion does.
uint16_t SocketPort(int32_t port) { return static_cast<uint16_t>(port & 0xFFFF); }

// The two 16-bit words after the header of a word-pair answer.
void TakeWordPair(const std::vector<uint8_t>& answer, uint16_t* first, uint16_t* second) {
  // The reader's state is not tested here, because the callers pass answers whose exact length
  // Exchange has already checked. After the header, bytes 01 00 02 00 give 1 and 2.
  wire::ByteReader r(answer.data(), answer.size());
  r.Skip(rs2udp::kHeaderSize);
  const uint16_t a = r.U16Le();
  const uint16_t b = r.U16Le();
  if (first) *first = a;
  if (second) *second = b;
}

}  // namespace

// Gives null for a local port and for an unknown kind, so the caller must be ready to supply its
// own COM. The read allowance matters to raw TCP alone; the other kinds ignore it.
std::unique_ptr<COM> link_layer::MakeRemotePort(int32_t kind, const std::string& host, int32_t port,
                                                uint32_t tcp_read_allowance_ms) {
  switch (kind) {
    case kPortRs2Udp: return std::make_unique<TRemoteCOM>(host, port);
    case kPortRawUdp: return std::make_unique<TRemoteRawUdpCOM>(host, port);
    case kPortRawTcp: return std::make_unique<TRemoteRawTcpCOM>(host, port, tcp_read_allowance_ms);
    case kPortLineAdapterUdp: return std::make_unique<TRemoteVortanUdpCOM>(host, port);
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// RS2UDP frames

namespace rs2udp {

// Returns the writer standing just past the header, so callers can append their data to it.
// Callers in this file pass sequence 0, since Exchange stamps the real number before sending.
// Words go low byte first: parameter 0x0102 is sent as 02 01.
wire::ByteWriter PutHeader(std::span<uint8_t> frame, uint8_t command, uint16_t sequence, uint16_t parameter) {
  wire::ByteWriter w(frame);
  w.PutU8(command);
  w.PutU16Le(sequence);
  w.PutU16Le(parameter);
  return w;
}

// Reads into a local block and copies it out only when all five words were there, so a short
// answer leaves the caller's block untouched.
bool ParseStatusBlock(const uint8_t* answer, size_t length, StatusBlock* out) {
  wire::ByteReader r(answer, length);
  r.Skip(kHeaderSize);
  StatusBlock block;
  block.status = r.U32Le();
  block.line_errors = r.U32Le();
  block.flags = r.U32Le();
  block.in_queue = r.U32Le();
  block.out_queue = r.U32Le();
  if (!r.ok()) return false;
  *out = block;
  return true;
}

bool ParseStatus(const uint8_t* answer, size_t length, uint32_t* status) {
  wire::ByteReader r(answer, length);
  r.Skip(kHeaderSize);
  const uint32_t value = r.U32Le();
  if (!r.ok()) return false;
  *status = value;
  return true;
}

// Length is judged before command and sequence, so kForeign is given only to a datagram of exactly
// the expected size. With 9 bytes expected, a 1-byte datagram is noise, 8 bytes are short, 10 are
// too long, and 9 bytes with another sequence number are foreign.
Verdict JudgeDatagram(const uint8_t* datagram, size_t length, uint8_t command, uint16_t sequence,
                      size_t answer_size) {
  if (datagram == nullptr || length <= 1) return Verdict::kNoise;
  if (length < answer_size) return Verdict::kShort;
  if (length > answer_size) return Verdict::kTooLong;
  // length >= 2 here; an answer is never shorter than its 5-byte header.
  if (length < kHeaderSize) return Verdict::kShort;
  wire::ByteReader header(datagram, length);
  if (header.U8() != command || header.U16Le() != sequence) return Verdict::kForeign;
  return Verdict::kAnswer;
}

}  // namespace rs2udp

// ---------------------------------------------------------------------------
// TRemoteCOM

TRemoteCOM::TRemoteCOM(const std::string& host, int32_t port) : host_(CutHost(host)), udp_port_(port) {
  // The socket lives as long as the object, independent of open_, because the open command itself
  // has to travel through it. Local port 0 lets the system choose a free one.
  udp_.Open(link_layer::LocalBindAddress().c_str(), 0, host_.c_str(), SocketPort(port));
}

TRemoteCOM::~TRemoteCOM() {
  // The close command needs the socket, so it goes out before the socket is closed. The qualified
  // name states that this class's own Close runs, as virtual calls in a destructor go no further
  // down.
  TRemoteCOM::Close();
  udp_.Close();
}

// The request must hold at least the header, with the command in byte 0. The answer is filled only
// on success and then has exactly answer_size bytes, header included; callers rely on this when
// they skip to the data.
bool TRemoteCOM::Exchange(std::vector<uint8_t>& request, size_t answer_size, int tries,
                          std::vector<uint8_t>* answer) {
  const uint8_t command = request[0];
  const uint16_t sequence = sequence_;
  // The number is used up even when the send fails, so a later request does not repeat it. It
  // wraps from 65535 to 0.
  sequence_ = static_cast<uint16_t>(sequence_ + 1);
  wire::ByteWriter w(request);
  w.Skip(1);
  // Overwrites bytes 1 and 2, which PutHeader left as 0.
  w.PutU16Le(sequence);
  if (!udp_.Send(request.data(), static_cast<int>(request.size()))) return false;

  // The request goes out once; each try only waits again.
  for (int t = 0; t < tries; ++t) {
    const uint32_t start = sys::GetTickCount();
    bool next_try = false;
    while (!next_try) {
      // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
      // 0x00000010 it gives 32.
      const uint32_t elapsed = sys::GetTickCount() - start;
      if (elapsed >= rs2udp::kTryMs) break;
      // Waits only for what is left of this try, so noise and pending errors cannot stretch it. A
      // silent peer costs about tries times kTryMs in all.
      if (!udp_.Wait(true, false, false, rs2udp::kTryMs - elapsed)) {
        // Time-out, or a socket that cannot wait: do not spin on the latter.
        if (udp_.GetErrorCode() != 0) sys::Sleep(1);
        continue;
      }
      const uint32_t waiting = udp_.GetBytesAvailable();
      if (waiting == 0) {
        // Readable without a datagram: a pending error (an ICMP "port
        // unreachable" for the request). Take it off the socket and wait on.
        sys::PendingConnectError(udp_.GetSocket());
        sys::Sleep(1);
        continue;
      }
      std::vector<uint8_t> datagram(waiting);
      if (!udp_.Receive(datagram.data(), static_cast<int>(waiting))) return false;
      // Cut to the length really received, because the judging below compares exact sizes.
      datagram.resize(udp_.GetLastReceived());
      switch (rs2udp::JudgeDatagram(datagram.data(), datagram.size(), command, sequence, answer_size)) {
        case rs2udp::Verdict::kAnswer:
          *answer = std::move(datagram);
          return true;
        case rs2udp::Verdict::kNoise:
          // Leaves only the switch: the same try goes on with its original deadline.
          break;
        case rs2udp::Verdict::kShort:
        case rs2udp::Verdict::kTooLong:
          return false;
        case rs2udp::Verdict::kForeign:
          // A datagram for another request, such as a late answer, ends this try, and the next one
          // starts with a full kTryMs. When this was the last try, the exchange fails.
          next_try = true;
          break;
      }
    }
  }
  return false;
}

// True means that an answer came and was parsed, not that the converter accepted the command.
// Callers have to look at the status as well, where 0 is success.
bool TRemoteCOM::StatusCommand(uint8_t command, const uint8_t* parameter, size_t parameter_size, int tries,
                               uint32_t* status) {
  std::vector<uint8_t> request(rs2udp::kHeaderSize + parameter_size);
  rs2udp::PutHeader(request, command, 0, 0).PutBytes({parameter, parameter_size});
  std::vector<uint8_t> answer;
  if (!Exchange(request, rs2udp::kStatusAnswerSize, tries, &answer)) return false;
  return rs2udp::ParseStatus(answer.data(), answer.size(), status);
}

// The block's status word is not kept here; Read, Write and Transaction turn it into `failed`
// themselves. They call this for a non-zero status too, so the error flags and queue counts of a
// refused operation remain available.
void TRemoteCOM::TakeStatusBlock(const rs2udp::StatusBlock& block) {
  line_errors = block.line_errors;
  port_status_flags_ = block.flags;
  port_status.cbInQue = block.in_queue;
  port_status.cbOutQue = block.out_queue;
}

bool TRemoteCOM::IsOpen() { return open_ != 0; }

bool TRemoteCOM::OpenByName() {
  if (open_) Close();
  // Zero-filled, so any byte of the fixed-size request that is not written below goes out as 0.
  std::vector<uint8_t> request(rs2udp::kOpenRequestSize, 0);
  wire::ByteWriter w = rs2udp::PutHeader(request, rs2udp::kCmdOpen, 0, 0);
  // The converter gets the port number and baud index as single bytes, so only the low 8 bits of
  // each are sent.
  w.PutU8(static_cast<uint8_t>(port_number_));
  w.PutU8(static_cast<uint8_t>(baud_index));
  w.PutU8(parity);
  w.PutU8(stop_bits);
  w.PutU32Le(input_queue_size);
  w.PutU32Le(output_queue_size);
  std::vector<uint8_t> answer;
  uint32_t status = 1;
  if (!Exchange(request, rs2udp::kStatusAnswerSize, rs2udp::kOpenTries, &answer)) return false;
  if (!rs2udp::ParseStatus(answer.data(), answer.size(), &status) || status != 0) return false;
  open_ = 1;
  return true;
}

bool TRemoteCOM::Close() {
  if (!open_) return true;
  uint32_t status = 1;
  if (!StatusCommand(rs2udp::kCmdClose, nullptr, 0, rs2udp::kTries, &status) || status != 0) return false;
  // Reached only when the converter confirms with status 0. Without that the port still counts as
  // open, and a later Close sends the command again.
  open_ = 0;
  return true;
}

bool TRemoteCOM::SetTimeout(uint32_t timeout_ms) {
  if (!open_) return false;
  uint8_t parameter[4];
  wire::ByteWriter(parameter).PutU32Le(timeout_ms);
  uint32_t status = 1;
  if (!StatusCommand(rs2udp::kCmdSetTimeout, parameter, sizeof parameter, rs2udp::kTries, &status)) return false;
  // A refused value leaves `timeout` as it was, although the call still returns true.
  if (status == 0) timeout = timeout_ms;
  // Any answer counts: the converter has seen the request.
  return true;
}

bool TRemoteCOM::Write(const uint8_t* data, uint32_t count) {
  bytes_written = 0;
  // Set before the checks, so that each early return leaves the call marked as failed with a count
  // of 0.
  failed = 1;
  if (!open_ || data == nullptr || count == 0 || count > rs2udp::kMaxData) return false;
  std::vector<uint8_t> request(rs2udp::kHeaderSize + count);
  rs2udp::PutHeader(request, rs2udp::kCmdWrite, 0, static_cast<uint16_t>(count)).PutBytes({data, count});
  std::vector<uint8_t> answer;
  rs2udp::StatusBlock block;
  if (!Exchange(request, rs2udp::kStatusBlockSize, rs2udp::kTries, &answer) ||
      !rs2udp::ParseStatusBlock(answer.data(), answer.size(), &block))
    return false;
  failed = block.status != 0;
  TakeStatusBlock(block);
  if (block.status == 0) bytes_written = count;
  return failed == 0;
}

bool TRemoteCOM::Read(uint8_t* buffer, uint32_t count) {
  bytes_read = 0;
  failed = 1;
  if (!open_ || buffer == nullptr || count == 0 || count > rs2udp::kMaxData) return false;
  std::vector<uint8_t> request(rs2udp::kHeaderSize);
  rs2udp::PutHeader(request, rs2udp::kCmdRead, 0, static_cast<uint16_t>(count));
  std::vector<uint8_t> answer;
  rs2udp::StatusBlock block;
  // The answer must carry the status block and all `count` bytes, so there is no partial read: the
  // buffer is filled completely or not touched.
  if (!Exchange(request, rs2udp::kStatusBlockSize + count, rs2udp::kTries, &answer) ||
      !rs2udp::ParseStatusBlock(answer.data(), answer.size(), &block))
    return false;
  failed = block.status != 0;
  TakeStatusBlock(block);
  if (block.status == 0) {
    wire::ByteReader r(answer.data(), answer.size());
    r.Skip(rs2udp::kStatusBlockSize);
    r.Read({buffer, count});
    bytes_read = count;
  }
  return failed == 0;
}

bool TRemoteCOM::ReadByte(uint8_t* byte) { return Read(byte, 1); }

// One round trip does the whole write and read on the converter's side, so network delay does not
// fall between them. The time limit is passed to the converter; the wait for its reply here
// depends on kTries and kTryMs alone.
bool TRemoteCOM::Transaction(const uint8_t* request, uint32_t request_length, uint8_t* answer,
                             uint32_t expected_length, uint32_t time_limit_ms, bool purge_first) {
  bytes_written = 0;
  bytes_read = 0;
  failed = 1;
  if (!open_ || request == nullptr || request_length == 0 || answer == nullptr || expected_length == 0 ||
      request_length > rs2udp::kMaxData || expected_length > rs2udp::kMaxData)
    return false;
  std::vector<uint8_t> frame(rs2udp::kStatusBlockSize + request_length, 0);
  // The request's status block: expected length, time limit, 0, purge flag, 0.
  wire::ByteWriter w = rs2udp::PutHeader(frame, rs2udp::kCmdTransaction, 0, static_cast<uint16_t>(request_length));
  // These five words take the places that status, line errors, flags, input queue and output queue
  // have in an answer, so the data starts at the same offset in both directions.
  w.PutU32Le(expected_length);
  w.PutU32Le(time_limit_ms);
  w.Skip(4);
  w.PutU32Le(purge_first ? 1 : 0);
  w.Skip(4);
  w.PutBytes({request, request_length});
  std::vector<uint8_t> reply;
  rs2udp::StatusBlock block;
  if (!Exchange(frame, rs2udp::kStatusBlockSize + expected_length, rs2udp::kTries, &reply) ||
      !rs2udp::ParseStatusBlock(reply.data(), reply.size(), &block))
    return false;
  failed = block.status != 0;
  TakeStatusBlock(block);
  if (block.status == 0) {
    wire::ByteReader r(reply.data(), reply.size());
    r.Skip(rs2udp::kStatusBlockSize);
    r.Read({answer, expected_length});
    bytes_written = request_length;
    bytes_read = expected_length;
  }
  return failed == 0;
}

bool TRemoteCOM::EscapeFunction(uint32_t function) {
  if (!open_) return false;
  uint8_t parameter[4];
  wire::ByteWriter(parameter).PutU32Le(function);
  uint32_t status = 1;
  return StatusCommand(rs2udp::kCmdEscape, parameter, sizeof parameter, rs2udp::kTries, &status) && status == 0;
}

bool TRemoteCOM::Purge(uint32_t flags) {
  if (!open_) return false;
  uint8_t parameter[4];
  wire::ByteWriter(parameter).PutU32Le(flags);
  uint32_t status = 1;
  return StatusCommand(rs2udp::kCmdPurge, parameter, sizeof parameter, rs2udp::kTries, &status) && status == 0;
}

uint32_t TRemoteCOM::GetModemStatus() {
  if (!open_) return 0;
  uint32_t status = 0;
  // The converter's modem lines are not reported; the command only keeps
  // the converter's side in step.
  StatusCommand(rs2udp::kCmdModemStatus, nullptr, 0, rs2udp::kTries, &status);
  return 0;
}

bool TRemoteCOM::ClearErrors() {
  if (!open_) return false;
  // Set before the exchange, so a failed call leaves all error bits on and empty queue counts
  // instead of values from an earlier call. A closed port returns above and keeps the old ones.
  line_errors = 0xFFFFFFFFu;
  port_status = COMSTAT{};
  std::vector<uint8_t> request(rs2udp::kHeaderSize);
  rs2udp::PutHeader(request, rs2udp::kCmdClearErrors, 0, 0);
  std::vector<uint8_t> answer;
  rs2udp::StatusBlock block;
  if (!Exchange(request, rs2udp::kStatusBlockSize, rs2udp::kTries, &answer) ||
      !rs2udp::ParseStatusBlock(answer.data(), answer.size(), &block) || block.status != 0)
    return false;
  TakeStatusBlock(block);
  return true;
}

std::string TRemoteCOM::GetPortName() {
  return "RS2UDP " + host_ + ":" + std::to_string(udp_port_) + " COM" + std::to_string(port_number_);
}

int TRemoteCOM::ReadWordPair(uint16_t* first, uint16_t* second) {
  if (!open_) return 0;
  std::vector<uint8_t> request(rs2udp::kHeaderSize);
  rs2udp::PutHeader(request, rs2udp::kCmdReadWordPair, 0, 0);
  std::vector<uint8_t> answer;
  if (!Exchange(request, rs2udp::kStatusAnswerSize, rs2udp::kTries, &answer)) return 0;
  // The answer has the size of a status answer, but its four bytes are taken as two 16-bit words,
  // so no status is checked here.
  TakeWordPair(answer, first, second);
  return 1;
}

int TRemoteCOM::ExchangeWordPair(uint16_t* first, uint16_t* second) {
  if (!open_) return 0;
  std::vector<uint8_t> request(rs2udp::kStatusAnswerSize);
  wire::ByteWriter w = rs2udp::PutHeader(request, rs2udp::kCmdExchangeWordPair, 0, 0);
  // The arguments work both ways: their values are sent, then overwritten with the answer. A null
  // pointer sends 0 and its answer word is dropped.
  w.PutU16Le(first ? *first : 0);
  w.PutU16Le(second ? *second : 0);
  std::vector<uint8_t> answer;
  if (!Exchange(request, rs2udp::kStatusAnswerSize, rs2udp::kTries, &answer)) return 0;
  TakeWordPair(answer, first, second);
  return 1;
}

// The code travels in the header's parameter field, so request and answer are bare headers. A
// closed port and a failed exchange both give 5.
int TRemoteCOM::SendCode(uint8_t code) {
  constexpr int kNoAnswer = 5;
  if (!open_) return kNoAnswer;
  std::vector<uint8_t> request(rs2udp::kHeaderSize);
  rs2udp::PutHeader(request, rs2udp::kCmdSendCode, 0, code);
  std::vector<uint8_t> answer;
  if (!Exchange(request, rs2udp::kHeaderSize, rs2udp::kTries, &answer)) return kNoAnswer;
  // The result comes in the header's parameter field.
  wire::ByteReader r(answer.data(), answer.size());
  // Steps over the command byte and the two sequence bytes.
  r.Skip(3);
  return r.U16Le();
}

// ---------------------------------------------------------------------------
// TRemoteRawUdpCOM

TRemoteRawUdpCOM::TRemoteRawUdpCOM(const std::string& host, int32_t port) : host_(CutHost(host)), udp_port_(port) {
  udp_.Open(link_layer::LocalBindAddress().c_str(), 0, host_.c_str(), SocketPort(port));
}

TRemoteRawUdpCOM::~TRemoteRawUdpCOM() {
  TRemoteRawUdpCOM::Close();
  udp_.Close();
}

bool TRemoteRawUdpCOM::IsOpen() { return open_ != 0; }

bool TRemoteRawUdpCOM::OpenByName() {
  if (open_) Close();
  // Nothing is sent, so success does not show that a device is listening at the other end.
  open_ = 1;
  return true;
}

bool TRemoteRawUdpCOM::Close() {
  // The socket stays open for the next OpenByName; the destructor closes it.
  open_ = 0;
  return true;
}

bool TRemoteRawUdpCOM::Write(const uint8_t* data, uint32_t count) {
  bytes_written = 0;
  failed = 1;
  // The upper limit keeps the cast to int below from turning a large count negative.
  if (data == nullptr || count == 0 || !open_ || count > INT32_MAX) return false;
  if (!udp_.Send(data, static_cast<int>(count))) return false;
  bytes_written = count;
  failed = 0;
  return true;
}

bool TRemoteRawUdpCOM::Read(uint8_t* buffer, uint32_t count) {
  bytes_read = 0;
  failed = 1;
  if (buffer == nullptr || count == 0 || !open_ || count > INT32_MAX) return false;
  if (!udp_.Receive(buffer, static_cast<int>(count))) return false;
  bytes_read = count;
  failed = 0;
  return true;
}

bool TRemoteRawUdpCOM::ReadByte(uint8_t* byte) { return Read(byte, 1); }

bool TRemoteRawUdpCOM::Transaction(const uint8_t* request, uint32_t request_length, uint8_t* answer,
                                   uint32_t expected_length, uint32_t time_limit_ms, bool purge_first) {
  bytes_written = 0;
  bytes_read = 0;
  failed = 1;
  if (request == nullptr || request_length == 0 || answer == nullptr || expected_length == 0 || !IsOpen())
    return false;
  // Done before the write; otherwise bytes left from an earlier exchange would be taken as the
  // start of this answer.
  if (purge_first) PurgeAll();
  if (!Write(request, request_length)) return false;
  bytes_written = request_length;

  const uint32_t start = sys::GetTickCount();
  uint32_t position = 0;
  for (;;) {
    // Taking one byte at a time keeps whatever arrived before the time limit. A limit of 0 still
    // gets one attempt.
    if (Read(answer + position, 1)) ++position;
    const uint32_t elapsed = sys::GetTickCount() - start;
    // Passing this test also guarantees that time_limit_ms - elapsed below cannot go under zero.
    if (position >= expected_length || elapsed >= time_limit_ms) break;
    if (udp_.Queue().GetUsedSpace() > 0) continue;
    // Nothing buffered: sleep until the next datagram instead of spinning.
    if (udp_.Wait(true, false, false, time_limit_ms - elapsed) && udp_.GetBytesAvailable() == 0) {
      // Readable with nothing to take: a pending ICMP error.
      sys::PendingConnectError(udp_.GetSocket());
      sys::Sleep(1);
    }
  }
  // Each Read in the loop reset `bytes_read` and `failed` for its single byte, so the totals are
  // set afterwards. If 3 of 8 bytes came, this leaves 3, a failure and false, with the 3 bytes in
  // the caller's buffer.
  bytes_read = position;
  failed = position >= expected_length ? 0 : 1;
  return position >= expected_length;
}

uint32_t TRemoteRawUdpCOM::GetInQueue() {
  if (!open_) return 0;
  return udp_.GetBytesAvailable();
}

bool TRemoteRawUdpCOM::WaitInput(uint32_t ms) {
  if (open_) {
    if (udp_.GetBytesAvailable() > 0) return true;
    // A pending socket error also makes the socket readable, so the byte count decides the result.
    if (udp_.Wait(true, false, false, ms)) return udp_.GetBytesAvailable() > 0;
    // A wait that failed at once (no socket) must not turn the caller's
    // loop into a spin.
    if (udp_.GetSocket() != sys::kNoSocket) return false;
  }
  sys::Sleep(ms < 1 ? ms : 1);
  return false;
}

bool TRemoteRawUdpCOM::Purge(uint32_t) {
  udp_.Purge();
  return true;
}

std::string TRemoteRawUdpCOM::GetPortName() { return "UDP " + host_ + ":" + std::to_string(udp_port_); }

// ---------------------------------------------------------------------------
// TRemoteRawTcpCOM

TRemoteRawTcpCOM::TRemoteRawTcpCOM(const std::string& host, int32_t port, uint32_t read_allowance_ms)
    : host_(CutHost(host)), tcp_port_(port), read_allowance_ms_(read_allowance_ms) {}

TRemoteRawTcpCOM::~TRemoteRawTcpCOM() { TRemoteRawTcpCOM::Close(); }

// Asking can change the state: when the connection check fails, open_ drops to 0 and later calls
// see a closed port. Nothing here sets it back; that takes OpenByName.
bool TRemoteRawTcpCOM::IsOpen() {
  if (!open_) return false;
  open_ = tcp_.CheckConnected() ? 1 : 0;
  return open_ != 0;
}

bool TRemoteRawTcpCOM::OpenByName() {
  if (open_) return true;
  if (!tcp_.BeginConnectFrom(link_layer::LocalBindAddress().c_str(), 0, host_.c_str(), SocketPort(tcp_port_)))
    return false;
  const uint32_t limit = link_layer::TcpConnectionTimeoutMs();
  const uint32_t start = sys::GetTickCount();
  // Polls in short waits, and at least once even when the limit is 0.
  do {
    if (tcp_.WaitConnected(1)) {
      open_ = 1;
      // A count left from an earlier stream would make Read expect bytes that the new one does not
      // have.
      counted_ = 0;
      return true;
    }
    // A refusal or another definite failure will not change by waiting.
    if (tcp_.GetLastWSAError() != win::WSAETIMEDOUT) break;
  } while (sys::GetTickCount() - start < limit);
  // Give up the pending connect, so that it cannot complete later behind the
  // port's back; keep its error for GetLastError and GetErrorText.
  const uint32_t code = tcp_.GetLastWSAError();
  tcp_.Close();
  tcp_.SetLastWSAError(code);
  return false;
}

bool TRemoteRawTcpCOM::Close() {
  // Tests the socket and not open_, because a connection that IsOpen found lost has open_ 0 while
  // its socket may still need closing.
  if (tcp_.GetSocket() != sys::kNoSocket) tcp_.Close();
  open_ = 0;
  counted_ = 0;
  return true;
}

bool TRemoteRawTcpCOM::Write(const uint8_t* data, uint32_t count) {
  bytes_written = 0;
  failed = 1;
  if (data == nullptr || count == 0 || !open_ || count > INT32_MAX) return false;
  if (!tcp_.Send(data, static_cast<int>(count))) return false;
  bytes_written = count;
  failed = 0;
  return true;
}

bool TRemoteRawTcpCOM::Read(uint8_t* buffer, uint32_t count) {
  bytes_read = 0;
  failed = 1;
  if (buffer == nullptr || count == 0 || !open_ || count > INT32_MAX) return false;
  // Added in 64 bits: a timeout of 0xFFFFFFFF plus an allowance of 100 would wrap to 99 in 32 bits
  // and end the read almost at once.
  const uint64_t limit = static_cast<uint64_t>(timeout) + read_allowance_ms_;
  const uint32_t start = sys::GetTickCount();
  for (;;) {
    // Bytes that GetInQueue counted are still there: only a read here takes
    // them, so the count is not asked for again.
    const uint32_t available = counted_ >= count ? counted_ : tcp_.GetBytesAvailable();
    counted_ = 0;
    if (available >= count) {
      if (!tcp_.Receive(buffer, static_cast<int>(count))) return false;
      // Keeps the remainder for the next call. If GetInQueue counted 10, a read of 4 needs no new
      // query and leaves 6; a read of 8 after that finds 6 too few and asks the socket again.
      counted_ = available - count;
      bytes_read = count;
      failed = 0;
      return true;
    }
    // Checked after looking at the stream, so bytes already waiting are delivered even with a
    // limit of 0. On a time-out nothing has been taken: a partial answer stays in the stream for a
    // later read.
    if (sys::GetTickCount() - start >= limit) return false;
    // Wait for input, but never spin on a stream that stays readable
    // without enough bytes (part of the answer, or a closed peer).
    if (available == 0 && tcp_.GetSocket() != sys::kNoSocket) {
      const bool readable = tcp_.Wait(true, false, false, 1);
      if (!readable || tcp_.GetBytesAvailable() > 0) continue;
      // Readable with nothing to read: the peer closed or reset the
      // stream. No answer can come on it; the port is shut at once and
      // the next open connects again.
      if (!IsOpen()) {
        // Recorded after IsOpen has done its check, so that GetLastError reports a reset
        // connection as the reason for this failure.
        tcp_.SetLastWSAError(win::WSAECONNRESET);
        return false;
      }
    }
    sys::Sleep(1);
  }
}

bool TRemoteRawTcpCOM::ReadByte(uint8_t* byte) { return Read(byte, 1); }

// A result of 0 can mean a quiet line or a connection just found closed; IsOpen tells them apart.
uint32_t TRemoteRawTcpCOM::GetInQueue() {
  if (!open_) return 0;
  const uint32_t waiting = tcp_.GetBytesAvailable();
  counted_ = waiting;
  if (waiting > 0) return waiting;
  // Nothing waiting: a quiet connection, or one the peer has closed, which
  // is shut now rather than waited on.
  IsOpen();
  return 0;
}

bool TRemoteRawTcpCOM::WaitInput(uint32_t ms) {
  if (open_ && tcp_.GetSocket() != sys::kNoSocket) {
    // Bytes already waiting end the wait at once.
    uint32_t code = 0;
    const sys::StreamState state = sys::WaitStream(tcp_.GetSocket(), ms, &code);
    if (state == sys::StreamState::kQuiet) return false;
    if (state == sys::StreamState::kWaiting) return true;
    // The peer closed its end: what it sent before may still wait.
    const uint32_t saved_error = tcp_.GetLastWSAError();
    const bool waiting = tcp_.GetBytesAvailable() > 0;
    // Puts the error back, so that this look at the stream does not change what GetLastError
    // reports.
    tcp_.SetLastWSAError(saved_error);
    if (waiting) return true;
  }
  // No connection, or readable with nothing to read (the peer has closed):
  // nothing to wait on.
  sys::Sleep(ms < 1 ? ms : 1);
  return false;
}

// The flags are ignored, so any purge request discards the input. The count must go with it, or
// the next Read would rely on bytes that are no longer there.
bool TRemoteRawTcpCOM::Purge(uint32_t) {
  if (tcp_.GetSocket() != sys::kNoSocket) tcp_.DiscardInput();
  counted_ = 0;
  return true;
}

std::string TRemoteRawTcpCOM::GetPortName() { return "TCP " + host_ + ":" + std::to_string(tcp_port_); }

// Gives the socket's code as the port's error, so the reason for a failed connect or a reset
// stream reaches the caller.
uint32_t TRemoteRawTcpCOM::GetLastError() { return tcp_.GetLastWSAError(); }

std::string TRemoteRawTcpCOM::GetErrorText() { return tcp_.GetErrorText(); }
