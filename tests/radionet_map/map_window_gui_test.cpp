// The radio map window: its tabs, tiles placed in rows, the map file loaded
// and saved (with the recycle list and Ctrl+Z), the links shown and hidden
// with F5 and coloured by level, deleting with the question, the mouse in
// the four modes, and closing with "Сохранить карту?".

#include "radionet/map/ui/map_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/ui/modal_runner.h"
#include "platform/safe_file.h"
#include "radio/packet_format.h"
#include "radionet/map/map_files.h"
#include "radionet/map/map_setup.h"
#include "radionet/map/ui/map_link.h"
#include "radionet/map/ui/radio_block_tile.h"
#include "radionet/map/ui/register_radio_map.h"
#include "support/data_folder.h"
#include "support/key_chord.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// The mouse as the operator uses it: events sent to the widget under it.
void Mouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers keys, QPoint pos) {
  // Qt reports the buttons that are down after the event: a press includes its own button, a
  // release of the only one leaves none.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), button, held, keys);
  // sendEvent returns after the handler has run, so a test can check the result on its next line.
  QApplication::sendEvent(widget, &event);
}
void Press(QWidget* w, Qt::MouseButton b, Qt::KeyboardModifiers k, QPoint p) {
  Mouse(w, QEvent::MouseButtonPress, b, k, p);
}
// A move with the left button held, as in a drag.
void MoveTo(QWidget* w, QPoint p) {
  // A move names no button of its own; the held left button is what marks it as a drag.
  QMouseEvent event(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}
void Release(QWidget* w, Qt::MouseButton b, Qt::KeyboardModifiers k, QPoint p) {
  Mouse(w, QEvent::MouseButtonRelease, b, k, p);
}
// The position is local to the widget that receives the event. The default lies near the corner so
// that it also falls inside a small label.
void Click(QWidget* w, Qt::MouseButton b, Qt::KeyboardModifiers k = Qt::NoModifier, QPoint p = QPoint(2, 2)) {
  Press(w, b, k, p);
  Release(w, b, k, p);
}

// Gives a test a shown map window that is also the global FormMap, with default settings, a
// temporary data folder and scripted answers to dialogs. Tiles are added through the window
// itself, so its lists, its Modified flag and its mouse handling take part as in use.
class MapWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    radionet::MapSetup() = MAPSETUP{};
    form_ = std::make_unique<TFormMap>(nullptr);
    FormMap = form_.get();
    form_->resize(1000, 700);
    form_->show();
    // The pending layout has to be done first, because the free map width is read from the place
    // of the tool bar.
    QApplication::processEvents();
  }
  void TearDown() override {
    if (form_ && form_->isVisible()) {
      // Closing a modified map asks whether to save it, and no answer is scripted at this point.
      form_->Modified = false;
      form_->done(QDialog::Rejected);
    }
    form_.reset();
    // The pointer must not outlive the window, or the next user of FormMap would reach a destroyed
    // object.
    FormMap = nullptr;
  }

  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    // Sent to the window directly, so the result does not depend on which widget has the focus.
    QApplication::sendEvent(form_.get(), &event);
  }

  // A tile of a kind with its identifier (or TDV-E number) at a place.
  TFrameRadioBlock* Tile(uint8_t kind, uint32_t id_or_number, int x, int y) {
    TFrameRadioBlock* tile = form_->AddTile();
    tile->SetDeviceType(kind);
    // A TDV-E is known by a number of one byte, the other kinds by the packed 32-bit identifier.
    if (kind == radionet::kKindTdve)
      tile->SetMasterIndex(static_cast<uint8_t>(id_or_number));
    else
      tile->SetBlockId(id_or_number);
    // move() sets the exact place, whereas the tile's MoveTo() would limit it to the map area.
    tile->move(x, y);
    return tile;
  }

  // A receiver entry of a block: through TDV-E `number` or retransmitter `id`.
  static void Heard(TFrameRadioBlock* block, uint8_t number, BLOCK_ID id, const char* level_text) {
    if (block->Receivers.Count() == 0) block->Receivers.Add(FK_RECEIVER{});  // the best one, never linked
    FK_RECEIVER e;
    e.MasterIndex = number;
    e.Retransmitter = id;
    e.LevelText = level_text;
    block->Receivers.Add(e);
  }

  // Sums the links over the tiles that own them; a tile at which a link merely starts does not
  // count it.
  static int LinkCount(const std::vector<TFrameRadioBlock*>& tiles) {
    int n = 0;
    for (const TFrameRadioBlock* t : tiles) n += t->LinkCount();
    return n;
  }

  // Order matters in these members: the data folder is built from the path of this directory, so
  // the directory must exist before it and go after it.
  testsupport::TempDir dir_;
  testsupport::ScopedDataFolder data_{dir_.path()};
  testsupport::ScriptedDialogs dialogs_;
  std::unique_ptr<TFormMap> form_;
};

TEST_F(MapWindowTest, TabsTablesAndPicture) {
  std::vector<std::string> tabs;
  for (int i = 0; i < form_->PageControl->count(); ++i) tabs.push_back(form_->PageControl->tabText(i).toStdString());
  EXPECT_EQ(tabs, (std::vector<std::string>{"Карта", "Таблица ТДВ-Э", "Таблица радиоблоков", "Таблица ретрансляторов",
                                            "Неизвестные радиоблоки", "Каналы", "Сообщения"}));
  EXPECT_EQ(form_->windowTitle().toStdString(), "Карта");
  EXPECT_EQ(form_->StringGrid2->item(0, 9)->text().toStdString(), "Cтатус");
  EXPECT_EQ(form_->StringGrid4->columnCount(), 8);
  EXPECT_EQ(form_->StringGridTdve->columnWidth(8), 189);
  form_->StringGrid1->setItem(1, 2, new QTableWidgetItem("11-1"));
  form_->ResetTables();
  // A reset leaves the heading row and one blank row, and drops the cells that were filled.
  EXPECT_EQ(form_->StringGrid1->rowCount(), 2);
  EXPECT_EQ(form_->StringGrid1->item(1, 2), nullptr);
  // The free area ends at the tool bar on the right.
  EXPECT_EQ(form_->MapWidth(), form_->ToolBar1->x());
  EXPECT_GT(form_->MapWidth(), 600);

  Tile(radionet::kKindTdve, 1, 300, 40);
  TFrameRadioBlock* rtr = Tile(radionet::kKindRetransmitter, (11u << 16) + 5, 150, 200);
  rtr->RtrTable.Add({BLOCK_ID{0, 0}, 1, -66});
  TFrameRadioBlock* block = Tile(radionet::kKindIrbas, (21u << 16) + 300, 400, 300);
  Heard(block, 1, BLOCK_ID{}, "-58");
  // The braces hold the lower half first, so this is 11-5, the retransmitter placed above.
  Heard(block, 0, BLOCK_ID{5, 11}, "-80");
  for (TFrameRadioBlock* t : form_->TileList) t->UpdateHint();
  form_->ShowAllLinks();
  EXPECT_FALSE(testsupport::Screenshot(*form_, "radio_map_window").empty());
}

TEST_F(MapWindowTest, TablesAreDrawnInTheirRowColours) {
  QTableWidget* grid = form_->StringGrid1;
  form_->PageControl->setCurrentWidget(grid);
  grid->setRowCount(3);
  grid->setItem(1, 2, new QTableWidgetItem("11-1"));
  // The colour value has blue in the highest byte: 0xCECEFF is red FF, green CE, blue CE, the
  // light red that the pixel check below expects.
  form_->SetRowColor(TFormMap::kBlockTable, 1, 0xCECEFF);
  EXPECT_EQ(form_->RowColor(TFormMap::kBlockTable, 1), 0xCECEFFu);
  // A selected row is drawn in the selection colour, which would hide the row's own.
  grid->clearSelection();
  QApplication::processEvents();
  const auto pixel = [grid](int row, int column) {
    // Samples three pixels inside the cell corner, clear of the grid line.
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    return grid->viewport()->grab().toImage().pixelColor(cell.left() + 3, cell.top() + 3);
  };
  EXPECT_EQ(pixel(0, 3), QColor(0xEF, 0xEF, 0xEF));
  // The first column keeps the heading grey even in a coloured row.
  EXPECT_EQ(pixel(1, 0), QColor(0xEF, 0xEF, 0xEF));
  EXPECT_EQ(pixel(1, 3), QColor(0xFF, 0xCE, 0xCE));
  EXPECT_EQ(pixel(2, 3), QColor(0xFF, 0xFF, 0xFF));
  grid->selectRow(2);
  // The selection is painted over the row's colour as pure blue.
  EXPECT_EQ(pixel(2, 3), QColor(0, 0, 0xFF));
  EXPECT_FALSE(testsupport::Screenshot(*form_, "radio_map_block_table").empty());
  // Without the map's colouring the standard drawing.
  form_->UseColor = false;
  grid->clearSelection();
  // Only a difference is checked, since the standard drawing takes its colours from the Qt style
  // and palette.
  EXPECT_NE(pixel(1, 3), QColor(0xFF, 0xCE, 0xCE));
}

TEST_F(MapWindowTest, NewTilesFillTheAreaRowByRow) {
  TFrameRadioBlock* first = form_->AddTile();
  EXPECT_EQ(first->pos(), QPoint(4, 4));
  EXPECT_EQ(first->objectName().toStdString(), "FrameRadioBlock1");
  // A tile takes 50 pixels and a gap of 4, so a width of 940, for example, has room for 17
  // columns.
  const int columns = form_->MapWidth() / 54;
  for (int i = 1; i < columns; ++i) form_->AddTile();
  TFrameRadioBlock* wrapped = form_->AddTile();
  // The row is full after that many tiles; the next starts again at x 4, one tile height of 43 and
  // a gap of 4 lower.
  EXPECT_EQ(wrapped->pos(), QPoint(4, 4 + 47));
  EXPECT_TRUE(form_->Modified);

  // A free area narrower than one tile stacks them in one column.
  form_->resize(60, 500);
  // Moved by hand, as the free width is the x of the tool bar. 20 / 54 gives 0 columns, which the
  // placing has to treat as 1.
  form_->ToolBar1->move(20, 0);
  ASSERT_EQ(form_->MapWidth(), 20);
  TFrameRadioBlock* stacked = form_->AddTile();
  EXPECT_EQ(stacked->x(), 4);
  // There are columns + 1 tiles already, and in a single column the next one lies that many steps
  // of 47 down.
  EXPECT_EQ(stacked->y(), 4 + 47 * (columns + 1));
}

TEST_F(MapWindowTest, LoadingTakesTheFileSettingsAndStopsAtAGap) {
  const std::string path = dir_.File("site.rmap");
  // Sections are numbered from 0, and 2 is absent, so the reading ends there and section 3 is
  // never taken. Section 1 has two receivers: the first is the best one and gets no link, the
  // second leads to TDV-E 3 with the last value -61.
  testsupport::WriteFileBytes(path,
                              "[Setup]\r\nPicture=" + dir_.File("gone.png") +
                                  "\r\nShowPicture=1\r\nLinksVisible=1\r\nBlockSize=0\r\n"
                                  "[0]\r\nType=6\r\nMasterIndex=3\r\nLeft=300\r\nTop=20\r\n"
                                  "[1]\r\nType=1\r\nId=11-7\r\nReceiversCount=2\r\nRecMasterIndex0=3\r\n"
                                  "RecLevelText0=-70\r\nRecMasterIndex1=3\r\nRecLevelText1=-70/-61\r\nLeft=40\r\n"
                                  "Top=220\r\n[3]\r\nType=5\r\n");
  // Must be gone after the load: sections 0 and 1 alone make up the expected two tiles.
  form_->AddTile();
  form_->MapFileName = path;
  form_->LoadMap();
  ASSERT_EQ(form_->TileList.size(), 2u);
  EXPECT_FALSE(form_->Modified);
  EXPECT_EQ(form_->TileList[0]->LabelId->text().toStdString(), "ТДВ-Э 3");
  EXPECT_EQ(form_->TileList[1]->LabelId->text().toStdString(), "11-7");
  EXPECT_EQ(form_->TileList[1]->pos(), QPoint(40, 220));
  // The picture that no longer exists is forgotten.
  EXPECT_EQ(radionet::MapSetup().Picture, "");
  // The flag is dropped together with the name, so the window does not try to show a picture it
  // cannot find.
  EXPECT_EQ(radionet::MapSetup().ShowPicture, 0);
  EXPECT_FALSE(form_->Image1->isVisible());
  // LinksVisible: the block's receiver link to TDV-E 3, green at -61 dB.
  ASSERT_EQ(form_->TileList[1]->LinkCount(), 1);
  EXPECT_EQ(form_->TileList[1]->GetLink(0)->TextColor, 0x008000u);

  // A name that names no file changes nothing.
  form_->MapFileName = dir_.File("none.rmap");
  form_->LoadMap();
  EXPECT_EQ(form_->TileList.size(), 2u);
}

TEST_F(MapWindowTest, ADamagedSectionTitlesTheWindowLoadAndTheRestLoads) {
  const std::string path = dir_.File("bad.rmap");
  // Day 40 of month 40 cannot be converted, which makes reading section 0 fail part way.
  testsupport::WriteFileBytes(path,
                              "[0]\r\nType=1\r\nReceiversCount=1\r\nRecTimeLast0=40/40/2020 00:00:00\r\n[1]\r\nType=3\r\n"
                              "Id=1-2\r\n");
  form_->MapFileName = path;
  form_->LoadMap();
  EXPECT_EQ(form_->windowTitle().toStdString(), "Load");
  // The tile of the damaged section stays in the list, and the failure does not keep the next
  // section from being read.
  ASSERT_EQ(form_->TileList.size(), 2u);
  EXPECT_EQ(form_->TileList[1]->DeviceType, 3);
}

TEST_F(MapWindowTest, SavingSkipsTheRecycleListAndCtrlZAppendsTheRestored) {
  for (uint32_t n = 1; n <= 4; ++n) Tile(radionet::kKindTdvk, (1u << 16) + n, 60 * static_cast<int>(n), 10);
  form_->SetMode(TFormMap::Mode::kDelete);
  // First deletion: 1-2; second: 1-3. Ctrl+Z brings back only 1-3.
  Click(form_->TileList[1]->LabelId, Qt::LeftButton);
  // After the first deletion index 1 is already 1-3. One click goes to the label and one to the
  // shape, since both children must pass it on to the tile.
  Click(form_->TileList[1]->Shape, Qt::LeftButton);
  ASSERT_EQ(form_->TileList.size(), 2u);
  // The recycle list holds the latest deletion only, so 1-2 was dropped when 1-3 came in.
  ASSERT_EQ(form_->RecycleList.size(), 1u);
  EXPECT_TRUE(form_->Modified);

  form_->MapFileName = dir_.File("saved.rmap");
  ASSERT_TRUE(form_->SaveMap());
  EXPECT_FALSE(form_->Modified);
  radionet::MapFileContent saved;
  ASSERT_TRUE(radionet::ReadMapFile(form_->MapFileName, saved));
  // Only the tiles of TileList are written; 1-3 waits in the recycle list and is left out of the
  // file.
  ASSERT_EQ(saved.tiles.size(), 2u);
  EXPECT_EQ(radio::BlockIdToText(saved.tiles[0].record.BlockId), "1-1");
  EXPECT_EQ(radio::BlockIdToText(saved.tiles[1].record.BlockId), "1-4");

  testsupport::PressKeys(*form_, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(form_->TileList.size(), 3u);
  EXPECT_TRUE(form_->RecycleList.empty());
  // A restored tile goes to the end of the list, not back between 1-1 and 1-4, and the next save
  // writes it in that place.
  EXPECT_EQ(radio::BlockIdToText(form_->TileList[2]->BlockId), "1-3");
  EXPECT_TRUE(form_->TileList[2]->isVisible());
  ASSERT_TRUE(form_->SaveMap());
  ASSERT_TRUE(radionet::ReadMapFile(form_->MapFileName, saved));
  ASSERT_EQ(saved.tiles.size(), 3u);
  EXPECT_EQ(radio::BlockIdToText(saved.tiles[2].record.BlockId), "1-3");
}

TEST_F(MapWindowTest, F5TogglesLinksColouredByLevel) {
  TFrameRadioBlock* tdve = Tile(radionet::kKindTdve, 2, 400, 20);
  // The last value of each text decides: -60, -75, -85 and -59.9. The first three sit exactly on a
  // band edge and belong to the weaker band, so -60 gives 0x008000 while -59.9 still gives
  // 0x00FF00.
  const char* levels[] = {"-50/-60", "-75", "x/-85", "-59.9"};
  for (int i = 0; i < 4; ++i) {
    TFrameRadioBlock* block = Tile(radionet::kKindIrbas, (30u << 16) + static_cast<uint32_t>(i), 60 * i, 300);
    Heard(block, 2, BLOCK_ID{}, levels[i]);
  }
  Key(Qt::Key_F5);
  EXPECT_EQ(radionet::MapSetup().LinksVisible, 1);
  const uint32_t expected[] = {0x008000, 0x000000, 0x0000FF, 0x00FF00};
  for (int i = 0; i < 4; ++i) {
    // Index 0 is the TDV-E, so the blocks start at 1.
    TFrameRadioBlock* block = form_->TileList[static_cast<size_t>(i) + 1];
    ASSERT_EQ(block->LinkCount(), 1) << i;
    TMapLink* link = block->GetLink(0);
    EXPECT_EQ(link->TextColor, expected[i]) << levels[i];
    // The link runs from the receiver to the block that it heard, and the block owns it.
    EXPECT_EQ(link->FromTile, tdve);
    EXPECT_EQ(link->ToTile, block);
  }
  // The text is the decisive value with one decimal. Comparing with FormatFloat1 leaves the
  // decimal separator to the locale.
  EXPECT_EQ(form_->TileList[1]->GetLink(0)->Text().toStdString(), FormatFloat1(-60.0f));
  Key(Qt::Key_F5);
  EXPECT_EQ(radionet::MapSetup().LinksVisible, 0);
  EXPECT_EQ(LinkCount(form_->TileList), 0);
  // An empty map shows no links and stays with LinksVisible 0.
  form_->Modified = false;
  // Answers are queued before the call, as the question is put and answered inside it.
  dialogs_.Expect("Все объекты карты будут удалены!", IDYES);
  form_->ClearMap();
  Key(Qt::Key_F5);
  EXPECT_EQ(radionet::MapSetup().LinksVisible, 0);
}

TEST_F(MapWindowTest, DeleteAsksAndRemovesTheSelectedTiles) {
  for (int i = 0; i < 3; ++i) Tile(radionet::kKindTdvk, (2u << 16) + static_cast<uint32_t>(i), 100 * i + 10, 10);
  // Nothing selected: no question.
  Key(Qt::Key_Delete);
  form_->TileList[0]->SetSelected(true);
  form_->TileList[2]->SetSelected(true);
  dialogs_.Expect("Удалить выделенные объекты?", IDNO);
  Key(Qt::Key_Delete);
  // Declining leaves the selection as it was too: the next Delete asks again although nothing is
  // selected anew.
  EXPECT_EQ(form_->TileList.size(), 3u);
  dialogs_.Expect("Удалить выделенные объекты?", IDYES);
  Key(Qt::Key_Delete);
  ASSERT_EQ(form_->TileList.size(), 1u);
  EXPECT_EQ(radio::BlockIdToText(form_->TileList[0]->BlockId), "2-1");
  // Tiles removed by one command form one deletion, so both are in the recycle list together.
  EXPECT_EQ(form_->RecycleList.size(), 2u);
  EXPECT_EQ(dialogs_.Shown().back().caption, "ВНИМАНИЕ");
}

TEST_F(MapWindowTest, DeletingATileDestroysTheLinksEndingAtIt) {
  Tile(radionet::kKindTdve, 1, 400, 20);
  TFrameRadioBlock* rtr = Tile(radionet::kKindRetransmitter, (11u << 16) + 5, 200, 200);
  TFrameRadioBlock* block = Tile(radionet::kKindIrbas, (21u << 16) + 300, 20, 300);
  // One link through retransmitter 11-5 and one directly from TDV-E 1, so that removing one tile
  // can be told from removing both links.
  Heard(block, 0, BLOCK_ID{5, 11}, "-70");
  Heard(block, 1, BLOCK_ID{}, "-90");
  form_->ShowAllLinks();
  ASSERT_EQ(block->LinkCount(), 2);
  form_->SetMode(TFormMap::Mode::kDelete);
  // The delete button hides all links.
  EXPECT_EQ(LinkCount(form_->TileList), 0);
  EXPECT_EQ(radionet::MapSetup().LinksVisible, 0);
  // Switching to the delete mode took the links away; they are shown again so that the click has
  // one to destroy.
  form_->ShowAllLinks();
  Click(rtr->LabelId, Qt::LeftButton);
  // The block owns the link, but it starts at the deleted tile, so it has to go with that tile.
  ASSERT_EQ(block->LinkCount(), 1);
  EXPECT_NE(block->GetLink(0)->FromTile, rtr);
  // The pointer may still be read: a deleted tile is hidden and kept in the recycle list, not
  // destroyed.
  EXPECT_FALSE(rtr->isVisible());
}

TEST_F(MapWindowTest, ClickInMoveModeShowsTheTileLinks) {
  TFrameRadioBlock* tdve = Tile(radionet::kKindTdve, 1, 400, 20);
  TFrameRadioBlock* block = Tile(radionet::kKindIrbas, (21u << 16) + 300, 20, 300);
  TFrameRadioBlock* other = Tile(radionet::kKindIrbas, (21u << 16) + 301, 200, 300);
  Heard(block, 1, BLOCK_ID{}, "-70");
  Heard(other, 1, BLOCK_ID{}, "-70");
  Key(Qt::Key_F2);
  EXPECT_EQ(form_->CurrentMode(), TFormMap::Mode::kMove);
  EXPECT_TRUE(form_->tbMove->isChecked());
  // Press and release at the same point move nothing, so this counts as a plain click that shows
  // the links of the tile.
  Click(tdve->Shape, Qt::LeftButton);
  // The TDV-E's reversed links: owned by the blocks that it hears.
  EXPECT_EQ(tdve->LinkCount(), 0);
  EXPECT_EQ(block->LinkCount(), 1);
  EXPECT_EQ(other->LinkCount(), 1);
  Click(block->Shape, Qt::LeftButton);
  EXPECT_EQ(block->LinkCount(), 1);
  // A click replaces the links shown before it, so the other block loses the one that the TDV-E's
  // click gave it.
  EXPECT_EQ(other->LinkCount(), 0);
  EXPECT_EQ(form_->tbMove->isChecked(), true);
  Key(Qt::Key_F3);
  // The modes exclude each other, and the tool buttons have to follow a change made with a key.
  EXPECT_FALSE(form_->tbMove->isChecked());
  EXPECT_TRUE(form_->tbLinks->isChecked());
}

TEST_F(MapWindowTest, DraggingMovesTheTileAndShiftTakesTheBlocksItHears) {
  TFrameRadioBlock* rtr = Tile(radionet::kKindRetransmitter, (11u << 16) + 5, 200, 200);
  TFrameRadioBlock* block = Tile(radionet::kKindIrbas, (21u << 16) + 300, 20, 300);
  TFrameRadioBlock* alone = Tile(radionet::kKindIrbas, (21u << 16) + 301, 400, 300);
  Heard(block, 0, BLOCK_ID{5, 11}, "-70");
  form_->Modified = false;
  form_->SetMode(TFormMap::Mode::kMove);

  // With Shift the blocks heard by the retransmitter join the drag. The press also shows the links
  // to them, which tells the operator what will move.
  Press(rtr->Shape, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
  EXPECT_EQ(block->LinkCount(), 1);
  MoveTo(rtr->Shape, QPoint(30, 25));
  Release(rtr->Shape, Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 25));
  // The shift is measured from the point of the press: 30 - 10 = 20 and 25 - 10 = 15, so 200, 200
  // becomes 220, 215, and the block gets the same shift.
  EXPECT_EQ(rtr->pos(), QPoint(220, 215));
  EXPECT_EQ(block->pos(), QPoint(40, 315));
  // This block has no entry for 11-5, so it stays.
  EXPECT_EQ(alone->pos(), QPoint(400, 300));
  // One move event is one step, and the third status panel shows the same count.
  EXPECT_EQ(form_->DragSteps(), 1);
  EXPECT_EQ(form_->StatusPanels[2]->text().toStdString(), "1");
  EXPECT_TRUE(form_->Modified);
  // The link follows.
  EXPECT_EQ(block->GetLink(0)->EndPoint, QPoint(40 + 25, 315 + 21));

  // A tile is kept inside the free area.
  Press(alone->Shape, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  MoveTo(alone->Shape, QPoint(-900, 5));
  Release(alone->Shape, Qt::LeftButton, Qt::NoModifier, QPoint(-900, 5));
  // The pull of 905 pixels to the left is cut off at the edge of the map.
  EXPECT_EQ(alone->x(), 0);
}

TEST_F(MapWindowTest, ATdveDraggedWithShiftMovesAlone) {
  TFrameRadioBlock* tdve = Tile(radionet::kKindTdve, 1, 300, 20);
  TFrameRadioBlock* block = Tile(radionet::kKindIrbas, (21u << 16) + 300, 20, 300);
  Heard(block, 1, BLOCK_ID{}, "-70");
  // Links are shown beforehand so that the press can be seen to hide them.
  form_->ShowAllLinks();
  ASSERT_EQ(block->LinkCount(), 1);
  form_->SetMode(TFormMap::Mode::kMove);
  Press(tdve->Shape, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
  // All links hidden; a TDV-E hears no blocks through a retransmitter.
  EXPECT_EQ(block->LinkCount(), 0);
  EXPECT_EQ(radionet::MapSetup().LinksVisible, 0);
  MoveTo(tdve->Shape, QPoint(40, 30));
  Release(tdve->Shape, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 30));
  // The shift is 40 - 10 = 30 and 30 - 10 = 20, which takes 300, 20 to 330, 40.
  EXPECT_EQ(tdve->pos(), QPoint(330, 40));
  EXPECT_EQ(block->pos(), QPoint(20, 300));
}

TEST_F(MapWindowTest, RightClickOnTheMapKeepsThePointForThePin) {
  Press(form_->TabSheetMap, Qt::RightButton, Qt::NoModifier, QPoint(200, 150));
  Release(form_->TabSheetMap, Qt::RightButton, Qt::NoModifier, QPoint(200, 150));
  EXPECT_EQ(form_->PopupPoint, QPoint(200, 150));
  // The menu opens without waiting for a choice, otherwise the test would stop at the release.
  EXPECT_TRUE(form_->PopupMap->isVisible());
  form_->PopupMap->close();
  // Works from the point stored by the right click, as the mouse has moved on by the time a menu
  // command runs.
  form_->PlaceHere();
  EXPECT_TRUE(form_->ImagePin->isVisible());
  // The picture is placed 10 pixels left of the point and 40 above it, so that it stands over the
  // chosen place.
  EXPECT_EQ(form_->ImagePin->pos(), QPoint(190, 110));
  // The popup's link commands.
  TFrameRadioBlock* rtr = Tile(radionet::kKindRetransmitter, (11u << 16) + 5, 200, 200);
  rtr->RtrTable.Add({BLOCK_ID{0, 0}, 1, -70});
  Tile(radionet::kKindTdve, 1, 400, 20);
  TFrameRadioBlock* block = Tile(radionet::kKindIrbas, (21u << 16) + 300, 20, 300);
  Heard(block, 1, BLOCK_ID{}, "-70");
  form_->pmShowBlockLinks->trigger();
  EXPECT_EQ(block->LinkCount(), 1);
  // This command links ordinary blocks only; the retransmitter's own link appears with the command
  // for all links below.
  EXPECT_EQ(rtr->LinkCount(), 0);
  form_->pmShowLinks->trigger();
  EXPECT_EQ(rtr->LinkCount(), 1);
  EXPECT_EQ(radionet::MapSetup().LinksVisible, 1);
  form_->pmHideLinks->trigger();
  EXPECT_EQ(LinkCount(form_->TileList), 0);
  EXPECT_EQ(radionet::MapSetup().LinksVisible, 0);
}

TEST_F(MapWindowTest, SelectionRectangleEitherWaySelectsTheSameTiles) {
  // With tiles of 50 by 43 the first two reach to 150, 143 and 250, 163, well inside the rectangle
  // from 90, 90 to 300, 200; the third starts at 500.
  Tile(radionet::kKindTdvk, 1, 100, 100);
  Tile(radionet::kKindTdvk, 2, 200, 120);
  Tile(radionet::kKindTdvk, 3, 500, 100);
  form_->SetMode(TFormMap::Mode::kMove);
  const auto selected = [this] {
    std::vector<bool> s;
    for (const TFrameRadioBlock* t : form_->TileList) s.push_back(t->IsSelected());
    return s;
  };
  QWidget* map = form_->TabSheetMap;
  Press(map, Qt::LeftButton, Qt::NoModifier, QPoint(90, 90));
  MoveTo(map, QPoint(300, 200));
  Release(map, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
  EXPECT_EQ(selected(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(form_->StatusPanels[0]->text().toStdString(), "Выделено: 2");
  EXPECT_EQ(form_->TileList[0]->ColorState, radionet::kColorSelected);

  Press(map, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
  // The press alone ends the former selection, before the new rectangle has any size.
  EXPECT_EQ(selected(), (std::vector<bool>{false, false, false}));
  MoveTo(map, QPoint(90, 90));
  Release(map, Qt::LeftButton, Qt::NoModifier, QPoint(90, 90));
  EXPECT_EQ(selected(), (std::vector<bool>{true, true, false}));
  // Drawn from the lower right corner, the frame is still stored with its upper left corner first:
  // 300 - 90 = 210 wide and 200 - 90 = 110 high.
  EXPECT_EQ(form_->ShapeSelect->geometry(), QRect(90, 90, 210, 110));

  // Dragging the frame moves the selected tiles with it.
  form_->Modified = false;
  Press(form_->ShapeSelect, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  MoveTo(form_->ShapeSelect, QPoint(15, 25));
  Release(form_->ShapeSelect, Qt::LeftButton, Qt::NoModifier, QPoint(15, 25));
  // The frame was dragged by 10 and 20, and the selected tile follows by the same amount; the
  // third tile was not selected and stays.
  EXPECT_EQ(form_->TileList[0]->pos(), QPoint(110, 120));
  EXPECT_EQ(form_->TileList[2]->pos(), QPoint(500, 100));
  EXPECT_TRUE(form_->Modified);

  // An empty rectangle hides the frame.
  Press(map, Qt::LeftButton, Qt::NoModifier, QPoint(600, 400));
  // The rectangle from 600, 400 to 650, 450 has an area but holds no tile, and that is what counts
  // as empty.
  Release(map, Qt::LeftButton, Qt::NoModifier, QPoint(650, 450));
  EXPECT_FALSE(form_->ShapeSelect->isVisible());
  EXPECT_TRUE(form_->StatusPanels[0]->text().isEmpty());
}

TEST_F(MapWindowTest, InformationOfATileAndOfALink) {
  std::vector<std::string> shown;
  // Takes the place of the information window: the lines that would be shown land in a local
  // vector.
  form_->ShowInfoLines = [&](const std::vector<std::string>& lines) { shown = lines; };
  TFrameRadioBlock* tdve = Tile(radionet::kKindTdve, 1, 400, 20);
  TFrameRadioBlock* block = Tile(radionet::kKindIrbas, (21u << 16) + 300, 20, 300);
  Heard(block, 1, BLOCK_ID{}, "-70");
  Click(block->LabelId, Qt::RightButton);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "Радиоблок: 21-300");
  form_->ShowAllLinks();
  TMapLink* link = block->GetLink(0);
  ASSERT_NE(link, nullptr);
  ASSERT_EQ(link->FromTile, tdve);
  // Aimed at the middle of the control, where the line between the two centres passes.
  Click(link, Qt::LeftButton, Qt::AltModifier, QPoint(link->width() / 2, link->height() / 2));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "Связь");
  // A TDV-E has no block identifier, so its side of the link reads 0-0.
  EXPECT_EQ(shown[1], "От 0-0 к 21-300");
  EXPECT_EQ(shown[2], "Уровень: " + link->Text().toStdString());
}

TEST_F(MapWindowTest, ClosingAModifiedMapAsksToSave) {
  Tile(radionet::kKindTdvk, 1, 10, 10);
  const std::string path = dir_.File("closing.rmap");
  form_->MapFileName = path;
  // Adding the tile marked the map as modified, which is what brings up this question.
  dialogs_.Expect("Сохранить карту?", IDYES);
  form_->done(QDialog::Rejected);
  EXPECT_FALSE(form_->isVisible());
  radionet::MapFileContent saved;
  // The map already has a file name, so it is written there without a file dialog.
  ASSERT_TRUE(radionet::ReadMapFile(path, saved));
  EXPECT_EQ(saved.tiles.size(), 1u);
  // "Map.ini" holds the settings.
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.File("Map.ini")).rfind("[Setup]\r\nPicture=", 0), 0u);
}

TEST_F(MapWindowTest, ClosingWithoutAFileNameAndCancellingSavesNothing) {
  Tile(radionet::kKindTdvk, 1, 10, 10);
  dialogs_.Expect("Сохранить карту?", IDYES);
  // No file name is set, so the saving asks for one; this is the answer to that second dialog, and
  // the queue must follow the order of appearance.
  dialogs_.Expect("", IDCANCEL);
  form_->done(QDialog::Rejected);
  // Cancelling the file dialog gives up the saving but not the closing.
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(dialogs_.Shown().back().kind, "savefile");
}

TEST_F(MapWindowTest, ClosingAnUnmodifiedMapAsksNothing) {
  form_->Modified = false;
  form_->done(QDialog::Rejected);
  EXPECT_FALSE(form_->isVisible());
  // Nothing may have been asked at all, not even a question that was answered by default.
  EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(MapWindowTest, AMapThatCannotBeWrittenKeepsTheWindowOpen) {
  Tile(radionet::kKindTdvk, 1, 10, 10);
  const std::string path = dir_.File("full.rmap");
  testsupport::WriteFileBytes(path, "[Setup]\r\n");
  form_->MapFileName = path;
  dialogs_.Expect("Сохранить карту?", IDYES);
  // The failed write is reported in a second message after the question.
  dialogs_.Expect("Не удалось записать карту", IDOK);
  // Stands in for a disk that fills up while the map is being written.
  sys::SetWriteFaultHookForTests([](const std::string&) { return 3L; });
  form_->done(QDialog::Rejected);
  // The hook is global and would also hit later writes, so it is taken out right after the call.
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_TRUE(form_->isVisible());
  // The flag stays set, so the operator can try again, and the old file below is still whole.
  EXPECT_TRUE(form_->Modified);
  EXPECT_EQ(testsupport::ReadFileBytes(path), "[Setup]\r\n");
  EXPECT_EQ(form_->ListBox1->count(), 1);
}

TEST_F(MapWindowTest, OpenMapAsksBeforeRemovingTheTiles) {
  Tile(radionet::kKindTdvk, 1, 10, 10);
  // No ends the command before a file is chosen, so no answer for a file dialog is queued.
  dialogs_.Expect("Все объекты карты будут удалены!...Продолжить?", IDNO);
  form_->aOpenMap->trigger();
  EXPECT_EQ(form_->TileList.size(), 1u);

  const std::string path = dir_.File("other.rmap");
  testsupport::WriteFileBytes(path, "[0]\r\nType=5\r\nId=3-4\r\n");
  dialogs_.Expect("Все объекты карты будут удалены!...Продолжить?", IDYES);
  // The second answer belongs to the file dialog and carries the path it returns.
  dialogs_.Expect("", IDOK, path);
  form_->aOpenMap->trigger();
  ASSERT_EQ(form_->TileList.size(), 1u);
  EXPECT_EQ(form_->TileList[0]->DeviceType, radionet::kKindRetransmitter);
  // The chosen file becomes the current one, so a later save goes to it.
  EXPECT_EQ(form_->MapFileName, path);
}

}  // namespace

namespace {

// The main window's two entries ("Карта радиоблоков ..." in the ФНВ menu,
// "Карта радиоблоков..." in "Дополнительно", which the instrument list of
// the other program mode shows too) open the map modally with the last map
// file loaded, and the map's pointer is cleared after it.
TEST(MapWindowOpener, BothMenuEntriesOpenTheMapWithTheLastFile) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  testsupport::ScopedDataFolder data(dir.path());
  testsupport::ScriptedDialogs dialogs;
  const std::string path = dir.File("last.rmap");
  testsupport::WriteFileBytes(path, "[Setup]\r\n[0]\r\nType=6\r\nMasterIndex=2\r\n[1]\r\nType=5\r\nId=11-1\r\n");
  TFastIniFile ini(dir.File("params.ini"));
  // The opener finds the last map under this section and key of the program's settings.
  ini.WriteString("FormMap", "MapFileName", path);
  TFastIniFile* saved_ini = ParamsIni;
  // The global settings pointer refers to a local from here on, so it has to be put back before
  // the test ends.
  ParamsIni = &ini;
  // The menu entries come into being through this registration, so the list is searched after it.
  devkit::RegisterFamily("radio_map", &radionet_ui::RegisterRadioMap);
  const auto& entries = devkit::MenuEntries();
  const struct {
    const char* name;
    const char* caption;
    int menu;
  } expected[] = {{"aRadioMap", "Карта радиоблоков ...", devkit::kFnvMenu},
                  {"aRadioMap2", "Карта радиоблоков...", devkit::kAdditionalMenu}};
  for (const auto& e : expected) {
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const devkit::MenuEntry& m) { return m.name == e.name; });
    ASSERT_NE(entry, entries.end()) << e.name;
    EXPECT_EQ(entry->caption.toStdString(), e.caption);
    EXPECT_EQ(entry->path.top_menu, e.menu);
    size_t tiles = 0;
    bool modal_with_pointer = false;
    // Replaces the modal loop: the opener hands over its prepared dialog, the checks run on it,
    // and the returned code lets the opener finish without an operator.
    foundation::SetModalRunner([&](QDialog& dialog) {
      // The global pointer must already refer to this very dialog when it turns modal, since the
      // tiles and commands reach the map through it.
      modal_with_pointer = FormMap == &dialog;
      tiles = FormMap ? FormMap->TileList.size() : 0;
      // The map's dialogs and statistics are joined to its commands.
      if (FormMap) {
        EXPECT_TRUE(FormMap->aSettings->isEnabled());
        EXPECT_TRUE(FormMap->aStatistics->isEnabled());
        EXPECT_TRUE(FormMap->tbFind->isEnabled());
        auto* button = FormMap->findChild<QAction*>("tbStatistics");
        EXPECT_TRUE(button && button->isEnabled());
        EXPECT_TRUE(FormMap->ShowInfoLines);
      }
      dialog.show();
      EXPECT_FALSE(testsupport::Screenshot(dialog, std::string("radio_map_from_") + e.name).empty());
      return static_cast<int>(QDialog::Rejected);
    });
    QWidget owner;
    devkit::MenuContext context;
    context.main_window = &owner;
    entry->run(context);
    // The runner refers to variables of this pass of the loop, so it is removed before they go.
    foundation::SetModalRunner(nullptr);
    EXPECT_TRUE(modal_with_pointer) << e.name;
    // Two sections in the file, so two tiles: the map was loaded before the dialog was run.
    EXPECT_EQ(tiles, 2u) << e.name;
    EXPECT_EQ(FormMap, nullptr);
  }
  // Families and the settings pointer are shared by the whole test program; both are put back for
  // the tests that follow.
  devkit::ForgetFamily("radio_map");
  ParamsIni = saved_ini;
}

}  // namespace
