/*
 * Builds request packets byte by byte in a caller's 128-byte area, and the small data records that
 * EPROM writes carry. A builder first calls RequestHeader, which clears the area and fills bytes 0
 * to 5, then writes its payload at fixed offsets, and ends with FinishSigned or FinishUnsigned,
 * which seal the packet and return the length from byte 0. That order has to stay: the header
 * wipes whatever was written before it, and the seal depends on the finished payload. The record
 * functions at the end touch no packet and keep no state.
 */
#include "radio/radio_requests.h"

#include <algorithm>
#include <cmath>

#include "radio/packet_format.h"

namespace radio {
namespace {

// `length` counts the whole packet with its CRC byte. Clearing the area keeps bytes of an earlier
// packet out of the fields a builder leaves unset. Only the low 24 bits of the addressee are sent:
// 0x081234 gives 0x34, 0x12, 0x08, and bits 24 to 31 are dropped.
void RequestHeader(RequestArea& p, int length, uint8_t type, uint32_t addressee, uint8_t option) {
  p.fill(0);
  p[0] = static_cast<uint8_t>(length);
  p[1] = type;
  p[2] = static_cast<uint8_t>(addressee & 0xFF);
  p[3] = static_cast<uint8_t>((addressee >> 8) & 0xFF);
  p[4] = static_cast<uint8_t>((addressee >> 16) & 0xFF);
  p[5] = option;
}

// Signing comes first because it fills bytes 6 to 9, which the CRC in the last byte must cover.
// Byte 0 must already hold the final length, since the span passed on is the whole area and not
// just the packet.
int FinishSigned(RequestArea& p, std::string_view password) {
  SignPacket(std::span<uint8_t>(p), password);
  SetPacketCrc(std::span<uint8_t>(p));
  return p[0];
}

// For the types whose payload starts at byte 6; signing them would overwrite that payload.
int FinishUnsigned(RequestArea& p) {
  SetPacketCrc(std::span<uint8_t>(p));
  return p[0];
}

// Writes byte by byte, so `at` needs no alignment: 0x01020304 is stored as 4, 3, 2, 1.
void PutLe32(RequestArea& p, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// The 13 extra bytes are 12 before the data and the CRC after it, so the longest write of 31 bytes
// makes 44. Empty data still builds a packet, with a count of 0.
int BuildEpromWritePacket(RequestArea& p, uint32_t addressee, uint8_t address, std::span<const uint8_t> data,
                          uint8_t option, std::string_view password) {
  // Too much data is refused, not cut, and the area keeps its old contents, so a caller must look
  // at the returned length before sending.
  if (data.size() > static_cast<size_t>(kMaxEpromWriteBytes)) return 0;
  const int n = static_cast<int>(data.size());
  RequestHeader(p, n + 13, 'E', addressee, option);
  p[10] = address;
  p[11] = static_cast<uint8_t>(n);
  std::copy(data.begin(), data.end(), p.begin() + 12);
  return FinishSigned(p, password);
}

int BuildEpromReadPacket(RequestArea& p, uint32_t addressee, uint8_t address, uint8_t count, std::string_view password) {
  RequestHeader(p, 13, 'e', addressee, 0);
  p[10] = address;
  p[11] = count;
  return FinishSigned(p, password);
}

// The 16-bit address, low byte first, makes this one byte longer than the EPROM read: 0x0123 goes
// out as 0x23, 0x01.
int BuildRamReadPacket(RequestArea& p, uint32_t addressee, uint16_t address, uint8_t count, std::string_view password) {
  RequestHeader(p, 14, 'a', addressee, 0);
  p[10] = static_cast<uint8_t>(address & 0xFF);
  p[11] = static_cast<uint8_t>(address >> 8);
  p[12] = count;
  return FinishSigned(p, password);
}

// Same layout as the RAM read; the type byte alone tells the two apart.
int BuildFlashReadPacket(RequestArea& p, uint32_t addressee, uint16_t address, uint8_t count,
                         std::string_view password) {
  RequestHeader(p, 14, 'm', addressee, 0);
  p[10] = static_cast<uint8_t>(address & 0xFF);
  p[11] = static_cast<uint8_t>(address >> 8);
  p[12] = count;
  return FinishSigned(p, password);
}

int BuildArchiveRequestPacket(RequestArea& p, uint32_t addressee, uint8_t days_back, std::string_view password) {
  RequestHeader(p, 12, 'h', addressee, 0);
  p[10] = days_back;
  return FinishSigned(p, password);
}

// The 16 bytes are 10 of header and signature, the parameter, four value bytes and the CRC.
int BuildParamWritePacket(RequestArea& p, uint32_t addressee, uint8_t param, uint32_t value,
                          std::string_view password) {
  RequestHeader(p, 16, 'P', addressee, 0);
  p[10] = param;
  PutLe32(p, 11, value);
  return FinishSigned(p, password);
}

// Longer data is cut without notice, unlike in the EPROM write: 200 bytes become 116, which gives
// length 128 with the CRC in the area's last byte.
int BuildParamCommandPacket(RequestArea& p, uint32_t addressee, uint8_t param, std::span<const uint8_t> data,
                            std::string_view password) {
  // The area holds 128 bytes: 12 of header, parameter and CRC.
  const size_t n = std::min<size_t>(data.size(), p.size() - 12);
  RequestHeader(p, static_cast<int>(n) + 12, 'P', addressee, 0);
  p[10] = param;
  std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n), p.begin() + 11);
  return FinishSigned(p, password);
}

// The option byte wraps: block 256 carries 0 there, just like block 0, and only the flash address
// tells them apart.
int BuildProgrammingPacket(RequestArea& p, uint32_t addressee, uint16_t flash_address, std::span<const uint8_t, 32> data,
                           uint32_t block_number, std::string_view password) {
  RequestHeader(p, 45, 'F', addressee, static_cast<uint8_t>(block_number & 0xFF));
  p[10] = static_cast<uint8_t>(flash_address & 0xFF);
  p[11] = static_cast<uint8_t>(flash_address >> 8);
  std::copy(data.begin(), data.end(), p.begin() + 12);
  return FinishSigned(p, password);
}

// Without a payload the packet is just the 10 bytes of header and signature plus the CRC.
int BuildRestartPacket(RequestArea& p, uint32_t addressee, std::string_view password) {
  RequestHeader(p, 11, 'U', addressee, 0);
  return FinishSigned(p, password);
}

int BuildZonePacket(RequestArea& p, uint32_t addressee, uint8_t master, uint8_t zone, uint8_t level,
                    std::string_view password) {
  RequestHeader(p, 14, 'Z', addressee, 0);
  p[10] = master;
  p[11] = zone;
  p[12] = level;
  return FinishSigned(p, password);
}

int BuildControlPacket(RequestArea& p, uint32_t addressee, uint8_t value, uint8_t second, uint8_t option,
                       std::string_view password) {
  RequestHeader(p, 13, 200, addressee, option);
  p[10] = value;
  p[11] = second;
  return FinishSigned(p, password);
}

int BuildCalibrationExtendPacket(RequestArea& p, uint32_t addressee, std::string_view password) {
  RequestHeader(p, 11, 'k', addressee, 0);
  return FinishSigned(p, password);
}

// A digit outside 0 to 9 gets the same code as digit 0.
uint8_t IrbasHundredthsCode(int digit) {
  static constexpr uint8_t kCodes[10] = {0, 20, 40, 70, 100, 120, 150, 180, 200, 220};
  return digit >= 0 && digit <= 9 ? kCodes[digit] : 0;
}

// For 12.75 the whole part 12 goes to bytes 10 to 13, tenths 7 to byte 15, and the second decimal
// 5 to byte 14 as its code 120.
int BuildIrbasValuePacket(RequestArea& p, uint32_t addressee, double reading, std::string_view password) {
  RequestHeader(p, 18, 'C', addressee, 0);
  // Every step truncates: 5.1 is stored just below itself and gives tenths 0
  // and hundredths 9, as the meters expect.
  const double whole = std::trunc(reading);
  const double fraction = reading - whole;
  const int tenths = static_cast<int>(fraction * 10);
  const int hundredths = static_cast<int>((fraction * 10 - tenths) * 10);
  // The step through int64_t is needed because casting a negative double straight to uint32_t is
  // undefined. A whole part of 2^32 or more in size is sent as 0.
  const uint32_t w = std::isfinite(whole) && std::fabs(whole) < 4294967296.0
                         ? static_cast<uint32_t>(static_cast<int64_t>(whole))
                         : 0;
  PutLe32(p, 10, w);
  p[14] = IrbasHundredthsCode(hundredths);
  p[15] = static_cast<uint8_t>(tenths);
  p[16] = 3;
  return FinishSigned(p, password);
}

// Returns success, not a length; the length is in p[0]. The operation 0x02001003 asks function 3
// for 2 registers from 0x0010.
bool BuildModbusRequestPacket(RequestArea& p, uint32_t addressee, uint32_t operation, std::span<const uint16_t> words,
                              std::string_view password) {
  const uint8_t function = operation & 0xFF;
  const uint8_t count = static_cast<uint8_t>(operation >> 24);
  const bool allowed = (function == 3 || function == 4 || function == 16) && count >= 1 && count <= 13;
  // Only function 16 carries register words, two bytes each: a count of 3 gives 21 bytes, the
  // limit of 13 gives 41.
  const int length = function == 16 && allowed ? 15 + 2 * count : 15;
  RequestHeader(p, length, 'b', addressee, 0);
  PutLe32(p, 10, operation);
  // A refused operation leaves the header and bytes 10 to 13 in the area, but neither signature
  // nor CRC.
  if (!allowed) return false;
  if (function == 16) {
    // With fewer words than the count, the remaining registers go out as 0, since the header
    // cleared the area.
    for (int i = 0; i < count && i < static_cast<int>(words.size()); ++i) {
      p[14 + 2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
      p[15 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
    }
  }
  FinishSigned(p, password);
  return true;
}

// The addressee in the header stays 0; the two 32-bit addresses travel in the payload, low byte
// first.
int BuildMasterPacket(RequestArea& p, uint8_t command, uint8_t argument, uint32_t addressee_ip, uint32_t sender_ip,
                      std::string_view password) {
  RequestHeader(p, 21, 1, 0, 0);
  p[10] = command;
  p[11] = argument;
  PutLe32(p, 12, addressee_ip);
  PutLe32(p, 16, sender_ip);
  return FinishSigned(p, password);
}

// Data past 34 bytes is dropped, so the packet is at most 46 bytes long.
int BuildStreamPacket(RequestArea& p, uint32_t addressee, uint8_t value, std::span<const uint8_t> data,
                      std::string_view password) {
  const size_t n = std::min<size_t>(data.size(), kMaxStreamBytes);
  RequestHeader(p, static_cast<int>(n) + 12, 'x', addressee, 0);
  p[10] = value;
  std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n), p.begin() + 11);
  return FinishSigned(p, password);
}

// Six header bytes, the command at 6 and the CRC at 7.
int BuildSensorRequestPacket(RequestArea& p, uint32_t addressee, uint8_t command) {
  RequestHeader(p, 8, 'y', addressee, 0);
  p[6] = command;
  return FinishUnsigned(p);
}

int BuildKeyFobCalibrationPacket(RequestArea& p, uint32_t addressee, uint8_t value) {
  RequestHeader(p, 8, 'c', addressee, 0);
  p[6] = value;
  return FinishUnsigned(p);
}

// Three equal copies of 5 bytes. The last byte of a copy brings its sum to 0 modulo 256: for
// 0x081234 the bytes 0x34, 0x12 and 0x08 add up to 0x4E, so it is 0xB2.
std::array<uint8_t, 15> IrbasIdRecord(uint32_t new_id) {
  std::array<uint8_t, 15> r{};
  const uint8_t lo = new_id & 0xFF, hi = (new_id >> 8) & 0xFF, year = (new_id >> 16) & 0xFF;
  for (int copy = 0; copy < 3; ++copy) {
    uint8_t* c = r.data() + copy * 5;
    c[0] = lo;
    c[1] = hi;
    c[2] = year;
    c[3] = 0;
    c[4] = static_cast<uint8_t>(0x100 - ((lo + hi + year) & 0xFF));
  }
  return r;
}

// Unlike the Irbas record this is a single copy without a check byte.
std::array<uint8_t, 4> TdvkIdRecord(uint32_t new_id) {
  return {static_cast<uint8_t>(new_id & 0xFF), static_cast<uint8_t>((new_id >> 8) & 0xFF),
          static_cast<uint8_t>((new_id >> 16) & 0xFF), 0};
}

// A short password is padded with spaces and a long one cut at 8 characters. The ninth byte is the
// inverted low byte of the sum: eight spaces add up to 256, so it is 0xFF.
std::array<uint8_t, 9> PasswordRecord(std::string_view eight_chars) {
  std::array<uint8_t, 9> r{};
  unsigned sum = 0;
  for (size_t i = 0; i < 8; ++i) {
    r[i] = i < eight_chars.size() ? static_cast<uint8_t>(eight_chars[i]) : ' ';
    sum += r[i];
  }
  r[8] = static_cast<uint8_t>(~sum & 0xFF);
  return r;
}

// Each value is followed by its inverse, so a reader can tell a damaged byte: 5 is stored as 5,
// 250.
std::array<uint8_t, 6> CounterCorrectionRecord(uint8_t a, uint8_t b, uint8_t c) {
  return {a, static_cast<uint8_t>(~a), b, static_cast<uint8_t>(~b), c, static_cast<uint8_t>(~c)};
}

// 0x1234 is stored as 0x34, 0xCB, 0x12, 0xED.
std::array<uint8_t, 4> CarrierFrequencyRecord(uint16_t word) {
  const uint8_t lo = word & 0xFF, hi = word >> 8;
  return {lo, static_cast<uint8_t>(~lo), hi, static_cast<uint8_t>(~hi)};
}

// Keeps all 32 bits, where the id records above drop the top byte.
std::array<uint8_t, 4> KeyFobNumberRecord(uint32_t number) {
  return {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number >> 16),
          static_cast<uint8_t>(number >> 24)};
}

// Only the period bytes are paired with inverses: 600 is 0x0258 and gives 0x58, 0xA7, 0x02, 0xFD.
std::array<uint8_t, 8> ParamSetRecord(uint8_t answer_wait, uint8_t attempts, uint16_t period, uint8_t inputs,
                                      uint8_t service_period) {
  const uint8_t lo = period & 0xFF, hi = period >> 8;
  return {answer_wait, attempts, lo, static_cast<uint8_t>(~lo), hi, static_cast<uint8_t>(~hi), inputs, service_period};
}

std::array<uint8_t, 8> IrbasParamSetRecord(uint8_t answer_wait, uint8_t attempts, int period_seconds, uint8_t inputs,
                                           uint8_t service_period) {
  // Four bytes of 255 cannot come from ParamSetRecord, where each period byte stands beside its
  // inverse, so this set stays distinct from every real period, the capped one included.
  if (period_seconds < 0) return {answer_wait, attempts, 255, 255, 255, 255, inputs, service_period};
  // The unit is two seconds and an odd second is lost: 601 gives 300. From 131072 seconds on the
  // value stays at 0xFFFF.
  const int units = period_seconds / 2;
  return ParamSetRecord(answer_wait, attempts, static_cast<uint16_t>(units > 0xFFFF ? 0xFFFF : units), inputs,
                        service_period);
}

}  // namespace radio
