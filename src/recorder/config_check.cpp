/*
 * Looks for clashing or incomplete addresses and words a message for the first one found. Block
 * rows are compared as the caller gives them, while channel addresses are first gathered from the
 * file's bytes and then checked as a list. Without a finding the result comes back with `found`
 * false.
 */
#include "recorder/config_check.h"

#include <cstdint>
#include <unordered_map>

#include "recorder/device_ini.h"

namespace recorder {

CheckFinding CheckBlockAddresses(const std::vector<CheckedBlock>& blocks) {
  CheckFinding finding;
  const auto address_of = [](const CheckedBlock& block) { return IntegerValue(block.address); };
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].section != "RUF") continue;
    for (size_t j = i + 1; j < blocks.size(); ++j) {
      // Compares integer values, not texts. The pair reported has the lowest first row and, for
      // it, the nearest later row.
      if (blocks[j].section != "RUF" || address_of(blocks[i]) != address_of(blocks[j])) continue;
      finding.found = true;
      finding.rows = {static_cast<int>(i + 1), static_cast<int>(j + 1)};
      finding.text = "Совпадение адресов в строке " + std::to_string(i + 1) + " и " + std::to_string(j + 1) +
                     " ( Адрес=" + std::to_string(address_of(blocks[i])) + ")";
      return finding;
    }
  }
  return finding;
}

std::vector<ChannelEntry> ReadChannelEntries(const std::string& file_bytes) {
  std::vector<ChannelEntry> entries;
  TextLines input = TextLines::Borrow(file_bytes);
  DI_LINE line;
  ResetDeviceIniLine(line);
  while (ReadDeviceIniLine(line, input)) {
    if (!line.is_channel) continue;
    // The entry is kept whatever Parse returns, so an incomplete address reaches the check.
    ChannelEntry entry;
    // The address follows the line's '>' (blanks before it are not counted).
    entry.address.Parse(TrimText(line.text).substr(1));
    entry.row = line.block_counter;
    entries.push_back(entry);
  }
  return entries;
}

CheckFinding CheckChannelAddresses(const std::vector<ChannelEntry>& entries) {
  CheckFinding finding;
  // next[i]: the first later entry with the same address (entries.size()
  // when none), so each entry meets its first equal without comparing it
  // with every later one.
  std::vector<size_t> next(entries.size(), entries.size());
  std::unordered_map<uint64_t, size_t> seen;
  seen.reserve(entries.size());
  for (size_t i = entries.size(); i-- > 0;) {
    const GKADRINFO& a = entries[i].address;
    // Four 16-bit levels fill the 64 bits exactly, so different addresses never share a key.
    const uint64_t key = (uint64_t{a.A1} << 48) | (uint64_t{a.A2} << 32) | (uint64_t{a.A3} << 16) | a.A4;
    const auto [it, inserted] = seen.try_emplace(key, i);
    // Going backwards, `seen` holds the nearest later index: for addresses X, Y, X entry 0 finds
    // 2.
    if (!inserted) {
      next[i] = it->second;
      it->second = i;
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const ChannelEntry& first = entries[i];
    if (!first.address.IsComplete()) {
      finding.found = true;
      finding.rows = {first.row};
      finding.text = "Ошибочный адрес канала в строке " + std::to_string(first.row) + " ( Адрес=" +
                     first.address.ToText() + ")";
      return finding;
    }
    if (next[i] < entries.size()) {
      const ChannelEntry& second = entries[next[i]];
      finding.found = true;
      finding.rows = {first.row, second.row};
      finding.text = "Совпадение адресов каналов в строке " + std::to_string(first.row);
      // Channels under one block share its row, which the text then names once.
      if (second.row != first.row) finding.text += " и " + std::to_string(second.row);
      finding.text += " ( Адрес=" + first.address.ToText() + ")";
      return finding;
    }
  }
  return finding;
}

}  // namespace recorder
