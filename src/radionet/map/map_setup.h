#pragma once
// The radio map's settings: the background picture and how links and tiles
// are drawn. One program-wide record, kept between map windows: read from
// "Map.ini" in the data folder when a map window opens, replaced by the
// "Setup" section of a map file that is loaded, written back to "Map.ini"
// when the window closes and into every map file saved.

#include <cstdint>
#include <string>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

struct MAPSETUP {
  // Path of the background picture; empty: none.
  std::string Picture;
  // The background picture is shown (0/1).
  uint8_t ShowPicture = 0;
  // All links are shown (set by showing all links, cleared by hiding them).
  uint8_t LinksVisible = 0;
  // New links are drawn with pen width 2.
  uint8_t LinksBold = 0;
  // 0 black line with a level label, 1 coloured line, 2 coloured triangle.
  uint8_t LinkType = 0;
  // 0 block picture, 1 identifier, 2 dots, 3 large picture.
  uint8_t BlockSize = 0;

  bool operator==(const MAPSETUP&) const = default;
};

namespace radionet {

// The program-wide record.
MAPSETUP& MapSetup();

// The section name of the settings in "Map.ini" and in a map file.
inline constexpr const char* kMapSetupSection = "Setup";
// The settings file's name in the data folder.
inline constexpr const char* kMapIniName = "Map.ini";

// The keys of section "Setup": Picture, ShowPicture, LinksVisible,
// LinksBold, LinkType, BlockSize. A missing key reads as empty text or 0;
// the flags read as 0/1 (any number other than 0 is 1); LinkType and
// BlockSize as the byte they are, whatever it is (the drawing treats an
// unknown value as it documents). A LinkType or BlockSize that is no whole
// number 0..255 reads as 0 and is refused in `check` (when given).
MAPSETUP ReadMapSetup(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);
// Writes the six keys, in that order, into section "Setup" (added at the
// end when it is missing; its keys replaced in place otherwise).
void WriteMapSetup(TFastIniFile& ini, const MAPSETUP& setup);

// "Map.ini" in the data folder (foundation's DataFolder).
std::string MapIniPath();
// Reads the settings of "Map.ini" at `path`; a missing or unreadable file
// gives the empty record. A damaged number gives `shown` back, with the
// text naming the file and the line in `error` (when given). The file is
// never created by reading.
MAPSETUP LoadMapIni(const std::string& path, const MAPSETUP& shown = {}, std::string* error = nullptr);
// Rewrites `path` from scratch with only section "Setup" (anything else the
// file held is dropped), as one safe replacement: the old file stays whole
// when the new one cannot be written. False on failure.
bool SaveMapIni(const std::string& path, const MAPSETUP& setup);

}  // namespace radionet
