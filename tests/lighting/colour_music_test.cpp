// Colour music without an audio device: the FFT against a plain DFT, a
// 1 kHz tone in the logarithmic and uniform bands, the gain and the peak
// detector, channels in two bands, levels beyond a byte, channel lists.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/typed_number.h"
#include "lighting/colour_music.h"

namespace {

// Each sample advances the phase by hz / 8000 of a turn, so 1000 Hz repeats every 8 samples. The
// rounded value is narrowed to int16_t, so the amplitude has to stay within 32767.
std::array<int16_t, lighting::kMusicSamples> Tone(double hz, double amplitude) {
  std::array<int16_t, lighting::kMusicSamples> s{};
  for (int i = 0; i < lighting::kMusicSamples; ++i)
    s[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / 8000.0)));
  return s;
}

// Gives a zero-based band index. On a tie max_element keeps the first, so a silent input reads as
// band 0.
size_t Loudest(const std::array<double, lighting::kMusicBands>& v) {
  return static_cast<size_t>(std::max_element(v.begin(), v.end()) - v.begin());
}

}  // namespace

TEST(ColourMusicFft, MatchesAPlainDft) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1000, 1000);
  // n is the base-2 logarithm of the length: 2, 8 and 512 points.
  for (int n : {1, 3, 9}) {
    const size_t size = size_t{1} << n;
    std::vector<std::complex<double>> data(size);
    for (auto& d : data) d = {value(random), value(random)};
    // ComplexFft works in place, so the input is copied first; both the plain DFT and the check of
    // the inverse need it.
    const std::vector<std::complex<double>> input = data;
    ASSERT_TRUE(lighting::ComplexFft(data.data(), n, false));
    double scale = 0;
    for (size_t k = 0; k < size; ++k) {
      std::complex<double> sum = 0;
      // Reducing k * t modulo the size keeps the angle within one turn without changing the
      // result: at size 8, k = 3 and t = 5 give 15, which is the same angle as 7. Large products
      // would lose precision in the sine and cosine.
      for (size_t t = 0; t < size; ++t)
        sum += input[t] * std::polar(1.0, -2 * std::numbers::pi * double(k * t % size) / double(size));
      scale = std::max(scale, std::abs(sum));
      // The tolerance grows with the size of the expected bin but never drops below 1e-9, so bins
      // near zero do not demand impossible accuracy.
      EXPECT_NEAR(std::abs(data[k] - sum), 0, 1e-9 * std::max(1.0, std::abs(sum))) << n << ":" << k;
    }
    // The forward result matches an unscaled DFT and the inverse restores the input, so the
    // division by the length belongs to the inverse.
    ASSERT_TRUE(lighting::ComplexFft(data.data(), n, true));
    for (size_t k = 0; k < size; ++k) EXPECT_NEAR(std::abs(data[k] - input[k]), 0, 1e-9) << "inverse " << n;
  }
  EXPECT_FALSE(lighting::ComplexFft(nullptr, 9, false));
}

TEST(ColourMusicBands, OneKilohertzToneAndGain) {
  lighting::ColourMusic music;
  // With 512 samples at 8000 Hz a bin is 15.625 Hz wide, and 1000 / 15.625 = 64 exactly. The tone
  // also sits on the lower edge of both bands expected below, so that edge belongs to the band it
  // opens.
  const auto tone = Tone(1000, 10000);  // bin 64
  EXPECT_EQ(Loudest(music.BandValues(tone, 0)), 6u) << "logarithmic: 1-2 kHz";
  music.logarithmic = false;
  EXPECT_EQ(Loudest(music.BandValues(tone, 0)), 2u) << "uniform: 1.0-1.5 kHz";
  for (double v : music.BandValues(tone, 256)) EXPECT_EQ(v, 0) << "gain position 256";
  music.UpdateLevels(music.BandValues(tone, 0), 0);
  EXPECT_GT(music.level[2], 0);
  // Band values of zero with the detector at 0 must clear the levels in a single update.
  music.UpdateLevels(music.BandValues(tone, 256), 0);
  for (double l : music.level) EXPECT_EQ(l, 0) << "at once without the peak detector";
  // With the detector at 10 a level falls by 6 a tick.
  music.level.fill(0);
  music.level[3] = 50;
  // Empty band values are all zero, so only the fall is seen: 50 - (16 - 10) = 44. At position 16
  // the same step is 0.
  music.UpdateLevels({}, 10);
  EXPECT_EQ(music.level[3], 44);
  music.UpdateLevels({}, 16);
  EXPECT_EQ(music.level[3], 44) << "at 16 a level never falls";
  EXPECT_STREQ(lighting::MusicBandLabel(6, true), "1-2 кгц");
  EXPECT_STREQ(lighting::MusicBandLabel(2, false), "1,0-1,5 кгц");
}

TEST(ColourMusicChannels, MeansFullScaleAndUntouchedChannels) {
  lighting::ColourMusic music;
  music.SetBandChannels(0, "1,2");
  music.SetBandChannels(1, "2");
  music.SetBandChannels(2, "3, 200");
  // The masks are built after the last list is set and before the levels are applied, so they
  // cover all three bands.
  music.BuildChannelMasks();
  // Each level loses its fraction before the mean is taken: 10 + 21 = 31, halved to 15. Averaging
  // the raw 10.9 and 21.5 would give 16.
  music.level = {10.9, 21.5, 300, 0, 0, 0, 0, 0};
  lighting::DMX512FRAME frame;
  frame.Len = 100;
  frame.Value.fill(7);
  music.ApplyToFrame(frame);
  EXPECT_EQ(frame.Value[0], 10);
  EXPECT_EQ(frame.Value[1], 15) << "(10 + 21) / 2";
  EXPECT_EQ(frame.Value[2], 255) << "a level of 300 is full scale, not its low byte 44";
  EXPECT_EQ(frame.Value[3], 7) << "a channel in no band keeps its value";
  EXPECT_EQ(frame.Value[199], 7) << "channels above Len are not touched";
}

// More channels than a band takes are refused whole, never cut to the
// first 256; an item that is no channel is named wherever it stands.
TEST(ColourMusicChannels, MoreThan256ChannelsAreRefused) {
  // Channel numbers wrap after 512, so each item is valid by itself and only the count can be at
  // fault. The text ends in a separator, which keeps an appended "1x" or "600" a separate item.
  const auto channels = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::to_string(i % 512 + 1) + (i % 2 ? ", " : ";");
    return text;
  };
  const std::string limit = "не более 256 каналов";
  const struct {
    std::string text;
    std::optional<size_t> count;
    std::string refused;
    std::string refusal;
  } cases[] = {
      {channels(256), 256, "", ""},
      {channels(257), std::nullopt, "", limit},
      {channels(300), std::nullopt, "", limit},
      {channels(300) + "1x", std::nullopt, "1x", foundation::FieldRangeMessage("1x", 1, 512)},
      {channels(256) + "600", std::nullopt, "600", foundation::FieldRangeMessage("600", 1, 512)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    std::vector<uint16_t> list = {99};
    // The old text must be overwritten in every case, with an empty string when no single item is
    // to blame.
    std::string refused = "old";
    EXPECT_EQ(lighting::ParseChannelList(c.text, &list, &refused), c.count.has_value());
    EXPECT_EQ(list.size(), c.count.value_or(1));
    if (c.count) EXPECT_EQ(list.back(), 255);
    if (!c.count) EXPECT_EQ(list, std::vector<uint16_t>{99}) << "the band keeps what it had";
    EXPECT_EQ(refused, c.refused);
    // The item named by the parser selects the message: empty means too many channels, otherwise
    // the range message for that item.
    if (!c.count) EXPECT_EQ(lighting::ChannelListRefusal(refused), c.refusal);
  }
}

TEST(ColourMusicChannels, ParseChannelList) {
  // Every item a whole channel 1..512, or the list is refused naming it and
  // the band keeps what it had.
  const struct {
    const char* text;
    // nullopt means refused, while an empty vector is a valid list with no channels.
    std::optional<std::vector<uint16_t>> channels;
    const char* refused;
  } cases[] = {
      {"1, 5;7", std::vector<uint16_t>{0, 4, 6}, ""},
      {"  512 1\t2 ", std::vector<uint16_t>{511, 0, 1}, ""},
      {"3,,4;", std::vector<uint16_t>{2, 3}, ""},
      {"", std::vector<uint16_t>{}, ""},
      // out of the DMX range
      {"1, 513", std::nullopt, "513"},
      {"0", std::nullopt, "0"},
      {"1 600 0", std::nullopt, "600"},
      {"99999999999999999999", std::nullopt, "99999999999999999999"},
      {"-5", std::nullopt, "-5"},
      // slips
      {"1, 5;7x600 0", std::nullopt, "7x600"},
      {"12a", std::nullopt, "12a"},
      {"1-5", std::nullopt, "1-5"},
      {"2.5", std::nullopt, "2.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint16_t> list = {99};
    std::string refused;
    EXPECT_EQ(lighting::ParseChannelList(c.text, &list, &refused), c.channels.has_value());
    // Channels are typed from 1 and stored from 0. A refused list leaves the single 99 in place.
    EXPECT_EQ(list, c.channels.value_or(std::vector<uint16_t>{99}));
    EXPECT_EQ(refused, c.refused);
  }
  std::vector<uint16_t> list;
  ASSERT_TRUE(lighting::ParseChannelList("1, 5;7", &list));
  EXPECT_EQ(lighting::ChannelListText(list), "1,5,7");
  // Leading blanks do not count against the list, however long the text gets.
  ASSERT_TRUE(lighting::ParseChannelList(std::string(600, ' ') + "3", &list));
  EXPECT_EQ(list, (std::vector<uint16_t>{2}));
  // A band's refused text leaves its channels as they were.
  lighting::ColourMusic music;
  ASSERT_TRUE(music.SetBandChannels(4, "10,11"));
  std::string refused;
  // The valid 10 in front of "11x" is not taken either; the list is accepted or refused as a
  // whole.
  EXPECT_FALSE(music.SetBandChannels(4, "10,11x", &refused));
  EXPECT_EQ(refused, "11x");
  EXPECT_EQ(music.channels[4], (std::vector<uint16_t>{9, 10}));
}
