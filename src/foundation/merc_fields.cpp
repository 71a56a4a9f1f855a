/*
 * Converts fields of meter messages between raw bytes and the text or numbers shown to the
 * operator. Addresses pass through one 32-bit value with the most significant byte first, while
 * the radio record's period is stored low byte first. Hexadecimal text is decoded by one checked
 * routine, on which the stored radio record also relies; its failures show in the returned byte
 * count.
 */
#include "foundation/merc_fields.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/text_hex.h"

uint32_t MercAddressValue(const uint8_t address[4]) {
  return static_cast<uint32_t>(address[0]) << 24 | static_cast<uint32_t>(address[1]) << 16 |
         static_cast<uint32_t>(address[2]) << 8 | address[3];
}

std::string MercAddressToText(const uint8_t address[4]) {
  // Addresses from 0x80000000 up print as negative numbers; MercAddressFromText turns them back
  // into the same bytes, as the narrowing to 32 bits keeps the bit pattern.
  return std::to_string(static_cast<int32_t>(MercAddressValue(address)));
}

void MercAddressFromText(const std::string& text, uint8_t address[4]) {
  // atol's reading, kept to 32 bits.
  const uint32_t value = static_cast<uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
  address[0] = static_cast<uint8_t>(value >> 24);
  address[1] = static_cast<uint8_t>(value >> 16);
  address[2] = static_cast<uint8_t>(value >> 8);
  address[3] = static_cast<uint8_t>(value);
}

bool IsMercAddressValid(const uint8_t address[4]) {
  const uint32_t value = MercAddressValue(address);
  return value != 0 && value != 0xFFFFFFFFu;
}

uint32_t MercBcdToInt(const uint8_t* bytes, size_t count) {
  uint32_t value = 0;
  // Each byte adds two decimal digits: 12 34 goes 0, 12, 1234. Four bytes of valid digits reach at
  // most 99999999 and fit; five can wrap modulo 2^32.
  for (size_t i = 0; i < count; ++i) value = (value * 10 + (bytes[i] >> 4)) * 10 + (bytes[i] & 0x0F);
  return value;
}

double MercBcdToValue(const uint8_t bytes[4]) { return static_cast<double>(MercBcdToInt(bytes, 4)) * 0.01; }

namespace {
const char* MercRelayText(const uint8_t pair[2], const char* limits, const char* off, const char* on) {
  // This test comes first, so 0xFF in byte 1 hides whatever mode byte 0 holds.
  if (pair[1] == 0xFF) return "";
  switch (pair[0] & 0x0F) {
    case 0x5: return limits;
    case 0xA: return off;
    default: return on;
  }
}
}  // namespace

std::string MercRelayModeText(const uint8_t pair[2]) {
  return MercRelayText(pair, "Управление по лимитам", "Выключено", "Включено");
}

std::string MercRelayModeShortText(const uint8_t pair[2]) { return MercRelayText(pair, "Лимит", "ВЫКЛ", "Вкл"); }

std::string MercBitOnOffText(uint8_t byte) { return (byte & 0x80) ? "Включено" : "Выключено"; }

size_t HexPairsToBytes(const char* text, uint8_t* buffer, size_t size) {
  if (!text || !buffer) return 0;
  // Whole pairs only, limited by the buffer: "ABC" gives one byte.
  const size_t count = std::min(std::strlen(text) / 2, size);
  for (size_t i = 0; i < count; ++i) {
    const char high = text[2 * i], low = text[2 * i + 1];
    if (!IsHexDigit(high) || !IsHexDigit(low)) return 0;
    buffer[i] = static_cast<uint8_t>(16 * HexDigitValue(static_cast<uint8_t>(high)) +
                                     HexDigitValue(static_cast<uint8_t>(low)));
  }
  return count;
}

size_t HexPairsStringToBytes(const std::string& text, uint8_t* buffer, size_t size) {
  if (text.size() >= 256) return 0;
  return HexPairsToBytes(text.c_str(), buffer, size);
}

std::string BytesToHexText(const uint8_t* bytes, size_t count) { return BytesToHex(bytes, count); }

MercRadioRecord::MercRadioRecord() { std::memset(bytes, 0xFF, sizeof bytes); }

void MercRadioRecord::SetPeriod(uint16_t minutes) {
  // Low byte first, as Period() reads it: 300 minutes is 0x012C and is stored as 2C 01.
  bytes[1] = static_cast<uint8_t>(minutes);
  bytes[2] = static_cast<uint8_t>(minutes >> 8);
}

bool MercRadioRecord::operator==(const MercRadioRecord& other) const {
  return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
}

std::string MercRadioRecordText(const MercRadioRecord& record) {
  return BytesToHexText(record.bytes, sizeof record.bytes);
}

MercRadioRecord MercRadioRecordFromText(const std::string& text) {
  MercRadioRecord record;
  if (text.size() != 2 * kMercRadioRecordSize) return record;
  // Decoding goes into a second record, because a bad pair leaves the earlier bytes written; the
  // untouched one is returned then, still all 0xFF.
  MercRadioRecord read;
  if (HexPairsStringToBytes(text, read.bytes, sizeof read.bytes) != kMercRadioRecordSize) return record;
  return read;
}
