#pragma once
// What the verification window makes of its runs: the meter model and its
// flow points, the permitted errors of the two working modes (state
// verification and calibration), the test conditions with their up-down
// steps, the reference volumes reduced to 20 °C, the live numbers of the
// detail rows and the verdict of a bench place. The window keeps the texts;
// these are the rules it applies to them, so that the reports, exports and
// meter writes judge a place exactly as the window shows it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "gasverify/place_file.h"

class TFastIniFile;

namespace gasverify {

// ---- Meter model and flow points --------------------------------------

// The items of the group "Модель": 0 "G1.6", 1 "G2.5", 2 "G4".
inline constexpr const char* kModelNames[3] = {"G1.6", "G2.5", "G4"};
// Qmax (m3/h) of an item of "Модель": 1 gives 4.0, 2 gives 6.0, anything
// else (item 0 or no selection) 2.5.
double QmaxOfModelItem(int item);
// The item of a Qmax: G4 above 4, G2.5 above 2.5, else G1.6.
int ModelItemOfQmax(double qmax);
// The middle flow (0.2 Qmax) and Qmin of the model picked by Qmax, m3/h:
// 1.2 / 0.04 above 4, 0.8 / 0.025 above 2.5, else 0.5 / 0.016.
double MidFlowRate(double qmax);
double MinFlowRate(double qmax);
// The captions of the middle run: with 0.1 Qmax chosen "0.1 Qmax",
// "Подробно 0.1 Qmax"; otherwise "0.2 Qmax", "Подробно 0.2 Qmax".
std::string MidFlowCaption(bool use01);
std::string MidFlowDetailCaption(bool use01);

// ---- Permitted errors -------------------------------------------------

struct ToleranceSet {
  double qmin = 3.0, mid = 1.5, qmax = 1.5;
  double At(FlowPoint flow) const { return flow == kQmax ? qmax : flow == kMid ? mid : qmin; }
};
struct Tolerances {
  ToleranceSet calibration;   // "KalDopuskMin", "KalDopuskMid", "KalDopuskMax"
  ToleranceSet verification;  // "PovDopuskMin", "PovDopuskMid", "PovDopuskMax"
  // The set of the present mode (true: state verification).
  const ToleranceSet& Of(bool verification_mode) const { return verification_mode ? verification : calibration; }
  ToleranceSet& Of(bool verification_mode) { return verification_mode ? verification : calibration; }
};
// Reads the six keys of the section (a missing key or one that is no
// permitted error between 0 and 100 keeps the value given).
void ReadTolerances(const TFastIniFile& ini, const std::string& section, Tolerances& tolerances);
void WriteTolerances(TFastIniFile& ini, const std::string& section, const Tolerances& tolerances);
// A permitted error as the operator may type it, percent.
inline constexpr double kMaxTolerance = 100.0;

// The verdict of a place from its error texts (Qmax, middle flow, Qmin, as
// the results grids show them): passed when all three are numbers and each
// lies within its permitted error, bounds included. A missing error, or
// one that is no number, fails.
bool IsMeterPassed(const std::array<std::string, 3>& errors, const ToleranceSet& tolerances);

// ---- Test conditions ---------------------------------------------------

// The factor that reduces a volume measured at T °C to 20 °C:
// 293.15 / (T + 273.15).
double VolumeFactorTo20C(double t);
// The three reference volumes at 20 °C from the temperature and the
// nominal volumes as typed; nothing for a run whose text (or the
// temperature) is not a number.
std::array<std::optional<double>, 3> ReducedVolumes(const std::string& temperature,
                                                    const std::array<std::string, 3>& nominal);
// The unit text beside a reference volume: "л, при " + T ("0.0") + " °C".
std::string ReferenceUnitText(double t);
// The up-down buttons beside the condition fields: the temperature moves by
// 0.1 and is written with one decimal (a full stop, no bounds, an exact
// half rounded away from zero), the pressure by 1
// (no bounds), the humidity by 1 within 0..100. A text that is not a
// number steps from 0.
std::string StepTemperature(const std::string& text, bool up);
std::string StepPressure(const std::string& text, bool up);
std::string StepHumidity(const std::string& text, bool up);

// ---- Live numbers of the detail rows ----------------------------------

// Impulses (or 1/64 s ticks) from `from` to `to` of a 16-bit counter that
// wraps: 65530 to 4 gives 10.
inline int CounterSpan(uint16_t from, uint16_t to) { return static_cast<uint16_t>(to - from); }
// Impulses per second of the two latest packets: only when they lie more
// than a second apart (ticks of 1/64 s), otherwise nothing (the cell keeps
// its text).
std::optional<double> ImpulseFrequency(uint16_t previous_counter, uint16_t last_counter, uint16_t previous_ticks,
                                       uint16_t last_ticks);

// The Qmin error of "Расчёт": (V - ref) * 100 / ref minus the Qmin place
// error; nothing when the reference is not positive.
std::optional<double> QminError(double litres, double reference, float place_error);

// ---- Cell colours of the window's lists (Windows colour values 0x00BBGGRR) ----

enum class CellPicture { kNone, kClock, kRadio };
struct CellLook {
  int background = 0xFFFFFF;
  int text = 0x000000;
  CellPicture picture = CellPicture::kNone;
};
// A row of the list of meters heard by radio: a heard meter green; under
// 90 s of lifetime left pale, under 60 s blinking red (odd) and yellow
// (even) with the radio picture; a pending new serial red text (dark red on
// red) with the clock picture. A selected cell is blue with white text
// unless a later rule paints it.
CellLook HeardMeterLook(bool has_text, bool selected, int lifetime, bool new_serial_pending);
// A cell of the Qmax and middle-flow detail tables: titles and place
// numbers grey; a placed meter's columns 1..3 pink, 4..5 pale blue, 6 and
// on pale yellow; others white.
CellLook DetailCellLook(int row, int column, bool placed, bool selected);
// A cell of a Qmin packet table: filled green, "Внимание!" red, empty white.
CellLook PacketCellLook(int row, const std::string& text, bool selected);

}  // namespace gasverify
