/*
 * Converts legend text between the stored form, with "$nnn" escapes, and raw bytes. The escape
 * test and the code reader at the top serve both LegendEscapesAreBytes, which rejects a text, and
 * DecodeLegendEscapes, which tolerates it. PackedSize decodes first when the controller form is
 * asked for.
 */
#include "site/legend_record.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "foundation/typed_number.h"

namespace {

bool LegendRecordIsDigit(char c) { return c >= '0' && c <= '9'; }

// '$' and three decimal digits at `i` of the text's first `n` characters.
bool IsEscapeAt(std::string_view text, size_t i) {
  // The bound comes before the digits are read, so "$20" at the very end of a text is ordinary
  // characters.
  return text[i] == '$' && i + 3 < text.size() && LegendRecordIsDigit(text[i + 1]) &&
         LegendRecordIsDigit(text[i + 2]) && LegendRecordIsDigit(text[i + 3]);
}

// The byte such an escape stands for; none for a code above 255.
std::optional<int64_t> EscapeCode(std::string_view text, size_t i) {
  return foundation::ReadFieldInteger(text.substr(i + 1, 3), 0, 255);
}

}  // namespace

bool LegendEscapesAreBytes(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (IsEscapeAt(text, i) && !EscapeCode(text, i)) return false;
  return true;
}

SLegend::SLegend(uint8_t row_number, uint8_t channel_number, const std::string& legend_text) : SLegend() {
  row = row_number;
  channel = channel_number;
  // The delegated constructor has zeroed the record, so the text stays zero-terminated even when
  // cut to kMaxText bytes.
  std::memcpy(text, legend_text.data(), std::min(legend_text.size(), kMaxText));
}

int SLegend::PackedSize(bool escaped) const {
  size_t length = escaped ? DecodeLegendEscapes(*this).size() : TextLength();
  return static_cast<int>(length) + 3;
}

void SLegend::Truncate(int length) {
  if (length >= 0 && length <= static_cast<int>(kMaxText)) text[length] = 0;
}

std::string DecodeLegendEscapes(const SLegend& legend) {
  const std::string_view text(legend.text, legend.TextLength());
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // "$176" becomes the single byte 176 and moves on by four; "$300" has no byte, so its '$' is
    // copied and the digits follow as plain characters.
    const std::optional<int64_t> code = IsEscapeAt(text, i) ? EscapeCode(text, i) : std::nullopt;
    if (code) {
      out.push_back(static_cast<char>(*code));
      i += 4;
    } else {
      out.push_back(legend.text[i]);
      ++i;
    }
  }
  return out;
}

std::string EncodeLegendEscapes(const SLegend& legend) {
  const size_t n = legend.TextLength();
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(legend.text[i]);
    if (c >= 176 && c <= 215) {
      // Room for '$', three digits and the zero byte.
      char escape[5];
      std::snprintf(escape, sizeof escape, "$%03u", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  if (out.size() > SLegend::kMaxText) out.resize(SLegend::kMaxText);
  return out;
}
