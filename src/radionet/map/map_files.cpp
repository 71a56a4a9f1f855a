#include "radionet/map/map_files.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/fast_ini_file.h"
#include "foundation/ini_file_bytes.h"
#include "foundation/ini_text.h"
#include "foundation/saved_file_check.h"
#include "platform/safe_file.h"

namespace radionet {

namespace {

struct RawSection {
  std::string_view name;
  std::vector<MapIniEntry> entries;
};

// The sections of an ini text, split by the rules of the settings files
// (TFastIniFile): lines read in pieces of at most 511 bytes, a NUL ends a
// line, leading blanks and trailing blanks of keys dropped, entries before
// the first section and lines without a key ignored. Nothing is copied.
std::vector<RawSection> SplitSections(std::string_view bytes) {
  std::vector<RawSection> sections;
  size_t pos = 0;
  initext::IniLine line;
  while (initext::NextIniLine(bytes, pos, line)) {
    if (line.section)
      sections.push_back({line.name, {}});
    else if (!sections.empty())
      sections.back().entries.push_back({line.name, line.value});
  }
  return sections;
}

MAPSETUP ReadSetup(const RawSection& raw, MapTextConverter convert, foundation::SavedFileCheck* check) {
  TFastIniFile ini("", true);
  TIniSection* section = ini.AddSection(kMapSetupSection);
  for (const MapIniEntry& e : raw.entries) {
    auto entry = std::make_unique<TIniParam>(convert ? convert(e.value) : std::string(e.value));
    entry->SetName(std::string(e.key));
    section->Add(std::move(entry));
  }
  const MAPSETUP setup = ReadMapSetup(ini, check);
  ini.LoadFromBytes({});
  return setup;
}

}  // namespace

// The file is read straight from its bytes, by the settings files' rules:
// a map of a site's whole radio network holds a few megabytes of keys, and
// only the keys of the map are looked at.
MapFileContent ParseMapFile(std::string_view bytes, foundation::SavedFileCheck* check) {
  const initext::TextConverter convert = initext::FileTextConverter(bytes);
  if (!convert) bytes = initext::WithoutByteOrderMark(bytes);
  const std::vector<RawSection> sections = SplitSections(bytes);
  MapFileContent content;
  for (const RawSection& s : sections) {
    if (initext::SameTextAscii(s.name, kMapSetupSection)) {
      content.setup = ReadSetup(s, convert, check);
      break;
    }
  }
  // Sections by name, the first of a name winning; the tiles' names are
  // decimal numbers, which no case folding or code page changes.
  std::unordered_map<std::string_view, const RawSection*> by_name;
  by_name.reserve(sections.size());
  for (const RawSection& s : sections) by_name.emplace(s.name, &s);
  for (int n = 0;; ++n) {
    const std::string name = std::to_string(n);
    const auto found = by_name.find(name);
    if (found == by_name.end()) break;
    MapFileTile tile;
    tile.read_whole = ReadTileEntries(found->second->entries, convert, tile.record, tile.left, tile.top, check, name);
    content.tiles.push_back(std::move(tile));
  }
  return content;
}

bool ReadMapFile(const std::string& path, MapFileContent& content, std::string* error) {
  std::string bytes;
  if (!sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes)) return false;
  foundation::SavedFileCheck check(path, bytes);
  MapFileContent read = ParseMapFile(bytes, &check);
  if (!check.ok()) {
    if (error) *error = check.error();
    return false;
  }
  content = std::move(read);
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
