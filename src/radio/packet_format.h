#pragma once
// The raw radio packet: block identifier texts, the CRC-8 that ends every
// packet, the check bytes of signed requests, the retransmission envelope
// and the hexadecimal texts of packets.
//
// Byte 0 is the length (counting itself and the CRC byte), byte 1 the type,
// bytes 2..4 the BLOCK_ID, byte 5 the version, the CRC last. A packet lives
// in the 128-byte area of BUFFER_PACKET; the operations take that area (or
// any shorter span) and never touch a byte outside it, whatever the length
// byte says.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "radio/block_id.h"

namespace radio {

// Block identifier texts.
std::string BlockIdToText(const BLOCK_ID& id);                 // 21-123
char* FormatBlockId(const BLOCK_ID& id, char buffer[16]);     // 21-00123
std::string BlockIdToDigits(const BLOCK_ID& id);               // 2100123
void ParseBlockId(BLOCK_ID& id, const char* text);
void ParseBlockIdDigits(BLOCK_ID& id, const char* text);
inline BLOCK_ID MakeBlockId(uint32_t packed) { return BLOCK_ID::FromValue(packed); }
inline void CopyBlockId(BLOCK_ID& destination, const BLOCK_ID& source) { destination = source; }
// The BLOCK_ID of three packet bytes from `offset` (zeros past the span).
BLOCK_ID BlockIdAt(std::span<const uint8_t> packet, size_t offset);

// CRC-8/MAXIM of the first `count` bytes (never past the span).
uint8_t Crc8Maxim(std::span<const uint8_t> bytes, size_t count);
// CRC of bytes 0 .. length-2; of the bytes the span has when the length
// byte reaches past it.
uint8_t PacketCrc(std::span<const uint8_t> packet);
// False for a length byte below 2 or reaching past the span.
bool CheckPacketCrc(std::span<const uint8_t> packet);
// Stores the CRC into byte length-1 and returns it; a length byte below 2
// or past the span changes nothing and gives 0.
uint8_t SetPacketCrc(std::span<uint8_t> packet);

// The computation of the two check bytes of signed requests: one strategy,
// chosen in SignatureStrategy(); the simulators check with the same one.
// `covered` holds the packet bytes 2 .. length-2 without bytes 8 and 9;
// `password` is exactly 8 characters.
class PacketSignatureStrategy {
 public:
  virtual ~PacketSignatureStrategy() = default;
  virtual uint8_t CheckByte(int index, std::span<const uint8_t> covered, std::string_view password) const = 0;
};
const PacketSignatureStrategy& SignatureStrategy();
// Replaces the strategy (null puts the built-in one back). Call before any
// radio thread runs.
void SetSignatureStrategy(std::shared_ptr<const PacketSignatureStrategy> strategy);

bool IsSignedPacketType(uint8_t type);
bool IsSignedPacketType(std::span<const uint8_t> packet);
// Random bytes 6 and 7, then check bytes 8 and 9; the CRC is left alone.
// A packet shorter than 11 bytes (or a span shorter than its length) is
// left as it is.
void SignPacket(std::span<uint8_t> packet, std::string_view password);
uint8_t PacketCheckByte(int index, std::span<const uint8_t> packet, size_t count, std::string_view password);
bool CheckPacketSignature(std::span<const uint8_t> packet, std::string_view password);
std::string PacketSignatureText(std::span<const uint8_t> packet, std::string_view password);
inline std::string PacketSignatureCheckText(std::span<const uint8_t> packet, std::string_view password) {
  return PacketSignatureText(packet, password);
}
inline std::string ViewPacketSignatureText(std::span<const uint8_t> packet, std::string_view password) {
  return PacketSignatureText(packet, password);
}

// The retransmitter route of a command.
struct RETRANS_ADDR {
  BLOCK_ID Id;
  uint8_t Version = 0;
  uint8_t Zone = 0;
  uint8_t Enabled = 0;
};
RETRANS_ADDR GetPacketRetransAddr(std::span<const uint8_t> packet);

// Hexadecimal texts.
std::string PacketHexText(std::span<const uint8_t> packet, char separator);
std::string PacketHexDigits(std::span<const uint8_t> packet);
// False unless the text starts with the hex form of `expected_length`, the
// buffer holds that many bytes, and every one of the pairs is hexadecimal.
bool HexTextToPacket(std::span<uint8_t> buffer, std::string_view text, int expected_length);
std::string PacketIdHexText(std::span<const uint8_t> packet);

}  // namespace radio
