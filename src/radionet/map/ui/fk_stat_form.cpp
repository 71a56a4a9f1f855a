/*
 * Connects the polling server's statistics to the map window. A timer tick watches the fetching
 * thread and, when a page is complete, has it read on a worker thread; a page file picked by the
 * user takes the same way. The finished page returns to the window's thread as a queued call,
 * where MapApplyDout fills the tiles through an adapter and the grids from the tables. One static
 * state holds the current map, the connection, the fetching thread and the worker, and it is used
 * from the window's thread alone; the worker just reads the file and queues the result.
 */
#include "radionet/map/ui/fk_stat_form.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QListWidget>
#include <QStringList>
#include <QTableWidget>

#include <algorithm>
#include <memory>
#include <thread>

#include "foundation/dialog_seam.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "radionet/map/map_setup.h"
#include "radionet/map/ui/map_window.h"
#include "radionet/map/ui/radio_block_tile.h"

namespace radionet_ui {

namespace {

// The statistics of the one map window.
struct FkStatMapState {
  // The map that started the last fetch, null after it closed. Ticks and stops from another map
  // window are told apart by it.
  TFormMap* map = nullptr;
  radionet::FK_DESCRIPTION connection;
  std::unique_ptr<radionet::TFendaKopStatThread> thread;
  // The worker reading a page (it touches no window; its result comes back
  // as a queued call); `reading` until that call ran or was dropped.
  std::thread reader;
  // Set and cleared on the window's thread, so it needs no lock: the worker does not write it, the
  // queued call does.
  bool reading = false;
  void JoinReader() {
    if (reader.joinable()) reader.join();
  }
  // Destroying a std::thread that is still joinable ends the program, so the worker is waited for
  // first.
  ~FkStatMapState() { JoinReader(); }
};

FkStatMapState& FkStatState() {
  static FkStatMapState state;
  return state;
}

// Empty unless a test has set it; MapStartStatistics then uses default options.
std::function<radionet::TFendaKopStatThread::Options()>& FkStatOptionsForTests() {
  static std::function<radionet::TFendaKopStatThread::Options()> options;
  return options;
}

// The message list keeps the lines of the last few pages at most; the
// oldest go first.
constexpr int kMapMessageLines = 4 * radionet::kDoutShownLines;

// The page reader's view of the map window: its message list, its tiles
// (by their index in the tile list) and their setters. The lines reach the
// list together (one insertion, not one per line) before a report or box
// and when the page is done.
class FkStatMapAdapter final : public radionet::DoutMap {
 public:
  // Lives for one page. Its destructor hands over the lines still held, so the map must outlive
  // it.
  explicit FkStatMapAdapter(TFormMap& map) : map_(map) {}
  ~FkStatMapAdapter() override { Flush(); }
  void Line(const std::string& text) override { lines_ << foundation::U(text); }
  void Report(const std::string& text) override {
    // The held lines go out first, so the message list is complete up to this point when the
    // report appears.
    Flush();
    map_.Report(text);
  }
  void Box(const std::string& text) override {
    Flush();
    DoutMap::Box(text);
  }
  int FindTileById(BLOCK_ID id) override { return IndexOf(map_.FindTileById(id)); }
  int FindTdveTile(uint8_t number) override { return IndexOf(map_.FindTdveTile(number)); }
  int FindTdveTileByAddress(uint8_t address) override { return IndexOf(map_.FindTdveTileByAddress(address)); }
  int AddTile() override { return IndexOf(map_.AddTile()); }
  // Hands out a reference to the tile's own record, so what the page reader writes there changes
  // the tile at once. Kind, identifier, number and zone have setters of their own here.
  radionet::RadioBlockRecord& Tile(int tile) override { return *At(tile); }
  void SetDeviceType(int tile, uint8_t kind) override { At(tile)->SetDeviceType(kind); }
  void SetBlockId(int tile, BLOCK_ID id) override { At(tile)->SetBlockId(id.Value()); }
  void SetMasterIndex(int tile, uint8_t number) override { At(tile)->SetMasterIndex(number); }
  void SetZona(int tile, uint8_t zone) override { At(tile)->SetZona(zone); }
  void UpdateHint(int tile) override { At(tile)->UpdateHint(); }
  void UpdateColor(int tile) override { At(tile)->UpdateColor(); }

 private:
  // Turns a tile pointer into its position in TileList, the handle the page reader works with.
  // Both a null pointer and a tile outside the list give -1. An index is good as long as no tile
  // before it is removed.
  int IndexOf(const TFrameRadioBlock* tile) const {
    if (!tile) return -1;
    const auto it = std::find(map_.TileList.begin(), map_.TileList.end(), tile);
    return it == map_.TileList.end() ? -1 : static_cast<int>(it - map_.TileList.begin());
  }
  // The checked access throws std::out_of_range for a bad index; -1 becomes a huge size_t and is
  // caught the same way.
  TFrameRadioBlock* At(int tile) { return map_.TileList.at(static_cast<size_t>(tile)); }
  void Flush() {
    if (lines_.isEmpty()) return;
    map_.ListBox1->addItems(lines_);
    lines_.clear();
    // Counted after the insertion, so the list ends at the limit however many lines came at once.
    // With a limit of 400 and 430 lines in the list, the first 30 rows are removed.
    const int excess = map_.ListBox1->count() - kMapMessageLines;
    if (excess > 0) map_.ListBox1->model()->removeRows(0, excess);
  }
  TFormMap& map_;
  QStringList lines_;
};

// The tables read from a page shown in the map's grids (row 0 is the
// grids' own title row and stays).
void FkStatShowTables(TFormMap& map, const radionet::MapTables& tables) {
  for (int t = 0; t < radionet::kMapTableCount; ++t) {
    QTableWidget* grid = map.Grid(t);
    if (!grid) continue;
    const radionet::MapTable& table = tables[t];
    // At least one row stays below the title row: a table of 1 row gives a grid of 2.
    const int rows = std::max(2, table.RowCount());
    grid->setRowCount(rows);
    for (int r = 1; r < table.RowCount(); ++r) {
      for (int c = 0; c < grid->columnCount(); ++c) {
        const std::string& text = table.Cell(c, r);
        QTableWidgetItem* item = grid->item(r, c);
        // Rows added by setRowCount have no items yet, so an item is made on first use and belongs
        // to the grid from then on. Later pages reuse it.
        if (!item) {
          item = new QTableWidgetItem;
          grid->setItem(r, c, item);
        }
        item->setText(foundation::U(text));
      }
      // The colour is set for each row shown, with 0 where the table names none, so a row does not
      // keep the colour of an earlier page.
      map.SetRowColor(t, r, r < static_cast<int>(table.row_colors.size()) ? table.row_colors[static_cast<size_t>(r)] : 0);
    }
    grid->viewport()->update();
  }
}

}  // namespace

void MapStartStatistics(TFormMap& map, const radionet::FK_DESCRIPTION& connection) {
  map.ResetTables();
  FkStatMapState& state = FkStatState();
  // The old thread is destroyed before map and connection change, so two fetches do not run side
  // by side.
  state.thread.reset();
  state.map = &map;
  state.connection = connection;
  radionet::TFendaKopStatThread::Options options;
  if (FkStatOptionsForTests()) options = FkStatOptionsForTests()();
  radionet::StartFendaKopStatistics(state.thread, connection, std::move(options));
}

void MapStatisticsTick(TFormMap& map) {
  FkStatMapState& state = FkStatState();
  // Other map windows have timers too; just the one that started the fetch shows its state and
  // takes its page.
  if (state.map != &map || !state.thread) return;
  const radionet::FendaKopTickResult tick = radionet::FendaKopTick(state.thread.get());
  if (tick.show) map.StatusPanels[2]->setText(foundation::U(tick.panel));
  if (tick.parse) MapParseDoutInBackground(map, radionet::FendaKopPagePath());
}

radionet::DoutResult MapParseDout(TFormMap& map, const std::string& path) {
  TWaitCursor wait;
  // The page is held by a temporary that lives to the end of this full expression, so it outlasts
  // the call that uses it.
  return MapApplyDout(map, *radionet::ReadDoutPage(path));
}

void MapParseDoutInBackground(TFormMap& map, const std::string& path) {
  FkStatMapState& state = FkStatState();
  // Waits for an earlier worker, since assigning to a std::thread that is still joinable ends the
  // program. The window's thread blocks here until that read is done.
  state.JoinReader();
  state.reading = true;
  // Made here, on the window's thread: the worker only hands it on.
  std::function<void(std::shared_ptr<radionet::DoutPage>)> deliver =
      [target = QPointer<TFormMap>(&map)](std::shared_ptr<radionet::DoutPage> page) {
        // The call is queued to the application object rather than to the map. It therefore runs
        // even when the map is gone: the reading flag is cleared, and just the applying is
        // skipped. The shared pointer keeps the page alive until then.
        QMetaObject::invokeMethod(
            qApp,
            [target, page] {
              FkStatState().reading = false;
              if (target) MapApplyDout(*target, *page);
            },
            Qt::QueuedConnection);
      };
  state.reader = std::thread([path, deliver = std::move(deliver)] { deliver(radionet::ReadDoutPage(path)); });
}

bool MapPageReading() { return FkStatState().reading; }

radionet::DoutResult MapApplyDout(TFormMap& map, const radionet::DoutPage& page) {
  radionet::MapTables tables;
  radionet::ResetTables(tables);
  FkStatMapAdapter adapter(map);
  const radionet::DoutResult result = radionet::ApplyDoutPage(page, adapter, tables);
  // The grids are refilled whether or not the page was applied; the Modified flag and the links
  // depend on the result.
  FkStatShowTables(map, tables);
  if (result.applied) {
    map.Modified = false;
    // The page may have added tiles or changed their receivers, so the links are built again when
    // the setup says they are shown.
    if (radionet::MapSetup().LinksVisible == 1) map.ShowAllLinks();
  }
  return result;
}

void MapOpenXml(TFormMap& map) {
  DialogRequest request;
  request.kind = "openfile";
  request.text = "XML файл (*.xml)|*.xml";
  const DialogAnswer answer = foundation::RunDialog(request);
  // Leaving the dialog without a file returns before the reset, so the tables shown stay.
  if (answer.button != IDOK || answer.value.empty()) return;
  map.ResetTables();
  MapParseDoutInBackground(map, answer.value);
}

void MapStopStatistics(TFormMap& map) {
  FkStatMapState& state = FkStatState();
  // Done before the map is compared, because the worker is shared and may be reading for any map.
  // A result already queued finds its map pointer null once the window is destroyed and is
  // dropped.
  state.JoinReader();
  if (state.map != &map) return;
  state.thread.reset();
  state.map = nullptr;
}

const radionet::FK_DESCRIPTION& MapStatisticsConnection() { return FkStatState().connection; }
radionet::TFendaKopStatThread* MapStatisticsThread() { return FkStatState().thread.get(); }

void SetMapStatisticsOptionsForTests(std::function<radionet::TFendaKopStatThread::Options()> options) {
  FkStatOptionsForTests() = std::move(options);
}

}  // namespace radionet_ui
