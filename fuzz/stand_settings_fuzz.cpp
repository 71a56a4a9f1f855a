// Fuzz target: the calibration stand's settings read from any "params.ini"
// bytes. Texts stay within their fields, the link's address within its 79
// characters, the run estimate ends, and the operator list is read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "foundation/fast_ini_file.h"
#include "gasstand/stand_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFastIniFile ini("", true);
  ini.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  gasstand::StandSettingsStore store;
  gasstand::ReadStandSettings(ini, store);
  const gasstand::STAND_SETTINGS& s = store.settings;
  for (const gasstand::StandText* text : {&s.RampaText, &s.Operator, &s.MeterType, &s.Partija})
    if (std::strlen(text->bytes) >= sizeof text->bytes) std::abort();
  if (store.link.GetRemoteAdr().size() > 79) std::abort();
  (void)gasstand::EstimateRunSeconds(s);
  (void)gasstand::ReadOperatorList(ini);
  TFastIniFile out("", true);
  gasstand::WriteStandSettings(out, store);
  return 0;
}
