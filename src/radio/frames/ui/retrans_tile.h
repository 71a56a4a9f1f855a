#pragma once
// TFrameRtr: one retransmitter on the radio network page: its number and
// zone, its noise level and the number of neighbours from its table, the
// level at which a marked neighbour hears it, the mains failure mark and
// its ДГБ values; a click shows its neighbours, the menu holds its
// commands. The workbench places it and gives it its side through hooks.
// It also shows a flashing activity mark for 30 s after the
// retransmitter's last packet, the number of radio blocks it relayed (the
// list in its hint), and its external tamper and case states.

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
  // A click on the ДГБ information (LabelDgb) instead.
  std::function<void(TFrameRtr*)> InfoClicked;
  std::function<void(TFrameRtr*, const std::string& item)> Command;

  QLabel* LabelId;
  QLabel* LabelZona;
  QLabel* LabelFon;
  QLabel* LabelCount;
  QLabel* LabelNeighbour;
  QLabel* LabelNo220;
  QLabel* LabelDgb;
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

  static constexpr int kWidth = 180;
  static constexpr int kHeight = 96;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  BLOCK_ID id_;
  uint8_t version_ = 0;
};
