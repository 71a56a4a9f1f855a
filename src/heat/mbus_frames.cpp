/*
 * Builds M-Bus telegrams, turns them into bytes, checks the answers and parses what a user types
 * for them. A request is preset by MbusFrameInit, gets its fields from MbusShortRequest or
 * MbusLongRequest, and receives its length and checksum in MbusFrameToBytes, so fields may still
 * change up to that call. An answer goes the other way: MbusCheckAnswer judges the bytes received
 * so far and passes a complete long frame to MbusFrameFromBytes. Nothing is remembered between
 * calls, so the caller keeps the frame and the growing buffer. The text parsers refuse a bad entry
 * as a whole and pair with functions that word the refusal.
 */
#include "heat/mbus_frames.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/text_hex.h"
#include "foundation/typed_number.h"

namespace heat {

namespace {

std::string MbusHex2(uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// The medium code is the index, so the order matters. MbusMediumText takes its upper bound from
// the array's size, which makes 19h the last code with a name of its own.
const char* const kMbusMediumTable[26] = {
    "Неизвестно",
    "Нефть",
    "Электричество",
    "Газ",
    "Тепло (возврат)",
    "Пар",
    "Горячая вода",
    "Вода",
    "Heat Cost Allocator.",
    "Compressed Air",
    "Cooling load meter (Volume measured at return temperature: outlet)",
    "Cooling load meter (Volume measured at flow temperature: inlet)",
    "Тепло (подача)",
    "Heat/Cooling load meter",
    "Bus/System",
    "Unknown Medium",
    "Reserved",
    "Reserved",
    "Reserved",
    "Reserved",
    "Reserved",
    "Reserved",
    "Cold Water",
    "Dual Water",
    "Pressure",
    "A/D Converter",
};

}  // namespace

void MbusFrameClear(MBUS_FRAME& frame) { frame = MBUS_FRAME{}; }

void MbusFrameInit(MBUS_FRAME& frame, int kind) {
  MbusFrameClear(frame);
  frame.kind = kind;
  switch (kind) {
    case kMbusSingle:
      frame.start = kMbusAck;
      // The single character has no stop byte, so this case leaves before the common assignment at
      // the end.
      return;
    case kMbusShort:
      frame.start = 0x10;
      break;
    case kMbusControl:
      frame.start = 0x68;
      frame.length = 3;
      frame.length_repeated = 3;
      frame.start_repeated = 0x68;
      break;
    // L stays 0 here because it depends on the data; MbusFrameToBytes sets it.
    case kMbusLong:
      frame.start = 0x68;
      frame.start_repeated = 0x68;
      break;
    default:
      return;
  }
  frame.stop = 0x16;
}

// The sum is formed in a wider type and cut to its low 8 bits at the end: C 5Bh and address 01h
// give 5Ch. Data() limits the bytes summed to the array's size. A single character or an unknown
// kind yields 0.
uint8_t MbusFrameChecksum(const MBUS_FRAME& frame) {
  unsigned sum = 0;
  switch (frame.kind) {
    case kMbusShort:
      sum = frame.control + frame.address;
      break;
    case kMbusControl:
      sum = frame.control + frame.address + frame.control_information;
      break;
    case kMbusLong:
      sum = frame.control + frame.address + frame.control_information;
      for (uint8_t byte : frame.Data()) sum += byte;
      break;
    default:
      return 0;
  }
  return static_cast<uint8_t>(sum);
}

bool MbusFrameCheck(const MBUS_FRAME& frame) { return MbusFrameChecksum(frame) == frame.checksum; }

size_t MbusFrameToBytes(MBUS_FRAME& frame, std::span<uint8_t> buffer) {
  if (frame.kind == kMbusControl) frame.length = frame.length_repeated = 3;
  // L counts C, A and CI besides the data: 5 data bytes give 8, and the full 252 give 255, the
  // largest value the byte can hold.
  if (frame.kind == kMbusLong) frame.length = frame.length_repeated = static_cast<uint8_t>(frame.data_length + 3);
  frame.checksum = MbusFrameChecksum(frame);
  const size_t data = frame.kind == kMbusLong ? frame.data_length : 0;
  // The 9 are four bytes up to the second start, then C, A, CI, the checksum and the stop byte.
  const size_t need = frame.kind == kMbusSingle ? 1 : frame.kind == kMbusShort ? 5 : 9 + data;
  // Refusal comes before the first write, so the buffer is untouched; the frame's length and
  // checksum have already been updated by then.
  if (frame.kind < kMbusSingle || frame.kind > kMbusLong || buffer.size() < need) return 0;
  size_t n = 0;
  buffer[n++] = frame.start;
  if (frame.kind == kMbusSingle) return n;
  if (frame.kind != kMbusShort) {
    buffer[n++] = frame.length;
    buffer[n++] = frame.length;
    buffer[n++] = frame.start_repeated;
  }
  buffer[n++] = frame.control;
  buffer[n++] = frame.address;
  if (frame.kind != kMbusShort) buffer[n++] = frame.control_information;
  // For a short or control frame `data` is 0 and this copies nothing.
  std::copy_n(frame.data.begin(), data, buffer.begin() + static_cast<std::ptrdiff_t>(n));
  n += data;
  buffer[n++] = frame.checksum;
  buffer[n++] = frame.stop;
  return n;
}

bool MbusFrameFromBytes(MBUS_FRAME& frame, std::span<const uint8_t> bytes) {
  MbusFrameInit(frame, kMbusLong);
  const size_t n = bytes.size();
  // The size test stands first because the later ones index the bytes. L leaves out six bytes
  // (both starts, both L, checksum, stop), so L = 9 demands a count of 15. The repeated L is just
  // stored below; MbusCheckAnswer compares it before calling.
  if (n <= 8 || bytes[0] != 0x68 || n != static_cast<size_t>(bytes[1]) + 6 || bytes[3] != 0x68) return false;
  if (n - 9 > kMbusMaxData || bytes[n - 1] != 0x16) return false;
  frame.length = bytes[1];
  frame.length_repeated = bytes[2];
  frame.control = bytes[4];
  frame.address = bytes[5];
  frame.control_information = bytes[6];
  frame.data_length = static_cast<uint8_t>(n - 9);
  std::copy_n(bytes.begin() + 7, n - 9, frame.data.begin());
  frame.checksum = bytes[n - 2];
  frame.stop = bytes[n - 1];
  // The checksum is computed from the fields just filled. A frame that fails here therefore keeps
  // its received fields, while one refused further up is left as initialised.
  return MbusFrameCheck(frame);
}

bool MbusBcdToInt64(std::span<const uint8_t> bytes, int64_t* out) {
  int64_t value = 0;
  // Runs from the most significant byte, each adding two digits: 34h 12h gives 12, then 12 * 100 +
  // 34 = 1234. An empty span gives 0 and true.
  for (size_t i = bytes.size(); i-- > 0;) {
    const uint8_t high = bytes[i] >> 4, low = bytes[i] & 0x0F;
    if (high > 9 || low > 9) {
      *out = 0;
      return false;
    }
    value = value * 100 + high * 10 + low;
  }
  *out = value;
  return true;
}

bool MbusBcdToInt(std::span<const uint8_t> bytes, uint32_t* out) {
  int64_t value = 0;
  // Four bytes are at most 99999999, which fits 32 bits; bytes after the fourth are ignored.
  const bool ok = MbusBcdToInt64(bytes.first(std::min<size_t>(bytes.size(), 4)), &value);
  *out = static_cast<uint32_t>(value);
  return ok;
}

uint32_t MbusLeToInt(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  const size_t n = std::min<size_t>(bytes.size(), 4);
  // Starts at the highest byte, so 34h 12h becomes 1234h; an empty span gives 0.
  for (size_t i = n; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

std::string MbusManufacturerText(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2) return std::string();
  // Each letter takes five bits, with 1 standing for 'A'. 43h 04h makes 0443h, which splits into
  // 1, 2 and 3; the top bit is not used.
  const unsigned v = bytes[0] | (bytes[1] << 8);
  std::string text;
  text += static_cast<char>(((v >> 10) & 31) + 64);
  text += static_cast<char>(((v >> 5) & 31) + 64);
  text += static_cast<char>((v & 31) + 64);
  return text;
}

const char* MbusMediumText(uint8_t medium) {
  return medium < std::size(kMbusMediumTable) ? kMbusMediumTable[medium] : "Unknown";
}

MBUS_FRAME MbusShortRequest(uint8_t control, uint8_t address) {
  MBUS_FRAME frame;
  MbusFrameInit(frame, kMbusShort);
  frame.control = control;
  frame.address = address;
  return frame;
}

MBUS_FRAME MbusLongRequest(uint8_t control, uint8_t address, uint8_t ci, std::span<const uint8_t> data) {
  MBUS_FRAME frame;
  MbusFrameInit(frame, kMbusLong);
  frame.control = control;
  frame.address = address;
  frame.control_information = ci;
  // Data beyond 252 bytes are dropped, and the copy below uses the same cut length, so it stays
  // inside the array.
  frame.data_length = static_cast<uint8_t>(std::min(data.size(), kMbusMaxData));
  std::copy_n(data.begin(), frame.data_length, frame.data.begin());
  return frame;
}

MBUS_FRAME MbusLinkReset(uint8_t address) { return MbusShortRequest(0x40, address); }

MBUS_FRAME MbusApplicationReset(uint8_t address) { return MbusLongRequest(0x53, address, 0x50, {}); }

MBUS_FRAME MbusApplicationResetParam(uint8_t address, uint8_t parameter) {
  const uint8_t data[1] = {parameter};
  return MbusLongRequest(0x53, address, 0x50, data);
}

MBUS_FRAME MbusSelection(std::span<const uint8_t, 4> identification) {
  // The four FFh are wildcards for the two manufacturer bytes, the version and the medium. The
  // eight data bytes make L = 11.
  const uint8_t data[8] = {identification[0], identification[1], identification[2], identification[3],
                           0xFF, 0xFF, 0xFF, 0xFF};
  return MbusLongRequest(0x53, kMbusSecondaryAddress, 0x52, data);
}

// The two codes differ in bit 20h, the frame count bit. A slave takes a changed bit as a request
// for its next telegram and an unchanged one as a repeat, so the caller has to toggle it.
MBUS_FRAME MbusReqUd2(uint8_t address, bool fcb) { return MbusShortRequest(fcb ? 0x7B : 0x5B, address); }

MBUS_FRAME MbusSetPrimaryAddress(uint8_t address, uint8_t new_address) {
  // The data form one ordinary record: DIF 01h announces an 8-bit integer and VIF 7Ah the bus
  // address.
  const uint8_t data[3] = {0x01, 0x7A, new_address};
  return MbusLongRequest(0x53, address, 0x51, data);
}

MBUS_FRAME MbusAddressReadout(uint8_t address) {
  // DIF 08h selects a value for readout and carries no data, so the record ends with the VIF.
  const uint8_t data[2] = {0x08, 0x7A};
  return MbusLongRequest(0x53, address, 0x51, data);
}

// Tests run in the order of the bytes, so a fault is reported as soon as its byte is there and no
// test reads beyond `n`.
MbusAnswerStep MbusCheckAnswer(std::span<const uint8_t> received, MBUS_FRAME* frame) {
  MbusAnswerStep step;
  const size_t n = received.size();
  if (n == 0) return step;
  // The first byte alone decides; bytes after E5h do not change the result.
  if (received[0] == kMbusAck) {
    step.state = MbusAnswerState::kAck;
    step.expected = 1;
    return step;
  }
  if (received[0] != 0x68) {
    step.state = MbusAnswerState::kBadStart;
    return step;
  }
  if (n < 2) return step;
  // Known from the first L, before its repetition has confirmed it. An L below 3 gives 8 or less,
  // which MbusFrameFromBytes later refuses as too short.
  step.expected = static_cast<size_t>(received[1]) + 6;
  if (n >= 3 && received[2] != received[1]) {
    step.state = MbusAnswerState::kBadLength;
    return step;
  }
  if (n >= 4 && received[3] != 0x68) {
    step.state = MbusAnswerState::kBadSecondStart;
    return step;
  }
  if (n < step.expected) return step;
  MBUS_FRAME scratch;
  MBUS_FRAME& into = frame ? *frame : scratch;
  // Bytes past the expected length are left out of the check. A control frame (L = 3, nine bytes)
  // also passes, as a long frame without data.
  step.state = MbusFrameFromBytes(into, received.first(step.expected)) ? MbusAnswerState::kLong
                                                                       : MbusAnswerState::kBadFrame;
  return step;
}

std::string MbusAnswerFaultText(MbusAnswerState state, std::span<const uint8_t> received) {
  // Lets the texts name a byte that was not received, shown as 00.
  const auto at = [&received](size_t i) -> uint8_t { return i < received.size() ? received[i] : 0; };
  switch (state) {
    case MbusAnswerState::kBadStart:
      return "Получен байт 0x" + MbusHex2(at(0)) + " вместо 0x68...";
    case MbusAnswerState::kBadLength:
      return "Ошибка в байте длины 0x" + MbusHex2(at(2)) + " вместо " + MbusHex2(at(1));
    case MbusAnswerState::kBadSecondStart:
      return "Получен 3-й байт 0x" + MbusHex2(at(3)) + " вместо 0x68...";
    case MbusAnswerState::kBadFrame:
      return "Ошибка в ответном LONG пакете...";
    default:
      return std::string();
  }
}

std::string MbusIdentificationText(std::span<const uint8_t> identification) {
  uint32_t value = 0;
  // The result can be ignored because a bad nibble already leaves 0 in `value`. Leading zeros are
  // lost: 01234567 is shown as 1234567.
  MbusBcdToInt(identification, &value);
  return std::to_string(value);
}

bool MbusParseAddress(const std::string& text, uint8_t* address, std::array<uint8_t, 4>* identification) {
  if (text.empty()) return false;
  // Length alone separates the two meanings. A small identification number needs leading zeros:
  // "123" is primary address 123, "0123" is identification number 123.
  if (text.size() <= 3) {
    const auto value = foundation::ReadFieldInteger(text, 0, kMbusMaxTypedAddress);
    if (!value) return false;
    *address = static_cast<uint8_t>(*value);
    return true;
  }
  if (text.size() > 8) return false;
  // Collected in a local array so that a bad character halfway leaves the caller's values as they
  // were.
  std::array<uint8_t, 4> number{};
  size_t digit = 0;
  for (size_t i = text.size(); i-- > 0; ++digit) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    // Digits are taken from the right, two to a byte with the first in the low nibble: "1234"
    // gives 34h 12h 00h 00h.
    number[digit / 2] |= static_cast<uint8_t>((c - '0') << (digit % 2 ? 4 : 0));
  }
  *identification = number;
  *address = kMbusSecondaryAddress;
  return true;
}

std::string MbusAddressRangeText(const std::string& text) {
  // Must split at the same length as MbusParseAddress, or the message names the wrong range.
  return text.size() <= 3 ? foundation::FieldRangeMessage(text, 0, kMbusMaxTypedAddress)
                          : foundation::FieldRangeMessage(text, 0, 99999999);
}

namespace {

// Cuts blanks and control characters from both ends. The cast to unsigned keeps the bytes of
// Cyrillic letters from counting as negative and being cut too.
std::string MbusCmdTrim(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

}  // namespace

bool MbusCmdStartsWithDigit(const std::string& text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

std::optional<uint8_t> MbusCmdParseByte(const std::string& text) {
  // The number is the first word: a built-in item follows it with its name.
  const std::string trimmed = MbusCmdTrim(text);
  const std::string word = trimmed.substr(0, trimmed.find_first_of(" \t"));
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    // Two digits at most after the prefix, so the 8-bit value below cannot overflow.
    if (word.size() > 4) return std::nullopt;
    uint8_t value = 0;
    for (size_t i = 2; i < word.size(); ++i) {
      if (!IsHexDigit(word[i])) return std::nullopt;
      value = static_cast<uint8_t>(value * 16 + HexCharToNibble(word[i]));
    }
    return value;
  }
  const auto value = foundation::ReadFieldInteger(word, 0, 255);
  if (!value) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

// Items go into a local vector and reach `buffer` only when the whole list is accepted, so a
// refusal leaves it unchanged.
std::optional<size_t> MbusCmdParseBytes(const std::string& text, std::span<uint8_t> buffer, std::string* refused) {
  static constexpr const char* kSeparators = ",; \t";
  std::string rest = MbusCmdTrim(text);
  std::vector<uint8_t> bytes;
  bool after_blank = false;
  if (refused) refused->clear();
  while (!rest.empty()) {
    // The name of a built-in item after its number ends the list.
    if (after_blank && !MbusCmdStartsWithDigit(rest)) break;
    const size_t end = rest.find_first_of(kSeparators);
    const std::string item = rest.substr(0, end);
    const std::optional<uint8_t> byte = item.empty() ? std::nullopt : MbusCmdParseByte(item);
    if (!byte) {
      // An empty item has no text to show, so the remainder is reported: "1,,2" gives ",2".
      if (refused) *refused = item.empty() ? rest : item;
      return std::nullopt;
    }
    bytes.push_back(*byte);
    // A separator at the very end is accepted: "1," is the single byte 1.
    if (end == std::string::npos || end + 1 >= rest.size()) break;
    after_blank = rest[end] == ' ' || rest[end] == '\t';
    rest = MbusCmdTrim(rest.substr(end + 1));
  }
  // Every item is checked; more of them than the buffer holds are refused.
  if (bytes.size() > buffer.size()) return std::nullopt;
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  return bytes.size();
}

std::optional<uint8_t> MbusResetParamFromText(std::string_view text) {
  std::string_view digits = foundation::TrimField(text);
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    if (!IsHexDigit(c)) return std::nullopt;
    value = value << 4 | HexCharToNibble(c);
    // Tested after each digit, so a long text cannot overflow. "0050" passes as 50h, while "100"
    // is refused at its third digit.
    if (value > 0xFF) return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

std::string MbusResetParamRefusal(std::string_view text) {
  return "Значение «" + std::string(foundation::TrimField(text)) + "» не принято: введите HEX число от 00 до FF";
}

std::string MbusCmdDataRefusal(const std::string& text) {
  std::array<uint8_t, kMbusMaxData> data{};
  std::string refused;
  // An empty text yields a count of 0, which is still a value and therefore accepted.
  if (MbusCmdParseBytes(text, data, &refused)) return std::string();
  // No refused item together with a failure means that the list was too long.
  if (refused.empty()) return "Данные: " + foundation::ListLimitMessage(kMbusMaxData, "байтов");
  return "Данные: " + foundation::FieldRangeMessage(refused, 0, 255);
}

}  // namespace heat
