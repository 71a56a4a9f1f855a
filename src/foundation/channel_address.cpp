#include "foundation/channel_address.h"

#include <cstdio>
#include <cstring>

#include "foundation/typed_number.h"

namespace {

// atol-style read of the number at the start of `text`, kept modulo 65536.
// Unsigned arithmetic wraps, so the remainder is right however many digits
// follow (the C library would saturate a value beyond the range of long).
uint16_t LeadingNumberModulo(std::string_view text) {
  foundation::NumberRules rules;
  rules.blanks = " \t\n\v\f\r";
  rules.bits = 16;
  return static_cast<uint16_t>(foundation::ParseTypedNumber(text, rules).value);
}

}  // namespace

SData& SData::Assign(const SData& other) {
  A1 = other.A1;
  A2 = other.A2;
  A3 = other.A3;
  A4 = other.A4;
  return *this;
}

std::string SData::ToText() const {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", static_cast<unsigned>(A1), static_cast<unsigned>(A2),
                static_cast<unsigned>(A3), static_cast<unsigned>(A4));
  return buffer;
}

std::string SData::ToString(int levels) const {
  if (levels < 1 || levels > 4) return std::string();
  const uint16_t parts[4] = {A1, A2, A3, A4};
  std::string text;
  for (int i = 0; i < levels; ++i) {
    if (i > 0) text += '.';
    text += std::to_string(static_cast<unsigned>(parts[i]));
  }
  return text;
}

void SData::Parse(const char* text) {
  if (!text) return;
  Parse(std::string_view(text, std::strlen(text)));
}

void SData::Parse(std::string_view text) {
  uint16_t* parts[4] = {&A1, &A2, &A3, &A4};
  size_t start = 0;
  bool present = true;
  for (int i = 0; i < 4; ++i) {
    if (!present) {
      *parts[i] = 0;
      continue;
    }
    *parts[i] = LeadingNumberModulo(text.substr(start));
    const size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      present = false;
    } else {
      start = dot + 1;
    }
  }
}

bool SData::Matches(const SData& mask) const {
  return (mask.A1 == 0 || mask.A1 == A1) && (mask.A2 == 0 || mask.A2 == A2) && (mask.A3 == 0 || mask.A3 == A3) &&
         (mask.A4 == 0 || mask.A4 == A4);
}
