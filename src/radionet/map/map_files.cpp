#include "radionet/map/map_files.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/fast_ini_file.h"
#include "foundation/ini_file_bytes.h"
#include "platform/safe_file.h"

namespace radionet {

namespace {

struct RawSection {
  std::string_view name;
  std::vector<MapIniEntry> entries;
};

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The sections of an ini text, split by the rules of the settings files
// (TFastIniFile): lines read in pieces of at most 511 bytes, a NUL ends a
// line, leading blanks and trailing blanks of keys dropped, entries before
// the first section and lines without a key ignored. Nothing is copied.
std::vector<RawSection> SplitSections(std::string_view bytes) {
  constexpr size_t kLinePiece = 511;
  std::vector<RawSection> sections;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t avail = std::min(kLinePiece, bytes.size() - pos);
    size_t take = 0;
    while (take < avail && !IsLineBreak(bytes[pos + take])) ++take;
    for (int breaks = 0; breaks < 2 && take < avail && IsLineBreak(bytes[pos + take]); ++breaks) ++take;
    std::string_view line = bytes.substr(pos, take);
    pos += take;
    line = line.substr(0, line.find('\0'));
    while (!line.empty() && IsLineBreak(line.back())) line.remove_suffix(1);
    size_t lead = 0;
    while (lead < line.size() && line[lead] == ' ') ++lead;
    line.remove_prefix(lead);
    if (line.empty()) continue;
    if (line[0] == '[') {
      const size_t close = line.find(']', 1);
      if (close == std::string_view::npos || close == 1) continue;
      sections.push_back({line.substr(1, close - 1), {}});
      continue;
    }
    if (sections.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    std::string_view value = line.substr(eq + 1);
    while (value.size() > 1 && value.back() == ' ') value.remove_suffix(1);
    sections.back().entries.push_back({key, value});
  }
  return sections;
}

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

MAPSETUP ReadSetup(const RawSection& raw, MapTextConverter convert) {
  TFastIniFile ini("", true);
  TIniSection* section = ini.AddSection(kMapSetupSection);
  for (const MapIniEntry& e : raw.entries) {
    auto entry = std::make_unique<TIniParam>(convert ? convert(e.value) : std::string(e.value));
    entry->SetName(std::string(e.key));
    section->Add(std::move(entry));
  }
  const MAPSETUP setup = ReadMapSetup(ini);
  ini.LoadFromBytes({});
  return setup;
}

}  // namespace

// The file is read straight from its bytes, by the settings files' rules:
// a map of a site's whole radio network holds a few megabytes of keys, and
// only the keys of the map are looked at.
MapFileContent ParseMapFile(std::string_view bytes) {
  const initext::TextConverter convert = initext::FileTextConverter(bytes);
  if (!convert) bytes = initext::WithoutByteOrderMark(bytes);
  const std::vector<RawSection> sections = SplitSections(bytes);
  MapFileContent content;
  for (const RawSection& s : sections) {
    if (SameAscii(s.name, kMapSetupSection)) {
      content.setup = ReadSetup(s, convert);
      break;
    }
  }
  // Sections by name, the first of a name winning; the tiles' names are
  // decimal numbers, which no case folding or code page changes.
  std::unordered_map<std::string_view, const RawSection*> by_name;
  by_name.reserve(sections.size());
  for (const RawSection& s : sections) by_name.emplace(s.name, &s);
  for (int n = 0;; ++n) {
    const auto found = by_name.find(std::to_string(n));
    if (found == by_name.end()) break;
    MapFileTile tile;
    tile.read_whole = ReadTileEntries(found->second->entries, convert, tile.record, tile.left, tile.top);
    content.tiles.push_back(std::move(tile));
  }
  return content;
}

bool ReadMapFile(const std::string& path, MapFileContent& content) {
  std::string bytes;
  if (!sys::ReadWholeFile(path, bytes)) return false;
  content = ParseMapFile(bytes);
  return true;
}

std::string MapFileBytes(const MAPSETUP& setup, const std::vector<MapTileRef>& tiles) {
  TFastIniFile ini("", true);
  WriteMapSetup(ini, setup);
  for (size_t n = 0; n < tiles.size(); ++n) {
    TIniSection* section = ini.AddSection(std::to_string(n));
    if (tiles[n].record) WriteTileSection(*section, *tiles[n].record, tiles[n].left, tiles[n].top);
  }
  std::string bytes = ini.ToFileBytes();
  // Nothing left for the destructor to write.
  ini.LoadFromBytes({});
  return bytes;
}

bool WriteMapFile(const std::string& path, const MAPSETUP& setup, const std::vector<MapTileRef>& tiles) {
  return sys::WriteFileAtomically(path, MapFileBytes(setup, tiles));
}

}  // namespace radionet
