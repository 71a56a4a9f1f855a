#pragma once
// The verification result file: the whole state of a verification (the
// fifteen grids of the window and its settings) in ini layout, code page
// 1251. ".klb" keeps one key "row.column" per cell, ".klf" one key per row
// whose value is every cell followed by ";" (so a cell holding ";" comes
// back split from a ".klf" file and whole from a ".klb" one). Row 0 of a
// grid (its titles) is never stored. A file written by an individual
// window carries the section IETALON (each place's own reference volumes)
// and opens only in an individual window; the other files only in an
// ordinary one. The automatic save numbers its files 1.klf, 2.klf, ... in
// a folder per day, taking the first number that is free.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "gasverify/place_file.h"
#include "gasverify/test_export.h"

namespace foundation {
class SavedFileCheck;
}

namespace gasverify {

class VerifyBench;

// A grid as text: rows of cells, row 0 the titles.
class ResultTable final : public TGridCells {
 public:
  ResultTable(int columns = 1, int rows = 1) : columns_(columns) { SetRowCount(rows); }
  int ColCount() const override { return columns_; }
  int RowCount() const override { return static_cast<int>(rows_.size()); }
  void SetRowCount(int rows) override;
  std::string Cell(int col, int row) const override;
  void SetCell(int col, int row, const std::string& text) override;

 private:
  int columns_;
  std::vector<std::vector<std::string>> rows_;
};

// The grids in the order of the file.
inline constexpr int kResultGrids = 15;
enum ResultGridIndex : int {
  kGridPlaces = 0,   // StringGrid1
  kGridMax = 1,      // StringGridMax
  kGridMid = 2,      // StringGridMid
  kGridMin = 3,      // StringGridMin
  kGridCorr = 4,     // StringGridCorr
  kGridAddQmin = 5,  // StringGridAddQmin
  kGridAddQmid = 6,  // StringGridAddQmid
  kGridAddQmax = 7,  // StringGridAddQmax
  kGridPackets = 8,  // StringGridPacketMin1 .. 7 at 8 .. 14
};
const char* ResultGridName(int index);
int ResultGridColumns(int index);

// ".klb" cells: keys "r.c" for rows 1.. and every column.
void WriteGridCells(TFastIniFile& ini, const std::string& section, const TGridCells& grid);
// Rows 1 .. row count - 1 from their keys (empty when absent), then more
// rows while the key "r.0" of the next row is present.
void ReadGridCells(const TFastIniFile& ini, const std::string& section, TGridCells& grid);

// The settings sections of a result file.
struct ResultSettings {
  BenchPlaceErrors place_errors = DefaultPlaceErrors();
  std::array<int, 3> durations{60, 300, 900};
  std::string rampa = "A";
  // INFO "QMax", "QMid", "QMin", "Temp", "Press", "Number", "Operator",
  // "Humidity", "MaxStart", "MaxEnd", "MidStart", "MidEnd", "MinStart",
  // "MinEnd", as texts.
  std::array<std::string, 14> info{};
  bool verification = true;  // INFO "Poverka"
  std::array<int, kBenchPlaces + 1> poles{2, 2, 2, 2, 2, 2, 2, 2};  // Kalib "Polus<n>"
  std::string cnt_type = "ИРБАС-УВ G4";
  double qmax_value = 6.0;
  std::array<double, 3> test_len{0, 0, 0};  // Max, Mid, Min, s
  std::array<double, 3> rashod{0, 0, 0};    // l/h
  // IETALON "Max<n>", "Mid<n>", "Min<n>": only an individual window's files.
  bool individual = false;
  std::array<std::array<double, kBenchPlaces + 1>, 3> etalon{};
};
inline constexpr const char* kResultInfoKeys[14] = {"QMax",     "QMid",   "QMin",     "Temp",   "Press",
                                                    "Number",   "Operator", "Humidity", "MaxStart", "MaxEnd",
                                                    "MidStart", "MidEnd", "MinStart", "MinEnd"};

struct ResultState {
  ResultState();
  std::array<ResultTable, kResultGrids> grids;
  ResultSettings settings;
};

void WriteResultSettings(TFastIniFile& ini, const ResultSettings& settings);
// The ranges of the settings' numbers in a result file.
inline constexpr double kMinQmaxValue = 0.001;          // m3/h
inline constexpr double kMaxQmaxValue = 1000;           // m3/h, as the settings take it
inline constexpr double kMaxTestSeconds = 1.0e6;        // a run's length, s
inline constexpr double kMaxFlowLitresPerHour = 1.0e7;  // a run's flow, l/h
inline constexpr double kMaxReferenceVolume = 1.0e6;    // a place's reference volume, l

// Each key absent keeps the value given (the window's present one), except
// INFO "Rampa" (empty when absent), "Poverka" (verification when absent),
// "QmaxValue" (6), the run lengths and flows and the references (0). A
// number present that is not a whole number of its range refuses the
// settings: false, `settings` untouched, the refusal in `check`.
bool ReadResultSettings(const TFastIniFile& ini, ResultSettings& settings, foundation::SavedFileCheck* check = nullptr);

// Writes the file; the variant follows the extension. An existing file is
// read first so that keys not written again stay in it; the new file
// replaces the old one whole. False when the extension is neither .klb nor
// .klf or the file could not be written (the old file then stays).
bool SaveResultFile(const std::string& path, const ResultState& state);

enum class LoadOutcome { kLoaded, kUnknownExtension, kUnreadable, kOnlyIndividual, kNotIndividual, kDamaged };
// Reads the grids and settings into `state` (its present settings the
// defaults). `individual`: the window that opens the file. On a mode
// mismatch or a damaged number (kDamaged, with `error` naming the file
// `path` and the line) `state` is left untouched.
LoadOutcome LoadResultBytes(ResultKind kind, std::string_view bytes, bool individual, ResultState& state,
                            std::string* error = nullptr, const std::string& path = {});
LoadOutcome LoadResultFile(const std::string& path, bool individual, ResultState& state,
                           std::string* error = nullptr);

// The bench's rows as the window's grids, and back (serial, readings,
// results, corrections, details and packet lists; a row's run counts as
// stored when its volume and error cells hold text).
void BenchToTables(const VerifyBench& bench, ResultState& state);
void TablesToBench(const ResultState& state, VerifyBench& bench);

// The first free name "n.klf" (n = 1, 2, ...) in the folder.
std::string NextAutoSaveName(const std::string& folder);

}  // namespace gasverify
