#pragma once
// The configuration editor's grid as read from a DEVICE.INI: one row per
// block line, in file order, with the block's type, address, title, channel
// count and common channel address, comment, section and the values of the
// extra parameter columns. Texts are UTF-8.

#include <cstdint>
#include <string>
#include <vector>

#include "recorder/device_txt.h"

namespace recorder {

struct EditorRow {
  std::string type;        // block name, or the raw line of a block line with an error
  std::string address;     // empty when the block has none
  std::string title;       // BLOCK of DEVICE.TXT, or "Ошибка в строке"
  std::string channels;    // count, and " (mask)" when there are channels
  std::string comment;
  std::string section;
  std::vector<std::string> extra;
  int32_t address_value = -1;
  int32_t dual_config = 0;
  int channel_count = 0;
  bool error_mark = false;  // set by the configuration check
};

struct EditorLoad {
  bool opened = false;
  // Why the file was not opened: it cannot be read, or a number of it is
  // damaged (the refusal names the file and the line).
  std::string error;
  std::vector<EditorRow> rows;
  int preselected_row = 0;  // the last block with the preselected address (0: none)
};

// Reads up to the end or the first code section, after checking every
// number of the file (CheckDeviceIniNumbers). `preselected_address` -1
// or 0 selects nothing.
EditorLoad ReadEditorRows(const std::string& path, const std::vector<std::string>& extra_columns,
                          int32_t preselected_address, const std::string& device_txt = DeviceTxtPath());

}  // namespace recorder
