#pragma once
// The line editor of the TNZ controller: a line's sensor table as 16
// numbered slots at a time, and every known sensor as a tile (TFrameDt)
// with its code and temperature that the engineer drags onto a slot or
// distributes, deletes, finds by warming it (the hottest tile), arranges by
// temperature, and writes back to the controller. The editor talks to the
// controller only through the controller window's queue operations; the
// results come back through that window.

#include <QDialog>
#include <QFrame>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "engineering/tnz_model.h"

class QLabel;
class QMenu;
class QScrollArea;
class QStatusBar;
class QTimer;
class QToolButton;

namespace engineering_ui {

class TFormDtEditor;

// One sensor: its temperature, its code and where it sits.
class TFrameDt final : public QFrame {
 public:
  TFrameDt(QWidget* parent, TFormDtEditor* editor);

  void SetSelected(bool on);
  void SetTemperature(int16_t raw);
  void SetCode(const engineering::TnzCode& code);
  void SetMissing(bool on);
  // Moves at once and makes that the target.
  void PlaceAt(int left, int top);
  // Starts a glide to the target.
  void MoveTo(int left, int top);
  // One step of the glide (every 20 ms).
  void GlideStep();
  void pmDelClick();
  void pmNextClick();
  // The pop-up menu "Удалить", "Распределить".
  QMenu* Menu();

  bool selected = false;
  int16_t temperature = -2032;  // faulty until a reading arrives
  engineering::TnzCode code{};
  bool missing = false;
  bool moving = false;
  int target_left = 0, target_top = 0;
  int saved_slot = -1, current_slot = -1, search_index = -1;
  std::function<void(TFrameDt*)> OnDelete, OnDistribute;

  QLabel* LabelT = nullptr;
  QLabel* LabelCode = nullptr;
  QMenu* PopupMenu = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowBorder();
  TFormDtEditor* editor_;
};

class TFormDtEditor final : public ormix_dialog {
 public:
  // The editor of `line` (0..15), owned by the controller window.
  TFormDtEditor(QWidget* owner, int line);
  ~TFormDtEditor() override;

  int line() const { return line_; }

  // Results from the controller window.
  void LoadTable(const std::vector<uint16_t>& words);
  void SetTemperatures(const std::vector<uint16_t>& values);
  void SetFoundTemperatures(const std::vector<uint16_t>& values);
  void LoadSearchResult(const std::vector<uint16_t>& words);
  void ConfirmSaved();
  // Codes shown again after the byte order changed.
  void RefreshCodes();

  // The buttons.
  void ShowPage(int first);
  void PrevPage() { ShowPage(first_ - 16); }
  void NextPage() { ShowPage(first_ + 16); }
  void ReadTemperatures();
  void StartSearch();
  void ShowHottest();
  void Arrange();
  void ButtonSaveClick();
  void UpdateCounts();
  // A tile's menu items.
  void Distribute(TFrameDt* tile);
  void DeleteTile(TFrameDt* tile);
  // Drag and drop of a tile (mouse positions in the scroll box's content).
  void BeginDrag(TFrameDt* tile, const QPoint& at);
  void DragTo(const QPoint& at);
  void Drop();

  // Tiles and their lookups.
  const std::vector<TFrameDt*>& Tiles() const { return tiles_; }
  TFrameDt* TileAtSlot(int slot) const;
  TFrameDt* TileOfCode(const engineering::TnzCode& code) const;
  int PlacedCount() const;
  int UnplacedCount() const;
  bool LayoutChanged() const;
  // The rectangle of slot row r (0..15) in the content, and a tile's place there.
  static QRect SlotRect(int row);
  int FirstSlot() const { return first_; }
  bool SearchMode() const { return search_mode_; }
  QString PanelText(int index) const;
  bool ReadingPanelShown() const;

  QToolButton* SpeedButtonPrev = nullptr;
  QToolButton* SpeedButtonNext = nullptr;
  QToolButton* SpeedButtonRenew = nullptr;
  QToolButton* SpeedButtonSearch = nullptr;
  QToolButton* SpeedButtonHot = nullptr;
  QToolButton* SpeedButtonSort = nullptr;
  QToolButton* SpeedButtonSave = nullptr;
  QToolButton* SpeedButtonClose = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  QWidget* ScrollContent = nullptr;
  QLabel* ImageSlots = nullptr;
  QLabel* PanelReading = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QTimer* Timer1 = nullptr;
  QAction* mAuto = nullptr;
  QAction* mAutoPeriod = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // A click on the status bar (or one of its panels) shows the counts anew.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TFrameDt* AddTile(const engineering::TnzCode& code);
  void RemoveTile(TFrameDt* tile);
  void SelectOnly(TFrameDt* tile);
  QPoint FreePlace() const;
  QPoint ArrangedPlace(int k) const;
  std::vector<TFrameDt*> SortedByTemperature() const;
  void DrawSlots();
  void OnTimer();
  void FormClose();
  int ContentHeight() const;

  int line_;
  int first_ = 0;
  int auto_period_ = 30;
  int64_t last_read_ms_ = 0;
  bool search_mode_ = false;
  bool table_read_ = false;  // the line's table arrived in this visit
  std::vector<uint16_t> read_table_;  // its registers as they arrived
  int64_t search_result_ms_ = -1;
  int64_t read_delay_ms_ = 0;
  std::vector<TFrameDt*> tiles_;
  int tile_counter_ = 0;
  TFrameDt* dragged_ = nullptr;
  QPoint drag_start_;
  QPoint drag_origin_;
  std::array<QLabel*, 3> panels_{};
  bool closed_ = false;
};

}  // namespace engineering_ui
