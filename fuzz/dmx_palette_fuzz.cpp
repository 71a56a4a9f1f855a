// Arbitrary bytes as a lighting palette file (".pal"): every key read is a
// colour of 24 bits, shapes without a key keep theirs.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "lighting/dmx_script.h"
#include "platform/safe_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/dmx_palette_fuzz_" + std::to_string(getpid()) + ".pal";
  if (!sys::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  lighting::DmxPalette palette;
  palette.fill(0xABCDEF);
  lighting::LoadDmxPalette(path, palette);
  for (uint32_t c : palette)
    if (c > 0xFFFFFF) std::abort();
  return 0;
}
