/*
 * Turns the text typed for a script step into the stored value: a fraction of a day, seconds, or a
 * zero-based frame index. Each reader judges the whole text and on refusal answers nullopt with a
 * range message. That message is written without a test, so `refusal` must not be null.
 */
#include "lighting/dmx_typed_fields.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "foundation/typed_number.h"

std::optional<double> lighting::ReadDmxTypedTime(const std::string& text, std::string* refusal) {
  // Hours, minutes and seconds, separated by ':'; missing parts are 0.
  static constexpr int kLast[3] = {23, 59, 59};
  int64_t parts[3] = {0, 0, 0};
  std::string_view rest = text;
  for (int k = 0; k < 3; ++k) {
    const size_t colon = rest.find(':');
    const std::string_view part = rest.substr(0, colon);
    const std::optional<int64_t> value = foundation::ReadFieldInteger(part, 0, kLast[k]);
    if (!value) {
      *refusal = foundation::FieldRangeMessage(part, 0, kLast[k]);
      return std::nullopt;
    }
    parts[k] = *value;
    if (colon == std::string_view::npos) break;
    rest = rest.substr(colon + 1);
    // Reached only when a colon follows the seconds, so "1:2:3:" is refused too.
    if (k == 2) {  // a fourth part
      *refusal = foundation::FieldRangeMessage(text, 0, kLast[2]);
      return std::nullopt;
    }
  }
  // "7:30" leaves the seconds at 0 and gives 27000 / 86400 = 0.3125.
  return (parts[0] * 3600.0 + parts[1] * 60.0 + parts[2]) / 86400.0;
}

std::optional<double> lighting::ReadDmxTypedPause(const std::string& text, std::string* refusal, double longest) {
  std::string_view number = foundation::TrimField(text);
  // The unit the dialog writes after the number ("2,500 c", Latin or
  // Cyrillic c).
  for (std::string_view unit : {std::string_view("c"), std::string_view("\xD1\x81")}) {
    // The strict comparison leaves a lone unit in place, to be refused as no number. Sizes are in
    // bytes: the Cyrillic letter takes two.
    if (number.size() > unit.size() && number.substr(number.size() - unit.size()) == unit) {
      number = foundation::TrimField(number.substr(0, number.size() - unit.size()));
      break;
    }
  }
  const std::optional<double> seconds = foundation::ReadFieldDecimal(number, 0, longest);
  if (!seconds) {
    *refusal = foundation::FieldRangeMessage(text, 0, longest, lighting::DmxPauseDecimals(longest));
    return std::nullopt;
  }
  return *seconds;
}

std::optional<int32_t> lighting::ReadDmxTypedTarget(const std::string& text, std::string* refusal) {
  const std::optional<int64_t> frame = foundation::ReadFieldInteger(text, INT32_MIN, INT32_MAX);
  if (!frame) {
    *refusal = foundation::FieldRangeMessage(text, 1, INT32_MAX);
    return std::nullopt;
  }
  return static_cast<int32_t>(std::max<int64_t>(*frame - 1, 0));
}
