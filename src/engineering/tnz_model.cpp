/*
 * Turns TNZ controller values into colours and texts, parses typed serial numbers, and converts
 * key tables. TnzCodesOf and TnzPackTable share one layout, four words per eight-byte code with
 * the low byte first, so they must change together.
 */
#include "engineering/tnz_model.h"

#include <cstdlib>

#include "foundation/touch_memory.h"

namespace engineering {

// The result is 0x00BBGGRR: blue at -55, cyan at 1, green at 15, yellow at 30, red at 125.
// Clamping first keeps each channel within 0..255; at 0, g is 14025 / 56 = 250.
uint32_t TemperatureColor(int t) {
  if (t < -55) t = -55;
  if (t > 125) t = 125;
  int r = 0, g = 0, b = 0;
  if (t < 1) {
    b = 255;
    g = (255 * t + 14025) / 56;
  } else if (t < 15) {
    g = 255;
    b = 255 - (255 * t - 255) / 14;
  } else if (t < 30) {
    g = 255;
    r = (255 * t - 3825) / 15;
  } else {
    r = 255;
    g = 255 - (255 * t - 7650) / 95;
  }
  return static_cast<uint32_t>((b << 16) | (g << 8) | r);
}

std::string TnzVersionText(uint16_t version) {
  return std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
}

std::string TnzSerialText(uint16_t low, uint16_t high) { return std::to_string(high) + "-" + std::to_string(low); }

namespace {

bool TnzSerialPart(const std::string& text, uint16_t* value) {
  size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  if (first == std::string::npos) return false;
  const std::string digits = text.substr(first, last - first + 1);
  // Five digits at most keep strtol from overflowing; 65536 passes here and is refused by the
  // range test below.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const long n = std::strtol(digits.c_str(), nullptr, 10);
  if (n > 65535) return false;
  *value = static_cast<uint16_t>(n);
  return true;
}

}  // namespace

// The outputs are written only when both halves are valid.
bool TnzParseSerial(const std::string& text, uint16_t* high, uint16_t* low) {
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return false;
  uint16_t h = 0, l = 0;
  if (!TnzSerialPart(text.substr(0, dash), &h) || !TnzSerialPart(text.substr(dash + 1), &l)) return false;
  *high = h;
  *low = l;
  return true;
}

std::vector<TnzCode> TnzCodesOf(const std::vector<uint16_t>& words) {
  std::vector<TnzCode> codes;
  for (size_t i = 0; i + 4 <= words.size() && codes.size() < 128; i += 4) {
    TnzCode code{};
    for (size_t k = 0; k < 4; ++k) {
      code[2 * k] = static_cast<uint8_t>(words[i + k]);
      code[2 * k + 1] = static_cast<uint8_t>(words[i + k] >> 8);
    }
    // The first invalid code ends the table; later ones are not looked at.
    if (!IsValidKeyCode(code.data())) break;
    codes.push_back(code);
  }
  return codes;
}

// Closes gaps in slot order: slots 3 and 7 land at positions 0 and 1, words 0..3 and 4..7.
// Distinct slots within 0..127 give at most 128 codes, which fill the 512 words exactly.
std::vector<uint16_t> TnzPackTable(const std::map<int, TnzCode>& by_slot, std::map<int, int>* positions) {
  std::vector<uint16_t> words(512, 0xFFFF);
  int n = 0;
  for (const auto& [slot, code] : by_slot) {
    if (slot < 0 || slot >= 128) continue;
    for (size_t k = 0; k < 4; ++k)
      words[4 * n + k] = static_cast<uint16_t>(code[2 * k] | (code[2 * k + 1] << 8));
    if (positions) (*positions)[slot] = n;
    ++n;
  }
  return words;
}

}  // namespace engineering
