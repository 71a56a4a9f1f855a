#pragma once
// The catalogue of radio packet types: titles, log row colours, sender
// texts and the meter model names.

#include <cstdint>
#include <span>
#include <string>

namespace radio {

std::string PacketTypeName(uint8_t type);        // "?" for an unknown type
std::string PacketTypeNameOf(std::span<const uint8_t> packet);
std::string PacketTypeShortName(uint8_t type);   // empty for an unknown type
// Colours are 0x00BBGGRR values.
uint32_t PacketTypeRowColor(std::span<const uint8_t> packet);
uint32_t PacketRowColor(std::span<const uint8_t> packet);  // an envelope takes its inner packet's
uint32_t PacketTypeTextColor(std::span<const uint8_t> packet);
uint32_t PacketTextColor(std::span<const uint8_t> packet);
std::string PacketShortTitle(std::span<const uint8_t> packet);
std::string PacketSenderText(std::span<const uint8_t> packet);
std::string GasMeterModelName(uint8_t code);
std::string CounterModelText(std::span<const uint8_t> packet);  // byte 17
inline std::string TdvkModelText(std::span<const uint8_t> packet) { return CounterModelText(packet); }
std::string PacketModelText(std::span<const uint8_t> packet);   // byte 10

}  // namespace radio
