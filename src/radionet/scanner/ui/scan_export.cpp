/*
 * Writes the scan head and the captions, then walks the grid once and sends each step's three
 * values either down a column or along a row. When the cells are filled it selects the table, and
 * the border, alignment and column width calls follow that selection.
 */
#include "radionet/scanner/ui/scan_export.h"

#include "foundation/excel/excel.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "radionet/scanner/scan_file.h"

namespace radionet_scanner {

void FillScanWorkbook(TExcel& excel, const ScanExportHead& head, const std::vector<ScanRow>& grid, bool in_rows) {
  excel.SetSheetName("Результаты сканирования");
  excel.WriteTextCell(1, 1, "Блок:", -1, false);
  excel.WriteTextCell(1, 2, head.block, -1, false);
  excel.WriteTextCell(1, 4, "Начало:", -1, false);
  excel.WriteTextCell(1, 5, ScanTimeText(head.start), -1, false);
  excel.WriteTextCell(1, 6, ScanDateText(head.start), -1, false);
  excel.WriteTextCell(1, 8, "Завершен:", -1, false);
  excel.WriteTextCell(1, 9, ScanTimeText(head.end), -1, false);
  excel.WriteTextCell(1, 10, ScanDateText(head.end), -1, false);
  if (in_rows) {
    excel.WriteTextCell(2, 1, "Частота", -1, false);
    excel.WriteTextCell(3, 1, "Прием", -1, false);
    excel.WriteTextCell(4, 1, "Передача", -1, false);
  } else {
    excel.WriteTextCell(2, 1, "Частота", -1, false);
    excel.WriteTextCell(2, 2, "Прием", -1, false);
    excel.WriteTextCell(2, 3, "Передача", -1, false);
  }
  // Grid row 0 is not written, and the first empty frequency ends the output even when later grid
  // rows hold data.
  for (size_t r = 1; r < grid.size() && !grid[r][1].empty(); ++r) {
    // The frequency is reformatted to three decimals; the other two texts go to the sheet as the
    // grid holds them.
    const std::string mhz = foundation::FormatFixedPoint(static_cast<double>(TextToFloat(grid[r][1])), 3);
    const int n = static_cast<int>(r);
    if (in_rows) {
      excel.WriteNumberCell(2, n + 1, mhz, -1, false);
      excel.WriteNumberCell(3, n + 1, grid[r][5], -1, false);
      excel.WriteNumberCell(4, n + 1, grid[r][7], -1, false);
    } else {
      excel.WriteNumberCell(n + 2, 1, mhz, -1, false);
      excel.WriteNumberCell(n + 2, 2, grid[r][5], -1, false);
      excel.WriteNumberCell(n + 2, 3, grid[r][7], -1, false);
    }
  }
  // The size counts grid row 0 too. With 5 grid rows, steps 1 to 4 end at sheet row 6 in the
  // column layout, which is rows + 1.
  const int rows = static_cast<int>(grid.size());
  if (in_rows) {
    excel.SelectRange("A1", ExcelCellReference(4, rows + 1, false, false));
  } else {
    excel.SelectRange("A1", ExcelCellReference(rows + 1, 10, false, false));
  }
  excel.DrawBorderAround(4, 1);
  excel.SetHorizontalAlignment(-4108);
  excel.AutoFitColumns();
}

}  // namespace radionet_scanner
