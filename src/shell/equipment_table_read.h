#pragma once
// The main window's read of the equipment table from the connected
// controller, as one core routine the window calls:
//   1. the site's current "object.leg" and "object.cfg" are loaded into
//      the global lists (the channel lines and legends of the new file come
//      from them), then the table part is emptied;
//   2. the connection is marked busy (BeginUse) for the exchange: the row
//      count with one block command, then every row under the progress
//      window (Esc cancels);
//   3. the rows read become the global table;
//   4. the old "object.cfg" is kept as the newest roll-back copy in "OLD/"
//      and the new file is written (header, one line per row with its type
//      name and legend, the channel lines);
//   5. the operator log gets the result; a failure also goes to the program
//      log as an "ERROR\t" line.
// The result carries the status-line text; the window shows it.

#include <functional>
#include <string>

class TZVDConnection;

struct STableReadResult {
  bool ok = false;
  // Rows read from the controller and stored.
  int rows = 0;
  // Text for the main window's status line.
  std::string status;
  // The site's "object.cfg".
  std::string config_path;
};

// Called when the site's "object.cfg" exists but does not read to its end
// (with its path), before the exchange; the read goes on with what was read.
using TConfigLoadFailure = std::function<void(const std::string& path)>;

// Reads the table of the controller behind `connection` for site
// `site_index` and rewrites the site's "object.cfg". Main thread only.
STableReadResult ReadEquipmentTableOfSite(TZVDConnection& connection, int site_index,
                                          const TConfigLoadFailure& on_config_load_failure = nullptr);
