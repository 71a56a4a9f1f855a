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

#include <functional>
#include <string>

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

namespace shell {

// Reads the table of the controller behind `connection` for site
// `site_index` and rewrites the site's "object.cfg". Main thread only.
STableReadResult ReadEquipmentTableOfSite(TZVDConnection& connection, int site_index,
                                          const TConfigLoadFailure& on_config_load_failure = nullptr);

}  // namespace shell
