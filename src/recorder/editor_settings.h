#pragma once
// The house recorder editors' kept choices and layout: the main window's
// "Dr.ini" (the FTP log's and panel's widths, the code page DEVICE.INI is
// saved in, whether to connect at once) and both windows' sections of
// "position.ini" (column widths, extra columns, panels shown). A number
// or flag stored damaged ("abc", empty, "7x", the code page beyond its
// three) keeps its default here, never its leading digits (a whole width
// is brought into the window's bounds, as it always was); with `check` it is refused
// there, naming the line. These are the program's own convenience: nothing
// of them goes to the recorder but the code page, shown checked in the
// menu before a save.

#include <array>
#include <string>
#include <vector>

class TMYIniFile;

namespace foundation {
class SavedFileCheck;
}

namespace recorder {

inline constexpr char kEditorSection[] = "FDiEdit";
inline constexpr char kChannelEditorSection[] = "FDiChan";
// The editor's grid: its fixed columns and at most this many in all.
inline constexpr int kEditorFixedColumns = 7;
inline constexpr int kEditorMaxColumns = 32;
// The code pages DEVICE.INI may be saved in: 0 as read, 1 DOS, 2 Windows.
inline constexpr int kLastCoding = 2;

// The editor's choices of "Dr.ini", section FDiEdit ("LB", "Panel",
// "Coding") and "FTP" ("Auto").
struct EditorChoices {
  int log_width = 250;
  int panel_width = 140;
  int coding = 0;
  bool auto_connect = false;
};
EditorChoices ReadEditorChoices(TMYIniFile& dr, foundation::SavedFileCheck* check = nullptr);

// The editor's layout of "position.ini", section FDiEdit. A column width
// not stored is 0 (the column is fitted to its head and texts).
struct EditorLayout {
  bool colorize = true;
  bool panel_visible = true;
  std::array<int, kEditorMaxColumns> column_widths{};
  std::vector<std::string> extra_columns;  // the names of columns past the fixed ones
};
EditorLayout ReadEditorLayout(TMYIniFile& position, foundation::SavedFileCheck* check = nullptr);

// The channel editor's layout of "position.ini", section FDiChan: the
// column widths (`widths` holds the designed ones, a stored one replaces
// its entry) and the panels shown.
struct ChannelEditorLayout {
  std::vector<int> widths;
  bool panel_visible = true;
  bool status_bar = false;
  bool keep_a4 = false;
};
void ReadChannelEditorLayout(TMYIniFile& position, ChannelEditorLayout& layout,
                             foundation::SavedFileCheck* check = nullptr);

}  // namespace recorder
