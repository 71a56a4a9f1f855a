#pragma once
// The stand's runs in spreadsheet workbooks: the Excel report of the stand
// window (the cells the protocol template expects) and the archive's block
// of one calibration file; and the calibration graph's scale on a line.

#include <string>

#include "gasstand/stand_reports.h"

class TExcel;
struct SLINE;

namespace gasstand_ui {

inline constexpr const char* kStandExcelSheet = "Калибровка Ирбас-УВ";
inline constexpr const char* kArchiveExcelSheet = "Результаты калибровочных испытаний";

// The run's serials (row 29) and errors at Qmin, 0.2 Qmax and Qmax (rows
// 30..32) in columns D..K, and the labels and values of rows 10..21 in
// columns O and P, on the current sheet.
void WriteStandExcelReport(TExcel& excel, const gasstand::ReportRun& run);

// The block of one calibration file from sheet row `a` on (16 rows); the
// sheet takes the run's ramp name.
void ExportRunToExcel(TExcel& excel, const gasstand::ReportRun& run, int a);

// A line of the calibration graph on its own scale: flow 0..6.2 m3/h and
// error lower..upper %.
void SetCalibrationGraphAxes(SLINE& line, double lower, double upper);

}  // namespace gasstand_ui
