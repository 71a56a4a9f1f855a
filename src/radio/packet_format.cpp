/*
 * Formats and parses block ids and hex text, and computes the two protections of a packet: the CRC
 * in its last byte and the check bytes in 8 and 9. Both depend on the length in byte 0, so that
 * must be set first. SignPacket has to run before SetPacketCrc, because the CRC covers the bytes
 * that signing changes. Check bytes come from a replaceable strategy held in one program-wide
 * slot.
 */
#include "radio/packet_format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/checksums.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/text_hex.h"
#include "radio/packet_bytes.h"

namespace radio {

// Two decimals build the pattern "0.00"; zero or fewer build "0", which leaves no separator to
// replace.
std::string FixedText(double value, int decimals) {
  // Exact halves round away from zero, as the operator reads the number.
  std::string text = foundation::FormatFloatPattern(
      decimals > 0 ? "0." + std::string(static_cast<size_t>(decimals), '0') : "0", value);
  const char separator = foundation::SystemDecimalSeparator();
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

// No padding: year 5, number 42 gives "5-42", where FormatBlockId gives "05-00042".
std::string BlockIdToText(const BLOCK_ID& id) { return foundation::CFormat("%d-%d", id.Year, id.Number); }

char* FormatBlockId(const BLOCK_ID& id, char buffer[16]) {
  std::snprintf(buffer, 16, "%02d-%05d", id.Year, id.Number);
  return buffer;
}

// ParseBlockIdDigits takes exactly two characters as the year, so the pair round-trips for years
// up to 99.
std::string BlockIdToDigits(const BLOCK_ID& id) { return foundation::CFormat("%02d%05d", id.Year, id.Number); }

// Null text leaves the id untouched, and text without a dash changes only the year, keeping the
// old number. Values wrap to the field's width: number 70000 becomes 4464.
void ParseBlockId(BLOCK_ID& id, const char* text) {
  if (!text) return;
  id.Year = static_cast<uint8_t>(foundation::LeadingLong(text));
  if (const char* dash = std::strchr(text, '-')) id.Number = static_cast<uint16_t>(foundation::LeadingLong(dash + 1));
}

void ParseBlockIdDigits(BLOCK_ID& id, const char* text) {
  if (!text) return;
  // The year is copied out and terminated so that its parse stops before the number: "2412345"
  // gives 24 and 12345.
  char year[3] = {};
  size_t n = 0;
  while (n < 2 && text[n]) {
    year[n] = text[n];
    ++n;
  }
  id.Year = static_cast<uint8_t>(foundation::LeadingLong(year));
  id.Number = static_cast<uint16_t>(n == 2 ? foundation::LeadingLong(text + 2) : 0);
}

// The number comes first, low byte first, then the year: bytes 39 30 18 are number 12345, year 24.
BLOCK_ID BlockIdAt(std::span<const uint8_t> packet, size_t offset) {
  return {U16At(packet, offset), ByteAt(packet, offset + 2)};
}

uint8_t Crc8Maxim(std::span<const uint8_t> bytes, size_t count) {
  // Keeps a length byte larger than the span from carrying the CRC past the end.
  count = std::min(count, bytes.size());
  return foundation::OneWireCrc8(bytes.data(), static_cast<int>(count));
}

namespace {
// The packet's length byte when it describes a packet inside the span.
size_t UsableLength(std::span<const uint8_t> packet) {
  if (packet.empty()) return 0;
  const size_t length = packet[0];
  // Below 2 there is no room for both the length byte and the CRC byte. A length of 12 in a
  // 10-byte span also gives 0.
  return length >= 2 && length <= packet.size() ? length : 0;
}
}  // namespace

// Covers everything before the CRC byte: length 12 means bytes 0 to 10, with the CRC belonging in
// byte 11.
uint8_t PacketCrc(std::span<const uint8_t> packet) {
  if (packet.empty()) return 0;
  const size_t length = packet[0];
  return length < 2 ? 0 : Crc8Maxim(packet, length - 1);
}

bool CheckPacketCrc(std::span<const uint8_t> packet) {
  const size_t length = UsableLength(packet);
  // The length test comes first because it is what makes the index valid.
  return length != 0 && packet[length - 1] == PacketCrc(packet);
}

// Returns 0 without writing when the length is unusable, but 0 can also be a genuine CRC, so the
// result does not signal failure.
uint8_t SetPacketCrc(std::span<uint8_t> packet) {
  const size_t length = UsableLength(packet);
  if (length == 0) return 0;
  const uint8_t crc = PacketCrc(packet);
  packet[length - 1] = crc;
  return crc;
}

namespace {

// Built-in check bytes: CRC-8/MAXIM run over the password and the covered
// bytes, check byte 0 password first, check byte 1 bytes first with the
// password reversed.
class CrcSignature final : public PacketSignatureStrategy {
 public:
  uint8_t CheckByte(int index, std::span<const uint8_t> covered, std::string_view password) const override {
    std::vector<uint8_t> data;
    data.reserve(covered.size() + password.size() + 1);
    if (index == 0) {
      data.insert(data.end(), password.begin(), password.end());
      data.insert(data.end(), covered.begin(), covered.end());
    } else {
      data.insert(data.end(), covered.begin(), covered.end());
      data.insert(data.end(), password.rbegin(), password.rend());
      // Only the second check byte ends with this constant; the extra 1 in the reserve is for it.
      data.push_back(0x5A);
    }
    return Crc8Maxim(data, data.size());
  }
};

// Created on first use. The slot is never null, because SetSignatureStrategy turns null into the
// built-in strategy.
std::shared_ptr<const PacketSignatureStrategy>& StrategySlot() {
  static std::shared_ptr<const PacketSignatureStrategy> slot = std::make_shared<CrcSignature>();
  return slot;
}

// Strategies get exactly 8 characters: "abc" is padded with five spaces, and anything after the
// eighth character has no effect.
std::string Password8(std::string_view password) {
  std::string p(password.substr(0, 8));
  p.resize(8, ' ');
  return p;
}

}  // namespace

// The reference may dangle once SetSignatureStrategy replaces the slot, so do not keep it.
const PacketSignatureStrategy& SignatureStrategy() { return *StrategySlot(); }

void SetSignatureStrategy(std::shared_ptr<const PacketSignatureStrategy> strategy) {
  StrategySlot() = strategy ? std::move(strategy) : std::make_shared<CrcSignature>();
}

// Lists the exceptions, so an unknown type counts as signed; a new type without check bytes must
// be added here.
bool IsSignedPacketType(uint8_t type) {
  switch (type) {
    case '+': case '8': case '9': case ':': case ';': case 'A': case 'M': case 'O': case 'Q':
    case 'R': case 'V': case 'X': case 'c': case 'r': case 'y': case 207: case 254: case 255:
      return false;
    default:
      return true;
  }
}

bool IsSignedPacketType(std::span<const uint8_t> packet) { return IsSignedPacketType(ByteAt(packet, 1)); }

uint8_t PacketCheckByte(int index, std::span<const uint8_t> packet, size_t count, std::string_view password) {
  count = std::min(count, packet.size());
  std::vector<uint8_t> covered;
  // Bytes 8 and 9 are skipped because they hold the result itself. A count of 11 covers bytes 2 to
  // 7 and 10.
  for (size_t i = 2; i < count; ++i)
    if (i != 8 && i != 9) covered.push_back(packet[i]);
  return SignatureStrategy().CheckByte(index, covered, Password8(password));
}

void SignPacket(std::span<uint8_t> packet, std::string_view password) {
  const size_t length = UsableLength(packet);
  // Bytes 6 to 9 are written and the CRC follows at 10 or later, so 11 is the shortest length that
  // fits.
  if (length < 11) return;
  // Filled before the check bytes are computed, since those cover bytes 6 and 7.
  packet[6] = static_cast<uint8_t>(std::rand());
  packet[7] = static_cast<uint8_t>(std::rand());
  packet[8] = PacketCheckByte(0, packet, length - 1, password);
  packet[9] = PacketCheckByte(1, packet, length - 1, password);
}

// False also for types that carry no signature; PacketSignatureText asks the type first to tell
// the cases apart.
bool CheckPacketSignature(std::span<const uint8_t> packet, std::string_view password) {
  if (!IsSignedPacketType(packet)) return false;
  // Leaves out the CRC byte, as signing did. The test for 0 prevents the unsigned subtraction from
  // wrapping.
  const size_t count = packet.empty() ? 0 : (packet[0] == 0 ? 0 : packet[0] - 1u);
  return ByteAt(packet, 8) == PacketCheckByte(0, packet, count, password) &&
         ByteAt(packet, 9) == PacketCheckByte(1, packet, count, password);
}

std::string PacketSignatureText(std::span<const uint8_t> packet, std::string_view password) {
  if (!IsSignedPacketType(packet)) return "-";
  if (CheckPacketSignature(packet, password)) return "OK";
  const size_t count = packet.empty() ? 0 : (packet[0] == 0 ? 0 : packet[0] - 1u);
  // Shows the check bytes expected for this password, not the ones found in the packet.
  return foundation::CFormat("%02X %02X", PacketCheckByte(0, packet, count, password),
                             PacketCheckByte(1, packet, count, password));
}

RETRANS_ADDR GetPacketRetransAddr(std::span<const uint8_t> packet) {
  RETRANS_ADDR a;
  // Other types return the address as default-constructed; Enabled is set to 1 only for 'R'.
  if (ByteAt(packet, 1) != 'R') return a;
  a.Id = BlockIdAt(packet, 6);
  a.Zone = ByteAt(packet, 9);
  a.Enabled = 1;
  return a;
}

// Dumps the smaller of the length byte and the span. The separator follows the last byte too, so
// 02 41 becomes "02 41 " with a trailing space.
std::string PacketHexText(std::span<const uint8_t> packet, char separator) {
  const size_t length = std::min<size_t>(ByteAt(packet, 0), packet.size());
  if (packet.empty() || packet[0] == 0) return "Длина 0";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += ::NibbleToHexChar(packet[i] >> 4);
    text += ::NibbleToHexChar(packet[i]);
    if (separator != '\0') text += separator;
  }
  return text;
}

// Gives empty text where PacketHexText would give its zero-length wording, so the result holds
// nothing but digits.
std::string PacketHexDigits(std::span<const uint8_t> packet) {
  if (packet.empty() || packet[0] == 0) return std::string();
  return PacketHexText(packet, '\0');
}

// The first pair of digits is the packet's own length and must equal expected_length: "0341FF"
// with 3 fills 03 41 FF. Extra text is ignored. A bad digit further on returns false after earlier
// bytes were already stored.
bool HexTextToPacket(std::span<uint8_t> buffer, std::string_view text, int expected_length) {
  if (expected_length < 0 || expected_length > 255 || text.size() < 2) return false;
  if (!::IsHexDigit(text[0]) || !::IsHexDigit(text[1])) return false;
  if (::HexCharsToByte(text[0], text[1]) != expected_length) return false;
  if (static_cast<size_t>(expected_length) > buffer.size()) return false;
  for (int i = 0; i < expected_length; ++i) {
    const size_t at = static_cast<size_t>(i) * 2;
    if (at + 1 >= text.size()) return false;
    if (!::IsHexDigit(text[at]) || !::IsHexDigit(text[at + 1])) return false;
    buffer[static_cast<size_t>(i)] = ::HexCharsToByte(text[at], text[at + 1]);
  }
  return true;
}

// Shows the same four bytes as signed decimal and as hex: 10 00 00 00 gives "16-00000010".
std::string PacketIdHexText(std::span<const uint8_t> packet) {
  const uint32_t v = U32At(packet, 2);
  return foundation::CFormat("%d-%08X", static_cast<int32_t>(v), v);
}

}  // namespace radio
