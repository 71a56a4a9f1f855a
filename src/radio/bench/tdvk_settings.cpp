/*
 * Turns a block's service packet into the values a settings dialog shows, and the dialog's values
 * back into period units, a settings byte and a padded password. TdvkSettingsFromPacket decides
 * which boxes are visible, and TdvkSettingsByte needs that same array together with the reported
 * byte to keep the bits of hidden boxes. The stored line speed is read separately from an ini
 * section.
 */
#include "radio/bench/tdvk_settings.h"

#include <algorithm>
#include <iterator>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"

namespace radio {

bool IsGasMeterModel(uint8_t model) { return model == 4 || (model >= 5 && model <= 13) || (model >= 20 && model <= 23); }

TdvkSettingsView TdvkSettingsFromPacket(std::span<const uint8_t> packet) {
  auto at = [&](size_t i) -> uint8_t { return i < packet.size() ? packet[i] : 0; };
  TdvkSettingsView v;
  v.box_visible.fill(true);
  v.version = at(5);
  v.model = at(17);
  if (v.version < 40) v.box_visible[4] = v.box_visible[5] = false;
  if (v.version <= 40 || v.version == 50) v.box_visible[6] = false;
  if (v.version < 63) v.box_visible[7] = false;
  // Little-endian count of 2 s units: bytes 0x08, 0x07 make 1800, so 3600 s, shown as 1 h 0 min 0
  // s.
  const int s = (at(12) | at(13) << 8) * 2;
  v.hours = s / 3600;
  v.minutes = s % 3600 / 60;
  v.seconds = s % 60;
  v.attempts = at(11);
  v.answer_timeout = at(10);
  v.service_period = at(15);
  v.settings = at(14);
  if (IsGasMeterModel(v.model)) {
    if (v.version < 9) {
      v.config_panel_visible = false;
    } else {
      // From version 9 a gas meter shows box 6 alone, which overrides the version rules above.
      v.box_visible.fill(false);
      v.box_visible[6] = true;
      v.profile_button_visible = false;
    }
  }
  return v;
}

uint16_t TdvkPeriodUnits(int hours, int minutes, int seconds) {
  const long total = static_cast<long>(hours) * 3600 + static_cast<long>(minutes) * 60 + seconds;
  // A negative total gives 0; totals up to 131071 s (36 h 24 min 31 s) fit the 16 bits.
  return static_cast<uint16_t>((total < 0 ? 0 : total) >> 1);
}

uint8_t TdvkSettingsByte(const std::array<bool, 8>& checked, const std::array<bool, 8>& visible, uint8_t reported) {
  uint8_t b = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const bool from_box = bit < 4 || visible[bit];
    const bool on = from_box ? checked[bit] : (reported >> bit & 1) != 0;
    if (on) b = static_cast<uint8_t>(b | 1 << bit);
  }
  return b;
}

std::string PadTdvkPassword(const std::string& text) {
  // Cut and fill count bytes, not characters.
  std::string p = text.substr(0, 8);
  while (p.size() < 8) p += ' ';
  return p;
}

int LoadGpnRBaud(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check) {
  // A number of the range that is none of the speeds keeps 19200 too.
  return static_cast<int>(foundation::ReadStoredNumberOf(
      ini, section, "BaudRate", 19200, kGpnRBauds[0], kGpnRBauds[std::size(kGpnRBauds) - 1],
      [](int64_t baud) { return std::find(std::begin(kGpnRBauds), std::end(kGpnRBauds), baud) != std::end(kGpnRBauds); },
      check));
}

}  // namespace radio
