#pragma once
// Colour music without the window: the newest 512 audio samples (8000 per
// second, signed 16 bits) through a 512-point FFT, reduced to eight bands
// (logarithmic: bins 1, 2..3, 4..7, ... 128..255; uniform: 32 bins each,
// band 0 halved), scaled by the gain, held by the peak detector, and
// written into the DMX channels that the operator gave each band.

#include <array>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "lighting/dmx_frame.h"

namespace lighting {

inline constexpr int kMusicBands = 8;
inline constexpr int kMusicSamples = 512;
inline constexpr int kMusicMaxChannels = 256;

// In-place radix-2 FFT of 2^n points; the inverse divides by 2^n, the
// forward transform is not scaled. False (nothing done) for n outside 0..20.
bool ComplexFft(std::complex<double>* data, int n, bool inverse);

// A band's typed channel list: channels 1..512 separated by commas,
// semicolons or blanks ("1, 5;7"), kept as 0-based indices, at most 256.
// Every item is read whole: one that is not a channel ("7x", "600", "0",
// "1-5") refuses the list, which leaves `channels` as it was and puts the
// item into `refused` (false then). A list of more than 256 channels is
// refused the same way, with `refused` left empty: it is never cut to its
// first 256.
bool ParseChannelList(const std::string& text, std::vector<uint16_t>* channels, std::string* refused = nullptr);
// The refusal of such a list without the band's name: the range message
// naming the item, or "не более 256 каналов" when `refused` is empty.
std::string ChannelListRefusal(const std::string& refused);
// 1-based numbers joined by ",".
std::string ChannelListText(const std::vector<uint16_t>& channels);

// The band frequency label.
const char* MusicBandLabel(int band, bool logarithmic);

struct ColourMusic {
  bool logarithmic = true;
  std::array<double, kMusicBands> level{};
  std::array<std::vector<uint16_t>, kMusicBands> channels;
  std::array<uint8_t, kDmxChannels> mask{};

  // The band's list from its typed text; a refused text leaves it as it was
  // and names the item (false).
  bool SetBandChannels(int band, const std::string& text, std::string* refused = nullptr);
  void BuildChannelMasks();
  // The eight band values of the samples at the gain position 0..256.
  std::array<double, kMusicBands> BandValues(const std::array<int16_t, kMusicSamples>& samples, int gain_position) const;
  // Levels from the band values, the peak detector at 0..16.
  void UpdateLevels(const std::array<double, kMusicBands>& values, int peak_position);
  // Channels below the frame's Len in some band take the truncated mean of
  // their bands' levels (its low 8 bits); the others keep their values.
  void ApplyToFrame(DMX512FRAME& frame) const;
};

}  // namespace lighting
