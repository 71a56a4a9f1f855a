// The verification record of a methane alarm channel: the settle test, the
// marker, the interpolated 10 % and 90 % crossings on the way up and down,
// and the 800-sample buffer.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gas/kio_verify.h"

namespace {

using gas::KioTestRecord;

// Times in the record are counted in days, so the tests subtract kT0 and divide by kSecond to get
// seconds back. Near 46000 a double moves in steps of about 7.3e-12 day, or 0.63 microseconds, so
// the 1e-6 tolerance used below leaves little more than one step.
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kT0 = 46000.0;

// Each time stamp comes from the count before the sample is added, so sample i lies i seconds
// after kT0 and an index can be read as a time. This holds while samples are stored and the count
// grows.
void Feed(KioTestRecord& r, const std::vector<float>& values) {
  for (float v : values) r.AddReading(v, kT0 + r.count() * kSecond);
}

TEST(KioTestRecord, StableNeedsFiveExactlyEqualSamplesWithinTheBand) {
  struct Row {
    const char* what;
    std::vector<float> samples;
    bool stable;
  };
  const float a = 2.11f;
  // The closest float above 2.11: one such sample in the middle of the run is enough to spoil it,
  // so the comparison allows no tolerance.
  const float next = std::nextafter(a, 3.0f);
  const Row rows[] = {
      {"five of 2.11", {2.11f, 2.11f, 2.11f, 2.11f, 2.11f}, true},
      {"four of 2.11", {2.11f, 2.11f, 2.11f, 2.11f}, false},
      {"five of 1.0 (below half)", {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, false},
      {"five of 3.2 (above one and a half)", {3.2f, 3.2f, 3.2f, 3.2f, 3.2f}, false},
      {"last float digit differs", {a, a, next, a, a}, false},
      {"rise then five equal", {0.1f, 1.0f, 2.0f, 2.2f, 2.2f, 2.2f, 2.2f, 2.2f}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KioTestRecord r;
    // The band is half to one and a half times this value, 1.055 to 3.165; the rows with 1.0 and
    // 3.2 lie just outside it.
    r.SetMixValue(2.11f);
    r.Start();
    Feed(r, row.samples);
    EXPECT_EQ(r.IsStable(5), row.stable);
  }
}

TEST(KioTestRecord, MarkerOutsideTheRecordChangesNothing) {
  KioTestRecord r;
  r.Start();
  Feed(r, {0.5f, 1.0f, 2.0f, 2.0f});
  // Index 0 is refused, as is the count itself (4 here), so a marker has a sample before it.
  // MarkerValue stays 0 rather than 0.5, the reading at index 0.
  r.SetMarker(0);
  EXPECT_EQ(r.marker(), 0);
  EXPECT_FALSE(r.result());
  EXPECT_EQ(r.MarkerValue(), 0.0f);
  r.SetMarker(r.count());
  EXPECT_EQ(r.marker(), 0);
  EXPECT_FALSE(r.result());
  r.SetMarker(1);
  EXPECT_EQ(r.marker(), 1);
  EXPECT_TRUE(r.result());
  EXPECT_EQ(r.MarkerValue(), 1.0f);
}

TEST(KioTestRecord, CrossingsAreInterpolatedBetweenSamples) {
  KioTestRecord r;
  r.Start();
  // One sample a second: 0, 0, 1, 2, 2, 2, 2, 1.5, 0.5, 0.1, 0.
  Feed(r, {0.0f, 0.0f, 1.0f, 2.0f, 2.0f, 2.0f, 2.0f, 1.5f, 0.5f, 0.1f, 0.0f});
  // The marked sample gives the 100 % level, and the rise is worked out at once, before Stop.
  r.SetMarker(4);
  ASSERT_EQ(r.MarkerValue(), 2.0f);
  // Up: 10 % = 0.2 between samples 1 (0) and 2 (1) at 1.2 s; 90 % = 1.8
  // between 3 (2)... sample 3 is the first >= 1.8, from 1 to 2: 2.8 s.
  EXPECT_EQ(r.supply10(), 2);
  EXPECT_EQ(r.supply90(), 3);
  EXPECT_NEAR((r.supply10_time() - kT0) / kSecond, 1.2, 1e-6);
  EXPECT_NEAR((r.supply90_time() - kT0) / kSecond, 2.8, 1e-6);
  EXPECT_NEAR(r.rise_time() / kSecond, 1.6, 1e-6);
  // With a marker set, Stop works out the fall, so the removal values are read only after it.
  r.Stop();
  EXPECT_FALSE(r.recording());
  // Down: below 1.8 first at sample 7 (1.5), from 2 at 6 s: 6.4 s; at most
  // 0.2 first at sample 9 (0.1), from 0.5 at 8 s: 8.75 s.
  EXPECT_EQ(r.removal90(), 7);
  EXPECT_EQ(r.removal10(), 9);
  EXPECT_NEAR((r.removal90_time() - kT0) / kSecond, 6.4, 1e-6);
  EXPECT_NEAR((r.removal10_time() - kT0) / kSecond, 8.75, 1e-6);
  EXPECT_NEAR(r.fall_time() / kSecond, 2.35, 1e-6);
}

TEST(KioTestRecord, EqualNeighboursGiveTheLaterTimeAndAMissingFallIsZero) {
  KioTestRecord r;
  r.Start();
  Feed(r, {2.0f, 2.0f, 2.0f, 1.9f});
  r.SetMarker(2);
  // The search starts at index 1, and 2.0 is already above 0.2 there. Interpolating between two
  // equal samples would divide by zero.
  EXPECT_EQ(r.supply10(), 1);  // equal to its predecessor: its own time
  EXPECT_NEAR((r.supply10_time() - kT0) / kSecond, 1.0, 1e-6);
  r.Stop();
  // 90 % of the marked 2.0 is 1.8 and the record ends at 1.9, so neither falling crossing exists
  // and both indexes stay 0.
  EXPECT_EQ(r.removal10(), 0);
  EXPECT_EQ(r.removal90(), 0);
  EXPECT_EQ(r.fall_time(), 0.0);
}

TEST(KioTestRecord, StopWithoutMarkerOnlyEndsRecordingAndReadingsAfterwardAreNotStored) {
  KioTestRecord r;
  r.Start();
  Feed(r, {1.0f});
  r.Stop();
  EXPECT_FALSE(r.recording());
  EXPECT_FALSE(r.AddReading(0.5f, kT0));
  EXPECT_EQ(r.count(), 1);
  // The refused reading still becomes the last value, though the count stays at 1.
  EXPECT_EQ(r.last_value(), 0.5f);
}

TEST(KioTestRecord, The801stSampleDropsTheFirst) {
  KioTestRecord r;
  r.Start();
  for (int i = 0; i < gas::kKioTestSamples; ++i) r.AddReading(static_cast<float>(i), kT0 + i * kSecond);
  EXPECT_EQ(r.count(), 800);
  EXPECT_EQ(r.reading(0), 0.0f);
  // Values equal their indexes, so reading(0) turning from 0 to 1 shows a shift by one place; the
  // times shift along with them.
  r.AddReading(800.0f, kT0 + 800 * kSecond);
  EXPECT_EQ(r.count(), 800);
  EXPECT_EQ(r.reading(0), 1.0f);
  EXPECT_EQ(r.reading(799), 800.0f);
  EXPECT_NEAR((r.time(0) - kT0) / kSecond, 1.0, 1e-6);
  EXPECT_EQ(r.PixelStep(), 1);
}

TEST(KioTestRecord, PixelStepKeepsTheRecordInThePlot) {
  // Pairs of sample count and step, taken on both sides of each change: 49 samples at 16 pixels
  // take 784, while 50 drop to 8 and take 400.
  const int counts[][2] = {{0, 16}, {49, 16}, {50, 8}, {99, 8}, {100, 4}, {199, 4}, {200, 3}, {265, 3}, {266, 2},
                           {399, 2}, {400, 1}};
  for (const auto& c : counts) {
    KioTestRecord r;
    r.Start();
    for (int i = 0; i < c[0]; ++i) r.AddReading(1.0f, kT0);
    EXPECT_EQ(r.PixelStep(), c[1]) << c[0];
    EXPECT_LE(r.PixelStep() * c[0], 804);
  }
}

}  // namespace
