/*
 * Builds the new text of the file in memory, reading lines one at a time and joining them again
 * with a line end. Adding and deleting share one pattern: structured reading until the target is
 * settled, then plain copying of the remaining lines. The structured reader works on one line
 * object from the start of the file, because the target is matched by its ordinal among the
 * blocks.
 */
#include "recorder/block_edits.h"

#include "platform/codepage.h"
#include "recorder/block_rewrite.h"
#include "recorder/device_ini.h"

namespace recorder {

// The result has no line end; AddBlockAfter adds it. Number 2, type T, address 5 and comment c
// give "#2,T:5;c", and number 0 gives "#T:5;c".
std::string NewBlockLine(int32_t number, const std::string& type, int32_t address, const std::string& comment) {
  std::string line = "#";
  if (number != 0) line += std::to_string(number) + ",";
  line += type + ":" + std::to_string(address);
  if (!comment.empty()) line += ";" + comment;
  return line;
}

std::string AddBlockAfter(const std::string& file_bytes, const BlockTarget& target, const std::string& block_line) {
  TextLines input = TextLines::Borrow(file_bytes);
  DI_LINE line;
  ResetDeviceIniLine(line);
  std::string out;
  out.reserve(file_bytes.size() + block_line.size() + 2);
  bool placed = false;
  while (!placed && ReadDeviceIniLine(line, input)) {
    // Tested before the target, so the new line goes ahead of the code section line, and the plain
    // copy below takes over from there.
    if (line.is_section && IsCodeSection(line)) {
      out += block_line + input.LineEnd();
      WriteDeviceIniLine(line, out);
      placed = true;
      break;
    }
    WriteDeviceIniLine(line, out);
    if (!IsTargetBlock(line, target.ordinal, target.address, target.name)) continue;
    bool ended = false;
    while (ReadDeviceIniLine(line, input)) {
      if (line.is_block || line.is_section) {
        ended = true;
        break;
      }
      WriteDeviceIniLine(line, out);
    }
    out += block_line + input.LineEnd();
    // This line was already taken from the input when it ended the block, so it would be lost if
    // it were not written after the new one.
    if (ended) WriteDeviceIniLine(line, out);
    placed = true;
  }
  std::string rest;
  while (input.Next(rest)) out += rest + input.LineEnd();
  if (!placed) out += block_line + input.LineEnd();
  return out;
}

std::string DeleteBlock(const std::string& file_bytes, const BlockTarget& target, bool* found) {
  TextLines input = TextLines::Borrow(file_bytes);
  DI_LINE line;
  ResetDeviceIniLine(line);
  std::string out;
  out.reserve(file_bytes.size());
  bool deleted = false;
  while (!deleted && ReadDeviceIniLine(line, input)) {
    if (!IsTargetBlock(line, target.ordinal, target.address, target.name)) {
      WriteDeviceIniLine(line, out);
      continue;
    }
    deleted = true;
    // The target's lines are dropped by reading without writing. The line that stops the loop
    // belongs to what follows and is kept; a target at the end of the file just runs out of lines.
    while (ReadDeviceIniLine(line, input)) {
      if (line.is_block || line.is_section) {
        WriteDeviceIniLine(line, out);
        break;
      }
    }
  }
  std::string rest;
  while (input.Next(rest)) out += rest + input.LineEnd();
  if (found != nullptr) *found = deleted;
  return out;
}

std::string ConvertFileCoding(const std::string& file_bytes, bool to_dos) {
  TextLines input = TextLines::Borrow(file_bytes);
  std::string out;
  out.reserve(file_bytes.size());
  std::string text;
  while (input.Next(text)) {
    if (to_dos) {
      WinToDos(text);
    } else {
      DosToWin(text);
    }
    out += text + input.LineEnd();
  }
  return out;
}

std::vector<std::string> FileTextLines(const std::string& file_bytes) {
  TextLines input = TextLines::Borrow(file_bytes);
  std::vector<std::string> lines;
  std::string text;
  while (input.Next(text)) {
    // Judged line by line, so a file may mix both code pages. The step to 1251 must come first,
    // since the next call expects 1251 bytes.
    if (LooksLikeDosText(text)) DosToWin(text);
    lines.push_back(cp::Cp1251ToUtf8(text));
  }
  return lines;
}

std::string FileFromTextLines(const std::vector<std::string>& lines, const std::string& old_bytes) {
  const char* line_end = TextLines::LineEndOf(old_bytes);
  std::string out;
  for (const std::string& text : lines) out += cp::Utf8ToCp1251(text) + line_end;
  return out;
}

}  // namespace recorder
