#include "radionet/map/map_files.h"

#include <string>
#include <unordered_map>

#include "foundation/fast_ini_file.h"
#include "platform/safe_file.h"

namespace radionet {

MapFileContent ParseMapFile(std::string_view bytes) {
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  MapFileContent content;
  content.setup = ReadMapSetup(ini);
  // Sections by name, the first of a name winning as FindSection answers;
  // tile names are plain decimal numbers, so no case folding is needed.
  std::unordered_map<std::string, const TIniSection*> sections;
  sections.reserve(static_cast<size_t>(ini.SectionCount()));
  for (int i = 0; i < ini.SectionCount(); ++i) {
    const TIniSection* s = ini.SectionAt(i);
    if (s) sections.emplace(s->Name(), s);
  }
  for (int n = 0;; ++n) {
    const auto found = sections.find(std::to_string(n));
    if (found == sections.end()) break;
    MapFileTile tile;
    tile.read_whole = ReadTileSection(*found->second, tile.record, tile.left, tile.top);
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
