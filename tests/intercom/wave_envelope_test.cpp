// The envelope of a mu-law sound file: blocks of 80 bytes, their loudness,
// the columns of a narrower picture and the marker.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/g711.h"
#include "intercom/wave_envelope.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"

namespace {

// Checks the path from sound bytes to picture: a file or buffer is cut into blocks with one
// loudness byte each, and those bytes are then averaged into columns that map back to
// milliseconds.
TEST(WaveEnvelopeTest, BlocksAndTheirLoudness) {
  testsupport::TempDir dir;
  const std::string name = dir.File("tone.raw");
  ASSERT_TRUE(sys::WriteFileAtomically(name, std::string(8079, '\xFF')));
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(intercom::LoadWaveEnvelope(name, envelope));
  EXPECT_EQ(envelope.size(), 100u) << "the last 79 bytes make no block";
  EXPECT_FALSE(intercom::LoadWaveEnvelope(dir.File("missing.raw"), envelope));

  // 45 samples of 1052 and 35 of -988 add up to 81920: 10.
  int high = -1, low = -1;
  for (int c = 0; c < 256; ++c) {
    if (audio::MulawToLinear(static_cast<uint8_t>(c)) == 1052) high = c;
    if (audio::MulawToLinear(static_cast<uint8_t>(c)) == -988) low = c;
  }
  // A code left at -1 would be cast to 0xFF, which decodes to silence, and the sums below would be
  // wrong.
  ASSERT_GE(high, 0);
  ASSERT_GE(low, 0);
  std::vector<uint8_t> block(45, static_cast<uint8_t>(high));
  block.insert(block.end(), 35, static_cast<uint8_t>(low));
  // Magnitudes are added, then divided by 8192: 47340 + 34580 = 81920 gives exactly 10, while a
  // signed sum of 12760 would give 1.
  EXPECT_EQ(intercom::WaveEnvelope(block)[0], 10);
  block.back() = 0xFF;  // 988 less: 9
  EXPECT_EQ(intercom::WaveEnvelope(block)[0], 9);
  std::vector<uint8_t> loud(80, 0x00);  // 80 x 32124 / 8192 = 313: at most 255
  EXPECT_EQ(intercom::WaveEnvelope(loud)[0], 255);
}

TEST(WaveEnvelopeTest, ColumnsMarkerAndPixels) {
  std::vector<uint8_t> envelope(1000);
  for (size_t i = 0; i < envelope.size(); ++i) envelope[i] = static_cast<uint8_t>(i % 2 ? 30 : 10);
  const auto columns = intercom::WaveColumnsFor(envelope, 500, 5000);
  ASSERT_EQ(columns.values.size(), 500u);
  EXPECT_EQ(columns.values[7], 20) << "each column the mean of two blocks";
  EXPECT_EQ(columns.marker, 250);
  EXPECT_EQ(intercom::WavePixelToMs(250, 1000, 500), 5000);
  const auto wide = intercom::WaveColumnsFor(envelope, 2000, 5000);
  EXPECT_EQ(wide.values.size(), 1000u);
  EXPECT_EQ(wide.marker, 500);
  // A block lasts 10 ms. Only 1000 of the 2000 pixels are used, one per block, so pixel 250 is
  // 2500 ms.
  EXPECT_EQ(intercom::WavePixelToMs(250, 1000, 2000), 2500);
}

}  // namespace
