/*
 * Turns a planned sheet into a workbook through TExcel. WriteResultsWorkbook plans first, then
 * opens the writer, names the sheet, writes the cells, frames A22:G25 and calls
 * WriteGasTestExcelHeader last. The frame, fill and width calls name no range, so each group
 * follows the select call it depends on and must not be moved away from it.
 */
#include "gasverify/ui/verify_exports_ui.h"

#include <exception>

#include "foundation/dialog_seam.h"
#include "foundation/excel/excel.h"

namespace gasverify_ui {

void WriteExportSheetCells(TExcel& excel, const gasverify::ExportSheet& sheet) {
  for (const gasverify::ExportCell& cell : sheet.cells) {
    if (cell.number)
      excel.WriteNumberCell(cell.row, cell.column, cell.text, cell.colour, false);
    else
      excel.WriteTextCell(cell.row, cell.column, cell.text, cell.colour, false);
    // SetFontSize names no cell, so it directly follows the write of the cell it is meant for; a
    // size of 0 leaves the font alone.
    if (cell.font_size) excel.SetFontSize(cell.font_size);
  }
}

void WriteGasTestExcelHeader(TExcel& excel) {
  excel.WriteTextCellAt("A18", "Дата", gasverify::kPink, false);
  excel.WriteTextCellAt("A19", "Время", gasverify::kPink, false);
  excel.SelectRange("A1", "A2");
  excel.SetColumnWidth(12);
  excel.SelectRange("B2", "F19");
  excel.DrawBorderAround(2, 1);
  excel.SetHorizontalAlignment(-4108);
  excel.AutoFitColumns();
  excel.SelectRange("B2", "D2");
  excel.DrawBorderAround(2, 1);
  excel.SetInteriorColor(gasverify::kYellow);
  // C2 loses its left and right edges: B2:D2 reads as one "Расход" band.
  constexpr int kEdgeLeft = 7, kEdgeRight = 10, kLineNone = -4142;
  excel.SelectCellAt("C2");
  excel.SetBorderLineStyle(kEdgeLeft, kLineNone);
  excel.SetBorderLineStyle(kEdgeRight, kLineNone);
}

bool WriteResultsWorkbook(const gasverify::ResultsExport& results, bool verification, const std::string& file_name) {
  // Planning stands outside the try: only exceptions thrown while the workbook is written become
  // the message box and false.
  const gasverify::ExportSheet sheet = gasverify::PlanResultsWorkbook(results, verification);
  try {
    TExcel excel(1);
    excel.Open(1, "");
    excel.SetVisible(true);
    excel.SetSheetName(sheet.name);
    WriteExportSheetCells(excel, sheet);
    excel.SelectRange("A22", "G25");
    excel.DrawBorderAround(2, 1);
    excel.SetHorizontalAlignment(-4108);
    WriteGasTestExcelHeader(excel);
    excel.Close(!file_name.empty(), file_name);
  } catch (const std::exception& e) {
    foundation::MessageBoxText(std::string("Не удалось записать книгу: ") + e.what(), MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

}  // namespace gasverify_ui
