#pragma once
// LORA_PACKET: the 80-byte record of one packet the LoRa block received, as
// the polling thread hands it to the window and as the packet files keep
// it (little-endian): length, RSSI code, signed SNR, 64 data bytes, a zero
// byte, the reception time (an IEEE double, days since 30.12.1899, local
// time) and the row colour (0x00BBGGRR, 0 = white).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace radionet_lora {

inline constexpr size_t kLoraPacketSize = 80;
inline constexpr size_t kLoraMaxData = 64;
// Row colour of a received packet.
inline constexpr uint32_t kReceivedPacketColor = 0xDDFFBB;

struct LORA_PACKET {
  uint8_t Length = 0;  // 0..64; 0: the record carries no packet
  uint8_t Rssi = 0;
  int8_t Snr = 0;
  std::array<uint8_t, kLoraMaxData> Data{};
  double Time = 0;
  uint32_t Color = 0;
};

// The record of a packet of `data` (at most 64 bytes are taken) with its
// reception values, the received colour and `time`.
LORA_PACKET MakeLoraPacket(std::span<const uint8_t> data, uint8_t rssi, int8_t snr, double time);

// The 80 bytes of a record; the bytes past the data are zero.
std::array<uint8_t, kLoraPacketSize> LoraPacketBytes(const LORA_PACKET& packet);
// A record from 80 bytes (false for fewer bytes). A length above 64 is
// kept as it is: such a record is no packet, and its data stop at 64.
bool ParseLoraPacket(std::span<const uint8_t> bytes, LORA_PACKET& packet);

// The packet level in dBm: with a positive SNR RSSI x 16/15 - 164, else
// RSSI - 164 + SNR.
double PacketLevel(uint8_t rssi, int8_t snr);
// The level as the graph and the level bars take it: truncated toward zero
// and offset by 164.
int PacketLevelSample(double level);
// A number with one decimal and the user's decimal separator ("-104,0").
std::string OneDecimalText(double value);
// " Уровень, dBm" of the packet table: the level with one decimal.
std::string PacketLevelText(uint8_t rssi, int8_t snr);
// " SNR, dBm": the SNR with a leading "+" from 1 up.
std::string PacketSnrText(int8_t snr);
// " Данные": the data bytes as text up to the first zero byte (the radio
// carries text in code page 1251).
std::string PacketDataText(const LORA_PACKET& packet);
// The bytes "Послать" sends for a typed text: the text in code page 1251,
// at most 255 bytes; nothing for a longer text or one with a character
// that code page has no byte for.
std::optional<std::string> MessageBytes(const std::string& text);

}  // namespace radionet_lora
