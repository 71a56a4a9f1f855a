#pragma once
// TFrameRtr: one retransmitter on the radio network page: its number and
// zone, its noise level and the number of neighbours from its table, the
// level at which a marked neighbour hears it, the mains failure mark and
// its ДГБ values; a click shows its neighbours, the menu holds its
// commands. The workbench places it and gives it its side through hooks.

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
  QMenu* PopupMenu1;

  static constexpr int kWidth = 180;
  static constexpr int kHeight = 96;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  BLOCK_ID id_;
};
