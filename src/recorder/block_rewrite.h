#pragma once
// Rewriting one block of DEVICE.INI: its header line from the editor's row
// and, with channels, its channel lines from the channel editor. The file is
// copied line by line into a new text; section lines are written again where
// the running section changes; everything from a code section on is copied
// unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recorder/device_ini.h"

namespace recorder {

// The block line of a change: the `ordinal`-th block line, without error,
// with the address the editor keeps for it and a name that begins
// (case-insensitively) with `name`.
bool IsTargetBlock(const DI_LINE& line, int ordinal, int32_t address, std::string_view name);

// The editor row of the target block.
struct BlockRow {
  int ordinal = 0;             // the row number = the block's ordinal
  int32_t hidden_address = -1; // the address the block had when read
  std::string name;            // column 1 (file bytes)
  std::string address_text;    // column 2; empty: no address
  std::string comment;         // column 5 as shown (UTF-8)
  std::string section;         // column 6
  int32_t dual_config = 0;
  int coding = 0;              // 0 keep, 1 code page 866, 2 code page 1251
};

struct BlockRewrite {
  std::string text;             // the new file
  bool found = false;           // the target block line was found
  int32_t address = -1;         // the block's address as written
};

// `channel_lines`: the block's new channel lines (file bytes, no line ends);
// null keeps the old ones. `next_section`: column 6 of the row after the
// target, when there is one.
BlockRewrite RewriteBlock(const std::string& file_bytes, const BlockRow& row,
                          const std::vector<std::string>* channel_lines,
                          const std::optional<std::string>& next_section);

}  // namespace recorder
