#pragma once
// The verification window's results workbook written through the
// spreadsheet writer: the planned cells, then the frames of a gas-test
// sheet.

#include <string>

#include "gasverify/verify_exports.h"

class TExcel;

namespace gasverify_ui {

// The planned cells of a sheet into the selected sheet (number cells with
// their first "." as ",", fills, font sizes; no borders of their own).
void WriteExportSheetCells(TExcel& excel, const gasverify::ExportSheet& sheet);
// The frames of a gas-test sheet, after its body: "Дата" and "Время" in
// A18 and A19, column A 12 wide, B2:F19 framed, centred and fitted, B2:D2
// framed and filled as the "Расход" band with no inner edges at C2.
void WriteGasTestExcelHeader(TExcel& excel);
// The results workbook ("Испытание Ирбас-УВ"): saved as `file_name`, or
// handed to the desktop's spreadsheet program when it is empty. False (the
// operator told) when it could not be written.
bool WriteResultsWorkbook(const gasverify::ResultsExport& results, bool verification, const std::string& file_name);

}  // namespace gasverify_ui
