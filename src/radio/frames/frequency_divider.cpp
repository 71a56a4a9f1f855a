#include "radio/frames/frequency_divider.h"

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"

namespace radio_frames {

uint16_t ClampDivider(uint16_t divider) {
  if (divider < kMinDivider) return kMinDivider;
  if (divider > kMaxDivider) return kMaxDivider;
  return divider;
}

// 430 MHz + d x 2.5 kHz counted in whole 0.1 kHz steps and divided once:
// the nearest double to the frequency as it reads in decimal, so that its
// shown decimals round as the number reads (d = 99 is 430.2475 MHz, not
// 430.24749999999995 as (d x 0.00025 + 43) x 10 gives).
double DividerToMHz(uint16_t divider) { return (4300000.0 + 25.0 * divider) / 10000.0; }

std::string MHzText(double mhz, char separator) {
  std::string text = foundation::FormatFixedPoint(mhz, 3);
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

std::string FrequencyText(uint16_t divider, char separator) { return MHzText(DividerToMHz(divider), separator) + " МГц"; }

}  // namespace radio_frames
