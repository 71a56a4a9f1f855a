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

struct PressureCorrection {
  double absolute_mmhg = 0;  // barometric + excess
  double kp = 0;             // absolute / 760
  double percent = 0;        // (kp - 1) x 100
};

// From the two typed texts (',' or '.' as the decimal mark; an unreadable or
// empty text counts as 0) and their unit indices.
PressureCorrection ComputePressureCorrection(const std::string& barometric, int barometric_unit,
                                             const std::string& excess, int excess_unit);

}  // namespace gasstand
