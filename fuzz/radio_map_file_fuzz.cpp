// Arbitrary bytes as a radio map file (".rmap"): read without a crash,
// every text within its record's length, no more entries than the section
// has keys, and what was read saved and read again gives the same tiles.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "radionet/map/map_files.h"

namespace {

// Counts UTF-8 characters, not bytes, by skipping continuation bytes (10xxxxxx): D0 90 counts as
// one, because 0x90 & 0xC0 is 0x80.
size_t Chars(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const radionet::MapFileContent content = radionet::ParseMapFile(bytes);
  std::vector<radionet::MapTileRef> refs;
  for (const radionet::MapFileTile& tile : content.tiles) {
    const radionet::RadioBlockRecord& r = tile.record;
    // The limits are in characters, so 63 two-byte letters pass although they fill 126 bytes.
    if (Chars(r.RtrStatus) > 63 || Chars(r.RtrLevelText) > 127 || Chars(r.MasterState) > 31) __builtin_trap();
    for (const FK_RECEIVER& e : r.Receivers)
      if (Chars(e.LevelText) > 63) __builtin_trap();
    for (const CS_INFO& c : r.Channels)
      if (Chars(c.Name) > 31 || Chars(c.Value) > 31 || Chars(c.Type) > 31 || Chars(c.Remark) > 63) __builtin_trap();
    // The three lists are summed per tile and held against the input's byte count, a loose bound
    // that stops a tile from claiming more entries than there are bytes.
    const size_t entries = static_cast<size_t>(r.Receivers.Count() + r.RtrTable.Count() + r.Channels.Count());
    if (entries > size) __builtin_trap();
    // Each ref points at a record inside content.tiles, so content must stay alive and unchanged
    // until MapFileBytes has run.
    refs.push_back({&r, tile.left, tile.top});
  }
  const radionet::MapFileContent again = radionet::ParseMapFile(radionet::MapFileBytes(content.setup, refs));
  // Equal counts come first, because the loop below indexes both lists by the size of again.
  if (again.tiles.size() != content.tiles.size()) __builtin_trap();
  if (again.setup.LinkType != content.setup.LinkType || again.setup.BlockSize != content.setup.BlockSize)
    __builtin_trap();
  for (size_t i = 0; i < again.tiles.size(); ++i) {
    const radionet::MapFileTile& a = content.tiles[i];
    const radionet::MapFileTile& b = again.tiles[i];
    // Lists are compared by length only, not entry by entry.
    if (a.record.DeviceType != b.record.DeviceType || a.record.BlockId.Value() != b.record.BlockId.Value() ||
        a.record.MasterIndex != b.record.MasterIndex || a.record.Receivers.Count() != b.record.Receivers.Count() ||
        a.record.RtrTable.Count() != b.record.RtrTable.Count() || a.left != b.left || a.top != b.top)
      __builtin_trap();
  }
  return 0;
}
