// Arbitrary text as a colour-music channel list (typed, or kept in the
// settings file): a list that is taken holds at most 256 indices, each
// 0..511, and written back it reads the same; a refused one names an item
// (or, naming none, holds more than 256, so at least 513 characters) and
// leaves the list as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lighting/colour_music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint16_t> list;
  std::string refused;
  const bool taken = lighting::ParseChannelList(std::string(reinterpret_cast<const char*>(data), size), &list, &refused);
  if (!taken) {
    if (!list.empty() || (refused.empty() && size < 2 * static_cast<size_t>(lighting::kMusicMaxChannels) + 1))
      std::abort();
    return 0;
  }
  if (list.size() > static_cast<size_t>(lighting::kMusicMaxChannels)) std::abort();
  for (uint16_t c : list)
    if (c >= lighting::kDmxChannels) std::abort();
  const std::string text = lighting::ChannelListText(list);
  std::vector<uint16_t> again;
  if (!lighting::ParseChannelList(text, &again) || again != list) std::abort();
  return 0;
}
