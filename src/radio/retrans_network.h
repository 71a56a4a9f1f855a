#pragma once
// The retransmitter network the workbench hears: one record per
// retransmitter (its number, zone, firmware byte, the level it is heard at,
// the last 44 bytes of its table 'Q' and its marks), made from zone answers
// 'Z' of zone 1 and from tables forwarded in 'R' packets; the automatic
// exploration of the tables, the table retries, the layout in columns by
// zone, the marks of who hears whom, and the two text reports.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "radio/block_id.h"
#include "radio/packet_format.h"
#include "radio/radio_requests.h"
#include "radio/received_packet.h"

namespace radio {

inline constexpr size_t kRetransTableKept = 44;
inline constexpr int kRetransTableEntries = 7;

struct RetransTableEntry {
  BLOCK_ID id;
  uint8_t zone = 0;
  uint8_t level = 0;
  bool IsMaster() const { return id.Value() == 0 && zone == 0; }
};

// The entries of a table message (its length byte first): (length - 9) / 5,
// none below 9, at most the 7 that 44 bytes hold.
std::vector<RetransTableEntry> RetransTableEntries(std::span<const uint8_t> table);

// 'q' for `retrans` with its zone at [11] (14 bytes, signed).
int BuildRetransTableRequest(RequestArea& p, uint32_t retrans, uint8_t zone, std::string_view password);
// The 'r' wrapper of `inner` for `retrans` with its zone at [9] (unsigned).
int WrapRetransRequest(RequestArea& p, uint32_t retrans, uint8_t zone, std::span<const uint8_t> inner);
// The identifier record of a number change: number low, high, year, NOT of
// their 8-bit sum.
std::array<uint8_t, 4> RetransIdRecord(const BLOCK_ID& id);

struct RetransTile {
  std::string name;  // "FrameRtr<n>"
  BLOCK_ID id;
  uint8_t zone = 0;
  uint8_t firmware = 0;
  int table_countdown = 0;
  uint8_t level = 0;
  std::array<uint8_t, kRetransTableKept> table{};  // [0] = 0 while none arrived
  bool marked = false;
  std::string neighbour_text;
  bool mains_failure = false;
  // A cleared mains failure empties the noise text until the next table.
  bool noise_cleared = false;
  // Counts the times the marks were cleared: the tile's look is drawn anew.
  int mark_serial = 0;
  int output1 = 0, output2 = 0;  // 0 unknown, 1 off, 2 on
  std::string dgb_title;
  std::vector<std::string> dgb_info;
  // The operator opened the ДГБ lines: their mark stays hidden until the
  // unit's next state record.
  bool dgb_seen = false;
  // The blocks whose packets it relayed, with the level it heard them at,
  // sorted by identifier (number + year x 65536), one entry a block.
  std::vector<std::pair<BLOCK_ID, uint8_t>> heard;
  // Ticks of 100 ms the activity mark stays after its last packet.
  int activity = 0;
  int left = 0, top = 0;

  static constexpr int kActivityTicks = 300;
  bool HasTable() const { return table[0] != 0; }
  // The mains failure shown or cleared; a change forgets both outputs.
  void SetPowerFail(bool fail);
  // "Доступные радиоблоки:" and a numbered line per heard block.
  std::string HeardHint() const;
  std::vector<RetransTableEntry> Entries() const { return RetransTableEntries(table); }
};

class RetransNetwork {
 public:
  // Tile geometry and the page's client width for the layout.
  int tile_width = 180;
  int tile_height = 96;
  int client_width = 1200;
  bool do_diagram = false;  // "Диаграмма радиосети"
  // Sends a table request ('q' wrapped in 'r') at once.
  std::function<void(const BLOCK_ID&, uint8_t zone)> AskTable;

  const std::vector<RetransTile>& tiles() const { return tiles_; }
  RetransTile* Find(const BLOCK_ID& id);
  uint8_t ZoneOf(const BLOCK_ID& id);
  RetransTile& Add(const BLOCK_ID& id, uint8_t zone, uint8_t firmware);
  void Delete(const BLOCK_ID& id);
  // A retransmitter that took a new identifier: its tile takes it (when a
  // tile of the new identifier is there already, that one stays and the old
  // one goes). True when a tile changed.
  bool Renumber(const BLOCK_ID& old_id, const BLOCK_ID& new_id);
  void Clear() { tiles_.clear(); }
  int Layout();

  // A 'Z' packet, or an 'R' packet carrying a 'Q' or 'p' message; true when
  // the tiles changed. A table gives its tile its firmware byte and zone. A
  // replayed packet (`live` false, from a file) gives only its 'p' state to
  // a tile that is there: the zone answers and tables of a recording make
  // no tiles and, with the diagram on, ask nothing.
  bool OnRetransPacket(std::span<const uint8_t> packet, bool live = true);
  // Every 'R' packet: the forwarding retransmitter's level; for a live
  // packet also its activity and heard list, and the activity of the
  // retransmitter whose own packet it carries (`live` false: replayed).
  void OnForwarded(std::span<const uint8_t> packet, uint8_t level, bool live = true);
  void Explore(RetransTile& tile);
  // The 100 ms tick: table retries and the activity marks; true when a
  // mark went out.
  bool Tick();

  // Marks: a tile's neighbours (and the master's level when it hears the
  // master, else empty); the tiles that hear the master; none.
  std::optional<std::string> ShowNeighbours(const BLOCK_ID& id);
  void MarkMasterHearers();
  void ClearMarks();

  std::string RetransReport() const;
  std::string BlockReport() const;

  // The page's tile counter, shared with the master tiles.
  int NextTileNumber() { return ++counter_; }

 private:
  std::vector<RetransTile> tiles_;
  int counter_ = 0;
};

}  // namespace radio
