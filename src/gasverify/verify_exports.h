#pragma once
// The verification window's exports of its results: the CSV file of the
// errors and held corrections of the seven places (CP1251, CR LF, two lines
// a place), the results workbook (the gas-test sheet shared with the export
// of several tests, plus the table of rows 22..25 that the chart reads) and
// the clipboard text of a place's packet table.

#include <string>
#include <vector>

#include "gasverify/test_export.h"

namespace gasverify {

// The window's results as the exports read them: GasTestSheet's places,
// errors and held corrections (Qmin, middle, Qmax), plus each place's
// verdict as the window judges it (the CSV's "Годен" / "Брак").
struct ResultsExport {
  GasTestSheet sheet;
  std::array<bool, 8> passed{};
};

// The CSV file's bytes: ";;Расход;;;;", the column captions, an error line
// and a correction line per place 1..7 (a place without serial too) and the
// line of the run start texts; CP1251 with CR LF line ends.
std::string ResultsCsvBytes(const ResultsExport& results);

// The workbook's one sheet "Испытание Ирбас-УВ": the gas-test sheet with the
// mode's thresholds (an error passes only below its threshold), "Рампа "
// only beside a rampa that is not blank, and rows 22..25: "Сч n", the Qmax,
// middle and Qmin errors of place n in column n.
ExportSheet PlanResultsWorkbook(const ResultsExport& results, bool verification);

// A packet table's rows (row 0 the header) as clipboard text: each row's
// cells each followed by ";", the first "." of the line made ",", each line
// ended by CR LF.
std::string PacketTableClipboardText(const std::vector<std::vector<std::string>>& rows);

}  // namespace gasverify
