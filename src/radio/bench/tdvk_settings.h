#pragma once
// The settings of a TDV-K counter block as its settings dialog shows and
// returns them: which input boxes its version and model show, the period in
// hours, minutes and seconds against the block's units of 2 s, the settings
// byte with the bits of hidden boxes kept as the block reported them, and
// the password filled up to 8 characters.

#include <array>
#include <cstdint>
#include <span>
#include <string>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace radio {

// The apartment block window's remembered line speed "BaudRate" in baud
// (its section of "params.ini"), one of kGpnRBauds, 19200 when none is
// stored. A damaged one ("abc", empty, "7x", a number that is none of the
// speeds) keeps 19200, never its leading digits; each damage is refused in
// `check` (when given) naming its line.
inline constexpr int kGpnRBauds[7] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
int LoadGpnRBaud(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check = nullptr);

struct TdvkSettingsView {
  // Visibility of the eight input boxes (bit n of the settings byte).
  std::array<bool, 8> box_visible{};
  bool config_panel_visible = true;
  bool profile_button_visible = true;
  int hours = 0, minutes = 0, seconds = 0;
  uint8_t attempts = 0;
  uint8_t answer_timeout = 0;
  uint8_t service_period = 0;
  uint8_t settings = 0;
  uint8_t version = 0;
  uint8_t model = 0;
};

bool IsGasMeterModel(uint8_t model);
// From a TDV-K service packet (at least 20 bytes; missing bytes read 0).
TdvkSettingsView TdvkSettingsFromPacket(std::span<const uint8_t> packet);
// (h x 3600 + m x 60 + s) >> 1: units of 2 s, an odd second dropped.
uint16_t TdvkPeriodUnits(int hours, int minutes, int seconds);
// Bits 0..3 from the boxes; bits 4..7 from their boxes only while shown,
// else from `reported`.
uint8_t TdvkSettingsByte(const std::array<bool, 8>& checked, const std::array<bool, 8>& visible, uint8_t reported);
std::string PadTdvkPassword(const std::string& text);

}  // namespace radio
