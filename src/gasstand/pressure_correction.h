#pragma once
// The gas meter's pressure correction: the mean barometric and excess
// pressure at the meter's place of use, each in one of five units, give the
// absolute pressure in millimetres of mercury, the correction coefficient
// against normal pressure (760 mm Hg) and the correction in percent that
// is written into the meter.

#include <string>

namespace gasstand {

// Unit indices of the pressure entries: 0 "мм.рт.ст.", 1 "кПа", 2 "Бар",
// 3 "мм.вод.ст.", 4 "атм".
inline constexpr int kPressureUnitCount = 5;
extern const char* const kPressureUnitNames[kPressureUnitCount];

// The value in millimetres of mercury; an index outside 0..4 converts with
// factor 1.
double PressureToMmHg(double value, int unit);

// The largest pressure typed in any unit; the barometric pressure is not
// negative, the excess pressure may be.
inline constexpr double kPressureFieldLimit = 100000;

struct PressureCorrection {
  double absolute_mmhg = 0;  // barometric + excess
  double kp = 0;             // absolute / 760
  double percent = 0;        // (kp - 1) x 100
  // Not empty when an entry is not one number of its range alone: the
  // message naming the range (the figures are then 0).
  std::string refusal;
  bool ok() const { return refusal.empty(); }
};

// From the two typed texts (',' or '.' as the decimal mark) and their unit
// indices; an empty or unreadable text, or one with anything left over, is
// refused rather than counted as 0.
PressureCorrection ComputePressureCorrection(const std::string& barometric, int barometric_unit,
                                             const std::string& excess, int excess_unit);

}  // namespace gasstand
