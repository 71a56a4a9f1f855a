/*
 * Divides the sample behind each mu-law code by a factor and prints the results as a C array for a
 * microcontroller compiler. MulawTableSource takes its bytes from MulawAttenuationTable, so the
 * text matches the computed table.
 */
#include "intercom/generator.h"

#include <cmath>
#include <cstdio>

#include "audio/g711.h"
#include "foundation/number_text.h"

namespace intercom {

std::array<uint8_t, 256> MulawAttenuationTable(double factor) {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    // Mu-law codes are not proportional to amplitude, so the division is done on the linear
    // sample. A factor of 1 or more keeps the quotient within int16_t.
    const double e = audio::MulawToLinear(static_cast<uint8_t>(i)) / factor;
    const double r = std::nearbyint(e);  // the default rounding: halves to even
    table[static_cast<size_t>(i)] = audio::LinearToMulaw(static_cast<int16_t>(r));
  }
  return table;
}

std::string MulawTableSource(double factor) {
  const std::array<uint8_t, 256> table = MulawAttenuationTable(factor);
  std::string text = "//Коэффициент уменьшения амплитуды: " + FormatFloat2(static_cast<float>(factor)) + "\r\n";
  text += "#pragma romdata MLAWTABLE\r\n";
  text += "rom const unsigned char MLawTable" + std::to_string(static_cast<long long>(std::nearbyint(factor))) +
          "[256]=\r\n";
  text += "{\r\n";
  for (int line = 0; line < 16; ++line) {
    for (int k = 0; k < 16; ++k) {
      char value[8];
      std::snprintf(value, sizeof value, "0x%02X", table[static_cast<size_t>(line * 16 + k)]);
      text += value;
      if (k < 15 || line < 15) text += ",";
    }
    text += "\r\n";
  }
  text += "};\r\n#pragma code\r\n";
  return text;
}

}  // namespace intercom
