#include "radio/value_texts.h"

#include <cstdio>

#include "foundation/float_pattern.h"

namespace radio {

std::string DataRateText(double value) {
  static const char* const kRateUnits[] = {"bps", "kbps", "mbps", "gbps"};
  double x = value;
  int unit = 0;
  while (x > 1000 || x < -1000) {
    x *= 0.001;
    ++unit;
  }
  return foundation::FormatFixedPoint(x, 3) + " " + (unit < 4 ? kRateUnits[unit] : "");
}

std::string FrequencyText(double value) {
  static const char* const kFrequencyUnits[] = {"Гц", "КГц", "МГц", "ГГц", "ТГц", "ПГц"};
  double x = value;
  long long c = static_cast<long long>(x);
  int unit = 0;
  while (x > 1000 || x < -1000) {
    c = static_cast<long long>(x);
    x *= 0.001;
    ++unit;
  }
  const int decimals = c % 10 != 0 ? 3 : c % 100 != 0 ? 2 : c % 1000 != 0 ? 1 : 0;
  return foundation::FormatFixedPoint(x, decimals) + " " + (unit < 6 ? kFrequencyUnits[unit] : "");
}

std::string TemperatureCodeText(uint8_t code) {
  switch (code) {
    case 85: return "Не удалось прочитать";
    case 128: return "Нет датчика";
    case 129: return "Ошибка CRC";
    case 130: return "Датчик закорочен";
    default: return std::to_string(static_cast<int8_t>(code)) + " °C";
  }
}

}  // namespace radio
