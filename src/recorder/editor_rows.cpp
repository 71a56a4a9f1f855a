/*
 * Builds the editor's rows from a DEVICE.INI in one pass that ends at the first code section. A
 * block line starts a row, and the lines after it fill that row; its channel summary is stored
 * only when the next block line or the end of the pass closes it. Titles come from DEVICE.TXT, and
 * texts taken from either file are converted from file bytes to UTF-8.
 */
#include "recorder/editor_rows.h"

#include <map>

#include "platform/codepage.h"
#include "recorder/channel_lines.h"

namespace recorder {

namespace {

struct ChannelSummary {
  int count = 0;
  GKADRINFO common;

  // Parts that differ become 0 and stay 0: the parts 1, 2, 3, 4 followed by 1, 2, 5, 4 leave 1, 2,
  // 0, 4 and a count of 2.
  void Add(const GKADRINFO& address) {
    if (count++ == 0) {
      common = address;
      return;
    }
    if (common.A1 != address.A1) common.A1 = 0;
    if (common.A2 != address.A2) common.A2 = 0;
    if (common.A3 != address.A3) common.A3 = 0;
    if (common.A4 != address.A4) common.A4 = 0;
  }
  std::string Text() const { return count == 0 ? "0" : std::to_string(count) + " (" + common.ToMask() + ")"; }
};

}  // namespace

EditorLoad ReadEditorRows(const std::string& path, const std::vector<std::string>& extra_columns,
                          int32_t preselected_address, const std::string& device_txt) {
  EditorLoad load;
  TextLines input;
  if (!input.OpenDeviceIni(path, &load.error)) return load;
  load.opened = true;
  const SymbolCodes symbols;
  // Titles looked up once per type in a pass (a pass reads DEVICE.TXT anew).
  std::map<std::string, std::string> titles;
  DI_LINE line;
  ResetDeviceIniLine(line);
  ChannelSummary channels;
  const auto complete_row = [&] {
    if (load.rows.empty()) return;
    load.rows.back().channels = channels.Text();
    load.rows.back().channel_count = channels.count;
  };
  std::vector<std::string> extra_keys;
  // Converted once to the file's code page, because line.text holds file bytes.
  for (const std::string& column : extra_columns) extra_keys.push_back(cp::Utf8ToCp1251(column));
  while (ReadDeviceIniLine(line, input)) {
    if (line.is_section && IsCodeSection(line)) break;
    if (line.is_channel) {
      if (const auto channel = ParseChannelLine(line, &symbols)) channels.Add(channel->address);
      continue;
    }
    if (line.is_block) {
      complete_row();
      // Also discards channels met before the first block, for which complete_row had no row.
      channels = ChannelSummary();
      EditorRow row;
      row.section = FileTextToUtf8(line.section);
      row.comment = CommentText(line.comment);
      row.dual_config = line.dual_config;
      row.extra.resize(extra_columns.size());
      if (line.error != 0) {
        row.type = FileTextToUtf8(line.text);
        row.title = "Ошибка в строке";
      } else {
        row.type = FileTextToUtf8(line.name);
        auto title = titles.find(line.name);
        if (title == titles.end()) {
          title = titles.emplace(line.name, FileTextToUtf8(BlockTitle(line.name, device_txt))).first;
        }
        row.title = title->second;
        row.address_value = line.address;
        if (line.address >= 0) row.address = std::to_string(line.address);
      }
      load.rows.push_back(std::move(row));
      if (line.error == 0 && line.address >= 0 && preselected_address > 0 && line.address == preselected_address) {
        // Taken after push_back, so rows count from 1; with a repeated address the last block
        // wins.
        load.preselected_row = static_cast<int>(load.rows.size());
      }
      continue;
    }
    if (line.is_section || load.rows.empty()) continue;
    for (size_t i = 0; i < extra_keys.size(); ++i) {
      // Matched by prefix, so one line can fill several columns; a later match replaces the
      // earlier value.
      if (!StartsWithNoCase(line.text, extra_keys[i])) continue;
      if (const auto value = ValueAfterEquals(line.text)) load.rows.back().extra[i] = FileTextToUtf8(*value);
    }
  }
  complete_row();
  return load;
}

}  // namespace recorder
