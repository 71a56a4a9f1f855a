#pragma once
// TFrameCnt: the tile of one meter in the radio counters window. It draws
// the meter's record (radio_counters::MeterTile, kept by the window's list):
// the picture of its kind, "№" and the identifier, two value lines, the
// green or grey LED, the level bar, the number of receiving blocks, the
// pending-command and message pictures, and the hint.

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "radio/counters/meter_tile.h"

class QAction;
class QActionGroup;
class QContextMenuEvent;
class QLabel;
class QMenu;
class TTileOperator;
namespace radio_counters {
class CounterWorkbench;
}
class QMouseEvent;
class QPaintEvent;
class TCnts;
class TFastIniFile;

// The level bar of a tile.
class TTileLevelBox final : public QWidget {
 public:
  explicit TTileLevelBox(QWidget* owner) : QWidget(owner) {}
  uint8_t Level = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TFrameCnt final : public QWidget {
 public:
  TFrameCnt(QWidget* owner, radio_counters::MeterTile& data);
  ~TFrameCnt() override;

  radio_counters::MeterTile& data() { return data_; }
  const radio_counters::MeterTile& data() const { return data_; }

  // Applies the record to the controls: layout of kind and size, texts,
  // colours, LED and pictures. `pictures` gives the picture of a kind and
  // size (null: none).
  void Refresh();
  std::function<QPixmap(uint8_t kind, bool large)> pictures;
  // Called when the tile or one of its controls is pressed (the receiver
  // count excepted).
  std::function<void(TFrameCnt*)> selected;

  QLabel* Image1;
  QLabel* LabelId;
  QLabel* LabelVolume;
  QLabel* LabelTemp;
  QLabel* ImageLedGray;
  QLabel* ImageLed;
  TTileLevelBox* PaintBox1;
  QLabel* LabelBlockRssiCnt;
  QLabel* ImageOK;
  QLabel* ImageInfo;

  // The command menu and what its commands need: the workbench (null: the
  // commands queue nothing) and the operator's dialogs.
  QMenu* CntMenu1 = nullptr;
  QAction* pmUseRetrans = nullptr;
  // The receiver menu of the receiver count: which radio block the tile's
  // commands go through ("Любой ТДВ-Э", the strongest, or one receiver).
  QMenu* PopupMenu1 = nullptr;
  QAction* pmAnyTdve = nullptr;
  QAction* pmMax = nullptr;
  // Rebuilds the receiver items and the check marks from the record.
  void PopupMenu1Popup();
  // A receiver menu item was chosen: its tag becomes the choice.
  void pmMaxClick(QAction* item);
  radio_counters::CounterWorkbench* bench = nullptr;
  TTileOperator& op() { return *op_; }
  void SetBench(radio_counters::CounterWorkbench* workbench, TFastIniFile* ini);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  radio_counters::MeterTile& data_;
  std::unique_ptr<TTileOperator> op_;
  QActionGroup* receiver_group_ = nullptr;
  std::vector<QAction*> receiver_items_;
};

// The number label's room check of the tile record: whether "№" and the
// identifier fit the label of a large tile.
bool TileIdFits(const std::string& caption);
