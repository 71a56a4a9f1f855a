/*
 * Builds the fixed probe requests of several instruments and judges their answers, without doing
 * any input or output itself. A caller sends what a request function returns and passes the
 * received bytes to the matching check. Frames are closed by a complemented 8-bit sum, a Modbus
 * CRC or nothing at all, depending on the instrument. Results differ in form too: some checks
 * return a bool, the fault texts are empty on success, and Tem106Serial is empty on failure.
 */
#include "instruments/link_probes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"

namespace link_probes {

namespace {

// Adding the result to the summed bytes gives 0xFF modulo 256. The length is cut to 16 bits, so
// spans must stay below 65536 bytes.
uint8_t ComplementOfSum(std::span<const uint8_t> bytes) {
  return static_cast<uint8_t>(~Sum8(bytes.data(), static_cast<uint16_t>(bytes.size())));
}

// A TEM-106 answer of `length` bytes: AA, the address and its complement,
// ..., and the sum byte that makes the 8-bit sum of the frame 0xFF.
bool Tem106FrameOk(std::span<const uint8_t> answer, size_t length) {
  // Both tests guard the fixed indexes and first(length) below.
  if (answer.size() < length || length < 7) return false;
  const std::span<const uint8_t> frame = answer.first(length);
  // The cast is needed because ~ works on an int: without it the right side would be negative and
  // never equal a byte.
  return frame[0] == 0xAA && frame[2] == static_cast<uint8_t>(~frame[1]) && Sum8(frame) == 0xFF;
}

}  // namespace

std::array<uint8_t, 7> Tem106IdentRequest(uint8_t a) {
  std::array<uint8_t, 7> r{0x55, a, static_cast<uint8_t>(~a), 0x00, 0x00, 0x00, 0};
  // An address and its complement add up to 0xFF, so this check byte is 0xAB for each address:
  // 0x55 + 0xFF leaves 0x54, whose complement is 0xAB.
  r[6] = ComplementOfSum(std::span<const uint8_t>(r).first(6));
  return r;
}

bool Tem106IdentAnswerOk(std::span<const uint8_t> answer) {
  if (!Tem106FrameOk(answer, 14)) return false;
  wire::ByteReader reader(answer);
  reader.Skip(6);
  const std::span<const uint8_t> name = reader.Take(4);
  // Only the first four characters of the name, bytes 6 to 9, are compared; what follows them is
  // not looked at.
  return reader.ok() && std::memcmp(name.data(), "TEM-", 4) == 0;
}

std::array<uint8_t, 10> Tem106SerialRequest(uint8_t a) {
  std::array<uint8_t, 10> r{0x55, a, static_cast<uint8_t>(~a), 0x0F, 0x01, 0x03, 0x01, 0x52, 0x0C, 0};
  r[9] = ComplementOfSum(std::span<const uint8_t>(r).first(9));
  return r;
}

std::string Tem106Serial(std::span<const uint8_t> answer) {
  if (!Tem106FrameOk(answer, 19)) return "";
  wire::ByteReader reader(answer);
  reader.Skip(6);
  // Bytes 6 to 9, high byte first: 00 01 E2 40 gives "123456". A serial number of zero gives "0",
  // distinct from the empty failure result.
  const uint32_t value = reader.U32Be();
  return reader.ok() ? std::to_string(value) : "";
}

std::array<uint8_t, 3> Sa94Request(uint32_t n) {
  // Splits the number into 6, 7 and 7 bits, with the top bit set in the first byte only. 123456
  // becomes C7 44 40. The largest six-digit number, 999999, gives 61 in the first group and still
  // fits below the 0xC0 bits; numbers of 2^20 and above would not.
  return {static_cast<uint8_t>(0xC0 | (n >> 14)), static_cast<uint8_t>((n >> 7) & 0x7F),
          static_cast<uint8_t>(n & 0x7F)};
}

std::array<uint8_t, 9> SptStartRequest(uint8_t a) {
  std::array<uint8_t, 9> r{0x10, a, 0x3F, 0x00, 0x00, 0x00, 0x00, 0, 0x16};
  // The sum leaves out the start byte 0x10 and the end byte 0x16; for address 0 it is 0x3F and the
  // check byte 0xC0.
  r[7] = ComplementOfSum(std::span<const uint8_t>(r).subspan(1, 6));
  return r;
}

std::string SptStartAnswerError(std::span<const uint8_t> answer) {
  // The first eight bytes; those the answer lacks read as 0.
  uint8_t b[8] = {};
  wire::ByteReader(answer).Read(std::span<uint8_t>(b, std::min(answer.size(), sizeof b)));
  // The size test keeps the zero padding of a short answer from being judged as received data; the
  // padding serves the error text below.
  if (answer.size() >= 8 && b[0] == 0x10 && b[2] == 0x3F && b[3] == 0x54 && b[4] == 0x2B &&
      b[6] == ComplementOfSum(std::span<const uint8_t>(b).subspan(1, 5)) && b[7] == 0x16) {
    return "";
  }
  char text[160];
  std::snprintf(text, sizeof text, "Ошибочные данные в ответе теплосчетчика (%02x %02x %02x %02x %02x)", b[0], b[2],
                b[3], b[4], b[7]);
  return text;
}

std::array<uint8_t, 9> Spt943SerialRequest() {
  std::array<uint8_t, 9> r{0x10, 0x00, 0x45, 0x09, 0x00, 0x01, 0x00, 0, 0x16};
  r[7] = ComplementOfSum(std::span<const uint8_t>(r).subspan(1, 6));
  return r;
}

bool Spt943Serial(std::span<const uint8_t> answer, std::string& serial) {
  wire::ByteReader reader(answer);
  const uint8_t start = reader.U8();
  reader.Skip(1);
  const uint8_t function = reader.U8();
  reader.Skip(52);
  const std::span<const uint8_t> digits = reader.Take(8);
  reader.Skip(4);
  const uint8_t check = reader.U8();
  const uint8_t end = reader.U8();
  // The reads above add up to 69 bytes: the serial is at 55 to 62, the check at 67 and the end at
  // 68. ok() is tested first, so subspan(1, 66) is reached only with enough bytes. On failure
  // `serial` keeps its old value.
  if (!reader.ok() || start != 0x10 || function != 0x45 || check != ComplementOfSum(answer.subspan(1, 66)) ||
      end != 0x16) {
    return false;
  }
  serial.assign(reinterpret_cast<const char*>(digits.data()), digits.size());
  return true;
}

std::array<uint8_t, 15> Vkt7LinkRequest(uint8_t a) {
  std::array<uint8_t, 15> r{0xFF, 0xFF, a, 0x10, 0x3F, 0xFF, 0x00, 0x00, 0xCC, 0x80, 0x00, 0x00, 0x00, 0, 0};
  // The CRC covers bytes 2 to 12, without the two leading FF, and goes out low byte first.
  const uint16_t crc = ModbusCrc16(r.data() + 2, 11);
  r[13] = static_cast<uint8_t>(crc & 0xFF);
  r[14] = static_cast<uint8_t>(crc >> 8);
  return r;
}

std::array<uint8_t, 8> Cc101Request(uint8_t a) {
  std::array<uint8_t, 8> r{a, 0x03, 0x15, 0x00, 0x00, 0x00, 0, 0};
  const uint16_t crc = ModbusCrc16(r.data(), 6);
  // High byte first, the reverse of Vkt7LinkRequest; Cc101ProbeAnswerFault expects the same order
  // in the answer.
  r[6] = static_cast<uint8_t>(crc >> 8);
  r[7] = static_cast<uint8_t>(crc & 0xFF);
  return r;
}

std::string Cc101ProbeAnswerFault(std::span<const uint8_t> answer, uint8_t address) {
  // The exact length comes first because the later tests use fixed indexes up to 6. Address 0
  // accepts an answer from any address.
  if (answer.size() != 7) return "Получено неверное число байтов: " + std::to_string(answer.size());
  const uint16_t crc = ModbusCrc16(answer.data(), 5);
  if (answer[5] != (crc >> 8) || answer[6] != (crc & 0xFF)) return "Ошибка в контрольной сумме ответа...";
  if ((address != 0 && answer[0] != address) || answer[1] != 0x03 || answer[2] != 0x15)
    return "Ответ не соответствует запросу";
  return {};
}

std::array<uint8_t, 3> UvlRequest(bool over_line_block) {
  return {static_cast<uint8_t>(over_line_block ? 0x82 : 0x81), 0x00, 0x00};
}

std::array<uint8_t, 16> MakeEthFindRequest(char family_digit) {
  std::array<uint8_t, 16> r{};
  // Copies 13 characters without a terminator; the last, at index 12, is then replaced by the
  // family digit, and bytes 13 to 15 stay zero.
  std::memcpy(r.data(), "VORTAN_FIND_1", 13);
  r[12] = static_cast<uint8_t>(family_digit);
  return r;
}

bool IsValidLbneStateRecord(std::span<const uint8_t> answer) {
  wire::ByteReader reader(answer);
  const std::span<const uint8_t> record = reader.Take(kLbneStateSize);
  if (!reader.ok() || record[0] != 'I' || record[2] != 0x84) return false;
  // The record carries its own balancing byte, so the whole sum must be 0 modulo 256, not 0xFF as
  // in the TEM-106 frames.
  return Sum8(record.data(), static_cast<uint16_t>(record.size())) == 0;
}

// The signature fits answer_check, which sees the answer while it grows; the empty test is needed
// because back() on an empty span is undefined.
bool EndsWithPrompt(std::span<const uint8_t> answer) { return !answer.empty() && answer.back() == '>'; }

bool EndsWithCrLf(std::span<const uint8_t> answer) {
  return answer.size() >= 2 && answer[answer.size() - 2] == '\r' && answer.back() == '\n';
}

}  // namespace link_probes
