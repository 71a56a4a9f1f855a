#pragma once
// Automatic placement of the radio map's tiles on a grid of nodes laid over
// the free map area.
//
// How the map window calls it (both commands, "Авторасстановка
// ретрансляторов [Ctrl+R]" and "Авторасстановка блоков [Ctrl+B]"):
//   1. build one PlacementTile per tile of its tile list, in list order;
//   2. call AutoPlaceRetransmitters or AutoPlaceBlocks with the placement
//      area (PlacementArea: tab client width - tool bar width - 8, tab client
//      height - 8), a PlacementRandom and a sink for the message list lines;
//      the density question goes through the dialog seam;
//   3. when the result says `ran`: set left/top of every tile whose `moved`
//      is set (directly, without the clamping of MoveTo), update all links
//      and mark the map modified; when `area_shrunk` is set, show the
//      selection frame at (8, 8) with `area_width` x `area_height`.
// Everything here is pure apart from the dialog seam's question.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace radionet {

// Tile kinds the placement tells apart (the tile's kind code).
inline constexpr uint8_t kPlaceKindRetransmitter = 5;
inline constexpr uint8_t kPlaceKindTdve = 6;

// One receiver entry of a tile (its FK_RECEIVER_LIST entry): the
// retransmitter's identifier (BLOCK_ID value, 0 when a TDV-E heard it
// directly) and the TDV-E number.
struct PlacementReceiver {
  uint32_t id = 0;
  uint8_t master = 0;
};

struct PlacementTile {
  uint8_t kind = 0;     // kind code: 5 retransmitter, 6 TDV-E, others radio blocks
  uint8_t number = 0;   // MasterIndex: the number of a TDV-E tile
  uint32_t id = 0;      // BLOCK_ID value, number + (year << 16)
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  // Identifiers of the retransmission table's entries (0 stands for the TDV-E).
  std::vector<uint32_t> rtr_table;
  // The whole receiver list; entry 0 (the best receiver) is never used here.
  std::vector<PlacementReceiver> receivers;
  // Output: the tile was given a new left and top.
  bool moved = false;
};

// The run-time's pseudo-random numbers (non-negative integers), seeded by
// the caller so that a test sees the same layout every time.
class PlacementRandom {
 public:
  explicit PlacementRandom(uint32_t seed) : engine_(seed) {}
  uint32_t Next() { return static_cast<uint32_t>(engine_() & 0x7FFFFFFFu); }

 private:
  std::mt19937 engine_;
};

struct PlacementNode {
  int x = -1;
  int y = -1;
  bool valid() const { return x >= 0 && y >= 0; }
};

// The working grid of one placement command.
class PlacementGrid {
 public:
  int width = 0;    // W, pixels
  int height = 0;   // H, pixels
  int nodes_x = 0;  // nx
  int nodes_y = 0;  // ny
  double density = 0;
  bool shrunk = false;  // the area was reduced for a density above 25

  void Allocate();
  void Release();
  bool allocated() const { return !occupancy_.empty(); }
  // True for a node holding a key, outside the grid or without arrays.
  bool IsOccupied(int x, int y) const;
  void SetNode(int x, int y, uint32_t key);
  uint32_t KeyAt(int x, int y) const;
  // First node holding the key, x outer and y inner; invalid when none.
  PlacementNode FindNode(uint32_t key) const;
  void ClearWeights();
  void AddDistances(PlacementNode from);
  // The free node with the smallest weight (a later one wins only with a
  // strictly smaller weight); invalid when every node is occupied.
  PlacementNode NearestFreeNode() const;
  // Marks and returns the node nearest to a pixel position; invalid (and
  // nothing marked) outside the area or without arrays.
  PlacementNode SnapToNode(int px, int py, uint32_t key);
  int PixelX(int x) const;
  int PixelY(int y) const;

 private:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < nodes_x && y < nodes_y; }
  size_t Index(int x, int y) const { return static_cast<size_t>(x) + static_cast<size_t>(y) * nodes_x; }
  std::vector<uint32_t> occupancy_;
  std::vector<float> weights_;
};

// The free map area: W = tab client width - tool bar width - 8,
// H = tab client height - 8.
struct PlacementArea {
  int width = 0;
  int height = 0;
};
PlacementArea PlacementAreaOfMap(int tab_client_width, int tool_bar_width, int tab_client_height);

using PlacementLines = std::function<void(const std::string& line)>;
// Asks the density question; true for Yes. The default asks through the
// dialog seam ("ВНИМАНИЕ", Yes/No).
using PlacementQuestion = std::function<bool(const std::string& text)>;

// The density check and the grid's size; false when placement must not go
// on (no tiles, no radio block tile to take the size from, an empty area,
// or a crowded map and any answer but Yes).
bool PreparePlacement(const std::vector<PlacementTile>& tiles, PlacementArea area, PlacementGrid& grid,
                      const PlacementLines& lines, const PlacementQuestion& ask = nullptr);

struct PlacementResult {
  bool ran = false;           // the placement went on (tiles may have moved)
  bool area_shrunk = false;   // the density was above 25: mark the area used
  int area_width = 0;
  int area_height = 0;
  int nodes_x = 0;
  int nodes_y = 0;
  double density = 0;
};

// "Авторасстановка ретрансляторов": TDV-E tiles near the centre, each
// retransmitter near the devices of its retransmission table.
// `started` runs once the density check let the placement go on (the map
// shows its wait cursor from then on).
PlacementResult AutoPlaceRetransmitters(std::vector<PlacementTile>& tiles, PlacementArea area, PlacementRandom& random,
                                        const PlacementLines& lines, const PlacementQuestion& ask = nullptr,
                                        const std::function<void()>& started = nullptr);
// "Авторасстановка блоков": TDV-E and retransmitter tiles stay; each radio
// block goes near the receivers that heard it.
PlacementResult AutoPlaceBlocks(std::vector<PlacementTile>& tiles, PlacementArea area, const PlacementLines& lines,
                                const PlacementQuestion& ask = nullptr, const std::function<void()>& started = nullptr);

// Draws for one TDV-E's central node before it keeps its place (more TDV-E
// tiles than the central candidates would draw for ever).
inline constexpr int kTdvePlacementDraws = 1000;

}  // namespace radionet
