/*
 * Keeps an eight-place table of texts plus a mark per place, and turns the marked places'
 * differences into corrections for the stand. SetPlaceSerial brings in a meter and its stored
 * reference errors, SetError adds what was measured, and the result cells hold reference minus
 * measured. End only reads those result cells, so they must be up to date by then, and
 * ApplyCompensationEnding copies what it returns into the settings. Since the cells are the only
 * store, sums are made from numbers read back out of two-decimal texts. The indices passed to the
 * model's methods are range-checked, and a bad one changes nothing.
 */
#include "gasstand/compensation_mode.h"

#include <array>
#include <optional>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "gasstand/shown_number.h"
#include "platform/codepage.h"
#include "platform/record_file.h"
#include "platform/safe_file.h"
#include "radio/block_id.h"
#include "radio/packet_format.h"

namespace gasstand {

namespace {

const char* const kEtalonKeys[3] = {"QMax", "QMid", "QMin"};
const char* const kCompFlowLines[3] = {"  QMax:     ", "  0,2 QMax: ", "  QMin:     "};
const char* const kCompMeanLines[3] = {"  Установлена компенсация QMax:     ", "  Установлена компенсация 0,2 QMax: ",
                                   "  Установлена компенсация QMin:     "};

std::string CompText(double v) { return ShownNumber(v, 2); }
// The cells hold texts this model wrote (two decimals, either separator);
// an empty cell counts as 0.
double CompNumber(const std::string& text) { return foundation::ReadFieldDecimal(text, -1e9, 1e9).value_or(0.0); }
bool CompRow(int row) { return row >= 0 && row < CompensationModel::kRows; }

}  // namespace

CompensationModel::CompensationModel(bool place_errors) : place_errors_(place_errors) {
  // Column 0 is the place number counted from 1. ClearResults starts at kMeasured and so leaves it
  // alone.
  for (int row = 0; row < kRows; ++row) cells_[row][0] = std::to_string(row + 1);
}

const std::string& CompensationModel::Cell(int column, int row) const {
  // Bad indices get a reference to this static, which outlives the call. A good index gives the
  // live cell, whose text changes with later calls.
  static const std::string empty;
  if (!CompRow(row) || column < 0 || column >= kColumns) return empty;
  return cells_[row][column];
}

void CompensationModel::SetCell(int column, int row, const std::string& text) {
  if (CompRow(row) && column >= 0 && column < kColumns) cells_[row][column] = text;
}

bool CompensationModel::Marked(int row) const { return CompRow(row) && marks_[row] != 0; }

bool CompensationModel::SetPlaceSerial(int place, uint32_t serial, const TFastIniFile* etalons,
                                       std::string* refusal) {
  if (!CompRow(place)) return true;
  // Only the low 24 bits decide whether a meter is there: 0x05000000 counts as none. The mark and
  // the reference cells stay.
  if ((serial & 0xFFFFFF) == 0) {
    cells_[place][kSerial].clear();
    return true;
  }
  const std::string text = radio::BlockIdToText(BLOCK_ID::FromValue(serial));
  // The same serial reported again must not reread the file, or reference errors typed in since
  // would be overwritten.
  if (text == cells_[place][kSerial]) return true;
  // The stored reference errors are checked before the place changes: a
  // damaged one is never read as 0 or as its leading digits.
  std::array<std::optional<double>, 3> stored{};
  // All three flows are read before a cell is touched, so a bad third value still leaves the place
  // unchanged. With no `etalons` the loop is skipped and the serial is shown without references.
  for (int flow = 0; etalons && flow < 3; ++flow) {
    // A missing key is no error: the flow stays unset and its cell is not written below.
    if (!etalons->ValueExists(text, kEtalonKeys[flow])) continue;
    stored[flow] = foundation::ReadFieldDecimal(etalons->ReadString(text, kEtalonKeys[flow], ""), -kLargestEtalonError,
                                                kLargestEtalonError);
    if (stored[flow]) continue;
    if (refusal) {
      std::string bytes;
      // The refusal text is built from the file's bytes on disk; if they can't be read, the bytes
      // of the ini object in memory stand in.
      if (!foundation::ReadSavedFile(etalons->FileName(), sys::kSettingsFileLimit, bytes, nullptr))
        bytes = etalons->ToFileBytes();
      foundation::SavedFileCheck check(etalons->FileName(), bytes);
      check.RefuseIni(text, kEtalonKeys[flow]);
      *refusal = check.error();
    }
    return false;
  }
  cells_[place][kSerial] = text;
  for (int flow = 0; flow < 3; ++flow) {
    if (!stored[flow]) continue;
    cells_[place][kReference + flow] = CompText(*stored[flow]);
    // One stored error is enough to mark the place.
    marks_[place] = 1;
  }
  return true;
}

void CompensationModel::SetError(int flow, int place, double error) {
  if (!CompRow(place) || flow < 0 || flow > 2) return;
  cells_[place][kMeasured + flow] = CompText(error);
  // Only a marked place gets a difference: reference 0.50 and error 1.20 give -0.70. An empty
  // reference counts as 0 here, while RecalcPlace leaves the result empty in that case.
  if (marks_[place])
    cells_[place][kResult + flow] = CompText(CompNumber(cells_[place][kReference + flow]) - error);
  else
    cells_[place][kResult + flow].clear();
}

// Serials, references and marks survive, so the same meters can be measured again without being
// entered anew.
void CompensationModel::ClearResults() {
  for (auto& row : cells_)
    for (int column = kMeasured; column < kColumns; ++column) row[column].clear();
}

void CompensationModel::RecalcPlace(int row) {
  if (!CompRow(row)) return;
  auto& cells = cells_[row];
  for (int flow = 0; flow < 3; ++flow) {
    // Cleared first, so that a place that lost its mark or one of its two inputs does not keep an
    // old difference that End would count.
    cells[kResult + flow].clear();
    if (!marks_[row] || cells[kReference + flow].empty() || cells[kMeasured + flow].empty()) continue;
    cells[kResult + flow] = CompText(CompNumber(cells[kReference + flow]) - CompNumber(cells[kMeasured + flow]));
  }
}

void CompensationModel::ToggleMark(int row) {
  if (!CompRow(row)) return;
  // A place without a serial can't be marked; toggling it always ends unmarked.
  const bool set = !cells_[row][kSerial].empty() && marks_[row] == 0;
  marks_[row] = set ? 1 : 0;
  // Empty references become 0 so that RecalcPlace below finds a number to subtract from. Cells
  // already filled are kept.
  if (set)
    for (int flow = 0; flow < 3; ++flow)
      if (cells_[row][kReference + flow].empty()) cells_[row][kReference + flow] = CompText(0);
  RecalcPlace(row);
}

bool CompensationModel::SaveEtalons(TFastIniFile& etalons) const {
  bool written = false;
  for (int row = 0; row < kRows; ++row) {
    if (!marks_[row] || cells_[row][kSerial].empty()) continue;
    for (int flow = 0; flow < 3; ++flow) {
      const std::string& cell = cells_[row][kReference + flow];
      // An empty cell is skipped, not saved as 0, so a value stored earlier under that key stays.
      // Zeros filled in by ToggleMark are not empty and are written.
      if (cell.empty()) continue;
      etalons.WriteFloat(cells_[row][kSerial], kEtalonKeys[flow], CompNumber(cell));
      written = true;
    }
  }
  return written;
}

CompensationModel::Ending CompensationModel::End(const std::array<bool, 3>& enabled) const {
  Ending ending;
  ending.log = place_errors_ ? "Калибровка стенда\r\n" : "Компенсация давления\r\n";
  std::array<double, 3> sum{};
  std::array<int, 3> count{};
  for (int row = 0; row < kRows; ++row) {
    if (!marks_[row]) continue;
    // Each marked place gets this line, even when none of its flows adds a result.
    ending.log += std::to_string(row + 1) + ". Счетчик: " + cells_[row][kSerial] + "\r\n";
    for (int flow = 0; flow < 3; ++flow) {
      const std::string& result = cells_[row][kResult + flow];
      if (!enabled[flow] || result.empty()) continue;
      const double value = CompNumber(result);
      if (place_errors_) ending.place_errors[row][flow] = value;
      sum[flow] += value;
      ++count[flow];
      ending.log += kCompFlowLines[flow] + result + "\r\n";
    }
  }
  if (!place_errors_) {
    for (int flow = 0; flow < 3; ++flow) {
      // A flow without results stays unset, which spares its setting later and avoids dividing by
      // zero.
      if (count[flow] == 0) continue;
      const double mean = sum[flow] / count[flow];
      // The unrounded mean is handed on while the log shows two decimals: 0.10, 0.10 and 0.11 give
      // 0.10333..., logged as 0.10.
      ending.compensation[flow] = mean;
      ending.log += kCompMeanLines[flow] + CompText(mean) + "\r\n";
    }
  }
  return ending;
}

std::string CompensationLogHeading(const std::string& time_text) {
  return std::string(46, '-') + "\r\nВремя: " + time_text + "\r\n";
}

bool AppendCompensationLog(const std::string& path, const std::string& lines) {
  return sys::AppendToLog(path, cp::Utf8ToCp1251(lines));
}

void ApplyCompensationEnding(const CompensationModel::Ending& ending, bool ramp1_last, STAND_SETTINGS& s) {
  // These pointer tables must keep the flow order Qmax, 0.2 Qmax, Qmin used by `ending`. End fills
  // either the means or the place errors, so both loops can run without asking for the mode; unset
  // values leave their settings as they were.
  double* comp1[3] = {&s.CompensationQMaxRamp1, &s.Compensation02QMaxRamp1, &s.CompensationQMinRamp1};
  double* comp2[3] = {&s.CompensationQMaxRamp2, &s.Compensation02QMaxRamp2, &s.CompensationQMinRamp2};
  for (int flow = 0; flow < 3; ++flow)
    if (ending.compensation[flow]) *comp1[flow] = *comp2[flow] = *ending.compensation[flow];
  double* pog1[3] = {s.PogMax, s.Pog02Max, s.PogMin};
  double* pog2[3] = {s.PogMax2, s.Pog02Max2, s.PogMin2};
  for (int row = 0; row < CompensationModel::kRows; ++row)
    for (int flow = 0; flow < 3; ++flow)
      if (ending.place_errors[row][flow]) (ramp1_last ? pog1 : pog2)[flow][row] = *ending.place_errors[row][flow];
}

// Overwrites `run` in place, so it has to be a copy made for the run: the stored corrections of
// the settings passed in are lost.
void ApplyCompensationChoices(const CompensationChoices& c, STAND_SETTINGS& run) {
  run.EnableCorrToCnt = 0;
  run.EnableHerm = c.leak_test;
  run.EnableQmax = c.flows[0];
  run.Enable02Qmax = c.flows[1];
  run.EnableQmin = c.flows[2];
  run.CompensationQMaxRamp1 = run.Compensation02QMaxRamp1 = run.CompensationQMinRamp1 = 0;
  run.CompensationQMaxRamp2 = run.Compensation02QMaxRamp2 = run.CompensationQMinRamp2 = 0;
  // When the mean compensation is sought, the place errors stay in force for the run.
  if (!c.place_errors) return;
  for (double* table : {run.PogMax, run.Pog02Max, run.PogMin, run.PogMax2, run.Pog02Max2, run.PogMin2})
    for (int i = 0; i < 8; ++i) table[i] = 0;
}

}  // namespace gasstand
