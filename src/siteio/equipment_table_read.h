#pragma once
// The main window's read of the equipment table from the connected
// controller, as one core routine the window calls:
//   1. the site's current "object.leg" and "object.cfg" are loaded into
//      the global lists (the channel lines and legends of the new file come
//      from them), then the table part is emptied;
//   2. the connection is marked busy (BeginUse) for the exchange: the row
//      count with one block command, then every row under the progress
//      window (Esc cancels). When the rows fail after at least one was read,
//      the operator is asked whether to keep the rows read so far; Yes goes
//      on with them as with a complete read, No drops them;
//   3. the rows read become the global table;
//   4. when the site's "object.cfg" did not read to its end, the operator is
//      asked before it is overwritten (the default answer keeps it: the
//      channel lines it could not read would be lost);
//   5. the site folder is made when missing, the old "object.cfg" is kept as
//      the newest roll-back copy in "OLD/" and the new file is written
//      (header, one line per row with its type name and legend, the channel
//      lines). When that fails, a box says why and offers to try again; the
//      rows read stay the global table whatever the answer;
//   6. the operator log gets the result; a failure also goes to the program
//      log as an "ERROR\t" line.
// Questions and boxes go through the dialog seam. The result carries the
// status-line text; the window shows it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "site/equipment_table.h"

class TZVDConnection;

struct STableReadResult {
  // The whole table was read and written to the site's file.
  bool ok = false;
  // The site's file was written with the rows read (also after a read that
  // failed part-way when the operator kept the rows).
  bool saved = false;
  // Rows read from the controller that are now the global table.
  int rows = 0;
  // Text for the main window's status line.
  std::string status;
  // The site's "object.cfg".
  std::string config_path;
};

// Called when the site's "object.cfg" exists but does not read to its end
// (with its path), before the exchange; the read goes on with what was read,
// and the file is rewritten only when the operator agrees (step 4).
using TConfigLoadFailure = std::function<void(const std::string& path)>;

// The exchange part of a table read, shared by the main window's read and
// the auto-read runner's table step: the row count with one block command,
// then rows 0 .. count - 1, all with the connection marked busy.
struct SControllerTableRead {
  enum class Failure {
    kNone,
    kBusy,          // the connection was in use
    kCount,         // the count command failed
    kCountRefused,  // the caller refused the count; no rows were asked
    kRows,          // the row transfer failed
    kShort,         // fewer rows came than asked
  };
  Failure failure = Failure::kNone;
  // The count the controller gave (limited to the table's capacity).
  int32_t count = 0;
  // Rows stored in `rows` (also after a failure).
  int32_t rows_read = 0;
  std::vector<SZvdRow> rows;
  bool ok() const { return failure == Failure::kNone; }
};

// Decides on the row count before the rows are asked; false refuses it.
using TTableCountCheck = std::function<bool(int32_t count)>;

namespace siteio {

// Reads the row count and the rows of the controller behind `connection`;
// `progress` shows the progress window during the rows. A negative count is
// taken as 0 and a count above the global table's capacity as the capacity.
SControllerTableRead ReadControllerTable(TZVDConnection& connection, bool progress,
                                         const TTableCountCheck& check_count = nullptr);

// Loads the site's "object.leg" (when present) and "object.cfg" into the
// global lists, cleared first. False when "object.cfg" is missing or does
// not read to its end; `exists` tells which.
bool LoadSiteTables(int site_index, bool* exists = nullptr);

// Makes `count` rows the global table (emptied first).
void StoreTableRows(const std::vector<SZvdRow>& rows, int32_t count);

// Writes the global table, channels and legends to the site's "object.cfg"
// at `path`: the site folder is made when missing, the old file is kept as
// the newest roll-back copy in "OLD/" first. False with the reason.
bool WriteSiteTableFile(const std::string& folder, const std::string& path, std::string& reason);

// Reads the table of the controller behind `connection` for site
// `site_index` and rewrites the site's "object.cfg". Main thread only.
STableReadResult ReadEquipmentTableOfSite(TZVDConnection& connection, int site_index,
                                          const TConfigLoadFailure& on_config_load_failure = nullptr);

}  // namespace siteio
