// Arbitrary bytes as DMX frame and script files: a ".frm" section and a
// ".dst" script read through the ini reader, and the texts of what was
// read; counts beyond 512 channels are refused and nothing is read past
// them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "lighting/dmx_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFastIniFile ini("", true);
  ini.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  lighting::DMX512FRAME frame;
  if (frame.LoadFromIni(ini, "Frame") && (frame.Len == 0 || frame.Len > lighting::kDmxChannels)) std::abort();
  (void)frame.GetParamText();
  for (int c = 0; c < lighting::kDmxChannels; ++c) (void)frame.GetColor(c);
  lighting::DMX512FRAME_LIST list;
  foundation::SavedFileCheck check("fuzz.dst", std::string_view(reinterpret_cast<const char*>(data), size));
  if (!list.LoadFromIni(ini, check) && (check.ok() || list.Count() != 0)) std::abort();
  for (int i = 0; i < list.Count(); ++i) {
    if (list.Get(i)->Len > lighting::kDmxChannels) std::abort();
    (void)list.Get(i)->GetParamText();
  }
  (void)lighting::StrToDmxTime(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
