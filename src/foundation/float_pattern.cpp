#include "foundation/float_pattern.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/number_text.h"

namespace {

// The value with `decimals` decimals and a point, rounded half away from
// zero on the shortest decimal text that reads back as the value: 2.5 gives
// "3", 0.125 "0.13" and 2.35 "2.4", as the operator reads those numbers
// (the binary value's own digits would round 0.125 to even and 1.005
// down).
std::string RoundedFixed(double value, int decimals) {
  char sci[64];
  const auto done = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
  const std::string text(sci, done.ptr);
  const size_t e = text.find('e');
  std::string digits;
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits.push_back(text[i]);
  // The first digit stands for 10^exponent.
  const int exponent = std::atoi(text.c_str() + e + 1);
  // Digits for the powers 10^top down to 10^-decimals.
  const int top = exponent > 0 ? exponent : 0;
  std::string kept;
  for (int power = top; power >= -decimals; --power) {
    const int k = exponent - power;
    kept.push_back(k >= 0 && k < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(k)] : '0');
  }
  const int next = exponent + decimals + 1;  // the first digit left out
  if (next >= 0 && next < static_cast<int>(digits.size()) && digits[static_cast<size_t>(next)] >= '5') {
    size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[i - 1];
  }
  std::string out = std::signbit(value) ? "-" : "";
  const size_t whole = kept.size() - static_cast<size_t>(decimals);
  out += kept.substr(0, whole);
  if (decimals > 0) out += "." + kept.substr(whole);
  return out;
}

}  // namespace

std::string foundation::FormatFloatPattern(const std::string& pattern, double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  const size_t point = pattern.find('.');
  const std::string whole = pattern.substr(0, point);
  int required = 0;
  int optional = 0;
  if (point != std::string::npos) {
    for (size_t i = point + 1; i < pattern.size(); ++i) {
      if (pattern[i] == '0') ++required;
      else if (pattern[i] == '#') ++optional;
    }
  }
  const bool group = whole.find(',') != std::string::npos;
  std::string text = RoundedFixed(value, required + optional);
  // Drop optional trailing zeros, then a bare point.
  const size_t dot = text.find('.');
  if (dot != std::string::npos) {
    size_t keep = text.size();
    while (keep > dot + 1 + static_cast<size_t>(required) && text[keep - 1] == '0') --keep;
    if (keep == dot + 1) keep = dot;
    text.resize(keep);
  }
  // A value that rounds to zero shows no sign.
  if (text[0] == '-' && text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
  if (group) {
    const size_t digits_start = text[0] == '-' ? 1 : 0;
    size_t digits_end = text.find('.');
    if (digits_end == std::string::npos) digits_end = text.size();
    for (size_t i = digits_end; i > digits_start + 3; i -= 3) text.insert(i - 3, 1, ' ');
  }
  return text;
}

std::string foundation::FormatFixedPoint(double value, int decimals) {
  if (decimals <= 0) return FormatFloatPattern("0", value);
  return FormatFloatPattern("0." + std::string(static_cast<size_t>(decimals), '0'), value);
}
