#pragma once
// The radio map's file (".rmap"): an ini text, section "Setup" with the map
// settings, then one section per tile named "0", "1", "2" ... in the order
// of the map's tile list. Reading stops at the first missing number.

#include <string>
#include <string_view>
#include <vector>

#include "radionet/map/map_model.h"
#include "radionet/map/map_setup.h"

namespace foundation {
class SavedFileCheck;
}

namespace radionet {

// The save and open dialogs' filter.
inline constexpr const char* kMapFileFilter = "Карта (*.rmap)";

struct MapFileTile {
  RadioBlockRecord record;
  int left = 0;
  int top = 0;
  // False when the section could not be read whole (a stored time that is
  // no date): the keys after it kept their defaults.
  bool read_whole = true;
};

struct MapFileContent {
  MAPSETUP setup;
  std::vector<MapFileTile> tiles;
};

// The content of a map file's bytes (code page 1251 or UTF-8, any line ends).
// A damaged number (of the setup or of a tile) reads as 0 and is refused in
// `check` (when given), which names the file's line.
MapFileContent ParseMapFile(std::string_view bytes, foundation::SavedFileCheck* check = nullptr);

// Reads the file; false (and `content` untouched) when there is no such file
// or it cannot be read, or when a number of it is damaged (`error`, when
// given, then names the file and the line).
bool ReadMapFile(const std::string& path, MapFileContent& content, std::string* error = nullptr);

// A tile as saved: its record and position.
struct MapTileRef {
  const RadioBlockRecord* record = nullptr;
  int left = 0;
  int top = 0;
};

// The file bytes: "Setup", then sections "0".."n-1" in the order given.
std::string MapFileBytes(const MAPSETUP& setup, const std::vector<MapTileRef>& tiles);

// Replaces the file with those bytes in one safe step: the old file stays
// whole when the new one cannot be written. False on failure (errno set).
bool WriteMapFile(const std::string& path, const MAPSETUP& setup, const std::vector<MapTileRef>& tiles);

}  // namespace radionet
