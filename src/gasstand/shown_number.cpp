/*
 * Formats a number with a fixed count of decimals, then swaps the point for the system's decimal
 * separator.
 */
#include "gasstand/shown_number.h"

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"

namespace gasstand {

std::string ShownNumber(double value, int decimals) {
  std::string text = foundation::FormatFixedPoint(value, decimals);
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

}  // namespace gasstand
