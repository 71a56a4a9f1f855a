/*
 * Builds DYNAMENT messages and runs the exchange that carries them, or a text command, to the
 * element and collects the answer. A start clears the record and sends the first segment; from
 * then on HandlePacket moves the exchange forward on answers and Tick repeats the last step on
 * silence. Once all segments are acknowledged, SendSegment turns into Poll, and AppendData gathers
 * the answer until it is complete. All paths share the tries counter, which goes back to zero only
 * on progress.
 */
#include "gas/gdu_radio_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/number_text.h"
#include "gas/gdu_radio.h"

namespace gas {

namespace {

std::string HexOf(std::span<const uint8_t> bytes) {
  std::string t;
  for (uint8_t b : bytes) t += foundation::CFormat("%02X ", b);
  return t;
}

// The sum covers what the frame holds at the call, so this must be the last step; the high byte
// goes first.
void PushSum(std::vector<uint8_t>& frame) {
  const uint16_t sum = DynamentSum(frame);
  frame.push_back(static_cast<uint8_t>(sum >> 8));
  frame.push_back(static_cast<uint8_t>(sum & 0xFF));
}

std::vector<uint8_t> WriteRequest(uint8_t variable) {
  std::vector<uint8_t> f{kDynDle, kDynWrite, kDynPassword[0], kDynPassword[1], variable, kDynDle, kDynEnd};
  PushSum(f);
  return f;
}

std::vector<uint8_t> DataFrame(std::span<const uint8_t> data) {
  std::vector<uint8_t> f{kDynDle, kDynData, 0};
  for (uint8_t b : data) {
    f.push_back(b);
    // A 0x10 inside the data is doubled so that it cannot be taken for the start of the closing
    // 0x10 0x1F.
    if (b == kDynDle) f.push_back(b);
  }
  // The length counts the doubled bytes too: four data bytes with one 0x10 among them give 5.
  // ExtractData reads the field the same way.
  f[2] = static_cast<uint8_t>(f.size() - 3);
  f.push_back(kDynDle);
  f.push_back(kDynEnd);
  PushSum(f);
  return f;
}

}  // namespace

uint16_t DynamentSum(std::span<const uint8_t> bytes) {
  uint16_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint16_t>(sum + b);
  return sum;
}

std::array<uint8_t, 7> DynamentReadRequest(uint8_t variable) {
  std::array<uint8_t, 7> f{kDynDle, kDynRead, variable, kDynDle, kDynEnd, 0, 0};
  // Only the first five bytes are summed; for variable 1 they make 0x53, sent as 00 53.
  const uint16_t sum = DynamentSum(std::span<const uint8_t>(f.data(), 5));
  f[5] = static_cast<uint8_t>(sum >> 8);
  f[6] = static_cast<uint8_t>(sum & 0xFF);
  return f;
}

void DynamentReadVariable(GD_STREAM& stream, BLOCK_ID id, uint8_t variable, uint32_t now_ms) {
  stream.StartFrames(id, DynamentReadRequest(variable), now_ms);
}

void DynamentZero(GD_STREAM& stream, BLOCK_ID id, uint32_t now_ms) {
  auto message = WriteRequest(2);
  // Zeroing has no value to pass, but the write request is still followed by a data frame, here
  // one of length 0.
  const auto data = DataFrame({});
  message.insert(message.end(), data.begin(), data.end());
  stream.StartFrames(id, message, now_ms);
}

void DynamentSpan(GD_STREAM& stream, BLOCK_ID id, float value, uint32_t now_ms) {
  uint8_t bytes[4];
  // The float goes out in the byte order of the host.
  std::memcpy(bytes, &value, 4);
  auto message = WriteRequest(3);
  const auto data = DataFrame(bytes);
  message.insert(message.end(), data.begin(), data.end());
  stream.StartFrames(id, message, now_ms);
}

void GD_STREAM::Clear() {
  // The reset below would wipe the callback as well, so it is moved out first and put back
  // afterwards.
  Sender keep = std::move(sender);
  *this = GD_STREAM{};
  sender = std::move(keep);
}

void GD_STREAM::Emit(uint8_t control, std::span<const uint8_t> data) {
  if (sender) sender(module, control, data);
}

void GD_STREAM::StartFrames(BLOCK_ID id, std::span<const uint8_t> bytes, uint32_t now_ms) {
  Clear();
  module = id;
  // Anything beyond 512 bytes is cut off. An empty message has no segment to send, and SendSegment
  // goes straight to polling.
  send_length = static_cast<uint16_t>(std::min(bytes.size(), kGdStreamBuffer));
  std::copy_n(bytes.begin(), send_length, send.begin());
  SendSegment(now_ms);
}

void GD_STREAM::StartText(BLOCK_ID id, std::string_view text, uint32_t now_ms) {
  Clear();
  module = id;
  // Empty text leaves the record Idle and sends nothing.
  if (text.empty()) return;
  text_mode = true;
  send_length = static_cast<uint16_t>(std::min(text.size(), kGdStreamBuffer));
  std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), send_length, send.begin());
  SendSegment(now_ms);
}

bool GD_STREAM::OutOfTries() {
  if (tries < kGdStreamTries) return false;
  state = Failed;
  return true;
}

void GD_STREAM::SendSegment(uint32_t now_ms) {
  if (send_position >= send_length) {
    Poll(now_ms);
    return;
  }
  // Every packet counts against the tries, whether a time-out or an answer
  // made it: a module that answers each packet without progress (wrong
  // acknowledgements, empty answer segments) ends the exchange as surely as
  // a silent one.
  if (OutOfTries()) return;
  segment_start = send_position;
  const size_t length = std::min<size_t>(kGdStreamSegment, send_length - send_position);
  uint8_t control;
  if (send_position == 0) {
    // The first segment has its own control byte 0x01, and -1 marks that its acknowledgement is
    // awaited; later ones alternate 0x02 and 0x03.
    send_toggle = -1;
    control = 0x01;
  } else {
    control = static_cast<uint8_t>(0x02 + (send_toggle & 1));
  }
  send_position = static_cast<uint16_t>(send_position + length);
  // Bit 7 marks the last segment. A message of 80 bytes goes as 34, 34 and 12 bytes with controls
  // 01, 02 and 83.
  if (send_position == send_length) control |= 0x80;
  state = Sending;
  time_stamp = now_ms;
  ++tries;
  Emit(control, std::span<const uint8_t>(send.data() + segment_start, length));
}

void GD_STREAM::Poll(uint32_t now_ms) {
  if (OutOfTries()) return;
  state = Waiting;
  time_stamp = now_ms;
  ++tries;
  // The poll names the expected segment, 4 for an even toggle and 5 for an odd one.
  Emit(static_cast<uint8_t>(0x04 + (receive_toggle & 1)), {});
}

void GD_STREAM::HandlePacket(std::span<const uint8_t> packet, uint32_t now_ms) {
  if (state != Sending && state != Waiting) return;
  const auto x = ReadGduStreamPacket(packet);
  if (!x || x->id.Value() != module.Value()) return;
  const uint8_t c = x->control;
  if (state == Sending) {
    // The acknowledgement must repeat the number of the segment in flight: 1 for the first, then 2
    // or 3 by the toggle's parity.
    const bool match = (c == 1 && send_toggle == -1) || (c == 2 && (send_toggle & 1) == 0) ||
                       (c == 3 && (send_toggle & 1) == 1);
    if (match) {
      ++send_toggle;
      tries = 0;
    }
    SendSegment(now_ms);
    return;
  }
  // A segment whose number does not fit the toggle, such as a repeat of the one before, is not
  // appended; the poll below asks again.
  if (!x->data.empty() && ((c == 4 && (receive_toggle & 1) == 0) || (c == 5 && (receive_toggle & 1) == 1))) {
    AppendData(x->data, now_ms);
    if (state == Done) return;
  }
  if (c == 0x7F) {
    state = Failed;
    return;
  }
  Poll(now_ms);
}

void GD_STREAM::AppendData(std::span<const uint8_t> data, uint32_t now_ms) {
  uint8_t last = 0;
  bool copied = false;
  for (uint8_t b : data) {
    if (receive_length >= kGdStreamBuffer) break;
    receive[receive_length++] = b;
    last = b;
    copied = true;
  }
  // Only a segment that added to the answer is progress: once the buffer is
  // full, an element that streams on without its end runs out of tries.
  if (copied) tries = 0;
  ++receive_toggle;
  if (text_mode) {
    // Text has no frame to check, so a carriage return as the last byte copied ends the answer.
    if (copied && last == 0x0D) state = Done;
    return;
  }
  if (IsComplete()) {
    state = Done;
    Emit(0x7F, {});
  }
  (void)now_ms;
}

void GD_STREAM::Tick(uint32_t now_ms) {
  if (state != Sending && state != Waiting) return;
  // Unsigned subtraction stays right when the clock wraps: a stamp of 0xFFFFFFF0 and a time of
  // 0x10 give 32 ms.
  if (now_ms - time_stamp < kGdStreamRetryMs) return;
  if (tries >= kGdStreamTries) {
    state = Failed;
    return;
  }
  if (state == Sending) {
    // SendSegment has already moved the position past the segment, so it goes back to send the
    // same bytes again.
    send_position = segment_start;
    SendSegment(now_ms);
  } else {
    Poll(now_ms);
  }
}

bool GD_STREAM::IsAck() const { return receive_length == 2 && receive[0] == kDynDle && receive[1] == kDynAck; }

bool GD_STREAM::EndsWithOk() const {
  // The two letters are looked for just before the last byte, which itself is not checked.
  return receive_length > 2 && receive[receive_length - 3] == 'O' && receive[receive_length - 2] == 'K';
}

bool GD_STREAM::IsValidDataFrame() const {
  const size_t n = receive_length;
  // The sum takes the last two bytes and the closing pair the two before them. The frame's start
  // is left to IsComplete.
  if (n <= 4 || receive[n - 4] != kDynDle || receive[n - 3] != kDynEnd) return false;
  const uint16_t sum = DynamentSum(std::span<const uint8_t>(receive.data(), n - 2));
  return sum == (receive[n - 2] << 8 | receive[n - 1]);
}

bool GD_STREAM::IsComplete() const {
  const size_t n = receive_length;
  if (n == 3 && receive[0] == kDynDle && receive[1] == kDynNak) return true;
  if (IsAck()) return true;
  return n >= 2 && receive[0] == kDynDle && receive[1] == kDynData && IsValidDataFrame();
}

size_t GD_STREAM::ExtractData(uint8_t* out, size_t max) const {
  const size_t n = receive_length;
  if (n == 3) {
    if (max == 0) return 0;
    out[0] = receive[2];
    return 1;
  }
  // The shortest data frame, one without data, has 7 bytes.
  if (n < 7 || !IsValidDataFrame()) return 0;
  const size_t raw = receive[2];
  // The raw data must lie before the closing 0x10 0x1F and the sum.
  if (3 + raw > n - 4) return 0;
  size_t count = 0;
  for (size_t k = 3; k < 3 + raw && count < max; ++k) {
    if (receive[k] == kDynDle) {
      // A 0x10 without its twin voids the whole answer. Raw bytes 41 10 10 42 give the three bytes
      // 41 10 42.
      if (k + 1 >= 3 + raw || receive[k + 1] != kDynDle) return 0;
      ++k;
    }
    out[count++] = receive[k];
  }
  return count;
}

std::string GD_STREAM::SentHex() const { return HexOf(std::span<const uint8_t>(send.data(), send_length)); }

std::string GD_STREAM::ReceivedHex() const {
  return HexOf(std::span<const uint8_t>(receive.data(), receive_length));
}

std::string GD_STREAM::ReceivedText() const {
  const auto* begin = reinterpret_cast<const char*>(receive.data());
  // The buffer need not hold a NUL, so the search for one is bounded by the received length.
  return std::string(begin, strnlen(begin, receive_length));
}

}  // namespace gas
