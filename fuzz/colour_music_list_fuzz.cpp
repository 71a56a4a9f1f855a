// Arbitrary text as a colour-music channel list (kept in the settings
// file): at most 256 indices, each 0..511, and the list written back reads
// the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lighting/colour_music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint16_t> list;
  const int n = lighting::ParseChannelList(std::string(reinterpret_cast<const char*>(data), size), &list);
  if (n != static_cast<int>(list.size()) || n > lighting::kMusicMaxChannels) std::abort();
  for (uint16_t c : list)
    if (c >= lighting::kDmxChannels) std::abort();
  const std::string text = lighting::ChannelListText(list);
  std::vector<uint16_t> again;
  if (text.size() <= 511 && (lighting::ParseChannelList(text, &again), again != list)) std::abort();
  return 0;
}
