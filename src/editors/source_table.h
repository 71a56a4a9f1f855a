#pragma once
// The source table of a site ("object.txt"): one row per device on the line
// with 14 cells (board number, picket, name, address, device type, ...), as
// the source-table editor keeps, fills, pastes and saves it, and the call of
// the sibling translator program that builds the site files from it.
//
// File form: Windows Cyrillic, lines ended by CR LF; the header line with
// the 14 file titles, then one line per row with its 14 cells separated by
// one TAB (empty cells written as nothing). Nothing else.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace editors {

inline constexpr int kSourceColumns = 14;
// Characters of a column type's text.
inline constexpr size_t kSourceColumnTextSize = 19;

// Column titles in the editor's grid and in the file's header line.
extern const std::array<const char*, kSourceColumns> kSourceGridTitles;
extern const std::array<const char*, kSourceColumns> kSourceFileTitles;

using SourceRow = std::array<std::string, kSourceColumns>;

// What a row added with "Добавить строку" holds in a column.
enum class SourceColumnFill { kPlain = 0, kText = 1, kAutoIncrement = 2 };
extern const std::array<const char*, 3> kSourceColumnFillNames;

struct SourceColumnType {
  SourceColumnFill fill = SourceColumnFill::kPlain;
  std::string text;  // at most 19 characters
};

// The column types, one per column, kept for the program run and shared by
// every editor window; all plain at start.
std::array<SourceColumnType, kSourceColumns>& SourceColumnTypes();

// The table as the editor holds it: at least one row once opened.
class SourceTable {
 public:
  const std::vector<SourceRow>& rows() const { return rows_; }
  std::vector<SourceRow>& rows() { return rows_; }
  int count() const { return static_cast<int>(rows_.size()); }

  // Appends a row filled by the column types: plain columns empty, text
  // columns their text, auto-increment columns the cell above plus 1 (as
  // whole numbers), or in the first row the column's text as a number.
  void AddRow(const std::array<SourceColumnType, kSourceColumns>& types);
  // Doubles the row `row`: one row is appended and every row from `row` on
  // moves one place down.
  void InsertRow(int row);
  // Removes the row; the only row is emptied instead.
  void DeleteRow(int row);
  // Replaces the table by the text: TAB ends a cell, CR, LF or CR LF ends
  // a cell and the row; cells beyond the 14th are dropped; text after the
  // last line end is not taken. The table keeps at least one (empty) row.
  void PasteText(std::string_view text);
  // Copies the block of cells (top, left, bottom, right inclusive) to the
  // cell (row, column) as its top left corner, clipped at the table's end.
  void PasteBlock(int top, int left, int bottom, int right, int row, int column);

  // The file's bytes (Windows Cyrillic, CR LF).
  std::string FileBytes() const;
  // Reads the file's bytes: the rows after the header line (the first line
  // whose upper-case form holds "БОРТ", "ЗОНА" or "ТИП"). False with the
  // reason when there is no header line or a row has not 14 cells; the
  // table is then unchanged.
  bool ParseFile(std::string_view bytes, std::string* error);

 private:
  std::vector<SourceRow> rows_;
};

// The whole grid as text for the clipboard: the grid titles, then the rows;
// cells separated by TAB, rows ended by CR LF.
std::string SourceTableClipboardText(const SourceTable& table);

// The translator's command: the program "pelvoka.exe" of the program folder,
// the path of "object.txt", "ormix", then "povtor" when names are to be
// checked for repeats and "oldUVL" for the old panel firmware. Each is one
// argument: the program is started without a shell.
std::vector<std::string> TranslatorCommand(const std::string& program_folder, const std::string& source_path,
                                           bool check_repeated_names, bool new_panel_firmware);
// The command as one line for the program log.
std::string CommandLineText(const std::vector<std::string>& command);

struct STranslatorRun {
  bool started = false;
  // errno of a start failure.
  int start_error = 0;
  // Ended by the time-out (the process was killed).
  bool timed_out = false;
  int exit_code = 0;
};

// Runs the command in `folder` and waits for its end, at most `timeout_ms`;
// `pump` runs every 100 ms meanwhile (the window keeps painting). A process
// still running at the time-out is killed and waited for.
STranslatorRun RunTranslator(const std::vector<std::string>& command, const std::string& folder, int timeout_ms,
                             const std::function<void()>& pump = nullptr);

}  // namespace editors

namespace editors {

// How the import of a monitoring-server channel file forms a legend.
enum class ImportLegendSource { kDeviceName = 0, kDeviceAndChannelName = 1, kChannelName = 2 };

// The legend: the device's name, "device.channel", or the channel's name,
// at most 149 characters; with `strip_address` cut before its first " ["
// (the physical address in square brackets).
std::string ImportLegendText(ImportLegendSource source, const std::string& device_name,
                             const std::string& channel_name, bool strip_address);

}  // namespace editors
