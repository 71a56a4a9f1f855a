/*
 * Makes the decisions behind the map's small windows as plain functions over values, without
 * widgets or stored state. Tile lookups and list lines work on the caller's MapTileKey vector, and
 * the rectangle functions only compute. The server list goes from the ini file through
 * ReadFendaKopRecords into a FendaKopRecords, is changed by StoreFendaKopRecord and
 * DeleteFendaKopRecord, and goes back through WriteFendaKopRecords, whose end mark the reader
 * relies on.
 */
#include "radionet/map/map_dialogs_model.h"

#include <algorithm>
#include <optional>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "radio/packet_format.h"

namespace radionet {

namespace {

constexpr uint8_t kMapDialogsRtrKind = 5;
constexpr uint8_t kMapDialogsTdveKind = 6;

bool MapDialogsInCategory(const MapTileKey& t, int category) {
  switch (category) {
    case 0: return true;
    case 1: return t.kind != kMapDialogsRtrKind && t.kind != kMapDialogsTdveKind;
    case 2: return t.kind == kMapDialogsRtrKind;
    case 3: return t.kind == kMapDialogsTdveKind;
    default: return false;
  }
}

std::string FendaKopKey(const char* name, size_t n) { return name + std::to_string(n); }

}  // namespace

// The first dash decides the form. "11-1" gives year 11 and number 1; the limits 255 and 65535
// match the uint8_t and uint16_t casts below, so these lose nothing.
int FindMapTile(const std::vector<MapTileKey>& tiles, const std::string& text) {
  const size_t dash = text.find('-');
  if (dash != std::string::npos) {
    const std::optional<int64_t> year = foundation::ReadFieldInteger(std::string_view(text).substr(0, dash), 0, 255);
    const std::optional<int64_t> number =
        foundation::ReadFieldInteger(std::string_view(text).substr(dash + 1), 0, 65535);
    if (!year || !number) return -1;
    const BLOCK_ID id{static_cast<uint16_t>(*number), static_cast<uint8_t>(*year)};
    for (size_t i = 0; i < tiles.size(); ++i)
      if (tiles[i].id.Value() == id.Value()) return static_cast<int>(i);
    return -1;
  }
  const std::optional<int64_t> number = foundation::ReadFieldInteger(text, 0, 255);
  if (!number) return -1;
  for (size_t i = 0; i < tiles.size(); ++i)
    if (tiles[i].kind == kMapDialogsTdveKind && tiles[i].number == *number) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> MapTileListLines(const std::vector<MapTileKey>& tiles, int category) {
  std::vector<std::string> lines;
  for (const MapTileKey& t : tiles) {
    if (!MapDialogsInCategory(t, category)) continue;
    lines.push_back(t.kind == kMapDialogsTdveKind ? std::to_string(t.number) : radio::BlockIdToText(t.id));
  }
  // Text order, not number order: "10" comes before "2".
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Worked in whole numbers: a tile at 10, 20 of 30 by 40 has its centre at 25, 40, so the marker is
// 120 by 160 from -35, -40. Nothing is clamped here.
MapRect MapFindMarkerRect(const MapRect& tile) {
  const int cx = tile.left + tile.width / 2;
  const int cy = tile.top + tile.height / 2;
  const int w = tile.width * 4;
  const int h = tile.height * 4;
  return {cx - w / 2, cy - h / 2, w, h};
}

MapRect MapPlacePosition(int point_x, int point_y, int width, int height) {
  return {point_x - width / 2, point_y - height / 2, width, height};
}

// With no check to report to, a damaged number shows only as an empty list with index -1, because
// r is then left as created.
FendaKopRecords ReadFendaKopRecords(const TFastIniFile& ini) {
  FendaKopRecords r;
  ReadFendaKopRecords(ini, r, nullptr);
  return r;
}

bool ReadFendaKopRecords(const TFastIniFile& ini, FendaKopRecords& shown, foundation::SavedFileCheck* given) {
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  const std::string s = kFendaKopSection;
  // Each number whole within what the dialog stores: a damaged one refuses
  // the list, and the list shown stays.
  auto number = [&](const std::string& key, int64_t fallback, int64_t min, int64_t max) {
    // An absent key takes the fallback without counting as damage. A damaged one takes it too, so
    // reading goes on, but check then refuses the whole list below.
    if (!ini.ValueExists(s, key)) return static_cast<int32_t>(fallback);
    return static_cast<int32_t>(check.IniInteger(s, key, ini.ReadString(s, key, ""), min, max).value_or(fallback));
  };
  FendaKopRecords r;
  r.index = number("Index", -1, -1, INT32_MAX);
  for (size_t n = 0;; ++n) {
    if (!ini.ValueExists(s, FendaKopKey("Name", n))) break;
    // A missing address reads as "?" and keeps the record; only an empty one ends the list.
    const std::string address = ini.ReadString(s, FendaKopKey("Ip", n), "?");
    if (address.empty()) break;
    // The port choice (0: TCP port 80, 1: 81) and the thread 0..15.
    const int32_t port = number(FendaKopKey("Port", n), 0, 0, 1);
    const int32_t thread = number(FendaKopKey("Thread", n), 0, 0, 15);
    r.records.push_back(MakeFendaKopDescription(ini.ReadString(s, FendaKopKey("Name", n), ""), address, port, thread));
  }
  if (!check.ok()) return false;
  shown = std::move(r);
  return true;
}

void WriteFendaKopRecords(TFastIniFile& ini, const FendaKopRecords& r) {
  size_t n = 0;
  for (const FK_DESCRIPTION& d : r.records) {
    ini.WriteString(kFendaKopSection, FendaKopKey("Name", n), FendaKopName(d));
    ini.WriteString(kFendaKopSection, FendaKopKey("Ip", n), FendaKopAddress(d));
    ini.WriteInteger(kFendaKopSection, FendaKopKey("Port", n), d.Port);
    ini.WriteInteger(kFendaKopSection, FendaKopKey("Thread", n), d.Thread);
    ++n;
  }
  // Keys of a longer earlier list may remain in ini: going from three records to two leaves Name2,
  // and the empty Ip2 stops the reader there.
  ini.WriteString(kFendaKopSection, FendaKopKey("Ip", n), "");
  ini.WriteInteger(kFendaKopSection, "Index", r.index);
}

void StoreFendaKopRecord(FendaKopRecords& r, const FK_DESCRIPTION& record) {
  const std::string name = FendaKopName(record);
  for (size_t i = 0; i < r.records.size(); ++i) {
    if (FendaKopName(r.records[i]) == name) {
      r.records[i] = record;
      r.index = static_cast<int>(i);
      return;
    }
  }
  r.records.push_back(record);
  r.index = static_cast<int>(r.records.size()) - 1;
}

// A position outside the list changes nothing. r.index is lowered only when it lies past the new
// end: with 3 records and index 2, deleting one gives 1, and deleting the sole record gives -1.
void DeleteFendaKopRecord(FendaKopRecords& r, int i) {
  if (i < 0 || i >= static_cast<int>(r.records.size())) return;
  r.records.erase(r.records.begin() + i);
  if (r.index > static_cast<int>(r.records.size()) - 1) r.index = static_cast<int>(r.records.size()) - 1;
}

std::string FendaKopListLine(const FK_DESCRIPTION& record) {
  return FendaKopName(record) + " (" + FendaKopAddress(record) + ")";
}

}  // namespace radionet
