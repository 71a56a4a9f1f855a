#pragma once
// The lists of the channel dialog: the channel types with their
// descriptions, and the subtype symbols offered when there is no symbol
// file (the lines of a typical "defines.inc"). UTF-8.

#include <string>
#include <vector>

namespace recorder {

const std::vector<std::string>& ChannelTypeList();
const std::vector<std::string>& BuiltInSubtypeList();
// The symbol file's lines for the subtype list, code page 866 lines shown in
// code page 1251; empty when the file cannot be read.
std::vector<std::string> SymbolFileLines(const std::string& path);
// A list entry or typed text up to its first blank (at most 79 characters).
std::string EntryName(const std::string& text);

}  // namespace recorder
