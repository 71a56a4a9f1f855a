#pragma once
// Texts of radio values in steps of a thousand: data rates ("38.400 kbps")
// and frequencies ("433.92 МГц", as many decimals as the value has digits).

#include <string>

namespace radio {

std::string DataRateText(double value);
std::string FrequencyText(double value);

}  // namespace radio
