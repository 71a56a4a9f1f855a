#pragma once
// The pieces of the controller and panel editor's window that are widgets
// of their own: the icons of its trees and the zone tree that takes drops
// from the device tree.

#include <QIcon>
#include <QTreeWidget>

#include <functional>
#include <vector>

#include "editors/special_editor.h"

namespace editors_ui {

// Roles of column 0 of the trees: the node data and the icon indexes.
inline constexpr int kNodeDataRole = Qt::UserRole;
inline constexpr int kNodeIconRole = Qt::UserRole + 1;
inline constexpr int kNodeStateIconRole = Qt::UserRole + 2;

// Each name of a tree whole: its column is as wide as the longest name
// shown, and the tree never narrower than its column (with its frame and its
// vertical scroll bar), following the column as nodes are filled, expanded
// or renamed: a name behind the tree's edge is a name the engineer does not
// read.
void KeepTreeWideForNames(QTreeWidget* tree);

// Fills the device tree from its nodes (devices with their channels; blue
// text for a node with a legend; texts editable, nodes draggable), under a
// wait cursor with the updates suspended.
void FillEquipmentTree(QTreeWidget* tree, const std::vector<editors::TreeNode>& nodes);

// The icon of a node from its indexes. Device tree: `icon` is the TYPE of a
// device, 32 or 33 an unused or used channel; `state_icon` 1 guard, 2 fire,
// -1 none. Zone tree (`zone_tree`): icons 0 and 1 (not armed, armed), state
// icons 2..6. The state icon is drawn left of the icon.
QIcon NodeIcon(int icon, int state_icon, bool zone_tree);

// The zone tree: accepts a drop only from `source`; the drop calls
// `on_drop` with the node under the drop point.
class ZoneTree : public QTreeWidget {
 public:
  explicit ZoneTree(QWidget* parent);
  QTreeWidget* source = nullptr;
  std::function<void(QTreeWidgetItem* target)> on_drop;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace editors_ui
