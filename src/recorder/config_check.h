#pragma once
// The configuration check of DEVICE.INI: the first clash of block addresses
// on the line bus (blocks of section RUF) and the first wrong or repeated
// channel address. Only the first finding is reported.

#include <string>
#include <vector>

#include "recorder/channel_lines.h"

namespace recorder {

struct CheckFinding {
  bool found = false;
  std::vector<int> rows;  // the rows the finding concerns (0: before the first block)
  std::string text;       // the message (UTF-8)
};

// One block row of the editor: its section (column 6) and address (column 2).
struct CheckedBlock {
  std::string section;
  std::string address;
};

// Rows are numbered from 1 in the order given.
CheckFinding CheckBlockAddresses(const std::vector<CheckedBlock>& blocks);

// One channel line: its address and the ordinal of the block line before it.
struct ChannelEntry {
  GKADRINFO address;
  int row = 0;
};
// Every channel line of the file to its end, code section included.
std::vector<ChannelEntry> ReadChannelEntries(const std::string& file_bytes);
CheckFinding CheckChannelAddresses(const std::vector<ChannelEntry>& entries);

}  // namespace recorder
