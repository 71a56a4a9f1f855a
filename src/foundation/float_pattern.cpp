#include "foundation/float_pattern.h"

#include <cmath>
#include <cstdio>

#include "foundation/number_text.h"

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
  std::string text = CFormat("%.*f", required + optional, value);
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
