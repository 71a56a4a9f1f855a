#pragma once
// TFrameRtr: one retransmitter on the radio network page: its number and
// zone, its noise level and the number of neighbours from its table, the
// level at which a marked neighbour hears it, the mains failure and the
// mark of its ДГБ values; a click shows its neighbours and draws a red
// frame round it, the menu holds its commands. The workbench places it and
// gives it its side through hooks. It also shows a flashing activity mark
// for 30 s after the retransmitter's last packet, the number of radio
// blocks it relayed (the list in its hint), and its external tamper and
// case states.

#include <QColor>
#include <QFrame>

#include <functional>
#include <string>

#include "radio/retrans_network.h"

class QAction;
class QLabel;
class QMenu;

class TFrameRtr final : public QFrame {
  Q_OBJECT
 public:
  explicit TFrameRtr(QWidget* parent);

  // Shows the tile as the network holds it.
  void SetTile(const radio::RetransTile& tile);
  const BLOCK_ID& BlockId() const { return id_; }
  uint8_t Version() const { return version_; }

  // The workbench's side: a click, and the menu commands by their item.
  std::function<void(TFrameRtr*)> Clicked;
  // A click on the ДГБ information mark (ImageInfo) instead.
  std::function<void(TFrameRtr*)> InfoClicked;
  std::function<void(TFrameRtr*, const std::string& item)> Command;

  QLabel* Label1;
  QLabel* LabelId;
  QLabel* LabelZona;
  QLabel* LabelFon;
  QLabel* LabelRtrCnt;
  // The mark text (the level at which a marked neighbour is heard).
  QLabel* LabelInfo;
  QLabel* ImageInfo;
  QLabel* ImageLed;
  QLabel* LabelCnts;
  QLabel* ImageExTamper0;
  QLabel* ImageExTamper1;
  QLabel* ImageInTamper0;
  QLabel* ImageInTamper1;
  QMenu* PopupMenu1;
  // The items whose presence follows the firmware version.
  QAction* pmWakeUp = nullptr;
  QAction* pmAskDgb = nullptr;
  QAction* pmDgbUpdatePO = nullptr;
  // Shows or hides the version-bound items (done when the menu opens).
  void PopupMenu1Popup();

  // The frame as drawn: brush, pen and pen width; a red frame of width 3
  // after a click (ShowSelected) until the look next changes.
  QColor ShapeBrush() const { return brush_; }
  QColor ShapePen() const { return selected_ ? QColor(0xFF, 0, 0) : pen_; }
  int ShapePenWidth() const { return selected_ ? 3 : pen_width_; }
  void ShowSelected();

  static constexpr int kWidth = 146;
  static constexpr int kHeight = 88;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  BLOCK_ID id_;
  uint8_t version_ = 0;
  QColor brush_{0xFF, 0xFF, 0xB9};
  QColor pen_{0, 0, 0};
  int pen_width_ = 1;
  bool selected_ = false;
  int shown_mark_serial_ = -1;
};
