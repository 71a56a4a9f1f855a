/*
 * Copies the file up to the target block, writes that block from the editor row, and copies the
 * remainder as it stands. While lines are parsed, section lines are not copied but remembered
 * through `running`, and one is written when a block needs a different section. Once the target
 * and the line after it are written, or a code section is met, parsing stops and plain copying
 * takes over.
 */
#include "recorder/block_rewrite.h"

#include "platform/codepage.h"
#include "recorder/device_ini.h"

namespace recorder {

// The ordinal alone could pick another block if the file had changed since it was read, so the
// address and the name must agree too.
bool IsTargetBlock(const DI_LINE& line, int ordinal, int32_t address, std::string_view name) {
  return line.is_block && line.error == 0 && line.block_counter == ordinal && line.address == address &&
         StartsWithNoCase(line.name, name);
}

namespace {

bool IsTarget(const DI_LINE& line, const BlockRow& row) {
  return IsTargetBlock(line, row.ordinal, row.hidden_address, row.name);
}

std::string HeaderLine(const BlockRow& row, int32_t address, const DI_LINE& old_line) {
  std::string line = "#";
  if (row.dual_config != 0) line += std::to_string(row.dual_config) + ",";
  line += row.name;
  // An empty address column drops the colon as well, giving "#T" instead of "#T:5". A negative
  // number typed in the column is still written.
  if (address >= 0 || !TrimText(row.address_text).empty()) {
    line += ':';
    line += std::to_string(address);
  }
  if (!row.comment.empty()) {
    if (row.comment == CommentText(old_line.comment)) {
      // A comment the operator left as it was keeps its bytes, whatever
      // code page they are in.
      const std::string_view trimmed = TrimText(old_line.text);
      line += "    ;" + std::string(trimmed.substr(trimmed.find(';') + 1));
      return line;
    }
    std::string comment = cp::Utf8ToCp1251(row.comment);
    // Coding 1 writes code page 866, 0 follows the old comment's code page, and 2 leaves the new
    // text in 1251.
    if (row.coding == 1 || (row.coding == 0 && LooksLikeDosText(old_line.comment))) comment = WinToDosCopy(comment);
    line += "    ;" + comment;
  }
  return line;
}

void WriteSection(const std::string& section, const char* line_end, std::string& out) {
  out += "[" + section + "]" + line_end;
}

}  // namespace

BlockRewrite RewriteBlock(const std::string& file_bytes, const BlockRow& row,
                          const std::vector<std::string>* channel_lines,
                          const std::optional<std::string>& next_section) {
  BlockRewrite result;
  TextLines input = TextLines::Borrow(file_bytes);
  DI_LINE line;
  ResetDeviceIniLine(line);
  // Blocks whose section is RUF get no section line until another section has been written.
  std::string running = "RUF";
  std::string& out = result.text;
  out.reserve(file_bytes.size() + file_bytes.size() / 8 + 4096);
  // No address (-1) when column 2 is empty.
  const int32_t address = TrimText(row.address_text).empty() ? -1 : IntegerValue(row.address_text);
  bool copy_rest = false;
  while (!copy_rest && ReadDeviceIniLine(line, input)) {
    if (line.is_section) {
      if (IsCodeSection(line)) {
        WriteDeviceIniLine(line, out);
        copy_rest = true;
      }
      continue;
    }
    if (!IsTarget(line, row)) {
      if (line.is_block && !EqualsNoCase(line.section, running)) {
        running = line.section;
        WriteSection(running, input.LineEnd(), out);
      }
      WriteDeviceIniLine(line, out);
      continue;
    }
    result.found = true;
    if (!EqualsNoCase(row.section, running)) {
      running = row.section;
      WriteSection(running, input.LineEnd(), out);
    }
    out += HeaderLine(row, address, line) + input.LineEnd();
    result.address = address;
    bool stopped = false;
    while (ReadDeviceIniLine(line, input)) {
      if (line.is_block || (line.is_section && IsCodeSection(line))) {
        stopped = true;
        break;
      }
      if (line.is_section) continue;
      // Old channel lines are left out only when new ones were given; those are added after the
      // block's other lines.
      if (channel_lines && line.is_channel) continue;
      WriteDeviceIniLine(line, out);
    }
    if (channel_lines) {
      for (const std::string& channel : *channel_lines) out += channel + input.LineEnd();
    }
    if (stopped) {
      // The rest is copied with its own section lines, so the next block's section has to be
      // restored here. A target moved from A to B, with A as the next section, gives [B], the
      // block, [A] and the next block.
      if (line.is_block && next_section && !EqualsNoCase(*next_section, running)) {
        running = *next_section;
        WriteSection(running, input.LineEnd(), out);
      }
      WriteDeviceIniLine(line, out);
    }
    copy_rest = true;
  }
  std::string rest;
  while (input.Next(rest)) out += rest + input.LineEnd();
  return result;
}

}  // namespace recorder
