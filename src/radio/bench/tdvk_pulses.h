#pragma once
// The pulse count a TDV-K counter channel is set to: the meter reading
// divided by the pulse weight, both typed with a point or a comma.

#include <cstdint>
#include <optional>
#include <string>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace radio {

// The largest weight or reading taken (either sign).
inline constexpr double kTdvkFieldLimit = 1e12;

// Reading / weight truncated toward zero; nothing when the weight is 0,
// either text is not one number alone (a comma or a point as separator) or
// the count does not fit 32 bits.
std::optional<int32_t> TdvkPulses(const std::string& weight_text, const std::string& reading_text);

// The counter-write dialog's remembered fields (section "FWrCnt" of the
// workbench's settings): the block's year "Year" (0..255) and number "Num"
// (0..65535) as typed, the channel "Chan" (0..3), the weight "Ves" and the
// reading "Units". A year or number that is no whole number of its range
// ("abc", "7x", 300) is not filled in (the field stays empty; an empty one
// was left so by the operator); a damaged channel shows the first one,
// never its leading digits. Each damage is refused in `check` (when given)
// naming its line. None stored: year "9", number "0", channel 0, weight
// "1,0" and reading "0,0".
struct CounterWriteFields {
  std::string year = "9";
  std::string number = "0";
  int channel = 0;
  std::string weight = "1,0";
  std::string reading = "0,0";
};
inline constexpr const char* kCounterWriteSection = "FWrCnt";
CounterWriteFields LoadCounterWriteFields(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);

}  // namespace radio
