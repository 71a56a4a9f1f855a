/*
 * Turns the raw bytes of a 12-byte unit state record into display lines. DgbStateLines checks the
 * record size once, hands each byte or byte pair to its own formatter and joins the results in
 * order. Formatters whose divisor byte is zero return no lines, so the number of lines varies. The
 * functions work on their arguments alone, with no stored state.
 */
#include "radio/retrans_dgb.h"

#include <cmath>
#include <cstdio>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"

namespace radio {

namespace {

std::string DgbTwoDecimals(double value, char separator) {
  std::string text = foundation::FormatFixedPoint(value, 2);
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

}  // namespace

std::string DgbFixed3(double value, char separator) {
  // Zero and non-finite values skip the rounding, because log10 gives no usable digit count for
  // them. For 12.648, `digits` is 2 and `scale` 10, so 126.48 rounds to 126 and the text is 12.60.
  if (value != 0 && std::isfinite(value)) {
    const int digits = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
    const double scale = std::pow(10.0, 3 - digits);
    value = std::round(value * scale) / scale;
  }
  return DgbTwoDecimals(value, separator);
}

std::string DgbBatteryChargeLine(uint8_t low, uint8_t high) {
  const uint32_t raw = static_cast<uint32_t>(high) * 256 + low;
  // Bytes 0xF0 and 0x23 make 9200, which gives 50 %.
  const uint32_t percent = (raw * 100 / 18400) % 256;
  return "Заряд АКБ: " + std::to_string(percent) + " %";
}

std::vector<std::string> DgbBatteryVoltageLines(uint8_t b, char separator) {
  if (b == 0) return {};
  return {"Напряжение АКБ: " + DgbFixed3(316.2 / b, separator) + " В"};
}

std::string DgbBatteryCurrentLine(uint8_t low, uint8_t high, char separator) {
  const uint32_t raw = static_cast<uint32_t>(high) * 256 + low;
  // The word is two's complement: low 0xF8 and high 0xFF give 65528, so 8 * 125 / 1000 yields 1
  // and the minus sign is written by hand. Integer division drops the fraction.
  if (high & 0x80) {
    const uint32_t i = (65536 - raw) * 125 / 1000;
    return "Ток через АКБ: -" + DgbTwoDecimals(i, separator) + " мА";
  }
  const uint32_t i = raw * 125 / 1000;
  return "Ток через АКБ: " + DgbTwoDecimals(i, separator) + " мА";
}

std::string DgbBatteryTemperatureLine(uint8_t half, uint8_t degrees) {
  const char* tenths = half != 0 ? "5" : "0";
  if (degrees & 0x80) return "Температура АКБ: -" + std::to_string(256 - degrees) + "." + tenths + " С";
  return "Температура АКБ: " + std::to_string(degrees) + "." + tenths + " С";
}

std::vector<std::string> DgbInputVoltageLines(uint8_t in1, uint8_t in2, uint8_t reference, char separator) {
  if (reference == 0) return {};
  return {"Напр. на входе 1: " + DgbFixed3(in1 * 1.24 / reference, separator) + " В",
          "Напр. на входе 2: " + DgbFixed3(in2 * 1.24 / reference, separator) + " В"};
}

std::vector<std::string> DgbChannelLines(uint8_t flags) {
  return {std::string("Канал 1: ") + ((flags & 1) ? "Вкл." : "Откл."),
          std::string("Канал 2: ") + ((flags & 2) ? "Вкл." : "Откл.")};
}

std::string DgbTitle(std::span<const uint8_t> record) {
  if (record.size() < kDgbRecordSize) return {};
  return "Параметры ДГБ V" + std::to_string(record[11]) + "." + std::to_string(record[10]);
}

std::vector<std::string> DgbStateLines(std::span<const uint8_t> record, char separator) {
  std::vector<std::string> lines;
  if (record.size() < kDgbRecordSize) return lines;
  const auto add = [&lines](const std::vector<std::string>& more) { lines.insert(lines.end(), more.begin(), more.end()); };
  lines.push_back("Версия ПО: " + std::to_string(record[11]) + "." + std::to_string(record[10]));
  lines.push_back(DgbBatteryChargeLine(record[0], record[1]));
  add(DgbBatteryVoltageLines(record[2], separator));
  lines.push_back(DgbBatteryCurrentLine(record[4], record[5], separator));
  lines.push_back(DgbBatteryTemperatureLine(record[6], record[7]));
  // Byte 2 serves again as the reference, so when it is 0 the voltage line and both input lines
  // drop out, leaving 6 lines of 9.
  add(DgbInputVoltageLines(record[8], record[9], record[2], separator));
  add(DgbChannelLines(record[3]));
  return lines;
}

}  // namespace radio
