/*
 * One received packet is built, stored and put into words here. MakeLoraPacket fills the struct;
 * LoraPacketBytes and ParseLoraPacket carry it to the 80-byte layout and back field by field, so
 * struct padding never reaches a file, and the two must change together. The other functions
 * compute a level or a text from a packet's values, or turn typed text into bytes to send. Nothing
 * is remembered between calls.
 */
#include "radionet/lora/lora_packet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "platform/codepage.h"

namespace radionet_lora {

LORA_PACKET MakeLoraPacket(std::span<const uint8_t> data, uint8_t rssi, int8_t snr, double time) {
  LORA_PACKET p;
  // Cut before the copy, since longer data would run past the end of Data.
  const size_t n = std::min(data.size(), kLoraMaxData);
  std::copy_n(data.begin(), n, p.Data.begin());
  p.Length = static_cast<uint8_t>(n);
  p.Rssi = rssi;
  p.Snr = snr;
  p.Time = time;
  p.Color = kReceivedPacketColor;
  return p;
}

std::array<uint8_t, kLoraPacketSize> LoraPacketBytes(const LORA_PACKET& packet) {
  std::array<uint8_t, kLoraPacketSize> b{};
  b[0] = packet.Length;
  b[1] = packet.Rssi;
  b[2] = static_cast<uint8_t>(packet.Snr);
  std::copy(packet.Data.begin(), packet.Data.end(), b.begin() + 3);
  // Data take bytes 3 to 66; this one is filler that ParseLoraPacket reads and drops, so the time
  // starts at 68.
  b[67] = 0;
  uint64_t time_bits = 0;
  std::memcpy(&time_bits, &packet.Time, sizeof time_bits);
  for (int i = 0; i < 8; ++i) b[68 + i] = static_cast<uint8_t>(time_bits >> (8 * i));
  for (int i = 0; i < 4; ++i) b[76 + i] = static_cast<uint8_t>(packet.Color >> (8 * i));
  return b;
}

bool ParseLoraPacket(std::span<const uint8_t> bytes, LORA_PACKET& packet) {
  wire::ByteReader r(bytes);
  LORA_PACKET p;
  p.Length = r.U8();
  p.Rssi = r.U8();
  p.Snr = static_cast<int8_t>(r.U8());
  r.Read(p.Data);
  r.U8();
  const uint64_t low = r.U32Le();
  const uint64_t high = r.U32Le();
  p.Color = r.U32Le();
  if (!r.ok()) return false;
  const uint64_t time_bits = low | high << 32;
  std::memcpy(&p.Time, &time_bits, sizeof p.Time);
  // A stored time that is no number would make every text of it garbage.
  if (!std::isfinite(p.Time)) p.Time = 0;
  packet = p;
  return true;
}

double PacketLevel(uint8_t rssi, int8_t snr) {
  // RSSI 60 with SNR 5 gives 64 - 164 = -100; with SNR -5 it gives 60 - 164 - 5 = -109.
  if (snr > 0) return rssi * 1.0666666666666667 - 164.0;
  return static_cast<double>(rssi) - 164.0 + snr;
}

// Truncating before the offset matters for negative levels: -100.9 becomes -100 and then 64, while
// adding 164 first would give 63.
int PacketLevelSample(double level) { return static_cast<int>(std::trunc(level)) + 164; }

std::string OneDecimalText(double value) {
  std::string text = foundation::FormatFixedPoint(value, 1);
  // A value such as -0.04 can round to "-0.0". The test has to come before the separator is
  // replaced, or "-0,0" would slip through.
  if (text == "-0.0") text = "0.0";
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

std::string PacketLevelText(uint8_t rssi, int8_t snr) { return OneDecimalText(PacketLevel(rssi, snr)); }

std::string PacketSnrText(int8_t snr) { return (snr >= 1 ? "+" : "") + std::to_string(snr); }

std::string PacketDataText(const LORA_PACKET& packet) {
  const size_t n = std::min<size_t>(packet.Length, kLoraMaxData);
  std::string text;
  for (size_t i = 0; i < n && packet.Data[i] != 0; ++i) text += static_cast<char>(packet.Data[i]);
  return cp::Cp1251ToUtf8(text);
}

std::optional<std::string> MessageBytes(const std::string& text) {
  std::string bytes = cp::Utf8ToCp1251(text);
  // The size is counted in code page bytes, so 255 Cyrillic letters fit although they take 510 in
  // UTF-8. Converting back and comparing reveals a character that was lost or replaced on the way.
  if (bytes.size() > 255 || cp::Cp1251ToUtf8(bytes) != text) return std::nullopt;
  return bytes;
}

}  // namespace radionet_lora
