/*
 * Wraps a request in an escaped frame with a CRC, sends it, and unpacks the reply. Write stores
 * the payload and SendFrame builds the frame; the next Read or ReadReply calls ReceiveFrame, and
 * further calls hand out the rest of the same data. read_position_ links them: 0 means that the
 * next read waits for a new frame. Both directions use devkit::ByteExchange over UspdChannelView,
 * which presents the link's own byte functions as a connection. Failures travel as UspdException
 * codes, and the public calls store them in LastError for ErrorText.
 */
#include "electricity/uspd_link.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <span>

#include "devkit/byte_exchange.h"
#include "foundation/byte_reader.h"
#include "link/controller_connection.h"
#include "platform/ticks.h"

namespace electricity {

namespace {

constexpr uint8_t kUspdStart = 0x02;
constexpr uint8_t kUspdEnd = 0x03;
constexpr uint8_t kUspdEscape = 0x16;
constexpr size_t kUspdHeaderLength = 8;

// These three values have a meaning in the frame itself, so inside the record each is sent with 16
// before it: a data byte 03 travels as 16 03.
bool UspdNeedsEscape(uint8_t b) { return b == kUspdStart || b == kUspdEnd || b == kUspdEscape; }

// Holds the CRC step for each byte value, highest bit first. For 1, seven shifts give 0x80 and the
// eighth drops that bit and applies 0xB5, so values[1] is 0xB5; values[0] is 0.
struct UspdCrcTable {
  uint8_t values[256];
  UspdCrcTable() {
    for (int i = 0; i < 256; ++i) {
      uint8_t crc = static_cast<uint8_t>(i);
      for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0xB5) : static_cast<uint8_t>(crc << 1);
      values[i] = crc;
    }
  }
};

// The link's own byte channel as the kit's exchange sees a connection: the
// write, the receiver's count and the read go to the channel; a wait for
// input is a pause of up to 10 ms (the channel cannot be waited on).
class UspdChannelView final : public TZVDConnection {
 public:
  using Write = std::function<bool(const uint8_t*, size_t)>;
  using Count = std::function<bool(size_t*)>;
  using Read = std::function<bool(uint8_t*, size_t)>;
  UspdChannelView(Write write, Count count, Read read)
      : write_(std::move(write)), count_(std::move(count)), read_(std::move(read)) {}

  bool AdapterWrite(const uint8_t* data, int32_t count) override {
    return count >= 0 && write_(data, static_cast<size_t>(count));
  }
  bool AdapterGetOutQueue(int32_t* count) override {
    *count = 0;
    return true;
  }
  // The kit counts in signed 32 bits, so a larger count is cut to INT32_MAX instead of turning
  // negative.
  bool AdapterGetInQueue(int32_t* count) override {
    size_t n = 0;
    if (!count_(&n)) return false;
    *count = static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
    return true;
  }
  bool AdapterRead(uint8_t* buffer, int32_t count) override {
    return count >= 0 && read_(buffer, static_cast<size_t>(count));
  }
  // Returns false even if bytes came in during the pause; they are noticed through the queue
  // count. The 10 ms limit keeps a long wait from delaying that check.
  bool AdapterWaitInput(uint32_t ms) override {
    sys::Sleep(std::min<uint32_t>(ms, 10));
    return false;
  }
  // No controller behind it.
  bool ReadBlock(uint8_t, uint8_t*, int32_t, int32_t) override { return false; }
  bool WriteBlock(uint8_t, const uint8_t*, int32_t, int32_t) override { return false; }
  bool Transact(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) override { return false; }
  bool DirectLineCommand(uint8_t, uint8_t, uint8_t, uint16_t*, uint16_t*) override { return false; }
  bool SetPortString(const std::string&) override { return false; }
  bool Open() override { return false; }
  bool Close() override { return false; }
  bool Connect() override { return false; }

 private:
  Write write_;
  Count count_;
  Read read_;
};

// Complete at an unescaped 03 at the end (16 16 03 ends a frame, 16 03
// does not).
bool UspdFrameEnded(std::span<const uint8_t> so_far) {
  if (so_far.size() < 2 || so_far.back() != kUspdEnd) return false;
  // Counts the run of 16s just before the 03. Pairs are escaped 16s, so an odd run leaves one that
  // escapes the 03: 16 16 16 03 gives 3, and the frame goes on.
  size_t escapes = 0;
  for (size_t i = so_far.size() - 1; i > 0 && so_far[i - 1] == kUspdEscape; --i) ++escapes;
  return escapes % 2 == 0;
}

}  // namespace

// Starting from 0, a record followed by its own CRC gives 0, because the last step looks up
// values[0]. ReceiveFrame checks replies that way.
uint8_t UspdCrc8(const uint8_t* bytes, size_t count) {
  static const UspdCrcTable table;
  uint8_t crc = 0;
  for (size_t i = 0; i < count; ++i) crc = table.values[crc ^ bytes[i]];
  return crc;
}

TUspdConnection::TUspdConnection(uint8_t byte2, uint8_t frameType, uint8_t byte4, uint8_t byte5, uint8_t byte6,
                                 uint8_t byte7) {
  SetHeader(byte2, frameType, byte4, byte5, byte6, byte7);
}

// Bytes 0 and 1 are missing here because SendFrame works them out for each frame.
void TUspdConnection::SetHeader(uint8_t byte2, uint8_t frameType, uint8_t byte4, uint8_t byte5, uint8_t byte6,
                                uint8_t byte7) {
  header_[2] = byte2;
  header_[3] = 0;  // no caller sets it; the concentrator does not read it
  header_[4] = byte4;
  header_[5] = byte5;
  HeaderByte6 = byte6;
  HeaderByte7 = byte7;
  // Five bits are kept, because SendFrame shifts the type up by three within one byte: the
  // largest, 31, gives 31 * 8 + 2 = 250.
  frame_type_ = frameType & 0x1F;
}

size_t TUspdConnection::Write(const uint8_t* payload, size_t n) {
  try {
    // The frame's length byte and the buffers hold at most this much.
    if (n > 36) throw UspdException(1);
    std::copy(payload, payload + n, send_);
    send_length_ = n;
    SendFrame();
    // Drops what is left of an earlier reply, so the next read waits for the answer to this
    // request.
    read_position_ = 0;
    return n;
  } catch (const UspdException& e) {
    LastError = e.code();
    throw;
  }
}

// Returns how many bytes are still to be read, not how many were copied. With 10 bytes received
// and n = 4, successive calls return 6, 2 and 0.
size_t TUspdConnection::Read(uint8_t* buffer, size_t n) {
  try {
    if (read_position_ == 0) ReceiveFrame();
    const size_t take = std::min(n, data_length_ - read_position_);
    std::copy(data_ + read_position_, data_ + read_position_ + take, buffer);
    read_position_ += take;
    const size_t rest = data_length_ - read_position_;
    if (rest == 0) read_position_ = 0;
    return rest;
  } catch (const UspdException& e) {
    LastError = e.code();
    throw;
  }
}

// Like Read, but returns the number of bytes copied, so a caller with enough room learns the
// reply's length.
size_t TUspdConnection::ReadReply(uint8_t* buffer, size_t room) {
  try {
    if (read_position_ == 0) ReceiveFrame();
    const size_t take = std::min(room, data_length_ - read_position_);
    std::copy(data_ + read_position_, data_ + read_position_ + take, buffer);
    read_position_ += take;
    if (read_position_ == data_length_) read_position_ = 0;
    return take;
  } catch (const UspdException& e) {
    LastError = e.code();
    throw;
  }
}

std::string TUspdConnection::ErrorText() {
  switch (LastError) {
    case 0: return "ОК";
    case 1: return "Неправильный формат пакета";
    case 2: return "Ошибка чтения длины буфера приема; " + GetLinkErrorText();
    case 3: return "Ошибка чтения; " + GetLinkErrorText();
    case 4: return "Ошибка записи; " + GetLinkErrorText();
    case 5: return "Нет ответа";
    case 6: return "Ошибка CRC";
    default: return "";
  }
}

// The record is an 8-byte header, the payload and a CRC over both. It is escaped as a whole, so
// the CRC is worked out on the plain bytes.
void TUspdConnection::SendFrame() {
  uint8_t record[kUspdHeaderLength + 36 + 1];
  record[0] = static_cast<uint8_t>(send_length_);
  // The low three bits carry the header length as half of it less 2, so 8 is sent as 2. Type 5
  // gives 5 * 8 + 2 = 42; ReceiveFrame reverses this.
  record[1] = static_cast<uint8_t>(frame_type_ * 8 + (kUspdHeaderLength / 2 - 2));
  record[2] = header_[2];
  record[3] = header_[3];
  record[4] = header_[4];
  record[5] = header_[5];
  record[6] = HeaderByte6;
  record[7] = HeaderByte7;
  std::copy(send_, send_ + send_length_, record + kUspdHeaderLength);
  const size_t body = kUspdHeaderLength + send_length_;
  record[body] = UspdCrc8(record, body);
  // Room for the worst case, in which every record byte needs an escape: 7 zeros, 2 start bytes, 2
  // * 45 and the end byte make 100.
  uint8_t frame[7 + 2 + 2 * sizeof record + 1];
  size_t n = 0;
  for (int i = 0; i < 7; ++i) frame[n++] = 0x00;
  frame[n++] = kUspdStart;
  frame[n++] = kUspdStart;
  // Runs up to and including body, the index of the CRC, which may need an escape like any other
  // byte.
  for (size_t i = 0; i <= body; ++i) {
    if (UspdNeedsEscape(record[i])) frame[n++] = kUspdEscape;
    frame[n++] = record[i];
  }
  frame[n++] = kUspdEnd;
  // The kit's exchange over the link's channel: the frame written as it is
  // (the channel empties itself first), no drain wait.
  UspdChannelView channel([this](const uint8_t* bytes, size_t count) { return WriteBytes(bytes, count); },
                          [](size_t*) { return false; }, [](uint8_t*, size_t) { return false; });
  devkit::ExchangeOptions options;
  options.drain_asks = 0;
  devkit::ByteExchange exchange(&channel);
  if (!exchange.Send(std::span<const uint8_t>(frame, n), options)) throw UspdException(4);
}

void TUspdConnection::ReceiveFrame() {
  // Cleared first, so a failed receive leaves no data of the previous reply behind.
  data_length_ = 0;
  // The kit's wait over the link's channel: the bytes taken as they come
  // until the frame's end, the time-out, or more than the buffer holds (no
  // frame of this link).
  UspdChannelView channel([](const uint8_t*, size_t) { return false; },
                          [this](size_t* count) { return GetInCount(count); },
                          [this](uint8_t* buffer, size_t count) { return ReadBytes(buffer, count); });
  devkit::ExchangeOptions options;
  options.settle_ms = 0;
  options.timeout_ms = static_cast<int>(std::min<uint32_t>(TimeOut, INT_MAX));
  options.refuse_overflow = true;
  devkit::ByteExchange exchange(&channel);
  uint8_t raw[kUspdBufferSize];
  const devkit::ByteExchange::Collected collected =
      exchange.Collect(raw, options, [](std::span<const uint8_t> so_far, size_t) { return UspdFrameEnded(so_far); });
  // Looked at before completeness, so a channel failure gets its own code and is not reported as a
  // missing answer.
  switch (exchange.fault()) {
    case devkit::ExchangeFault::InQueue: throw UspdException(2);
    case devkit::ExchangeFault::Read: throw UspdException(3);
    case devkit::ExchangeFault::TooLong: throw UspdException(1);
    default: break;
  }
  const bool complete = collected.complete;
  const size_t got = collected.count > 0 ? static_cast<size_t>(collected.count) : 0;
  if (!complete) throw UspdException(5);
  // The frame is read through readers over the bytes received: 02 02, the
  // escaped record, and the closing 03 (already seen).
  wire::ByteReader frame(std::span<const uint8_t>(raw, got));
  // At least 02 02 03. The length test also guarantees that remaining() - 1 below does not wrap
  // around.
  if (got < 3 || frame.U8() != kUspdStart || frame.U8() != kUspdStart) throw UspdException(1);
  wire::ByteReader escaped(frame.Take(frame.remaining() - 1));
  // As large as raw is enough, since removing escapes can only shorten the data.
  uint8_t record[kUspdBufferSize];
  size_t n = 0;
  while (escaped.remaining() > 0) {
    uint8_t b = escaped.U8();
    if (b == kUspdEscape) {
      // An escape must be followed by an escaped byte before the closing 03.
      if (escaped.remaining() == 0) throw UspdException(1);
      b = escaped.U8();
      if (!UspdNeedsEscape(b)) throw UspdException(1);
    }
    record[n++] = b;
  }
  if (UspdCrc8(record, n) != 0) throw UspdException(6);
  wire::ByteReader reader(std::span<const uint8_t>(record, n));
  const size_t length = reader.U8();
  const uint8_t kind = reader.U8();
  if (!reader.ok()) throw UspdException(1);
  // Reverses the coding in SendFrame: low bits 2 give (2 + 2) * 2 = 8. The result is at least 4,
  // so header - 2 cannot go below zero.
  const size_t header = static_cast<size_t>(((kind & 7) + 2) * 2);
  // The header and the data must lie within the record, before its CRC.
  const std::span<const uint8_t> head = reader.Take(header - 2);
  const std::span<const uint8_t> data = reader.Take(length);
  // One byte must remain for the CRC. With an 8-byte header and 5 data bytes, the record needs at
  // least 14 bytes.
  if (!reader.ok() || reader.remaining() < 1) throw UspdException(1);
  ReplyFrameType = kind / 8;
  ReplyHeaderLength = header;
  std::fill(std::begin(ReplyHeader), std::end(ReplyHeader), 0);
  // Keeps the reply's positions, so the first two entries stay 0. A header longer than ReplyHeader
  // is cut, not refused.
  const std::span<const uint8_t> kept = head.first(std::min(head.size(), sizeof ReplyHeader - 2));
  std::copy(kept.begin(), kept.end(), ReplyHeader + 2);
  std::copy(data.begin(), data.end(), data_);
  data_length_ = length;
}

TUspdZvdConnection::TUspdZvdConnection(TZVDConnection* connection, uint8_t byte2, uint8_t frameType, uint8_t byte4,
                                       uint8_t byte5, uint8_t byte6, uint8_t byte7)
    : TUspdConnection(byte2, frameType, byte4, byte5, byte6, byte7), connection_(connection) {}

// Purges before writing, so that bytes left from an earlier exchange are not taken for the start
// of the new reply. A failed purge counts as a failed write.
bool TUspdZvdConnection::WriteBytes(const uint8_t* bytes, size_t n) {
  if (!connection_ || !connection_->AdapterPurge()) return false;
  return connection_->AdapterWrite(bytes, static_cast<int32_t>(n));
}

bool TUspdZvdConnection::ReadBytes(uint8_t* buffer, size_t n) {
  return connection_ && connection_->AdapterRead(buffer, static_cast<int32_t>(n));
}

// Distinguishes failure from silence: false means that the count could not be obtained, while true
// with 0 means that nothing has arrived. A negative count is taken as 0.
bool TUspdZvdConnection::GetInCount(size_t* n) {
  int32_t count = 0;
  if (!connection_ || !connection_->AdapterGetInQueue(&count)) return false;
  *n = count > 0 ? static_cast<size_t>(count) : 0;
  return true;
}

bool TUspdZvdConnection::ChannelLost() { return connection_ && connection_->AdapterPortLost(); }

std::string TUspdZvdConnection::GetLinkErrorText() {
  return connection_ ? connection_->GetErrorDescription() : std::string();
}

}  // namespace electricity
