#pragma once
// The stand's compensation mode: reference meters on the places of a ramp,
// their known errors at Qmax, 0.2 Qmax and Qmin beside the errors the stand
// measured, and the difference per marked place. Ending the mode makes the
// mean difference of each flow the stand's atmospheric-pressure
// compensation for both ramps (compensation mode) or each place's
// difference that place's error on the ramp tested last (place errors).
// Window thread only; all cells are texts as shown.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "gasstand/stand_settings.h"

class TFastIniFile;

namespace gasstand {

class CompensationModel {
 public:
  static constexpr int kRows = 8;
  static constexpr int kColumns = 12;
  // Columns: 2 serial, 3..5 reference, 6..8 measured, 9..11 result.
  static constexpr int kSerial = 2, kReference = 3, kMeasured = 6, kResult = 9;
  // The largest reference error in percent, as the window lets it be typed.
  static constexpr double kLargestEtalonError = 100.0;

  explicit CompensationModel(bool place_errors);
  bool PlaceErrors() const { return place_errors_; }

  const std::string& Cell(int column, int row) const;
  void SetCell(int column, int row, const std::string& text);
  bool Marked(int row) const;

  // A zero serial empties the serial cell only; a new serial text is shown
  // and its stored reference errors (Etalon.ini) read, marking the place.
  // A stored error that is no whole decimal of +-kLargestEtalonError leaves
  // the place as it was: false with the text naming the file and the line
  // in `refusal`.
  bool SetPlaceSerial(int place, uint32_t serial, const TFastIniFile* etalons, std::string* refusal = nullptr);
  // flow 0 Qmax, 1 0.2 Qmax, 2 Qmin.
  void SetError(int flow, int place, double error);
  void ClearResults();
  void RecalcPlace(int row);
  // A double-click on the mark or serial column.
  void ToggleMark(int row);
  // The marked places' reference errors into their sections; true when
  // anything was written.
  bool SaveEtalons(TFastIniFile& etalons) const;

  struct Ending {
    std::string log;  // lines after the time line, each ending CR LF
    std::array<std::optional<double>, 3> compensation{};
    std::array<std::array<std::optional<double>, 3>, kRows> place_errors{};
  };
  // The ending of the mode with the flows whose boxes are on.
  Ending End(const std::array<bool, 3>& enabled) const;

 private:
  bool place_errors_;
  std::array<std::array<std::string, kColumns>, kRows> cells_{};
  std::array<uint8_t, kRows> marks_{};
};

// The log's heading: 46 '-' and the time line.
std::string CompensationLogHeading(const std::string& time_text);
// The lines appended to "Компенсация.txt" (cp1251); false when the file
// could not be written (the corrections are applied all the same).
bool AppendCompensationLog(const std::string& path, const std::string& lines);
// The ending applied to the stand's settings: the compensations of both
// ramps, or the place errors of the ramp tested last.
void ApplyCompensationEnding(const CompensationModel::Ending& ending, bool ramp1_last, STAND_SETTINGS& settings);

// A run started while the compensation mode window is open: the window's
// leak test and flow steps, no corrections written into the meters, no
// atmospheric-pressure compensation and, for the place errors, no place
// errors either (the stand's own error is what is measured).
struct CompensationChoices {
  bool leak_test = false;
  std::array<bool, 3> flows{};  // Qmax, 0.2 Qmax, Qmin
  bool place_errors = false;
};
void ApplyCompensationChoices(const CompensationChoices& choices, STAND_SETTINGS& run);

}  // namespace gasstand
