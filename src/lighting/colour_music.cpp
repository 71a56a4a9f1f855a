/*
 * Turns blocks of sound samples into DMX lamp levels. BandValues transforms the samples and
 * averages the spectrum into bands, UpdateLevels smooths these into level, and ApplyToFrame writes
 * the levels to the channels assigned to each band. The assignment comes from typed channel lists
 * through SetBandChannels, but ApplyToFrame reads mask, so BuildChannelMasks has to run after the
 * lists change.
 */
#include "lighting/colour_music.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "foundation/typed_number.h"

namespace lighting {

// In-place radix-2 transform of 2^n points; n is the exponent, not the size. The inverse divides
// by the size, so a forward pass followed by an inverse one gives the input back, apart from
// rounding.
bool ComplexFft(std::complex<double>* data, int n, bool inverse) {
  if (n < 0 || n > 20 || !data) return false;
  const size_t size = size_t{1} << n;
  // Bit-reversal permutation.
  for (size_t i = 0; i < size; ++i) {
    size_t r = 0;
    for (int b = 0; b < n; ++b)
      if (i & (size_t{1} << b)) r |= size_t{1} << (n - 1 - b);
    // Swapping only when r is larger handles a pair once; a second swap would undo the first. For
    // n = 3, index 1 (001) trades places with 4 (100).
    if (r > i) std::swap(data[i], data[r]);
  }
  // Each pass joins neighbouring transforms of len / 2 points into one of len, which relies on the
  // bit-reversed order made above.
  for (size_t len = 2; len <= size; len <<= 1) {
    const double angle = 2 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), inverse ? std::sin(angle) : -std::sin(angle));
    for (size_t start = 0; start < size; start += len) {
      std::complex<double> w(1, 0);
      for (size_t k = 0; k < len / 2; ++k) {
        // Both inputs are copied before either place is overwritten.
        const std::complex<double> u = data[start + k];
        const std::complex<double> v = data[start + k + len / 2] * w;
        data[start + k] = u + v;
        data[start + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
  if (inverse)
    for (size_t i = 0; i < size; ++i) data[i] /= static_cast<double>(size);
  return true;
}

namespace {

// isspace is undefined for negative char values, hence the cast.
bool IsChannelListSeparator(char c) {
  return c == ',' || c == ';' || std::isspace(static_cast<unsigned char>(c));
}

}  // namespace

// Channels are typed from 1 and stored from 0: "1, 5;12" gives 0, 4, 11. Empty text is a valid
// empty list, and duplicates are kept. On failure *channels is unchanged; refused names the bad
// item, or stays empty when the list is too long.
bool ParseChannelList(const std::string& text, std::vector<uint16_t>* channels, std::string* refused) {
  if (refused) refused->clear();
  std::vector<uint16_t> read;
  size_t i = 0;
  while (i < text.size()) {
    if (IsChannelListSeparator(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !IsChannelListSeparator(text[end])) ++end;
    const std::string item = text.substr(i, end - i);
    const std::optional<int64_t> channel = foundation::ReadFieldInteger(item, 1, kDmxChannels);
    if (!channel) {
      if (refused) *refused = item;
      return false;
    }
    read.push_back(static_cast<uint16_t>(*channel - 1));
    i = end;
  }
  // Every item is checked; more channels than a band takes are refused.
  if (read.size() > static_cast<size_t>(kMusicMaxChannels)) return false;
  *channels = std::move(read);
  return true;
}

// An empty refused means the length limit, following the convention of ParseChannelList.
std::string ChannelListRefusal(const std::string& refused) {
  if (refused.empty()) return foundation::ListLimitMessage(kMusicMaxChannels, "каналов");
  return foundation::FieldRangeMessage(refused, 1, kDmxChannels);
}

// Adds the 1 back, so the text can be parsed again into the same list.
std::string ChannelListText(const std::vector<uint16_t>& channels) {
  std::string out;
  for (size_t k = 0; k < channels.size(); ++k) {
    if (k) out += ",";
    out += std::to_string(channels[k] + 1);
  }
  return out;
}

const char* MusicBandLabel(int band, bool logarithmic) {
  static constexpr const char* kLog[kMusicBands] = {"15-30 гц",   "30-60 гц",  "60-125 гц", "125-250 гц",
                                                    "250-500 гц", "0,5-1 кгц", "1-2 кгц",   "2-4"};
  static constexpr const char* kUniform[kMusicBands] = {"15-500 гц",   "0,5-1,0 кгц", "1,0-1,5 кгц", "1,5-2,0 кгц",
                                                        "2,0-2,5 кгц", "2,5-3,0 кгц", "3,0-3,5 кгц", "3,5-4,0"};
  if (band < 0 || band >= kMusicBands) return "";
  return logarithmic ? kLog[band] : kUniform[band];
}

bool ColourMusic::SetBandChannels(int band, const std::string& text, std::string* refused) {
  if (band < 0 || band >= kMusicBands) return false;
  return ParseChannelList(text, &channels[static_cast<size_t>(band)], refused);
}

// Bit b of a channel's mask stands for band b, so a channel may follow several bands, and one
// listed twice in a band counts once.
void ColourMusic::BuildChannelMasks() {
  mask.fill(0);
  for (int b = 0; b < kMusicBands; ++b)
    for (uint16_t c : channels[static_cast<size_t>(b)])
      if (c < kDmxChannels) mask[c] |= static_cast<uint8_t>(1u << b);
}

std::array<double, kMusicBands> ColourMusic::BandValues(const std::array<int16_t, kMusicSamples>& samples,
                                                        int gain_position) const {
  std::array<std::complex<double>, kMusicSamples> work;
  for (int i = 0; i < kMusicSamples; ++i) work[static_cast<size_t>(i)] = {double(samples[static_cast<size_t>(i)]), 0.0};
  // The exponent 9 means 512 points and has to agree with kMusicSamples.
  ComplexFft(work.data(), 9, false);
  std::array<double, kMusicSamples / 2> m{};
  // Starts at 1, so the constant part of the signal stays 0 and adds nothing to the bands.
  for (int k = 1; k < kMusicSamples / 2; ++k) m[static_cast<size_t>(k)] = std::abs(work[static_cast<size_t>(k)]);
  // The slider works in reverse: position 0 gives the largest gain, 1/256, and 256 gives silence.
  const double gain = (256 - std::clamp(gain_position, 0, 256)) / 65536.0;
  const auto mean = [&m](int from, int to) {
    double sum = 0;
    for (int k = from; k <= to; ++k) sum += m[static_cast<size_t>(k)];
    return sum / (to - from + 1);
  };
  std::array<double, kMusicBands> out{};
  for (int b = 0; b < kMusicBands; ++b) {
    // Logarithmic bands double in width: band 0 is bin 1, band 3 is bins 8..15, band 7 is bins
    // 128..255. Uniform bands take 32 bins each.
    if (logarithmic)
      out[static_cast<size_t>(b)] = (b == 0 ? m[1] : mean(1 << b, (2 << b) - 1)) * gain;
    else
      out[static_cast<size_t>(b)] = mean(32 * b, 32 * b + 31) * gain;
  }
  if (!logarithmic) out[0] /= 2;
  return out;
}

// A louder value is taken at once, a quieter one lets the level sink by 16 - p per call. With p =
// 12, an old level of 100 and a new value of 50 give 96. At 16 the level holds until something
// louder comes; at 0 there is no smoothing.
void ColourMusic::UpdateLevels(const std::array<double, kMusicBands>& values, int peak_position) {
  const int p = std::clamp(peak_position, 0, 16);
  for (size_t b = 0; b < level.size(); ++b) {
    if (p == 0) {
      level[b] = values[b];
      continue;
    }
    const double decay = 16 - p;
    const double fresh = std::trunc(values[b]);
    const double old = std::trunc(level[b]);
    level[b] = fresh > old ? fresh : std::max(fresh, old - decay);
  }
}

void ColourMusic::ApplyToFrame(DMX512FRAME& frame) const {
  const int len = std::min<int>(frame.Len, kDmxChannels);
  for (int c = 0; c < len; ++c) {
    const uint8_t bits = mask[static_cast<size_t>(c)];
    // Channels without a band keep what the frame already holds, and count below cannot be 0.
    if (!bits) continue;
    int64_t d = 0;
    int count = 0;
    for (int b = 0; b < kMusicBands; ++b)
      if (bits & (1u << b)) {
        // Levels are truncated before averaging: 100.9 and 51.2 give 151 / 2 = 75.
        d += static_cast<int64_t>(std::trunc(level[static_cast<size_t>(b)]));
        ++count;
      }
    // A level above full scale is the brightest value: its low byte would
    // make the loudest sound dim the lamps (300 gave 44).
    frame.Value[static_cast<size_t>(c)] = static_cast<uint8_t>(std::clamp<int64_t>(d / count, 0, 255));
  }
}

}  // namespace lighting
