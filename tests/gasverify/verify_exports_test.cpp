// The verification window's exports: the results CSV (CP1251, CR LF, two
// lines a place), the results workbook read back with openpyxl, and the
// clipboard text of a packet table.

#include "gasverify/verify_exports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gasverify/ui/verify_exports_ui.h"
#include "platform/codepage.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using namespace gasverify;

ResultsExport Results() {
  ResultsExport r;
  GasTestSheet& s = r.sheet;
  s.serial[1] = "10-00001";
  s.errors[1] = {"-2.00", "0.50", "-1.30"};  // Qmin, middle, Qmax
  s.corrections[1] = {"0.10", "0.20", "0.30"};
  s.serial[2] = "10-00002";
  s.errors[2] = {"2.20", "1.20", ""};  // equal to the calibration thresholds; Qmax missing
  s.serial[3] = "10-00003";
  s.errors[3] = {"1.0", "0.5", "0.4"};
  r.passed[3] = true;
  s.starts = {"14.12.2026 10:00:00", "14.12.2026 09:00:00", ""};
  s.rampa = "  ";
  s.temperature = "20,5";
  return r;
}

TEST(VerifyExports, CsvIsCp1251WithCrLfAndTwoLinesAPlace) {
  const std::string bytes = ResultsCsvBytes(Results());
  EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);
  const std::string text = cp::Cp1251ToUtf8(bytes);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r');
    line.pop_back();
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 2u + 7u * 2u + 1u);
  EXPECT_EQ(lines[0], ";;Расход;;;;");
  EXPECT_EQ(lines[1], "№  счетчика;0,04;1,2;6,0;Параметр;Результат;");
  EXPECT_EQ(lines[2], "\"10-00001\";-2,00;0,50;-1,30;Ошибка %;Брак;");
  EXPECT_EQ(lines[3], " ;0,10;0,20;0,30;Корр.%;;");
  EXPECT_EQ(lines[6], "\"10-00003\";1,0;0,5;0,4;Ошибка %;Годен;");
  EXPECT_EQ(lines[8], "\"\";;;;Ошибка %;;");  // a place without serial
  EXPECT_EQ(lines[9], " ;;;;Корр.%;;");
  EXPECT_EQ(lines[16], "Время;14.12.2026 10:00:00;14.12.2026 09:00:00;;;;");
  EXPECT_NE(bytes.find(cp::Utf8ToCp1251("Расход")), std::string::npos);
}

TEST(VerifyExports, WorkbookFillsFollowTheModesThresholdsStrictly) {
  const ExportSheet sheet = PlanResultsWorkbook(Results(), false);  // calibration: 2.2 / 1.2 / 1.2
  EXPECT_EQ(sheet.name, "Испытание Ирбас-УВ");
  ASSERT_TRUE(sheet.Find(4, 2) && sheet.Find(4, 4));
  EXPECT_EQ(sheet.Find(4, 2)->colour, kPeach);  // -2.0 at Qmin is within 2.2
  EXPECT_EQ(sheet.Find(4, 4)->colour, kRed);    // -1.3 at Qmax is beyond 1.2
  EXPECT_EQ(sheet.Find(6, 2)->colour, kRed);    // 2.2 equals its threshold: out
  EXPECT_EQ(sheet.Find(6, 3)->colour, kRed);
  EXPECT_EQ(sheet.Find(6, 6)->text, "Неизвестно");
  EXPECT_EQ(sheet.Find(6, 6)->colour, kRed);
  EXPECT_EQ(sheet.Find(8, 6)->text, "Годен");
  EXPECT_EQ(sheet.Find(18, 5)->text, "");  // a blank rampa gives no "Рампа "
  EXPECT_EQ(sheet.Find(22, 3)->text, "Сч 3");
  EXPECT_EQ(sheet.Find(25, 1)->text, "-2.00");  // Qmin of place 1
  EXPECT_EQ(sheet.Find(23, 1)->text, "-1.30");  // Qmax of place 1
  EXPECT_EQ(sheet.Find(23, 1)->colour, kRed);
  // In state verification -1.3 at Qmax is within 1.5.
  EXPECT_EQ(PlanResultsWorkbook(Results(), true).Find(4, 4)->colour, kPeach);
}

TEST(VerifyExports, WorkbookReadsBackWithOpenpyxl) {
  testsupport::TempDir dir;
  const std::string book = dir.File("results.xlsx");
  ASSERT_TRUE(gasverify_ui::WriteResultsWorkbook(Results(), false, book));
  const std::string script = dir.File("read.py");
  std::ofstream(script) << R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(ws.title)
for ref in ('B4', 'D4', 'B6', 'F6', 'F8', 'A22', 'A25', 'E18', 'A18'):
    c = ws[ref]
    fill = c.fill.fgColor.rgb if c.fill.fill_type == 'solid' else '-'
    print(ref, repr(c.value), fill)
)";
  const std::string out = dir.File("out.txt");
  ASSERT_TRUE(testsupport::RunProgram({"/usr/bin/python3", script, book}, out)) << testsupport::ReadFileBytes(out);
  const std::string expected =
      "Испытание Ирбас-УВ\n"
      "B4 -2 FFFEE7D1\n"         // 0xD1E7FE: within
      "D4 -1.3 FFFFB7B7\n"       // 0xB7B7FF: out of tolerance
      "B6 2.2 FFFFB7B7\n"        // equal to the threshold: out
      "F6 'Неизвестно' FFFFB7B7\n"
      "F8 'Годен' FFC8FFE3\n"
      "A22 'Сч 1' -\n"
      "A25 -2 FFFEE7D1\n"        // the writer takes a number text as a number
      "E18 None -\n"
      "A18 'Дата' FFFFDDFF\n";
  EXPECT_EQ(testsupport::ReadFileBytes(out), expected);
}

TEST(VerifyExports, PacketTableClipboardHasALinePerRowHeaderIncluded) {
  const std::vector<std::vector<std::string>> rows = {
      {"№", "Время пакета", "Счетчик/Время"}, {"1", "10:00:00.5", "12.5 / 3.25"}, {"2", "", ""}};
  const std::string text = PacketTableClipboardText(rows);
  EXPECT_EQ(text, "№;Время пакета;Счетчик/Время;\r\n1;10:00:00,5;12.5 / 3.25;\r\n2;;;\r\n");
}

}  // namespace
