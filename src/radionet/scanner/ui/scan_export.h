#pragma once
// The scan's results in a spreadsheet workbook: one sheet "Результаты
// сканирования" with the block, the start and the end in row 1 and, per
// step until the first row without a TDV-E frequency, the frequency and the
// trimmed-mean reception and transmission texts, either in rows (row 2
// frequencies, row 3 reception, row 4 transmission, a step a column from
// B) or in columns (A frequency, B reception, C transmission, a step a row
// from 3). The workbook is left to the desktop's spreadsheet program.

#include <QDateTime>

#include <string>
#include <vector>

#include "radionet/scanner/scan_machine.h"

class TExcel;

namespace radionet_scanner {

struct ScanExportHead {
  std::string block;
  QDateTime start;
  QDateTime end;
};

// Fills the open workbook's first sheet; `in_rows` chooses the layout.
void FillScanWorkbook(TExcel& excel, const ScanExportHead& head, const std::vector<ScanRow>& grid, bool in_rows);

}  // namespace radionet_scanner
