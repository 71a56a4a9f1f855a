#pragma once
// The meters of the radio counters window in display order, without the
// window: finding the tile of a packet (several Mercury meters behind one
// block get a tile each), admitting a new meter, the counts by family of
// the status bar, the grid of tile places, the order by number and the
// renumbering after a number change.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "radio/counters/meter_tile.h"
#include "radio/received_packet.h"

namespace radio_counters {

// The packet types that admit a new meter: '1'..'5', 'G', 'S', 'T', 'g'.
bool IsCounterPacket(uint8_t type);

// The 24-bit BLOCK_ID value of a packet (bytes 2..4).
uint32_t PacketBlockValue(const BUFFER_PACKET& packet);

// -1, 0 or 1 by the 24-bit identifier values.
int CompareCounterIds(const MeterTile& a, const MeterTile& b);

// The status panels 0..5: "Счетчиков: n", "ТДВ-К: n", "Ирбас-УВ: n",
// "ОТЛД: n", "Меркурий: n", "Кермо: n".
std::array<std::string, 6> CounterStatusTexts(std::span<const MeterTile* const> tiles);

struct TilePlace {
  int left = 0;
  int top = 0;
};
// Tile i of equal tiles `width` x `height` in a client area `client_width`
// wide, scrolled down by `scroll`: 8 pixels apart, at least one column.
TilePlace TilePlaceAt(int index, int width, int height, int client_width, int scroll);

class CounterList {
 public:
  // What happened to a packet.
  struct Taken {
    MeterTile* tile = nullptr;  // the tile that got it (null: refused)
    bool added = false;         // a new tile was made for it
    std::vector<MeterTile*> also;  // other tiles of the block that got a '+' or 'O'
  };

  // Finds or admits the tile and hands it the packet.
  Taken ProcessPacket(const BUFFER_PACKET& packet, double now, CounterWorkbench* bench, bool large);

  MeterTile* FindCounter(uint32_t id) const;
  MeterTile* FindCounterByMercuryAddress(uint32_t id, uint32_t number) const;
  MeterTile* FindCounterBySerial(uint32_t id, uint32_t number) const;
  // Lowers the pending count of every tile of the block by one.
  void MarkCounterHeard(uint32_t id);
  // No command for the block is left in the workbench's queue: every tile
  // of the block drops its pending count and mark.
  void MarkCommandsEnded(uint32_t id);
  // The first tile of `old_id` takes `new_id`; false when there is none.
  MeterTile* Renumber(uint32_t old_id, uint32_t new_id);
  // Removes (and destroys) the first tile of the block; false when none.
  bool Delete(uint32_t id);
  void SortById();

  int Count() const { return static_cast<int>(tiles_.size()); }
  MeterTile* Get(int index) const;
  bool Has(const MeterTile* tile) const;
  std::vector<MeterTile*> Tiles() const;
  int IndexOf(const MeterTile* tile) const;

 private:
  std::vector<std::unique_ptr<MeterTile>> tiles_;
};

}  // namespace radio_counters
