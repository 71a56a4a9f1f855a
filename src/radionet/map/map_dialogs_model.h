#pragma once
// What the radio map's small windows decide without widgets: finding a tile
// by its text, the choice list of tiles, where the find marker and a placed
// tile go, and the recent polling servers kept in params.ini.
//
// The map window calls (its operations FindTile, FindAndMark, FillTileList
// and PlaceTileAtPoint):
//   FindMapTile(keys, text)            -> index of the tile, -1 for none
//   MapFindMarkerRect(tile rect)       -> bounds of the red circle
//   MapTileListLines(keys, category)   -> lines of the choice window's list
//   MapPlacePosition(point, w, h)      -> left/top before MoveTo's clamping
// with one MapTileKey per tile of its tile list, in list order.

#include <cstdint>
#include <string>
#include <vector>

#include "radio/block_id.h"
#include "radionet/map/fk_stat_thread.h"

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace radionet {

// A tile as the find and choice windows see it.
struct MapTileKey {
  uint8_t kind = 0;    // kind code (5 retransmitter, 6 TDV-E)
  uint8_t number = 0;  // MasterIndex: a TDV-E tile's number
  BLOCK_ID id;         // zero for a TDV-E tile
};

// A text with "-" is year-number ("11-1"): the first tile with that
// identifier; any other text a decimal number: the first TDV-E tile with it.
// Texts that are no such numbers (typed by the operator) find nothing.
int FindMapTile(const std::vector<MapTileKey>& tiles, const std::string& text);

// Categories of the choice window: 0 "Все", 1 "Радиоблоки", 2
// "Ретрансляторы", 3 "ТДВ-Э". Lines: a TDV-E tile's number, any other
// tile's identifier as year-number text; sorted as text.
std::vector<std::string> MapTileListLines(const std::vector<MapTileKey>& tiles, int category);

struct MapRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const MapRect&) const = default;
};
// Four times the tile's width and height, centred on the tile's centre.
MapRect MapFindMarkerRect(const MapRect& tile);
// The tile's left and top that put its centre on the point.
MapRect MapPlacePosition(int point_x, int point_y, int width, int height);

// Seconds the find marker stays (the map's timer counts them down).
inline constexpr int kFindMarkerTicks = 3;

// The recent polling servers of the connection dialog (params.ini,
// section "FeKopDes").
struct FendaKopRecords {
  std::vector<FK_DESCRIPTION> records;
  int index = -1;  // the current record; -1 none
};
inline constexpr const char* kFendaKopSection = "FeKopDes";

// Records n = 0, 1, ... while "Name<n>" exists and "Ip<n>" (default "?")
// is not empty; "Index" default -1.
FendaKopRecords ReadFendaKopRecords(const TFastIniFile& ini);
// The same into `records`, each number taken whole ("Port<n>" 0..1,
// "Thread<n>" 0..15, "Index" -1 or more): a damaged one leaves `records`
// as it was: false, the refusal naming the file's line in `check`.
bool ReadFendaKopRecords(const TFastIniFile& ini, FendaKopRecords& records, foundation::SavedFileCheck* check);
// All records as n = 0 .. count-1, then "Ip<count>" empty (the end of the
// list), then "Index".
void WriteFendaKopRecords(TFastIniFile& ini, const FendaKopRecords& records);
// Overwrites the first record of the same name (exact comparison) or
// appends the record; it becomes current.
void StoreFendaKopRecord(FendaKopRecords& records, const FK_DESCRIPTION& record);
// Removes record i; the current index is kept within the list.
void DeleteFendaKopRecord(FendaKopRecords& records, int i);
// name + " (" + address + ")"
std::string FendaKopListLine(const FK_DESCRIPTION& record);

}  // namespace radionet
