/*
 * Turns typed texts, packet counters and cell states into numbers, verdicts and colours for the
 * window's grids. It keeps no state: a function works from its arguments alone, and just the
 * tolerance reader and writer touch an ini object. A text is read against a range, and one that is
 * refused leads to a kept setting, a step from 0, an empty result or a failed meter. The model
 * functions share one pair of Qmax thresholds, and the look functions paint in layers, where a
 * later rule covers an earlier one.
 */
#include "gasverify/verify_results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"

namespace gasverify {

namespace {

std::optional<double> Number(const std::string& text, double limit = 1e12) {
  return foundation::ReadFieldDecimal(text, -limit, limit);
}

}  // namespace

double QmaxOfModelItem(int item) {
  if (item == 1) return 4.0;
  if (item == 2) return 6.0;
  return 2.5;
}

// The bounds are strict, so each Qmax from QmaxOfModelItem maps back to its item: 4.0 is not above
// 4 and gives 1, 2.5 gives 0. MidFlowRate and MinFlowRate branch at the same two values, and the
// three must change together.
int ModelItemOfQmax(double qmax) {
  if (qmax > 4) return 2;
  if (qmax > 2.5) return 1;
  return 0;
}

double MidFlowRate(double qmax) {
  if (qmax > 4) return 1.2;
  if (qmax > 2.5) return 0.8;
  return 0.5;
}

double MinFlowRate(double qmax) {
  if (qmax > 4) return 0.04;
  if (qmax > 2.5) return 0.025;
  return 0.016;
}

std::string MidFlowCaption(bool use01) { return use01 ? "0.1 Qmax" : "0.2 Qmax"; }
std::string MidFlowDetailCaption(bool use01) { return use01 ? "Подробно 0.1 Qmax" : "Подробно 0.2 Qmax"; }

void ReadTolerances(const TFastIniFile& ini, const std::string& section, Tolerances& tolerances) {
  struct Key {
    const char* name;
    double* value;
  };
  // The pointers lead into the caller's struct, so an accepted value is stored at once and a
  // refused key does not hold up the others. The names must match those in WriteTolerances.
  const Key keys[6] = {{"KalDopuskMin", &tolerances.calibration.qmin},  {"KalDopuskMid", &tolerances.calibration.mid},
                       {"KalDopuskMax", &tolerances.calibration.qmax},  {"PovDopuskMin", &tolerances.verification.qmin},
                       {"PovDopuskMid", &tolerances.verification.mid}, {"PovDopuskMax", &tolerances.verification.qmax}};
  for (const Key& key : keys) {
    if (!ini.ValueExists(section, key.name)) continue;
    // Written "%f"; a text that is no permitted error keeps the value.
    const auto v = foundation::ReadFieldDecimal(ini.ReadString(section, key.name, ""), 0, kMaxTolerance);
    if (v) *key.value = *v;
  }
}

void WriteTolerances(TFastIniFile& ini, const std::string& section, const Tolerances& tolerances) {
  ini.WriteFloat(section, "KalDopuskMin", tolerances.calibration.qmin);
  ini.WriteFloat(section, "KalDopuskMid", tolerances.calibration.mid);
  ini.WriteFloat(section, "KalDopuskMax", tolerances.calibration.qmax);
  ini.WriteFloat(section, "PovDopuskMin", tolerances.verification.qmin);
  ini.WriteFloat(section, "PovDopuskMid", tolerances.verification.mid);
  ini.WriteFloat(section, "PovDopuskMax", tolerances.verification.qmax);
}

bool IsMeterPassed(const std::array<std::string, 3>& errors, const ToleranceSet& tolerances) {
  for (int f = 0; f < 3; ++f) {
    // A missing error, or a text that is no number (a damaged results
    // file's cell), is no measured point: the meter fails.
    const auto e = Number(errors[f]);
    if (!e) return false;
    // The index is cast to FlowPoint, so the texts have to stand in the order of that enum.
    const double limit = tolerances.At(static_cast<FlowPoint>(f));
    if (!(*e >= -limit && *e <= limit)) return false;
  }
  return true;
}

double VolumeFactorTo20C(double t) { return 293.15 / (t + 273.15); }

std::array<std::optional<double>, 3> ReducedVolumes(const std::string& temperature,
                                                    const std::array<std::string, 3>& nominal) {
  std::array<std::optional<double>, 3> reduced{};
  // Below absolute zero there is no gas to reduce.
  const auto t = foundation::ReadFieldDecimal(temperature, -273.0, 1000.0);
  // A refused temperature empties all three results, while a refused volume empties just its own.
  // The lower limit of -273 also keeps the divisor in VolumeFactorTo20C at about 0.15 or more. At
  // 25 °C the factor is 293.15 / 298.15, so 100 l become about 98.32 l.
  if (!t) return reduced;
  for (int f = 0; f < 3; ++f) {
    const auto v = foundation::ReadFieldDecimal(nominal[f], 0, 1e6);
    if (v) reduced[f] = *v * VolumeFactorTo20C(*t);
  }
  return reduced;
}

std::string ReferenceUnitText(double t) { return "л, при " + FormatFloat1(static_cast<float>(t)) + " °C"; }

std::string StepTemperature(const std::string& text, bool up) {
  double t = Number(text, 1e9).value_or(0.0);
  t += up ? 0.1 : -0.1;
  // Each step starts from text already rounded to one decimal, so the binary error of 0.1 does not
  // build up over many clicks.
  return foundation::FormatFixedPoint(t, 1);
}

std::string StepPressure(const std::string& text, bool up) {
  const auto v = foundation::ReadFieldInteger(text, -1000000000, 1000000000, false);
  const long long p = v.value_or(0) + (up ? 1 : -1);
  return std::to_string(p);
}

std::string StepHumidity(const std::string& text, bool up) {
  const auto v = foundation::ReadFieldInteger(text, -1000000000, 1000000000, false);
  // The clamp follows the step, so "150" stepped down gives 100, not 149.
  const long long h = std::clamp<long long>(v.value_or(0) + (up ? 1 : -1), 0, 100);
  return std::to_string(h);
}

std::optional<double> ImpulseFrequency(uint16_t previous_counter, uint16_t last_counter, uint16_t previous_ticks,
                                       uint16_t last_ticks) {
  // Both spans are modulo 65536, so dt holds only for packets less than 1024 s apart. With 128
  // ticks dt is 2.0, and 50 impulses give 25 per second; exactly 64 ticks is still refused.
  const double dt = CounterSpan(previous_ticks, last_ticks) / 64.0;
  if (!(dt > 1.0)) return std::nullopt;
  return CounterSpan(previous_counter, last_counter) / dt;
}

std::optional<double> QminError(double litres, double reference, float place_error) {
  if (!(reference > 0)) return std::nullopt;
  // For example, 10.2 l against 10 l with a place error of 0.5 gives 2.0 - 0.5 = 1.5 percent.
  return (litres - reference) * 100.0 / reference - place_error;
}

CellLook HeardMeterLook(bool has_text, bool selected, int lifetime, bool new_serial_pending) {
  CellLook look;
  if (has_text) look.background = 0xAEFFAE;
  if (selected) {
    look.background = 0xFF0000;
    look.text = 0xFFFFFF;
  }
  if (!has_text) return look;
  if (lifetime < 90) look.background = 0xFFFFDF;
  if (lifetime < 60) look.background = (lifetime % 2 != 0) ? 0x0000FF : 0x00FFFF;
  // This needs the final background, so it must follow the lifetime rules: red text would vanish
  // on the red blink.
  if (new_serial_pending) look.text = look.background == 0x0000FF ? 0x000080 : 0x0000FF;
  if (new_serial_pending) look.picture = CellPicture::kClock;
  else if (lifetime > 0 && lifetime < 60) look.picture = CellPicture::kRadio;
  return look;
}

CellLook DetailCellLook(int row, int column, bool placed, bool selected) {
  CellLook look;
  // Titles return before the selection rule, so they stay grey even when selected.
  if (row == 0 || column == 0) {
    look.background = 0xEFEFEF;
    return look;
  }
  if (placed) look.background = column <= 3 ? 0xFFCAFF : column <= 5 ? 0xFFEFDF : 0xBDFFFF;
  if (selected) {
    look.background = 0xFF0000;
    look.text = 0xFFFFFF;
  }
  return look;
}

CellLook PacketCellLook(int row, const std::string& text, bool selected) {
  CellLook look;
  if (row == 0) {
    look.background = 0xEFEFEF;
    return look;
  }
  if (!text.empty()) look.background = 0xAEFFAE;
  // Must come after the green rule, which also matches this text; the selection below covers both.
  if (text == "Внимание!") look.background = 0x9D9DFF;
  if (selected) {
    look.background = 0xFF0000;
    look.text = 0xFFFFFF;
  }
  return look;
}

}  // namespace gasverify
