#include "recorder/editor_settings.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "foundation/my_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"

namespace recorder {

namespace {

// A whole number of [min, max] stored under `key`; none when the key is
// missing or its number damaged.
std::optional<int> Stored(TMYIniFile& ini, const std::string& section, const std::string& key, int min, int max,
                          foundation::SavedFileCheck* check) {
  const bool present = ini.ValueExists(section, key);
  const foundation::StoredChoice stored = foundation::StoredChoiceOf(
      present, present ? ini.ReadString(section, key, "") : std::string(), section, key, std::nullopt, std::nullopt,
      min, max, check);
  if (!stored.value) return std::nullopt;
  return static_cast<int>(*stored.value);
}

// A width: any whole number brought into [min, max] (as the window has
// always fitted it); missing or damaged: `fallback`.
int Width(TMYIniFile& ini, const std::string& section, const std::string& key, int fallback, int min, int max,
          foundation::SavedFileCheck* check) {
  const std::optional<int> stored = Stored(ini, section, key, INT32_MIN, INT32_MAX, check);
  return stored ? std::clamp(*stored, min, max) : fallback;
}

// A flag as the file writes it ("1"/"0"; "True"/"False", "-1" too);
// missing or damaged: `fallback`.
bool Flag(TMYIniFile& ini, const std::string& section, const std::string& key, bool fallback,
          foundation::SavedFileCheck* check) {
  if (!ini.ValueExists(section, key)) return fallback;
  const std::string text = ini.ReadString(section, key, "");
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& used = check ? *check : own;
  return used.IniFlag(section, key, text).value_or(fallback);
}

}  // namespace

EditorChoices ReadEditorChoices(TMYIniFile& dr, foundation::SavedFileCheck* check) {
  EditorChoices c;
  c.log_width = Width(dr, kEditorSection, "LB", c.log_width, INT32_MIN, INT32_MAX, check);
  c.panel_width = Width(dr, kEditorSection, "Panel", c.panel_width, 140, INT32_MAX, check);
  // The code page is one of the menu's three, never brought into range.
  c.coding = Stored(dr, kEditorSection, "Coding", 0, kLastCoding, check).value_or(c.coding);
  c.auto_connect = Flag(dr, "FTP", "Auto", c.auto_connect, check);
  return c;
}

EditorLayout ReadEditorLayout(TMYIniFile& position, foundation::SavedFileCheck* check) {
  EditorLayout l;
  l.colorize = Flag(position, kEditorSection, "Colorize", l.colorize, check);
  const int count =
      Width(position, kEditorSection, "Colcount", kEditorFixedColumns, kEditorFixedColumns, kEditorMaxColumns, check);
  // A width not stored, or damaged, is 0: fitted once the window is shown.
  for (int i = 0; i < kEditorMaxColumns; ++i)
    l.column_widths[static_cast<size_t>(i)] =
        Width(position, kEditorSection, "ColWidth" + std::to_string(i), 0, 8, 500, check);
  for (int i = kEditorFixedColumns; i < count; ++i)
    l.extra_columns.push_back(position.ReadString(kEditorSection, "Name" + std::to_string(i), ""));
  l.panel_visible = Flag(position, kEditorSection, "PanelVisible", l.panel_visible, check);
  return l;
}

void ReadChannelEditorLayout(TMYIniFile& position, ChannelEditorLayout& layout, foundation::SavedFileCheck* check) {
  for (size_t c = 0; c < layout.widths.size(); ++c)
    layout.widths[c] =
        Width(position, kChannelEditorSection, "ColWidth" + std::to_string(c), layout.widths[c], 0, 4000, check);
  layout.panel_visible = Flag(position, kChannelEditorSection, "PanelVisible", layout.panel_visible, check);
  layout.status_bar = Flag(position, kChannelEditorSection, "StatusBar", layout.status_bar, check);
  layout.keep_a4 = Flag(position, kChannelEditorSection, "KeepA4", layout.keep_a4, check);
}

}  // namespace recorder
