/*
 * Converts two typed pressures to mm Hg, adds them and derives the coefficient against 760 mm Hg
 * and its percentage. Both texts are read before anything is computed, so a refusal leaves the
 * figures at 0 and ok() has to be asked before they are used.
 */
#include "gasstand/pressure_correction.h"

#include <optional>

#include "foundation/typed_number.h"

namespace gasstand {

// The order has to match the cases of PressureToMmHg: one index picks both the name and the
// factor.
const char* const kPressureUnitNames[kPressureUnitCount] = {"мм.рт.ст.", "кПа", "Бар", "мм.вод.ст.", "атм"};

double PressureToMmHg(double value, int unit) {
  switch (unit) {
    case 0: return value;
    case 1: return value * 1000 * 0.0075006375541921;  // 1 mm Hg = 133.32 Pa
    case 2: return value * 750.07500750075;            // 1 mm Hg = 0.0013332 bar
    case 3: return value * 0.0735559135276681;         // 1 mm Hg = 13.5951 mm water
    case 4: return value * 760;
    default: return value;
  }
}

PressureCorrection ComputePressureCorrection(const std::string& barometric, int barometric_unit,
                                             const std::string& excess, int excess_unit) {
  PressureCorrection c;
  const std::optional<double> typed_pb = foundation::ReadFieldDecimal(barometric, 0, kPressureFieldLimit);
  if (!typed_pb) {
    c.refusal = foundation::FieldRangeMessage(barometric, 0, kPressureFieldLimit);
    return c;
  }
  const std::optional<double> typed_pi =
      foundation::ReadFieldDecimal(excess, -kPressureFieldLimit, kPressureFieldLimit);
  if (!typed_pi) {
    c.refusal = foundation::FieldRangeMessage(excess, -kPressureFieldLimit, kPressureFieldLimit);
    return c;
  }
  const double pb = PressureToMmHg(*typed_pb, barometric_unit);
  const double pi = PressureToMmHg(*typed_pi, excess_unit);
  // 1 atm with an excess of 0.05 atm gives 760 + 38 = 798 mm Hg, so kp = 1.05 and percent = 5.
  c.absolute_mmhg = pb + pi;
  c.kp = c.absolute_mmhg * 0.0013157894736842105;
  c.percent = (c.kp - 1) * 100;
  return c;
}

}  // namespace gasstand
