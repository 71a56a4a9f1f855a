#pragma once
// Texts of radio values in steps of a thousand: data rates ("38.400 kbps")
// and frequencies ("433.92 МГц", as many decimals as the value has digits);
// the temperature byte of a radio counter or block.

#include <cstdint>
#include <string>

namespace radio {

std::string DataRateText(double value);
std::string FrequencyText(double value);
// A temperature byte: the sensor's codes 85, 128, 129 and 130 by name,
// otherwise the signed whole degrees ("-10 °C").
std::string TemperatureCodeText(uint8_t code);

}  // namespace radio
