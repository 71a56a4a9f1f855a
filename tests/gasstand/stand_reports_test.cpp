// The stand's reports: the report program's input of the run in memory and
// of a calibration file, the Excel report and the archive's block read back
// with openpyxl, the graph's error scale and points, and the clipboard texts
// of the ramp grids.

#include "gasstand/stand_reports.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include <fstream>
#include <map>
#include <string>

#include "foundation/excel/excel.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "gasstand/ui/stand_report_excel.h"
#include "platform/codepage.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using namespace gasstand;

// Swaps the decimal point for the system's separator, so that the expected texts hold under any
// locale. Values the report writes with a fixed point, such as the stand's flows, must not go
// through it.
std::string ReportN(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

// Counts days from 30 December 1899, with the time of day as the fraction: 15 March 2026 at noon
// gives 46096.5, the StartTime used in the calibration file below.
double ReportDays(int year, int month, int day, double fraction = 0.5) {
  return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(year, month, day))) + fraction;
}

// Builds day, month and year with the system's date separator, as the RepDate key is expected to
// have them.
std::string ReportDay(int day, int month, int year) {
  const char s = SystemDateSeparator();
  return foundation::CFormat("%02d%c%02d%c%04d", day, s, month, s, year);
}

// A ramp-2 run: meter 0 with all errors valid, meter 1 with Qmin invalid,
// the others without serial.
ReportRun ReportSampleRun() {
  ReportRun r;
  r.ramp_text = "A";
  r.ramp1 = false;
  // Two decimals show where rounding happens: the input file and the archive block hold 21.3,
  // while the Excel report keeps 21.26 and leaves one decimal to the cell format.
  r.ramp_temperature = 21.26;
  r.operator_name = "Иванов";
  r.meter_type = "G4";
  r.batch = "П-7";
  r.start_time = ReportDays(2026, 3, 15);
  // These flows differ from the fixed 6.0, 1.2 and 0.04 of the stand's input, so a test can tell
  // which of the two sets was written.
  r.qmax = 5.5;
  r.qmid = 1.1;
  r.qmin = 0.045;
  r.temperature = 19.5;
  r.pressure = 755;
  r.pressure_izb = 1280;
  // Present and serial are separate things: a present meter with serial 0 still gets its keys,
  // with empty values, while one that is not present gets none.
  for (auto& m : r.meters) m.present = true;
  r.meters[0].serial = 10u << 16 | 1;
  // The arrays here run Qmax, 0.2 Qmax, Qmin. Errors and corrections have different values because
  // the input file and the archive take the corrections, and the Excel report takes the errors.
  r.meters[0].valid = {true, true, true};
  r.meters[0].error = {0.5, -0.25, 1.5};
  r.meters[0].correction = {1.234, -0.5, 2.0};
  r.meters[1].serial = 12u << 16 | 345;
  r.meters[1].valid = {true, true, false};
  // The 9.0 belongs to the invalid Qmin, so it must not show up in a report.
  r.meters[1].error = {-1.0, 0.75, 9.0};
  r.meters[1].correction = {0.1, 0.2, 0.3};
  return r;
}

// The DATA section's lines as the file holds them (UTF-8).
std::string ReportFileText(const std::string& path) {
  // Binary mode keeps the CR LF pairs that the expected texts spell out.
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return cp::Cp1251ToUtf8(bytes);
}

// Compares the whole file, so a key that is missing, added or out of order fails the test, not
// just a wrong value.
TEST(StandReports, StandInputHasFixedFlowsAndEveryMetersKeys) {
  if (QLocale::system().name() == "ru_RU") EXPECT_EQ(SystemDateSeparator(), '.');
  testsupport::TempDir dir;
  const std::string path = dir.File("NJournals.ini");
  // With false as the last argument the flows are the fixed ones and not the run's 5.5, 1.1 and
  // 0.045; true, as in the archive test, writes the run's own.
  ASSERT_TRUE(SaveReportInput(path, ReportSampleRun(), false));
  std::string expected = "[DATA]\r\nRampa=A.2\r\nTemperR=" + ReportN("21.3") + "\r\nSurname=Иванов\r\nType=G4\r\n" +
                         "RepDate=" + ReportDay(15, 3, 2026) +
                         "\r\nQmax=6.0 м3/ч\r\nQmid=1.2 м3/ч\r\nQmin=0.04 м3/ч\r\n"
                         "HeaderTop=Заводская калибровка\r\n"
                         "HeaderBottom=технологической калибровки счётчиков газа\r\n"
                         "Temper=" + ReportN("19.5") + "\r\nPressure=" + ReportN("755.0") + "\r\nPressureIzb=" +
                         ReportN("1280.0") + "\r\nPartija=П-7\r\n" +
                         "Counter0=10-00001\r\nK0max=" + ReportN("1.23") + "\r\nK0mid=" + ReportN("-0.50") +
                         "\r\nK0min=" + ReportN("2.00") + "\r\n" +
                         "Counter1=12-00345\r\nK1max=" + ReportN("0.10") + "\r\nK1mid=" + ReportN("0.20") +
                         "\r\nK1min=\r\n";
  // Meters 2 to 7 are present without a serial, so each still writes its four keys with nothing
  // after the equals sign.
  for (int n = 2; n < 8; ++n) {
    const std::string k = std::to_string(n);
    expected += "Counter" + k + "=\r\nK" + k + "max=\r\nK" + k + "mid=\r\nK" + k + "min=\r\n";
  }
  EXPECT_EQ(ReportFileText(path), expected);
}

TEST(StandReports, ArchiveInputTakesTheFilesFlowsAndOnlyItsMeters) {
  testsupport::TempDir dir;
  ReportRun run = ReportSampleRun();
  run.ramp1 = true;
  // From here just meters 0, 1 and 2 are present, and meter 2 has serial 0. That separates a
  // section with an empty serial, which writes keys, from a missing one, which writes none.
  for (int n = 2; n < 8; ++n) run.meters[static_cast<size_t>(n)].present = false;
  run.meters[2].present = true;  // a section with a zero serial
  const std::string path = dir.File("NJournals.ini");
  ASSERT_TRUE(SaveReportInput(path, run, true));
  const std::string text = ReportFileText(path);
  // The archive's flows carry two, three and four decimals: 5.5 becomes 5.50, 1.1 becomes 1.100
  // and 0.045 becomes 0.0450. Unlike the stand's fixed flows they use the system's separator.
  for (const std::string& line :
       {std::string("Rampa=A.1\r\n"), "Qmax=" + ReportN("5.50") + " м3/ч\r\n", "Qmid=" + ReportN("1.100") + " м3/ч\r\n",
        "Qmin=" + ReportN("0.0450") + " м3/ч\r\n",
        std::string("HeaderBottom=технологической калибровки счётчиков газа \"ИРБАС-УВ\" G4\r\n"),
        std::string("K1min=\r\nCounter2=\r\nK2max=\r\nK2mid=\r\nK2min=\r\n")})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("Counter3"), std::string::npos) << "a meter without its section gets no keys";
  // The last eight characters are K2min= and the line end, so nothing follows the last present
  // meter.
  EXPECT_EQ(text.substr(text.size() - 8), "K2min=\r\n") << text;
}

TEST(StandReports, AnInputThatCannotBeWrittenLeavesTheOldFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("NJournals.ini");
  { std::ofstream(path) << "[DATA]\r\nRampa=old\r\n"; }
  // Set up after the old file has been written and closed, so the fault can hit nothing but the
  // new input. The write has to fail as a whole, with the old bytes still in place.
  testsupport::ScopedWriteFault full(path, 20);
  EXPECT_FALSE(SaveReportInput(path, ReportSampleRun(), false));
  EXPECT_EQ(ReportFileText(path), "[DATA]\r\nRampa=old\r\n");
}

TEST(StandReports, RunReadFromACalibrationFile) {
  // The path does not exist; the content comes from LoadFromBytes, so no disk file is involved.
  TFastIniFile file("/nonexistent/1.rmp", true);
  file.LoadFromBytes(
      "[NONAMED]\r\nTestRampa=0\r\nRampaText=Б\r\nTemperatureRampa=20.500000\r\nOperator=Петров\r\n"
      "Qmax=6.000000\r\nStartTime=46096.500000\r\n"
      "[Counter0]\r\nBlockId=10-1\r\nProcentQmaxIsValid=1\r\nCorrProcentQmax=0.125000\r\nProcentQmax=0.4\r\n"
      "Procent02QmaxIsValid=0\r\nProcentQminIsValid=1\r\nCorrProcentQmin=-1.000000\r\n"
      "[Counter3]\r\nBlockId=11-65535\r\n");
  const ReportRun run = RunFromCalibrationFile(file);
  // TestRampa=0 stands for ramp 2.
  EXPECT_FALSE(run.ramp1);
  EXPECT_EQ(run.ramp_text, "Б");
  EXPECT_EQ(run.operator_name, "Петров");
  EXPECT_DOUBLE_EQ(run.ramp_temperature, 20.5);
  EXPECT_TRUE(run.meters[0].present);
  EXPECT_EQ(run.meters[0].serial, 10u << 16 | 1);
  EXPECT_TRUE(run.meters[0].valid[kReportQmax]);
  // The section has the flag key with 0, so the point is not valid even though the section itself
  // exists.
  EXPECT_FALSE(run.meters[0].valid[kReport02Qmax]);
  EXPECT_DOUBLE_EQ(run.meters[0].correction[kReportQmin], -1.0);
  // There is no [Counter1] section, and that alone makes the meter not present.
  EXPECT_FALSE(run.meters[1].present);
  // 65535 is the largest number the lower 16 bits can hold, so it must not spill over into the
  // year.
  EXPECT_EQ(run.meters[3].serial, 11u << 16 | 65535);
  const auto serials = CalibrationFileSerials(file);
  // Serials stay at the index of their place, with 0 for a missing section, so place 3 is not
  // moved up behind place 0.
  EXPECT_EQ(serials, (std::array<uint32_t, 8>{10u << 16 | 1, 0, 0, 11u << 16 | 65535, 0, 0, 0, 0}));
}

TEST(StandReports, GraphScaleSpansAtLeastFourAndAtMostTwenty) {
  const struct {
    double errors[3];
    double lower, upper;
  } cases[] = {{{0.5, -1.0, 1.0}, -4, 4}, {{25.0, 0.0, 0.0}, -4, 20}, {{-30.0, 6.5, 0.0}, -20, 6.5},
               {{-5.5, 0.0, 0.0}, -5.5, 4}};
  for (const auto& c : cases) {
    ReportRun run;
    run.meters[0].present = true;
    run.meters[0].serial = 0xA0001;
    run.meters[0].valid = {true, true, true};
    run.meters[0].error = {c.errors[0], c.errors[1], c.errors[2]};
    run.meters[1].present = true;  // no serial: not counted
    run.meters[1].valid = {true, true, true};
    // If this meter were counted, every case would end up at -20 to 20.
    run.meters[1].error = {-50, 50, 0};
    GraphScale scale;
    ASSERT_TRUE(CalibrationGraphScale(run, scale));
    EXPECT_DOUBLE_EQ(scale.lower, c.lower);
    EXPECT_DOUBLE_EQ(scale.upper, c.upper);
  }
  // A meter with a serial but no valid error gives no scale, and the call reports that by
  // returning false.
  ReportRun none;
  none.meters[0].present = true;
  none.meters[0].serial = 0xA0001;
  GraphScale scale;
  EXPECT_FALSE(CalibrationGraphScale(none, scale));
  // Points are ordered by rising flow, the reverse of the arrays: 0.2 Qmax at 1.2 comes before
  // Qmax at 6.0. The invalid Qmin with its 9.0 is left out.
  const auto points = CalibrationGraphPoints(ReportSampleRun().meters[1]);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0], std::make_pair(1.2, 0.75));
  EXPECT_EQ(points[1], std::make_pair(6.0, -1.0));
}

TEST(StandReports, ClipboardTextsOfTheRampGrid) {
  // Keys are column and row. Columns 9, 11 and 13 become the three lines of text, and the eight
  // rows become the cells of each line.
  std::map<std::pair<int, int>, std::string> cells = {{{9, 2}, "0,5"}, {{11, 2}, "-0,3"}, {{13, 2}, "1,1"},
                                                      {{9, 0}, "a"},   {{13, 7}, "z"}};
  // Cells missing from the map read as empty, so AllResultsText can ask for every row of the grid.
  const GridCellText cell = [&](int column, int row) {
    const auto it = cells.find({column, row});
    return it == cells.end() ? std::string() : it->second;
  };
  EXPECT_EQ(MeterResultsText(cell, 2), "0,5\n-0,3\n1,1");
  // The first and last rows are filled to show that both ends are copied: "a" opens the first
  // line, "z" closes the third, and row 2 lies behind two tabs.
  EXPECT_EQ(AllResultsText(cell), "a\t\t0,5\t\t\t\t\t\n\t\t-0,3\t\t\t\t\t\n\t\t1,1\t\t\t\t\tz");
  cells.clear();
  // An empty grid still gives three lines of seven tabs, so pasted text keeps its shape.
  EXPECT_EQ(AllResultsText(cell), "\t\t\t\t\t\t\t\n\t\t\t\t\t\t\t\n\t\t\t\t\t\t\t");
}

// The workbook's cells as "A1 value format" lines (openpyxl).
std::string ReportCells(const testsupport::TempDir& dir, const std::string& workbook) {
  const std::string script = dir.File("cells.py");
  // The stream is a temporary and closes at the end of the statement, so the script is complete on
  // disk before python3 starts.
  std::ofstream(script) << R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print('sheet', ws.title)
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                b = c.border
                print(c.coordinate, repr(c.value), c.number_format, b.left.style)
)";
  const std::string out = dir.File("cells.txt");
  // A failure comes back as text instead of cells; the searches in the tests then miss and print
  // it with their message.
  if (!testsupport::RunProgram({"/usr/bin/python3", script, workbook}, out))
    return "python3 failed: " + testsupport::ReadFileBytes(out);
  return testsupport::ReadFileBytes(out);
}

TEST(StandReports, ExcelReportHasSerialsInRow29AndErrorsInRows30To32) {
  testsupport::TempDir dir;
  const std::string book = dir.File("report.xlsx");
  {
    TExcel excel(1);
    // No template of this name is put into the new folder, so the cells checked below come from
    // WriteStandExcelReport.
    excel.Open(1, dir.File("GazTemplate2.xls"));
    excel.SetSheetName(gasstand_ui::kStandExcelSheet);
    gasstand_ui::WriteStandExcelReport(excel, ReportSampleRun());
    excel.Close(true, book);
  }
  const std::string cells = ReportCells(dir, book);
  // Meter n has its own column counted from D, with the errors from Qmin in row 30 up to Qmax in
  // row 32. Whole numbers are read back without a fraction, so the error -1.0 appears as -1.
  for (const char* line :
       {"sheet Калибровка Ирбас-УВ\n", "D29 '10-00001' @", "E29 '12-00345' @", "D30 1.5 0.00",
        "D31 -0.25 0.00", "D32 0.5 0.00", "E31 0.75 0.00", "E32 -1 0.00", "O10 'Рампа:'", "P10 'A2'",
        "O13 'Оператор'", "P13 'Иванов'", "P14 'П-7'", "O15 'Темп.,°C'", "P15 21.26 0.0", "P18 1280 0.0",
        "O19 'Qмакс,м3/ч'", "P19 5.5 0.000000", "P21 0.045 0.000000", "P12 '12:00:00'"})
    EXPECT_NE(cells.find(line), std::string::npos) << line << "\n" << cells;
  EXPECT_EQ(cells.find("E30"), std::string::npos) << "an invalid error leaves its cell empty";
  EXPECT_EQ(cells.find("F29"), std::string::npos) << "an empty place leaves its column empty";
}

TEST(StandReports, ArchiveBlocksStartEverySixteenRows) {
  testsupport::TempDir dir;
  const std::string book = dir.File("archive.xlsx");
  ReportRun first = ReportSampleRun();
  first.ramp1 = true;
  ReportRun third = ReportSampleRun();
  third.ramp_text = "C";
  // The meter's serial and corrections remain set, so an export that looked at those instead of
  // present would fill row 42.
  third.meters[1].present = false;
  {
    TExcel excel(1);
    excel.Open(1, "");
    excel.SetSheetName(gasstand_ui::kArchiveExcelSheet);
    gasstand_ui::ExportRunToExcel(excel, first, 1);
    // Block k starts at row 1 + 16k, so the third one starts at 33 and its title is in B34, one
    // row below, just as the first block's title is in B2.
    gasstand_ui::ExportRunToExcel(excel, third, 33);  // the second file is gone
    excel.Close(true, book);
  }
  const std::string cells = ReportCells(dir, book);
  // The sheet ends up named after the run exported last. A block's meters begin eight rows below
  // its start: the first block has meter 1 in B9 and meter 8 in B16, the third has meter 2 in B42.
  for (const std::string& line :
       {std::string("sheet C.2\n"), std::string("B2 'Результаты калибровки на рампе A.1'"),
        std::string("B34 'Результаты калибровки на рампе C.2'"), std::string("C4 'Дата:'"),
        std::string("E5 'Иванов' @ thin"), std::string("E6 21.3 @ thin"), std::string("C8 ' Счётчик '"),
        std::string("B9 1 @ thick"), std::string("C9 '10-00001'"), std::string("D9 1.23 @ thin"),
        std::string("E9 -0.5 @ thin"), std::string("F9 2 @ thin"), std::string("C10 '12-00345'"),
        std::string("B16 8 @"), std::string("B42 2 @")})
    EXPECT_NE(cells.find(line), std::string::npos) << line << "\n" << cells;
  // A skipped file leaves its sixteen rows free rather than moving the next block up. The space
  // after the row number makes the search match the whole cell name.
  for (int row = 18; row <= 32; ++row)
    EXPECT_EQ(cells.find("B" + std::to_string(row) + " "), std::string::npos) << row;
  EXPECT_EQ(cells.find("C42 "), std::string::npos) << "a meter without its section shows only its number";
}

}  // namespace
