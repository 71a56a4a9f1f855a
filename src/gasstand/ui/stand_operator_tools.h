#pragma once
// The stand window's reports and exports of the run in memory: the report
// program's input and start ("&Протокол..."), the Excel report from its
// template ("Открыть график в программе Excel"), a page of the calibration
// graph window ("Добавить график..."), the result grids' exports and the
// ramp grids' clipboard copies.

#include <string>

class QTabWidget;

namespace gasstand_ui {

class TIrbasStend;

// The report program beside the program and its input in the data folder.
inline constexpr const char* kReportProgram = "NTabler2.exe";
inline constexpr const char* kReportInput = "NJournals.ini";
inline constexpr const char* kExcelTemplate = "GazTemplate2.xls";

// Writes the input (a message when it could not be written, and then the
// program is not started) and starts the program; true when the input was
// written.
bool pmReportClick(TIrbasStend& stand);
// The template must lie beside the program; the workbook is left open for
// the operator. False when nothing was made.
bool Excel1Click(TIrbasStend& stand);
// The graph window "Графики калибровки" (made once, kept by the stand
// window), a new page when a run meter has a valid error; the window.
QTabWidget* mAddGraphClick(TIrbasStend& stand);
// The shown ramp grid's errors of the current row or of all rows.
void pmCopyResultsClick(TIrbasStend& stand);
void pmCopyAllResClick(TIrbasStend& stand);

}  // namespace gasstand_ui
