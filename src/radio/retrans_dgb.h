#pragma once
// The lines of a retransmitter's ДГБ Kenit unit (battery charge, voltage,
// current and temperature, the two input voltages, the two channels), as
// its 12-byte state record gives them: charge bytes 0..1, voltage byte 2
// (also the reference of the inputs), channel flags byte 3, current bytes
// 4..5, temperature bytes 6..7, inputs bytes 8 and 9, the software version
// minor byte 10 and major byte 11. Values with decimals carry `separator`.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace radio {

inline constexpr size_t kDgbRecordSize = 12;

// "Заряд АКБ: p %", p = (high x 256 + low) x 100 div 18400, kept to a byte.
std::string DgbBatteryChargeLine(uint8_t low, uint8_t high);
// "Напряжение АКБ: 316.2 / b В"; nothing for b = 0.
std::vector<std::string> DgbBatteryVoltageLines(uint8_t b, char separator);
// "Ток через АКБ: [-]i мА": the 16-bit word in 1/8 mA, negative when bit 7
// of the high byte is set; the whole milliamperes with two zero decimals.
std::string DgbBatteryCurrentLine(uint8_t low, uint8_t high, char separator);
// "Температура АКБ: [-]d.t С" with a full stop whatever the separator.
std::string DgbBatteryTemperatureLine(uint8_t half, uint8_t degrees);
// The two inputs scaled by 1.24 / reference; nothing for reference 0.
std::vector<std::string> DgbInputVoltageLines(uint8_t in1, uint8_t in2, uint8_t reference, char separator);
// "Канал 1: Вкл."/"Откл." and the same for channel 2.
std::vector<std::string> DgbChannelLines(uint8_t flags);

// The unit's title and every line of a state record, in the tile's order:
// "Версия ПО: major.minor", charge, voltage, current, temperature, inputs,
// channels. Empty for a record shorter than 12 bytes.
std::string DgbTitle(std::span<const uint8_t> record);
std::vector<std::string> DgbStateLines(std::span<const uint8_t> record, char separator);

// A value rounded to three significant digits and written with two
// decimals ("1,24", "316,00").
std::string DgbFixed3(double value, char separator);

}  // namespace radio
