#pragma once
// The measuring core of the verification of one methane alarm channel: the
// channel's concentration readings (% vol) with their times, recorded while
// the mixture is supplied and removed; the settle test (the last n samples
// equal and within half and one and a half times the mixture's nominal
// value), the settled reading at a marker, and the 10 % and 90 % crossings
// of it on the way up and on the way down, interpolated between samples.
// Times are date-time values in days.

#include <array>
#include <cstddef>
#include <cstdint>

namespace gas {

inline constexpr int kKioTestSamples = 800;

class KioTestRecord {
 public:
  void SetMixValue(float value) { mix_value_ = value; }
  float mix_value() const { return mix_value_; }

  // A new record: no samples, no marker, no crossings; recording and rising.
  void Start();
  // The latest reading; stored (with `time`) only while recording. The
  // 801st sample drops the oldest one. Returns whether it was stored.
  bool AddReading(float value, double time);
  bool IsStable(int n) const;
  // Only 0 < k < count places the marker and finds the supply crossings.
  void SetMarker(int k);
  // Ends recording; with a marker finds the removal crossings.
  void Stop();
  float MarkerValue() const;

  // Horizontal pixels per sample of the plot.
  int PixelStep() const;

  int count() const { return count_; }
  int marker() const { return marker_; }
  float reading(int i) const { return readings_[static_cast<size_t>(i)]; }
  double time(int i) const { return times_[static_cast<size_t>(i)]; }
  float last_value() const { return last_value_; }
  bool recording() const { return recording_; }
  bool rising() const { return rising_; }
  void ClearRising() { rising_ = false; }
  bool result() const { return result_; }
  // Crossing indices (0: none) and moments; rise and fall times in days,
  // 0 when a crossing is missing.
  int supply10() const { return supply10_; }
  int supply90() const { return supply90_; }
  int removal10() const { return removal10_; }
  int removal90() const { return removal90_; }
  double supply10_time() const { return supply10_time_; }
  double supply90_time() const { return supply90_time_; }
  double removal10_time() const { return removal10_time_; }
  double removal90_time() const { return removal90_time_; }
  double rise_time() const { return rise_time_; }
  double fall_time() const { return fall_time_; }

 private:
  double CrossingMoment(int j, double threshold) const;

  float mix_value_ = 2.11f;
  int marker_ = 0;
  int count_ = 0;
  std::array<float, kKioTestSamples> readings_{};
  std::array<double, kKioTestSamples> times_{};
  bool rising_ = false;
  bool recording_ = false;
  int supply10_ = 0, supply90_ = 0;
  double supply10_time_ = 0, supply90_time_ = 0, rise_time_ = 0;
  int removal10_ = 0, removal90_ = 0;
  double removal10_time_ = 0, removal90_time_ = 0, fall_time_ = 0;
  bool result_ = false;
  float last_value_ = 0.0f;
};

}  // namespace gas
