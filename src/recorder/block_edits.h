#pragma once
// The whole-block edits of DEVICE.INI made from the configuration editor:
// adding a block line after a block, deleting a block with its lines,
// converting every line to one code page and the plain-text form of the
// file. Each works on the file's bytes and gives the new file's bytes; the
// caller replaces the file with them.

#include <cstdint>
#include <string>
#include <vector>

namespace recorder {

// The block of the editor's current row, found again in the file.
struct BlockTarget {
  int ordinal = 0;
  int32_t address = -1;  // the address the editor keeps for the row
  std::string name;      // file bytes
};

// The new block line: "#", the block number and "," when it is not 0, the
// type, ":", the address, and ";" with the comment (file bytes) when it is
// not empty.
std::string NewBlockLine(int32_t number, const std::string& type, int32_t address, const std::string& comment);

// Puts `block_line` after the target block and its lines; before a code
// section reached first; at the end when neither is met.
std::string AddBlockAfter(const std::string& file_bytes, const BlockTarget& target, const std::string& block_line);

// Leaves out the target block line and its lines (up to the next block or
// section line). `found` tells whether the block was there.
std::string DeleteBlock(const std::string& file_bytes, const BlockTarget& target, bool* found = nullptr);

// Every line to code page 866 (`to_dos`) or, when it looks like code page
// 866 text, to 1251. The code section is converted too.
std::string ConvertFileCoding(const std::string& file_bytes, bool to_dos);

// The lines of the file as the text editor shows them (UTF-8; lines that
// look like code page 866 text converted first).
std::vector<std::string> FileTextLines(const std::string& file_bytes);
// The file written back from the text editor: every line in code page
// 1251, ending as the lines of the file it replaces (`old_bytes`) ended.
std::string FileFromTextLines(const std::vector<std::string>& lines, const std::string& old_bytes);

}  // namespace recorder
