#include "radio/frames/frequency_divider.h"

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"

namespace radio_frames {

uint16_t ClampDivider(uint16_t divider) {
  if (divider < kMinDivider) return kMinDivider;
  if (divider > kMaxDivider) return kMaxDivider;
  return divider;
}

double DividerToMHz(uint16_t divider) { return (divider * 0.00025 + 43) * 10; }

std::string MHzText(double mhz, char separator) {
  std::string text = foundation::FormatFixedPoint(mhz, 3);
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

std::string FrequencyText(uint16_t divider, char separator) { return MHzText(DividerToMHz(divider), separator) + " МГц"; }

}  // namespace radio_frames
