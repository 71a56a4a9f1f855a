#pragma once
// The stand's reports of one calibration run: the run as the reports see
// it (taken from the stand window's run in memory or read from a
// calibration file), the input file of the outside report program
// ("NJournals.ini", section DATA) in the stand window's and in the archive's
// variant, the error scale of the calibration graph, the texts the ramp
// grids copy to the clipboard, and the start of the report program.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gasstand/ramp_places.h"
#include "gasstand/stand_settings.h"

class TFastIniFile;

namespace gasstand {

// Flow points in the reports' order of keys: Qmax, 0.2 Qmax, Qmin.
inline constexpr int kReportQmax = 0;
inline constexpr int kReport02Qmax = 1;
inline constexpr int kReportQmin = 2;

struct ReportMeter {
  bool present = false;  // a run meter (in a file: its section exists)
  uint32_t serial = 0;
  std::array<bool, 3> valid{};
  std::array<double, 3> error{};       // %
  std::array<double, 3> correction{};  // the new correction, %
};

struct ReportRun {
  std::string ramp_text;
  bool ramp1 = true;  // the ramp tested
  double ramp_temperature = 0;
  std::string operator_name;
  std::string meter_type;
  std::string batch;
  double start_time = 0;  // days since 30 December 1899
  double qmax = 0, qmid = 0, qmin = 0;
  double temperature = 0, pressure = 0, pressure_izb = 0;
  std::array<ReportMeter, 8> meters{};
};

// The run in memory: the run's copy of the settings, the tested ramp, the
// start time and the eight run meters.
ReportRun RunFromStand(const STAND_SETTINGS& run, bool ramp1, double start_time, const StandPlaces& places);
// The run of a calibration file's keys (missing keys read as 0 or empty).
ReportRun RunFromCalibrationFile(const TFastIniFile& file);
// The serials of a calibration file's run meters 1..8 (0 where the run had
// none).
std::array<uint32_t, 8> CalibrationFileSerials(const TFastIniFile& file);

// The number with `decimals` places and the user's decimal separator.
std::string ReportNumber(double value, int decimals);
// The date of a date-time value as day, month and four-digit year joined by
// the user's date separator.
std::string ReportDate(double days);
// The user's date separator (from the system's short date form).
char SystemDateSeparator();

// The report program's input in section DATA of `ini`: the stand window's
// run (fixed flow texts, every run meter's keys, empty values for a meter
// without serial) or a calibration file's run (its flows, the meter type in
// the footer, keys only for the meters the file holds).
void WriteStandReportInput(TFastIniFile& ini, const ReportRun& run);
void WriteArchiveReportInput(TFastIniFile& ini, const ReportRun& run);
// The input written whole to `path` from an empty file; false when it
// could not be written (an older file then stays as it was).
bool SaveReportInput(const std::string& path, const ReportRun& run, bool archive);

// The error scale of the calibration graph: the smallest and largest valid
// error of all meters and points, widened to at least -4..4 and cut to at
// most -20..20; nothing when no meter has a valid error.
struct GraphScale {
  double lower = 0;
  double upper = 0;
};
bool CalibrationGraphScale(const ReportRun& run, GraphScale& scale);
// A meter's graph points (flow, error) for its valid errors, in the order
// Qmin, 0.2 Qmax, Qmax at the fixed flows 0.04, 1.2 and 6.0.
std::vector<std::pair<double, double>> CalibrationGraphPoints(const ReportMeter& meter);

// The ramp grids' clipboard texts (the cells of columns 9, 11 and 13, the
// errors at Qmax, 0.2 Qmax and Qmin): of one row, joined by line feeds;
// of all eight rows, one line per column with the cells joined by tabs.
using GridCellText = std::function<std::string(int column, int row)>;
std::string MeterResultsText(const GridCellText& cell, int row);
std::string AllResultsText(const GridCellText& cell);

// Starts the report program with the input file's path as its one argument
// and does not wait for it; false when it could not be started.
bool StartReportProgram(const std::string& program, const std::string& input_path);

}  // namespace gasstand
