#pragma once
// TFormMap ("Карта"): the site's radio map. A background picture with one
// tile per radio device (TDV-E, retransmitters, the radio blocks of
// meters) and the links between a device and the receivers that hear it,
// coloured and labelled by level; the polling server's tables on the other
// tabs; the arrangement kept in ".rmap" map files. At most one exists; the
// program-wide FormMap points to it while it does (the tiles, links and the
// map's dialogs reach it through that pointer and do nothing when it is
// null). The main window opens it modally with ShowRadioMap.

#include <QDialog>
#include <QPixmap>
#include <QPoint>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "radio/block_id.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QKeyEvent;
class QMouseEvent;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolBar;
class TFrameRadioBlock;
class TMapLink;
class TFormMap;

// The open map window; null while none is open.
extern TFormMap* FormMap;

// The selection frame (dotted rectangle) and the find marker (red circle).
class TMapMarker : public QWidget {
 public:
  TMapMarker(QWidget* parent, bool circle);
  // 0 idle, 1 drawing a selection, 2 dragging it (the frame); the seconds
  // left to show (the find marker).
  int Tag = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool circle_;
};

class TFormMap : public QDialog {
 public:
  explicit TFormMap(QWidget* owner);
  ~TFormMap() override;

  enum class Mode { kNone, kMove, kDelete, kLink, kRetransmitter };
  // The five tables, in tab order.
  enum Table { kTdveTable, kBlockTable, kRetransmitterTable, kUnknownTable, kChannelTable, kTableCount };

  // Widgets other parts of the map use.
  QTabWidget* PageControl;
  QWidget* TabSheetMap;
  QLabel* Image1;
  // The links' parent: a layer over the picture and under the tiles, as
  // large as the map tab; a press on it where there is no link is the map's.
  QWidget* LinkLayer = nullptr;
  QToolBar* ToolBar1;
  TMapMarker* ShapeSelect;
  TMapMarker* ShapeFind;
  QLabel* ImagePin;
  QTableWidget* StringGridTdve;
  QTableWidget* StringGrid1;
  QTableWidget* StringGrid2;
  QTableWidget* StringGrid3;
  QTableWidget* StringGrid4;
  QListWidget* ListBox1;
  QLabel* StatusPanels[3];
  QTimer* Timer1;
  QMenu* PopupMap;

  // Commands.
  QAction* aSaveAs;
  QAction* aOpenMap;
  QAction* aClearMap;
  QAction* aOpenPicture;
  QAction* aStatistics;
  QAction* aOpenXml;
  QAction* aSettings;
  QAction* aExit;
  QAction* tbMove;
  QAction* tbDelete;
  QAction* tbLinks;
  QAction* tbRtrLinks;
  QAction* tbFind;
  QAction* tbAllLinks;
  QAction* tbAutoRtr;
  QAction* tbAutoBlocks;
  QAction* pmPlaceHere;
  QAction* pmHideLinks;
  QAction* pmShowLinks;
  QAction* pmShowBlockLinks;

  // The tiles in map-file order, and those of the last deletion.
  std::vector<TFrameRadioBlock*> TileList;
  std::vector<TFrameRadioBlock*> RecycleList;
  bool Modified = false;
  std::string MapFileName;
  bool UseColor = true;
  QPoint PopupPoint;

  QTableWidget* Grid(int table) const;

  // The map file.
  void LoadMap();
  // False (reported) when the file could not be written; the map then
  // stays modified.
  bool SaveMap();
  // "Сохранить карту как...": false when cancelled or not written.
  bool SaveMapAs();
  void OpenMap();
  void ClearMap();
  void OpenPicture();

  TFrameRadioBlock* AddTile();
  TFrameRadioBlock* FindTileById(BLOCK_ID id) const;
  // Number 0 / address 0 match any TDV-E tile.
  TFrameRadioBlock* FindTdveTile(uint8_t number) const;
  TFrameRadioBlock* FindTdveTileByAddress(uint8_t address) const;
  void HideAllLinks();
  void ShowAllLinks();
  void ShowBlockLinks();
  void UpdateAllLinks();
  void MoveTile(TFrameRadioBlock* tile, int x, int y);
  void UpdateSelection(bool show);
  void ResetTables();
  // A line of the message list and a box ("ВНИМАНИЕ").
  void Report(const std::string& text);
  int MapWidth() const;
  int MapHeight() const;
  // The small picture of a tile kind (null for an unknown kind).
  QPixmap TilePicture(uint8_t kind) const;
  // A table row's colour (0x00BBGGRR; 0: none, drawn white).
  void SetRowColor(int table, int row, uint32_t color);
  uint32_t RowColor(int table, int row) const;

  // The link builders.
  void ReceiverLinks(TFrameRadioBlock* tile);
  void RetransmitterTableLinks(TFrameRadioBlock* tile, bool reversed);
  void HeardBlockLinks(TFrameRadioBlock* tile);
  void TdveLinks(TFrameRadioBlock* tile, bool reversed);

  // Modes, mouse and keys.
  Mode CurrentMode() const { return mode_; }
  void SetMode(Mode mode);
  void ToggleAllLinks();
  // Delete key: asks, then deletes the selected tiles.
  void DeleteSelectedAsked();
  void DeleteSelection();
  void DeleteTile(TFrameRadioBlock* tile);
  // Ctrl+Z.
  void RestoreDeleted();
  void PlaceHere();
  // The tile handlers; `pos` in the tile's coordinates.
  void BeginDragOwner(TFrameRadioBlock* tile, Qt::MouseButton button, Qt::KeyboardModifiers keys, QPoint pos);
  void DragOverOwner(QPoint map_pos);
  void EndDragOwner();
  void ControlMouseDown(TMapLink* link, QMouseEvent* event);
  void ControlMouseMove(TMapLink* link, QMouseEvent* event);
  void ControlMouseUp(TMapLink* link, QMouseEvent* event);
  // The map tab and the picture; `pos` in map coordinates.
  void TabSheetMapMouseDown(Qt::MouseButton button, QPoint pos);
  void TabSheetMapMouseMove(QPoint pos);
  void TabSheetMapMouseUp(QPoint pos);
  // The selection frame; `pos` in the frame's coordinates.
  void ShapeSelectMouseDown(Qt::MouseButton button, QPoint pos);
  void ShapeSelectMouseMove(QPoint pos);
  void ShapeSelectMouseUp(QPoint pos);
  TFrameRadioBlock* DraggedTile() const { return dragged_; }
  int DragSteps() const { return drag_steps_; }

  // Places where the map's dialogs and the statistics join the window: the
  // information window of a tile or link (the lines to show), the timer's
  // tick (after the find marker), and the end of the window.
  std::function<void(const std::vector<std::string>& lines)> ShowInfoLines;
  std::function<void()> OnTimerTick;
  std::function<void()> OnClosing;

  void done(int result) override;
  // A key of the window's own; false when it is not one.
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The window sees the keys its controls leave: F2..F6, F12, Ctrl+F,
  // Ctrl+R, Ctrl+B, and on the map Delete and Ctrl+Z; Esc closes.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildMenus();
  void BuildTables();
  void BuildMapTab();
  void LoadSettings();
  void StoreSettings();
  void DestroyTiles(std::vector<TFrameRadioBlock*>& tiles);
  void EmptyRecycle();
  void ShowMapPicture(bool show);
  void NewLinkLayer();
  // Destroys every link (LinksVisible unchanged).
  void DropLinks();
  void LayOutMapTab();
  void TimerTick();
  void DrawSelectionFrame();
  void AddLevelLink(TFrameRadioBlock* owner, TFrameRadioBlock* other, float level);
  void ShowTileLinksAfterClick(TFrameRadioBlock* tile);
  void ShowPopup(QPoint map_point);
  void ShowInfo(const std::vector<std::string>& lines);
  bool AskAndRemoveTiles();
  void TableContextMenu(int table, QPoint pos);

  QMenuBar* menuBar_ = nullptr;
  // The tiles by identifier and TDV-E number (index 0: the first TDV-E),
  // while all links are made.
  struct LinkIndex {
    explicit LinkIndex(const std::vector<TFrameRadioBlock*>& tiles);
    std::unordered_map<uint32_t, TFrameRadioBlock*> by_id;
    TFrameRadioBlock* tdve[256] = {};
  };
  const LinkIndex* link_index_ = nullptr;
  Mode mode_ = Mode::kNone;
  int tile_counter_ = 0;
  QPoint grab_;
  bool follow_ = false;
  int drag_steps_ = 0;
  TFrameRadioBlock* dragged_ = nullptr;
  // The selection rectangle as drawn (width and height may be negative).
  QRect selection_;
  bool closing_ = false;
  QPixmap pictures_[7];
  QPixmap background_;
};

// The main menu's command: the map window owned by `owner`, the last map
// file loaded, shown modally, then destroyed.
void ShowRadioMap(QWidget* owner);
