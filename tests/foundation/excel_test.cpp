// The spreadsheet workbook: A1 references, and real .xlsx files read back
// with openpyxl to check values, number formats, fills, borders, alignment
// and column widths.
#include "foundation/excel/excel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/run_program.h"
#include "support/scoped_locale.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using testsupport::TempDir;

TEST(ExcelReferences, ConvertBothWays) {
  struct Case {
    int row, column;
    bool abs_row, abs_column;
    const char* text;
  };
  for (const Case& c : {Case{1, 1, false, false, "A1"}, Case{5, 27, false, false, "AA5"},
                        Case{3, 26, true, true, "$Z$3"}, Case{1, 52, false, false, "AZ1"},
                        Case{1, 702, false, false, "ZZ1"}}) {
    EXPECT_EQ(ExcelCellReference(c.row, c.column, c.abs_row, c.abs_column), c.text);
    EXPECT_EQ(ExcelReferenceRow(c.text), c.row) << c.text;
    EXPECT_EQ(ExcelReferenceColumn(c.text), c.column) << c.text;
  }
  EXPECT_EQ(ExcelReferenceRow("$B$12"), 12);
  EXPECT_EQ(ExcelReferenceRow("AB"), 0);
  EXPECT_EQ(ExcelReferenceRow("7"), 0);
  EXPECT_EQ(ExcelReferenceColumn("$B$12"), 2);
  EXPECT_EQ(ExcelReferenceColumn("ab7"), 28);
  EXPECT_EQ(ExcelReferenceColumn("A"), 0);
}

TEST(ExcelWorkbook, NumberFormatTextAndClosedStateDoNothing) {
  TExcel excel(1);
  EXPECT_EQ(excel.GetNumberFormatText(), "0,00");
  excel.SetNumberFormatText(std::string(100, '0'));
  EXPECT_EQ(excel.GetNumberFormatText(), std::string(63, '0'));
  excel.SetNumberFormatText("");
  EXPECT_EQ(excel.GetNumberFormatText(), "");
  excel.SetHorizontalAlignment(-4108);  // before Open: nothing, no crash
  excel.WriteTextCell(1, 1, "x", -1, true);
  EXPECT_FALSE(excel.IsOpen);
}

// Runs the python script on the workbook (the system python, where the
// Debian package puts openpyxl); its output.
std::string ReadBack(const TempDir& dir, const std::string& workbook) {
  const std::string script = dir.File("read.py");
  std::ofstream(script) << R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print('sheet', ws.title)
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            fill = c.fill.fgColor.rgb if c.fill.fill_type == 'solid' else '-'
            b = c.border
            print(c.coordinate, repr(c.value), c.number_format, fill,
                  b.left.style, b.top.style, b.bottom.style, b.right.style,
                  c.alignment.horizontal, c.font.sz)
    for letter, dim in sorted(ws.column_dimensions.items()):
        if dim.width:
            print('width', letter, dim.width)
)";
  const std::string out = dir.File("out.txt");
  if (!testsupport::RunProgram({"/usr/bin/python3", script, workbook}, out)) return "python3 failed: " + testsupport::ReadFileBytes(out);
  return testsupport::ReadFileBytes(out);
}

TEST(ExcelWorkbook, SavedWorkbookReadsBackWithFormatsFillsBordersAndWidths) {
  TempDir dir;
  const std::string name = dir.File("Отчёт.xlsx");
  testsupport::WriteFileBytes(name, "old file");  // replaced without a prompt
  {
    TExcel excel(1);
    excel.Open(1, "");
    excel.SetVisible(true);
    excel.SetSheetName("Данные");
    excel.WriteTextCell(1, 1, "Адрес", 0xF7F7F7, true);
    excel.WriteTextCell(1, 2, "Значение", 0xF7F7F7, true);
    excel.WriteNumberCell(2, 1, "12", 0xFFFFFF, true);
    excel.WriteNumberCell(2, 2, "-3,25", 0xFFFFFF, true);
    excel.WriteTextCell(3, 3, "текст", -1, false);  // no fill, no border
    excel.SelectCell(0, 5);                          // not selected: the range stays C3
    excel.SetFontSize(14);
    excel.SelectRange("A1", "B2");
    excel.DrawBorderAround(4, 1);
    excel.SetHorizontalAlignment(-4108);
    excel.SelectCellAt("D1");
    excel.SetColumnWidth(16);
    excel.SelectRange("A1", "A2");
    excel.AutoFitColumns();
    excel.Close(true, name);
    EXPECT_FALSE(excel.IsOpen);
  }
  const std::string text = ReadBack(dir, name);
  const std::string expected =
      "sheet Данные\n"
      "A1 'Адрес' @ FFF7F7F7 thick thick thin thin center 11.0\n"
      "B1 'Значение' @ FFF7F7F7 thin thick thin thick center 11.0\n"
      "A2 12 0.00 FFFFFFFF thick thin thick thin center 11.0\n"
      "B2 -3.25 0.00 FFFFFFFF thin thin thick thick center 11.0\n"
      "C3 'текст' @ - None None None None None 14.0\n";
  EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
  // Widths in characters as the file stores them (the cell padding added):
  // A fitted to "Адрес" (5 letters + 1.5), D set to 16.
  EXPECT_NE(text.find("width A 7.28515625\n"), std::string::npos) << text;
  EXPECT_NE(text.find("width D 16.7109375\n"), std::string::npos) << text;
  struct stat st {};
  EXPECT_NE(stat((name + ".tmp").c_str(), &st), 0);
}

// Sheet names the workbook format refuses keep the meter's name: the
// characters [ ] : * ? / \ become '_', apostrophes at the ends go, and the
// name is cut to 31 characters (letters, not bytes).
TEST(ExcelWorkbook, SheetNamesAreMadeLegalInsteadOfLost) {
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {
      {"Теплосчетчик SA-94/2M", "Теплосчетчик SA-94_2M"},
      {"'[Счётчик]: 1*2?\\'", "_Счётчик__ 1_2__"},
      {"Электросчетчик Меркурий 230 ART-01 №12345678", "Электросчетчик Меркурий 230 ART"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    TempDir dir;
    const std::string name = dir.File("book.xlsx");
    {
      TExcel excel(1);
      excel.Open(1, "");
      excel.SetVisible(true);
      excel.SetSheetName(c.given);
      excel.WriteTextCell(1, 1, "x", -1, false);
      excel.Close(true, name);
    }
    const std::string text = ReadBack(dir, name);
    EXPECT_EQ(text.substr(0, text.find('\n')), std::string("sheet ") + c.stored) << text;
  }
}

TEST(ExcelWorkbook, LeftToTheOperatorItOpensWithTheDesktopProgram) {
  TempDir dir;
  const std::string opener = dir.File("opener.sh");
  testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(dir.File("args.txt")));
  testsupport::ScopedEnv env("ORMIX_OPENER", opener);
  TExcel excel(1);
  excel.Open(2, "");
  excel.SelectSheet(1);
  excel.SetSheetName("Второй");
  excel.WriteNumberCellAt("B3", "1,5", -1, false);
  excel.Close(false, "");
  const auto args = testsupport::ReadRecordedArguments(dir.File("args.txt"));
  ASSERT_TRUE(args.has_value());
  ASSERT_EQ(args->size(), 1u);
  EXPECT_EQ((*args)[0], excel.ShownFile);
  const std::string text = ReadBack(dir, excel.ShownFile);
  EXPECT_NE(text.find("sheet Лист1\nsheet Второй\nB3 1.5 0.00 -"), std::string::npos) << text;
  std::remove(excel.ShownFile.c_str());
}

// The file format's numbers (page margins, widths, values) carry a point
// whatever numeric locale the process runs with; typed decimals with a point
// or a comma are numbers in both.
TEST(ExcelWorkbook, NumbersAreTheSameUnderARussianNumericLocale) {
  for (const char* locale : {"C", testsupport::kRussianLocale}) {
    SCOPED_TRACE(locale);
    testsupport::ScopedLocale scope(LC_NUMERIC, locale);
    if (!scope.active()) GTEST_SKIP() << "locale " << locale << " is not installed";
    TempDir dir;
    const std::string name = dir.File("числа.xlsx");
    TExcel excel(1);
    excel.Open(1, "");
    excel.WriteNumberCell(1, 1, "12.5", -1, false);
    excel.WriteNumberCell(1, 2, "-3,25", -1, false);
    excel.WriteTextCell(1, 3, "1.5 В", -1, false);
    excel.SelectCellAt("C1");
    excel.AutoFitColumns();
    excel.Close(true, name);
    const std::string text = ReadBack(dir, name);
    EXPECT_NE(text.find("sheet Лист1\n"
                        "A1 12.5 0.00 - None None None None None 11.0\n"
                        "B1 -3.25 0.00 - None None None None None 11.0\n"
                        "C1 '1.5 В' @ - None None None None None 11.0\n"
                        "width C 7.28515625\n"),  // 5 characters + 1.5, as A of the test above
              std::string::npos)
        << text;
  }
}

// A full disk as the finished workbook is put in place: the old file stays
// whole, no temporary file is left, and the failure reaches the caller.
TEST(ExcelWorkbook, AFullDiskKeepsTheOldWorkbook) {
  TempDir dir;
  const std::string name = dir.File("Отчёт.xlsx");
  testsupport::WriteFileBytes(name, "old workbook");
  TExcel excel(1);
  excel.Open(1, "");
  excel.WriteTextCell(1, 1, "x", -1, false);
  {
    testsupport::ScopedWriteFault full_disk(name, 100);
    EXPECT_THROW(excel.Close(true, name), std::runtime_error);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(name), "old workbook");
  struct stat st {};
  EXPECT_NE(stat((name + ".tmp").c_str(), &st), 0);
}

TEST(ExcelWorkbook, UnwritableFolderThrowsAndLeavesNoFile) {
  TempDir dir;
  const std::string folder = dir.File("ro");
  ASSERT_EQ(mkdir(folder.c_str(), 0500), 0);
  TExcel excel(1);
  excel.Open(1, "");
  excel.WriteTextCell(1, 1, "x", -1, false);
  if (geteuid() != 0) {
    EXPECT_THROW(excel.Close(true, folder + "/a.xlsx"), std::runtime_error);
  } else {
    EXPECT_THROW(excel.Close(true, dir.File("нет/a.xlsx")), std::runtime_error);
  }
  EXPECT_FALSE(excel.IsOpen);
  struct stat st {};
  EXPECT_NE(stat((folder + "/a.xlsx").c_str(), &st), 0);
}

}  // namespace
