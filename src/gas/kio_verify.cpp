/*
 * Records readings with their times and measures how long the value takes to rise and fall between
 * 10% and 90% of a chosen level. Start clears the record and AddReading fills it; SetMarker picks
 * the sample that counts as 100% and computes the rise, and Stop ends the recording and computes
 * the fall after that sample. The marker has to be set before Stop, which otherwise computes no
 * fall.
 */
#include "gas/kio_verify.h"

#include <algorithm>

namespace gas {

void KioTestRecord::Start() {
  result_ = false;
  count_ = 0;
  marker_ = 0;
  supply10_ = supply90_ = removal10_ = removal90_ = 0;
  rising_ = true;
  recording_ = true;
}

bool KioTestRecord::AddReading(float value, double time) {
  last_value_ = value;
  if (!recording_) return false;
  if (count_ >= kKioTestSamples) {
    std::copy(readings_.begin() + 1, readings_.end(), readings_.begin());
    std::copy(times_.begin() + 1, times_.end(), times_.begin());
    count_ = kKioTestSamples - 1;
  }
  readings_[static_cast<size_t>(count_)] = value;
  times_[static_cast<size_t>(count_)] = time;
  ++count_;
  return true;
}

bool KioTestRecord::IsStable(int n) const {
  if (n <= 0 || count_ < n) return false;
  const float newest = readings_[static_cast<size_t>(count_ - 1)];
  const double low = 0.5 * mix_value_;
  const double high = 1.5 * mix_value_;
  for (int i = count_ - n; i < count_; ++i) {
    const float v = readings_[static_cast<size_t>(i)];
    // The last n values must be identical and within half of mix_value_ either way: for 2.0, from
    // 1.0 to 3.0.
    if (v < low || v > high || v != newest) return false;
  }
  return true;
}

int KioTestRecord::PixelStep() const {
  if (count_ < 50) return 16;
  if (count_ < 100) return 8;
  if (count_ < 200) return 4;
  if (count_ < 266) return 3;
  if (count_ < 400) return 2;
  return 1;
}

double KioTestRecord::CrossingMoment(int j, double threshold) const {
  const double r0 = readings_[static_cast<size_t>(j - 1)];
  const double r1 = readings_[static_cast<size_t>(j)];
  const double t0 = times_[static_cast<size_t>(j - 1)];
  const double t1 = times_[static_cast<size_t>(j)];
  // A flat pair would divide by zero below.
  if (r0 == r1) return t1;
  // Linear interpolation: readings 4 and 8 at times 10 and 12 cross 5 at 10 + 2 * 1 / 4 = 10.5.
  return t0 + (t1 - t0) * (threshold - r0) / (r1 - r0);
}

void KioTestRecord::SetMarker(int k) {
  // Index 0 is refused because a marker_ of 0 means that none is set.
  if (k <= 0 || k >= count_) return;
  marker_ = k;
  result_ = true;
  const double a = readings_[static_cast<size_t>(k)];
  supply10_ = supply90_ = 0;
  supply10_time_ = supply90_time_ = rise_time_ = 0;
  const double t10 = 0.1 * a;
  const double t90 = 0.9 * a;
  // Starts at 1 because 0 stands for "not found" and CrossingMoment reads sample j - 1.
  for (int j = 1; j < count_; ++j) {
    const double r = readings_[static_cast<size_t>(j)];
    if (supply10_ == 0 && r >= t10) supply10_ = j;
    if (supply90_ == 0 && r >= t90) supply90_ = j;
    if (supply10_ != 0 && supply90_ != 0) break;
  }
  if (supply10_ != 0) supply10_time_ = CrossingMoment(supply10_, t10);
  if (supply90_ != 0) supply90_time_ = CrossingMoment(supply90_, t90);
  if (supply10_ != 0 && supply90_ != 0) rise_time_ = supply90_time_ - supply10_time_;
}

void KioTestRecord::Stop() {
  recording_ = false;
  if (marker_ == 0) return;
  const double a = readings_[static_cast<size_t>(marker_)];
  removal10_ = removal90_ = 0;
  removal10_time_ = removal90_time_ = fall_time_ = 0;
  const double t10 = 0.1 * a;
  const double t90 = 0.9 * a;
  for (int j = marker_ + 1; j < count_; ++j) {
    const double r = readings_[static_cast<size_t>(j)];
    if (removal10_ == 0 && r <= t10) removal10_ = j;
    if (removal90_ == 0 && r < t90) removal90_ = j;
    if (removal10_ != 0 && removal90_ != 0) break;
  }
  if (removal10_ != 0) removal10_time_ = CrossingMoment(removal10_, t10);
  if (removal90_ != 0) removal90_time_ = CrossingMoment(removal90_, t90);
  // A falling curve passes 90% before 10%, so the order is the reverse of the rise.
  if (removal10_ != 0 && removal90_ != 0) fall_time_ = removal10_time_ - removal90_time_;
}

float KioTestRecord::MarkerValue() const {
  return marker_ == 0 ? 0.0f : readings_[static_cast<size_t>(marker_)];
}

}  // namespace gas
