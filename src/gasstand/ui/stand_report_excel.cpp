/*
 * Writes a calibration run into an open Excel workbook, either into the fixed cells of the stand's
 * template or as a framed table at a chosen row, and sets the axes of the calibration graph. Both
 * writers take the same run data, skip places whose serial has no low 24 bits set, and turn the
 * start time from a count of days into a date. The caller opens and closes the workbook. The cell
 * positions are fixed in the code, so the template and the row numbers here have to change
 * together.
 */
#include "gasstand/ui/stand_report_excel.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>

#include "foundation/excel/excel.h"
#include "foundation/number_text.h"
#include "foundation/ui/spline_graph.h"
#include "gasstand/meter_table.h"

namespace gasstand_ui {

namespace {

// Day 0 is 30 December 1899 and the fraction is the time of day: 45000.25 gives 15 March 2023,
// 06:00. A value that is not finite or lies more than 3 million days away gives day 0 itself,
// which also keeps the count of milliseconds well inside 64 bits.
QDateTime RunDateTime(double days) {
  static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return zero;
  return zero.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
}

// A value as the user would type it: all its digits, the user's separator.
std::string ExcelValueText(double value) {
  // Fifteen significant digits drop the binary rounding noise, so 0.1 + 0.2 is written as 0.3. A
  // value that is not finite becomes 0.
  std::string text = foundation::CFormat("%.15g", std::isfinite(value) ? value : 0.0);
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

// A ramp text of "3" gives "3.1" for the first ramp and "3.2" for the second.
std::string ExcelRampName(const gasstand::ReportRun& run) { return run.ramp_text + (run.ramp1 ? ".1" : ".2"); }

}  // namespace

// Meters fill columns 4 to 11 of rows 29 to 32, one column per place, so the third place goes to
// column 6. The run's details stand as label and value in columns 15 and 16. The run must hold at
// least eight meters.
void WriteStandExcelReport(TExcel& excel, const gasstand::ReportRun& run) {
  for (int i = 0; i < 8; ++i) {
    const gasstand::ReportMeter& m = run.meters[static_cast<size_t>(i)];
    if ((m.serial & 0xFFFFFF) == 0) continue;
    excel.WriteTextCell(29, 4 + i, gasstand::FormatGasMeterSerial(m.serial), -1, false);
    const struct {
      int row;
      int point;
    } errors[] = {{30, gasstand::kReportQmin}, {31, gasstand::kReport02Qmax}, {32, gasstand::kReportQmax}};
    // An error that is not valid is not written at all, so its cell keeps what the template has
    // there instead of showing a false zero.
    for (const auto& e : errors)
      if (m.valid[static_cast<size_t>(e.point)])
        excel.WriteNumberCell(e.row, 4 + i, ExcelValueText(m.error[static_cast<size_t>(e.point)]), -1, false);
  }
  const QDateTime start = RunDateTime(run.start_time);
  const QLocale locale = QLocale::system();
  const struct {
    const char* label;
    std::string value;
  } texts[] = {{"Рампа:", run.ramp_text + (run.ramp1 ? "1" : "2")},
               {"Дата", locale.toString(start.date(), QLocale::ShortFormat).toStdString()},
               {"Время", start.time().toString("hh:mm:ss").toStdString()},
               {"Оператор", run.operator_name},
               {"Партия", run.batch}};
  // Runs on through all three blocks: texts in rows 10 to 14, ambient values in 15 to 18, flows in
  // 19 to 21. An entry added to one block moves all that follow.
  int row = 10;
  for (const auto& t : texts) {
    excel.WriteTextCell(row, 15, t.label, -1, false);
    excel.WriteTextCell(row, 16, t.value, -1, false);
    ++row;
  }
  // One decimal for the ambient values; the flows get six further down. Each format is set before
  // the numbers it is meant for.
  excel.SetNumberFormatText("0,0");
  const struct {
    const char* label;
    double value;
  } ambient[] = {{"Темп.,°C", run.ramp_temperature},
                 {"Темп.окр.,°C", run.temperature},
                 {"Давл.окр.,мм", run.pressure},
                 {"Давл.изб.,мм", run.pressure_izb}};
  for (const auto& a : ambient) {
    excel.WriteTextCell(row, 15, a.label, -1, false);
    excel.WriteNumberCell(row, 16, ExcelValueText(a.value), -1, false);
    ++row;
  }
  excel.SetNumberFormatText("0,000000");
  const struct {
    const char* label;
    double value;
  } flows[] = {{"Qмакс,м3/ч", run.qmax}, {"Qср,м3/ч", run.qmid}, {"Qмин,м3/ч", run.qmin}};
  for (const auto& f : flows) {
    excel.WriteTextCell(row, 15, f.label, -1, false);
    excel.WriteNumberCell(row, 16, ExcelValueText(f.value), -1, false);
    ++row;
  }
}

// Writes the table below row a, so several runs can stand on one sheet: a = 0 fills rows 1 to 15,
// a = 20 rows 21 to 35. The title is in a + 1, the column heads in a + 7, and the eight places
// follow in a + 8 to a + 15, all within columns 2 to 6.
void ExportRunToExcel(TExcel& excel, const gasstand::ReportRun& run, int a) {
  constexpr int32_t kWhite = 0xFFFFFF;
  const std::string ramp = ExcelRampName(run);
  excel.SetSheetName(ramp);
  excel.WriteTextCell(a + 1, 2, "Результаты калибровки на рампе " + ramp, kWhite, false);
  const QDateTime start = RunDateTime(run.start_time);
  excel.WriteTextCell(a + 3, 3, "Дата:", kWhite, false);
  excel.WriteTextCell(a + 3, 5, QLocale::system().toString(start.date(), QLocale::ShortFormat).toStdString(), kWhite,
                      true);
  excel.WriteTextCell(a + 4, 3, "Оператор:", kWhite, false);
  excel.WriteTextCell(a + 4, 5, run.operator_name, kWhite, true);
  excel.SetHorizontalAlignment(-4152);
  excel.WriteTextCell(a + 5, 3, "Температура:", kWhite, false);
  excel.WriteTextCell(a + 5, 5, gasstand::ReportNumber(run.ramp_temperature, 1), kWhite, true);
  const char* const heads[5] = {"№пп", " Счётчик ", "   Qmax,%   ", " 0,2 Qmax,% ", "   Qmin,%   "};
  for (int c = 0; c < 5; ++c) excel.WriteTextCell(a + 7, 2 + c, heads[c], kWhite, true);
  for (int n = 1; n <= 8; ++n) {
    const int row = a + 7 + n;
    // The number is written before the place is checked, so an empty place still has its numbered
    // row and the table keeps its height.
    excel.WriteTextCell(row, 2, std::to_string(n), kWhite, true);
    const gasstand::ReportMeter& m = run.meters[static_cast<size_t>(n - 1)];
    if (!m.present || (m.serial & 0xFFFFFF) == 0) continue;
    excel.WriteTextCell(row, 3, gasstand::FormatGasMeterSerial(m.serial), kWhite, true);
    // The same order as the heads above, which is the reverse of the rows in the template report.
    // This table shows corrections, not errors.
    const int points[3] = {gasstand::kReportQmax, gasstand::kReport02Qmax, gasstand::kReportQmin};
    for (int c = 0; c < 3; ++c) {
      const auto p = static_cast<size_t>(points[c]);
      excel.WriteTextCell(row, 4 + c, m.valid[p] ? gasstand::ReportNumber(m.correction[p], 2) : std::string(), kWhite,
                          true);
    }
  }
  excel.SelectRange(ExcelCellReference(a + 1, 2, false, false), ExcelCellReference(a + 15, 6, false, false));
  excel.DrawBorderAround(4, 1);
  // Narrows the selection to the heads and places, which get a second frame inside the first; the
  // centring that follows is meant for this part and not for the title lines.
  excel.SelectRange(ExcelCellReference(a + 7, 2, false, false), ExcelCellReference(a + 15, 6, false, false));
  excel.DrawBorderAround(4, 1);
  excel.SetHorizontalAlignment(-4108);
  excel.AutoFitColumns();
}

// Each line of a graph gets the same fixed view, so the meter curves and the limits are drawn to
// one scale. The flow axis ends at 6.2, just past the limits' last point at 6.0.
void SetCalibrationGraphAxes(SLINE& line, double lower, double upper) {
  line.View.XMin = 0;
  line.View.XMax = 6.2;
  line.View.YMin = lower;
  line.View.YMax = upper;
  line.View.Fixed = true;
  line.XAxis.Title = "Расход, м3/ч";
  line.YAxis.Title = "Ошибка, %";
  line.XAxis.Step = 1;
  line.YAxis.Step = 1;
  line.XAxis.Format = "0.00";
  line.YAxis.Format = "0.00";
}

}  // namespace gasstand_ui
