#pragma once
// The texts of the answers to the tile commands: EPROM settings, LOBUS
// Modbus errors and daily archive records, and the duration text.

#include <cstdint>
#include <span>
#include <string>

namespace radio_counters {

// A number with `decimals` decimals and the user's decimal separator
// ("0.000" of the counter texts).
std::string TileFixedText(double value, int decimals);

// "Нет MODBUS ответа", "Исключительная ошибка MODBUS: N", or empty for a
// 'B' answer that carries no error.
std::string ModbusErrorText(std::span<const uint8_t> packet);

// The daily record ('H') texts.
std::string PacketVolumeText(std::span<const uint8_t> packet);       // "0.0000 м3"
std::string PacketShortVolumeText(std::span<const uint8_t> packet);  // "0.0000 м3"
std::string PacketPressureText(std::span<const uint8_t> packet);     // "0.000 кПа"
std::string FormatLobusCorrection(std::span<const uint8_t> packet);  // "0.000"

// "%d дней %02d:%02d:%02d".
std::string SecondsToDaysText(uint32_t seconds);

// The frequency of an EPROM frequency value (limited to 97..3902), "##0.000 МГц".
std::string EpromFrequencyText(uint16_t value);

}  // namespace radio_counters
