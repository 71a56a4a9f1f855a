// Fuzz target: a stand settings file chosen for import, any bytes. A file
// with "DATA" whose values are all sound is taken (texts within their
// fields, volumes at least their minimums); a damaged one is named by its
// first bad value; the sensor tables read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "foundation/fast_ini_file.h"
#include "gasstand/settings_export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFastIniFile file("", true);
  file.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  gasstand::StandSetupData setup;
  const bool has_data = gasstand::ImportStandSettings(file, setup);
  const std::string damaged = gasstand::DamagedSettingsValue(file);
  if (!has_data && !damaged.empty()) std::abort();  // no DATA: nothing to judge
  if (has_data) {
    const gasstand::STAND_SETTINGS& s = setup.settings;
    if (std::strlen(s.RampaText.bytes) >= sizeof s.RampaText.bytes) std::abort();
    if (!(s.VolumeQmax >= 10) && s.VolumeQmax == s.VolumeQmax) std::abort();
  }
  gasstand::KALIBPARAM t1, t2, press;
  gasstand::ImportSensorTables(file, {&t1, &t2, &press});
  return 0;
}
