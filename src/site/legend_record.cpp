#include "site/legend_record.h"

#include <algorithm>
#include <cstdio>

namespace {

bool LegendRecordIsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

SLegend::SLegend(uint8_t row_number, uint8_t channel_number, const std::string& legend_text) : SLegend() {
  row = row_number;
  channel = channel_number;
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
  const size_t n = legend.TextLength();
  std::string out;
  size_t i = 0;
  while (i < n) {
    if (legend.text[i] == '$' && i + 3 < n && LegendRecordIsDigit(legend.text[i + 1]) && LegendRecordIsDigit(legend.text[i + 2]) && LegendRecordIsDigit(legend.text[i + 3])) {
      int code = (legend.text[i + 1] - '0') * 100 + (legend.text[i + 2] - '0') * 10 + (legend.text[i + 3] - '0');
      out.push_back(static_cast<char>(code % 256));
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
