/*
 * Decodes five kinds of radio packet into structs, and builds or checks the four-byte records and
 * the threshold byte of the module memory. The packet readers share one path: FrameFits tests
 * size, length byte and type, then a ByteReader skips the two header bytes, IdAt takes the
 * identifier and the remaining fields follow in packet order. The reads are not tested one by one;
 * ok() is asked at the end and a failure gives an empty optional. FormatGdPercent and
 * SensorTypeText skip the frame test and look only at the bytes they need.
 */
#include "gas/gdu_radio.h"

#include <cmath>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"

namespace gas {

namespace {

// The packet's frame: its length byte names all its bytes, its type is
// `type` and it holds at least `min_size` bytes (the CRC included).
bool FrameFits(std::span<const uint8_t> packet, uint8_t type, size_t min_size) {
  // The separate test for two bytes protects the index reads whatever min_size is. As the length
  // is one byte, a packet over 255 bytes cannot match.
  return packet.size() >= min_size && packet.size() >= 2 && packet[0] == packet.size() && packet[1] == type;
}

// Consumes three bytes, number low byte first: 34 12 19 in hex gives Number 0x1234 and Year 25.
BLOCK_ID IdAt(wire::ByteReader& r) {
  BLOCK_ID id;
  id.Number = r.U16Le();
  id.Year = r.U8();
  return id;
}

}  // namespace

std::optional<GduSensorData> ReadGduSensorPacket(std::span<const uint8_t> packet) {
  // Bytes 0..18 and the CRC.
  if (!FrameFits(packet, kGduSensorPacket, kGduSensorBytesKept)) return std::nullopt;
  wire::ByteReader r(packet);
  r.Skip(2);
  GduSensorData d;
  d.id = IdAt(r);
  d.element_type = r.U8();
  // Bytes 6..9 are passed over; the fields after them start at byte 10, which puts the float at
  // bytes 14..17, where FormatGdPercent also reads it.
  r.Skip(4);
  d.version_or_code = r.U16Le();
  d.state = r.U16Le();
  const uint32_t bits = r.U32Le();
  // Copying the bits turns the integer into a float without an aliasing violation; U32Le has
  // already settled the byte order.
  std::memcpy(&d.percent, &bits, sizeof d.percent);
  d.threshold = r.U8();
  // A second reader starts again at byte 0, because kept holds the raw packet start, header
  // included, and r has moved on.
  wire::ByteReader head(packet);
  head.Read(d.kept);
  if (!r.ok() || !head.ok()) return std::nullopt;
  return d;
}

std::optional<GduKioState> ReadGduKioStatePacket(std::span<const uint8_t> packet) {
  // 23 is 2 header bytes, 3 of identifier, 5 skipped, 12 LED bytes and the CRC.
  if (!FrameFits(packet, kGduKioStatePacket, 23)) return std::nullopt;
  wire::ByteReader r(packet);
  r.Skip(2);
  GduKioState s;
  s.id = IdAt(r);
  r.Skip(5);
  for (auto& led : s.leds) led = r.U8() & 7;
  if (!r.ok()) return std::nullopt;
  return s;
}

std::optional<GduAck> ReadGduAckPacket(std::span<const uint8_t> packet) {
  if (!FrameFits(packet, kGduAckPacket, 8)) return std::nullopt;
  wire::ByteReader r(packet);
  r.Skip(2);
  GduAck a;
  a.id = IdAt(r);
  r.Skip(1);
  a.request_type = r.U8();
  if (!r.ok()) return std::nullopt;
  return a;
}

std::optional<GduEpromBytes> ReadGduEpromPacket(std::span<const uint8_t> packet) {
  if (!FrameFits(packet, kGduEpromPacket, 9)) return std::nullopt;
  // The data lies between byte 8 and the CRC.
  wire::ByteReader r(packet.first(packet.size() - 1));
  r.Skip(2);
  GduEpromBytes e;
  e.id = IdAt(r);
  r.Skip(1);
  e.address = r.U8();
  const uint8_t count = r.U8();
  // The count comes from the packet itself. In a packet of 12 bytes 3 are left for data, so a
  // count of 4 fails the test below.
  const auto bytes = r.Take(count);
  if (!r.ok()) return std::nullopt;
  e.bytes.assign(bytes.begin(), bytes.end());
  return e;
}

std::optional<GduStreamData> ReadGduStreamPacket(std::span<const uint8_t> packet) {
  if (!FrameFits(packet, kGduStreamPacket, 8)) return std::nullopt;
  // The CRC is cut off first, so that rest() returns data only; a packet of 8 bytes is valid and
  // carries none.
  wire::ByteReader r(packet.first(packet.size() - 1));
  r.Skip(2);
  GduStreamData s;
  s.id = IdAt(r);
  r.Skip(1);
  const uint8_t control = r.U8();
  // A control byte of 0x85 gives control 5 and more true.
  s.control = control & 0x7F;
  s.more = (control & 0x80) != 0;
  const auto data = r.rest();
  if (!r.ok()) return std::nullopt;
  s.data.assign(data.begin(), data.end());
  return s;
}

std::string FormatGdPercent(std::span<const uint8_t> packet) {
  wire::ByteReader r(packet);
  r.Skip(14);
  const uint32_t bits = r.U32Le();
  if (!r.ok()) return "-";
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return FormatFloat2(value) + " %";
}

std::string SensorTypeText(std::span<const uint8_t> packet) {
  // A packet of five bytes or fewer has no type byte and is reported as "MIPEX".
  return packet.size() > 5 && packet[5] == 0 ? "DYNAMENT" : "MIPEX";
}

double MipexTemperature(uint16_t code) { return code * 0.0672 - 117.1; }

std::array<uint8_t, 4> GduIdRecord(BLOCK_ID id) {
  std::array<uint8_t, 4> r{static_cast<uint8_t>(id.Number & 0xFF), static_cast<uint8_t>(id.Number >> 8), id.Year, 0};
  // For 0x1234 and year 25 the bytes are 34 12 19 in hex, their sum 5F and the check A0. The outer
  // cast is needed because ~ works on an int and sets the high bits.
  r[3] = static_cast<uint8_t>(~static_cast<uint8_t>(r[0] + r[1] + r[2]));
  return r;
}

std::array<uint8_t, 4> GduDateRecord(int day, int month, int year) {
  std::array<uint8_t, 4> r{static_cast<uint8_t>(day), static_cast<uint8_t>(month),
                           static_cast<uint8_t>(static_cast<unsigned>(year - 2000) & 0xFF), 0};
  // For 15 June 2024 the sum is 15 + 6 + 24 = 45 and the check 211. A sum of 0 gives 0x100, which
  // the cast turns into 0.
  r[3] = static_cast<uint8_t>(0x100 - ((r[0] + r[1] + r[2]) & 0xFF));
  return r;
}

bool GduDateRecordValid(std::span<const uint8_t, 4> record) {
  // The sum is formed as an int and cut to eight bits. Four zero bytes pass; four 0xFF bytes do
  // not, since 1020 leaves 252.
  return static_cast<uint8_t>(record[0] + record[1] + record[2] + record[3]) == 0;
}

std::string GduDateRecordText(std::span<const uint8_t, 4> record) {
  return foundation::CFormat("%02u/%02u/%04u", record[0], record[1], 2000u + record[2]);
}

uint32_t GduDateParamValue(std::span<const uint8_t, 4> record) {
  // The last byte is widened before the shift, as a value of 128 or more would reach the sign bit
  // of an int. The record 15, 6, 24, 211 gives 0xD318060F.
  return record[0] | (record[1] << 8) | (record[2] << 16) | (static_cast<uint32_t>(record[3]) << 24);
}

std::vector<std::array<uint8_t, 4>> GduValidDateRecords(std::span<const uint8_t> table) {
  std::vector<std::array<uint8_t, 4>> out;
  // The bound drops an incomplete record of one to three bytes at the end of the table.
  for (size_t at = 0; at + 4 <= table.size(); at += 4) {
    std::array<uint8_t, 4> rec{table[at], table[at + 1], table[at + 2], table[at + 3]};
    if (GduDateRecordValid(rec)) out.push_back(rec);
  }
  return out;
}

GduThresholdEntry ReadGduThreshold(std::string_view text) {
  GduThresholdEntry e;
  // The lower limit is far below 0.1 so that small and negative numbers get through to the Ignore
  // branch; the upper one is the largest value a byte of hundredths holds. The outcome starts as
  // Refuse, so the refusing branches only set the message.
  const auto value = foundation::ReadFieldDecimal(text, -1e9, 2.55);
  if (!value) {
    e.message = foundation::FieldRangeMessage(text, 0.1, 2.55, 2);
    return e;
  }
  if (*value < 0.1) {
    e.outcome = GduThresholdEntry::Ignore;
    return e;
  }
  // Whole hundredths as typed: 0.88 is 88 although 0.88 × 100 falls a hair
  // short of 88 in binary.
  const double hundredths = std::floor(*value * 100 + 1e-6);
  // A finer threshold than the byte's hundredths is refused, not cut:
  // 0.129 would go to the module as 0.12.
  if (*value * 100 - hundredths > 1e-6) {
    e.message = foundation::FieldRangeMessage(text, 0.1, 2.55, 2);
    return e;
  }
  e.outcome = GduThresholdEntry::Write;
  // At this point the value lies in 0.1..2.55, so hundredths is 10..255 and fits the byte.
  e.byte = static_cast<uint8_t>(hundredths);
  return e;
}

}  // namespace gas
