/*
 * Checks the head of answer datagrams and assembles requests from records of type, length and
 * value. The typed adders of RequestRecords all end in AddBytes, which keeps each value within its
 * one-byte length. BuildDeviceRequest puts the head before the finished records and may add the
 * password behind them. JudgeWriteFlags then reads the flags that come back for a write.
 */
#include "network/search_v2_frames.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/byte_writer.h"
#include "foundation/text_hex.h"
#include "network/find2_device.h"
#include "platform/codepage.h"

namespace network {

AnswerHead CheckAnswerHead(const uint8_t* data, size_t length, MacAddress* mac, unsigned* declared,
                           unsigned* direction) {
  // Null data is read as an empty datagram and ends as kBadLength.
  wire::ByteReader reader(data, data ? length : 0);
  const unsigned size = reader.U16Le();
  const unsigned dir = reader.U8();
  // Both values are handed out before any check, so a rejected datagram can be logged with them.
  if (declared) *declared = size;
  if (direction) *direction = dir;
  // The declared size counts the head and itself and must match exactly, so trailing bytes are
  // refused as well as missing ones.
  if (!reader.ok() || size != length) return AnswerHead::kBadLength;
  if (dir != kDirectionAnswer) return AnswerHead::kBadDirection;
  MacAddress m;
  // A datagram of 3 to 8 bytes can declare its true size and still be too short for a MAC; *mac
  // then stays untouched.
  if (!reader.Read(std::span<uint8_t>(m.b, 6))) return AnswerHead::kBadLength;
  if (mac) *mac = m;
  return AnswerHead::kOk;
}

std::string HexList(const uint8_t* data, size_t length) {
  std::string text;
  text.reserve(length * 3);
  for (size_t i = 0; i < length; ++i) {
    if (i) text += ',';
    text += NibbleToHexChar(data[i] >> 4);
    text += NibbleToHexChar(data[i] & 0x0F);
  }
  return text;
}

std::string_view CutUtf8(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte dropped. With a limit of 255, a two-byte letter at 254 and 255
  // moves end back to 254.
  size_t end = limit;
  // Step back over continuation bytes so that no letter is split.
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void RequestRecords::AddBytes(uint8_t type, const uint8_t* value, size_t n) {
  // The length must fit one byte: without the cut, 300 bytes would be announced as 44.
  n = std::min(n, kMaxRecordValue);
  bytes_.push_back(type);
  bytes_.push_back(static_cast<uint8_t>(n));
  // An empty value still leaves a record of length 0, and its pointer is not used.
  if (n) bytes_.insert(bytes_.end(), value, value + n);
}

void RequestRecords::AddByte(uint8_t type, uint8_t value) { AddBytes(type, &value, 1); }
void RequestRecords::AddIp(uint8_t type, const IpAddress& ip) { AddBytes(type, ip.b, 4); }
void RequestRecords::AddMac(uint8_t type, const MacAddress& mac) { AddBytes(type, mac.b, 6); }

void RequestRecords::AddU32(uint8_t type, uint32_t value) {
  uint8_t b[4];
  wire::ByteWriter(b, 4).PutU32Le(value);
  AddBytes(type, b, 4);
}

void RequestRecords::AddRaw(uint8_t type, std::string_view bytes) {
  AddBytes(type, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void RequestRecords::AddUtf8(uint8_t type, std::string_view utf8) { AddRaw(type, CutUtf8(utf8, kMaxRecordValue)); }

// Converted before the cut in AddBytes: code page 1251 has one byte per letter, so cutting there
// splits none.
void RequestRecords::AddCp1251(uint8_t type, std::string_view utf8) { AddRaw(type, cp::Utf8ToCp1251(utf8)); }

std::vector<uint8_t> BuildDeviceRequest(const FIND2_DEVICE& device, const RequestRecords& records,
                                        const std::string& write_password) {
  // Works on a copy, so the caller's records never gain the password.
  RequestRecords all = records;
  if (device.Flags.Value != 0) all.AddUtf8(kPasswordType, write_password);
  std::vector<uint8_t> out(kHeadSize + all.Bytes().size());
  wire::ByteWriter writer(out.data(), out.size());
  // The length includes the head: a single one-byte record gives 9 + 3 = 12.
  writer.PutU16Le(static_cast<uint16_t>(out.size()));
  writer.PutU8(kDirectionRequest);
  writer.PutBytes(std::span<const uint8_t>(device.Mac.Value.b, 6));
  writer.PutBytes(all.Bytes());
  return out;
}

WriteOutcome JudgeWriteFlags(uint8_t flags) {
  // Bit 0 counts only together with bit 1: 3 is a wrong password, 2 and 6 are refusals, 1 alone is
  // done.
  if (flags & 2) return (flags & 1) ? WriteOutcome::kWrongPassword : WriteOutcome::kRefused;
  return (flags & 4) ? WriteOutcome::kDoneRestartNeeded : WriteOutcome::kDone;
}

}  // namespace network
