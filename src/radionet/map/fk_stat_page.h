#pragma once
// The polling server's statistics page ("Dout.xml", or any saved page
// chosen with "Открыть XML файл..."): read into the map's five tables and
// into its tiles.
//
// How the map window uses it: it implements DoutMap over its tile list and
// message list (only Line and the tile operations are required), keeps one
// MapTables, and calls
//     ResetTables(tables);                       // before a new page
//     DoutResult r = ParseDout(path, map, tables);
// then shows the tables again (MapTables holds the texts and row colours of
// the grids, row 0 being the titles) and, when `r.applied` is set, clears
// its modified flag and shows all links when LinksVisible is 1. Tiles the
// page names are found or added through DoutMap; their records are filled
// directly and the tile operations with a visible effect (kind, identifier,
// TDV-E number, zone, hint, colour) are called through DoutMap.
//
// The page is outside input: it is read with a bounds-checked XML reader
// (depth and size limited), texts in code page 1251 unless they are valid
// UTF-8, and every fixed position read from a text is checked.

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "radio/block_id.h"
#include "radionet/map/fk_stat_thread.h"
#include "radionet/map/map_model.h"

namespace radionet {

// The five tables of the map window, in tab order.
enum MapTableIndex : int {
  kTableTdve = 0,           // "Таблица ТДВ-Э" (StringGridTdve)
  kTableBlocks = 1,         // "Таблица радиоблоков" (StringGrid1)
  kTableRetransmitters = 2, // "Таблица ретрансляторов" (StringGrid2)
  kTableUnknown = 3,        // "Неизвестные радиоблоки" (StringGrid3)
  kTableChannels = 4,       // "Каналы" (StringGrid4)
  kMapTableCount = 5,
};

struct MapTable {
  // cells[row][column]; row 0 holds the column titles.
  std::vector<std::vector<std::string>> cells;
  // Colour stored with a row (0x00BBGGRR), 0 = none (drawn white).
  std::vector<uint32_t> row_colors;
  int row_counter = 0;
  int ColumnCount() const;
  int RowCount() const { return static_cast<int>(cells.size()); }
  const std::string& Cell(int column, int row) const;
};

struct MapTables {
  MapTable tables[kMapTableCount];
  MapTable& operator[](int i) { return tables[i]; }
  const MapTable& operator[](int i) const { return tables[i]; }
};

// Column titles and initial widths of a table.
const std::vector<std::pair<std::string, int>>& MapTableColumns(int table);
// Every table gets its title row and one empty row; row counters 0.
void ResetTables(MapTables& tables);

// The light red of a radio block row with an SNR below 3.0.
inline constexpr uint32_t kLowSnrRowColor = 0xCECEFF;

// What the page reader needs of the map window. A tile is named by its
// index in the window's tile list (tiles are only added while a page is
// read, so indexes stay valid); -1 means none.
class DoutMap {
 public:
  virtual ~DoutMap() = default;
  // A line of the message list (tab "Сообщения").
  virtual void Line(const std::string& text) = 0;
  // A line of the message list and a message box ("ВНИМАНИЕ", exclamation).
  virtual void Report(const std::string& text);
  // A message box alone, through the dialog seam.
  virtual void Box(const std::string& text);

  virtual int FindTileById(BLOCK_ID id) = 0;
  // 0 matches any TDV-E tile.
  virtual int FindTdveTile(uint8_t number) = 0;
  virtual int FindTdveTileByAddress(uint8_t address) = 0;
  // A new tile at its default place (the window marks itself modified).
  virtual int AddTile() = 0;
  virtual RadioBlockRecord& Tile(int tile) = 0;
  // The tile's setters with a visible effect.
  virtual void SetDeviceType(int tile, uint8_t kind) = 0;
  virtual void SetBlockId(int tile, BLOCK_ID id) = 0;
  virtual void SetMasterIndex(int tile, uint8_t number) = 0;
  virtual void SetZona(int tile, uint8_t zone) = 0;
  virtual void UpdateHint(int tile) = 0;
  virtual void UpdateColor(int tile) = 0;
};

// A DoutMap without a window: a plain list of tile records and of lines
// (tests, the fuzz target, a reader without a map).
class DoutRecordMap : public DoutMap {
 public:
  DoutRecordMap();
  ~DoutRecordMap() override;
  void Line(const std::string& text) override { lines.push_back(text); }
  void Report(const std::string& text) override;
  void Box(const std::string& text) override { boxes.push_back(text); }
  int FindTileById(BLOCK_ID id) override;
  int FindTdveTile(uint8_t number) override;
  int FindTdveTileByAddress(uint8_t address) override;
  int AddTile() override;
  RadioBlockRecord& Tile(int tile) override;
  void SetDeviceType(int tile, uint8_t kind) override;
  void SetBlockId(int tile, BLOCK_ID id) override;
  void SetMasterIndex(int tile, uint8_t number) override;
  void SetZona(int tile, uint8_t zone) override;
  void UpdateHint(int) override {}
  void UpdateColor(int) override {}
  int TileCount() const { return static_cast<int>(tiles.size()); }

  std::vector<std::unique_ptr<RadioBlockRecord>> tiles;
  std::vector<std::string> lines;
  std::vector<std::string> boxes;
};

struct DoutResult {
  // The devices were read (possibly cut short by a reading error): the map
  // clears its modified flag and shows all links when LinksVisible is 1.
  bool applied = false;
};

// The largest page read (the statistics thread's bound, for a saved page
// opened from the menu too): a longer file is refused with its name.
inline constexpr size_t kDoutPageLimit = kFendaKopPageLimit;

// A page read and built into its node tree: the heavy part, which touches
// nothing of the map and runs on any thread (the window runs it on a
// worker). A missing, too large or malformed page is kept as such and
// reported when applied.
struct DoutPage;
std::shared_ptr<DoutPage> ReadDoutPage(const std::string& path);
std::shared_ptr<DoutPage> ReadDoutPageBytes(std::string_view bytes, const std::string& name);
// Applies a read page to the map and the tables (the window's thread): the
// lines, reports, tables and tiles as below.
DoutResult ApplyDoutPage(const DoutPage& page, DoutMap& map, MapTables& tables, const QDateTime& now = QDateTime());

// Reads the page file at `path` (ReadDoutPage then ApplyDoutPage). `now` stands for the present moment of
// the page's times (the current time when not given).
DoutResult ParseDout(const std::string& path, DoutMap& map, MapTables& tables, const QDateTime& now = QDateTime());
// The same for a page held in memory (`name` for the messages).
DoutResult ParseDoutBytes(std::string_view bytes, const std::string& name, DoutMap& map, MapTables& tables,
                          const QDateTime& now = QDateTime());

// Limits of the reader.
inline constexpr int kDoutMaxDepth = 64;
// The message-list lines one page adds at most: what a person reads
// through (the largest site's page, 255 TDV-E, 245 retransmitters with
// their tables and 1500 radio blocks, gives a few thousand). The lines past
// it are counted, not added, and the page ends with one line that says how
// many were left out (DoutLinesLeftOutText); the tables and tiles take the
// whole page as before. A page near the size bound of lines alone once
// added 1.6 million lines and held the map window for seconds.
inline constexpr int kDoutShownLines = 10000;
std::string DoutLinesLeftOutText(int64_t left_out);

}  // namespace radionet
