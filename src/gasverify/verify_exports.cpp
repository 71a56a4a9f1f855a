/*
 * Turns one set of verification results into CSV bytes, a planned workbook sheet and clipboard
 * text. The functions keep no state and don't call each other. Text is built as UTF-8, and only
 * the CSV is converted, once, at its end.
 */
#include "gasverify/verify_exports.h"

#include "foundation/number_text.h"
#include "platform/codepage.h"

namespace gasverify {

namespace {

std::string ExportComma(std::string s) { return PointToComma(s); }

// An empty string is blank too, since the search then finds nothing and gives npos.
bool ExportBlank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

std::string ResultsCsvBytes(const ResultsExport& r) {
  const GasTestSheet& s = r.sheet;
  std::string text;
  auto line = [&text](const std::string& l) { text += l + "\r\n"; };
  line(";;Расход;;;;");
  line("№  счетчика;0,04;1,2;6,0;Параметр;Результат;");
  for (int n = 1; n <= 7; ++n) {
    const std::string verdict = s.serial[n].empty() ? "" : r.passed[n] ? "Годен" : "Брак";
    line(ExportComma("\"" + s.serial[n] + "\"") + ";" + ExportComma(s.errors[n][0]) + ";" +
         ExportComma(s.errors[n][1]) + ";" + ExportComma(s.errors[n][2]) + ";Ошибка %;" + verdict + ";");
    line(" ;" + ExportComma(s.corrections[n][0]) + ";" + ExportComma(s.corrections[n][1]) + ";" +
         ExportComma(s.corrections[n][2]) + ";Корр.%;;");
  }
  line("Время;" + s.starts[0] + ";" + s.starts[1] + ";" + s.starts[2] + ";;;");
  return cp::Utf8ToCp1251(text);
}

ExportSheet PlanResultsWorkbook(const ResultsExport& r, bool verification) {
  ExportSheet sheet;
  sheet.name = "Испытание Ирбас-УВ";
  const PassLimits limits = ExportLimits(verification);
  PlanGasTestSheet(sheet, r.sheet, limits);
  // These patches find their cells by row and column, so they hang on the layout PlanGasTestSheet
  // gives the sheet.
  for (ExportCell& cell : sheet.cells) {
    if (cell.row == 18 && cell.column == 5 && ExportBlank(r.sheet.rampa)) cell.text.clear();
    if (cell.row >= 4 && cell.row <= 17 && cell.column == 1 && cell.row % 2 == 0) cell.text = ExportComma(cell.text);
  }
  // The table the chart reads: row 22 the places, rows 23..25 the Qmax,
  // middle and Qmin errors, each as text with its pass colour.
  const double limit[3] = {limits.qmin, limits.mid, limits.qmax};
  for (int n = 1; n <= 7; ++n) {
    sheet.cells.push_back({22, n, "Сч " + std::to_string(n), false, kNoColour, 0});
    // i runs Qmin, middle, Qmax in both errors and limit, while the rows run the other way: i = 0
    // fills row 25, i = 2 row 23.
    for (int i = 0; i < 3; ++i) {
      const std::string& e = r.sheet.errors[n][i];
      sheet.cells.push_back({25 - i, n, e, false, ErrorPasses(e, limit[i]) ? kPeach : kRed, 0});
    }
  }
  return sheet;
}

std::string PacketTableClipboardText(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (const std::string& cell : row) line += cell + ";";
    // The comma is made once for the joined line, not per cell: "1.5;2.5;" becomes "1,5;2.5;".
    text += ExportComma(line) + "\r\n";
  }
  return text;
}

}  // namespace gasverify
