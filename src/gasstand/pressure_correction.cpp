#include "gasstand/pressure_correction.h"

#include "foundation/number_text.h"

namespace gasstand {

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
  const double pb = PressureToMmHg(static_cast<double>(TextToFloat(barometric)), barometric_unit);
  const double pi = PressureToMmHg(static_cast<double>(TextToFloat(excess)), excess_unit);
  c.absolute_mmhg = pb + pi;
  c.kp = c.absolute_mmhg * 0.0013157894736842105;
  c.percent = (c.kp - 1) * 100;
  return c;
}

}  // namespace gasstand
