/*
 * Draws the pictures of tree nodes, keeps a tree wide enough for its names, fills the device tree
 * and limits what may be dropped on the zone tree. FillEquipmentTree turns nodes into items that
 * carry their data and icon indexes in roles of column 0, and NodeIcon draws the picture from
 * those indexes. The width is measured by FitTreeToNames, called directly after a fill and
 * otherwise through a timer that KeepTreeWideForNames ties to the model's changes. ZoneTree
 * inserts nothing on a drop: it passes the node under the cursor to on_drop, and the owner does
 * the rest.
 */
#include "editors/ui/special_edit_widgets.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

#include "foundation/ui/wait_cursor.h"

namespace editors_ui {

namespace {

// The same index means different things in the two trees: 2 is red in the device tree, but falls
// to the default green in the zone tree.
QColor StateColour(int state_icon, bool zone_tree) {
  if (!zone_tree) return state_icon == 2 ? QColor(Qt::red) : QColor(Qt::darkGreen);
  switch (state_icon) {
    case 3: return QColor(Qt::red);         // triggered
    case 4: return QColor(Qt::gray);        // polling off
    case 5: return QColor(Qt::darkYellow);  // fault
    case 6: return QColor(Qt::magenta);     // alarm
    default: return QColor(Qt::green);      // normal
  }
}

}  // namespace

// The picture has two fixed halves: the state circle on the left and the node's own sign from x =
// 18. A negative state leaves the left half transparent, so the signs of all nodes stay in line. A
// tree must use an icon size of 34 by 16 to show it unscaled.
QIcon NodeIcon(int icon, int state_icon, bool zone_tree) {
  QPixmap pixmap(34, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  if (state_icon >= 0) {
    p.setBrush(StateColour(state_icon, zone_tree));
    p.setPen(Qt::black);
    p.drawEllipse(3, 3, 10, 10);
  }
  QRect box(18, 1, 14, 14);
  if (zone_tree) {
    p.setBrush(icon == 1 ? QColor(Qt::darkBlue) : QColor(Qt::white));
    p.setPen(Qt::darkBlue);
    p.drawRect(box.adjusted(1, 3, -1, -1));
    // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half circle.
    p.drawArc(QRect(21, 1, 8, 8), 0, 180 * 16);
  } else if (icon == 32 || icon == 33) {
    p.setBrush(icon == 33 ? QColor(Qt::blue) : QColor(Qt::lightGray));
    p.setPen(Qt::darkGray);
    p.drawRect(box.adjusted(2, 2, -2, -2));
  } else {
    // Multiplying by 37 moves neighbouring types apart in hue: type 1 gives 37, type 2 gives 74,
    // and type 10 gives 370, which wraps to 10.
    p.setBrush(QColor::fromHsv((icon * 37) % 360, 120, 230));
    p.setPen(Qt::black);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, QString::number(icon));
  }
  return QIcon(pixmap);
}

namespace {

// Marks a tree that is already wired up, so that a repeated call does not connect its signals
// twice.
constexpr char kWideForNames[] = "ormix_wide_for_names";

// The tree's least width from the names shown now: the column's width for
// its widest name (with its indentation and picture), the tree's frame and
// its vertical scroll bar.
void FitTreeToNames(QTreeWidget* tree) {
  // The cast is needed because QTreeView makes sizeHintForColumn protected while its base class
  // has it public.
  const int column = std::max(tree->header()->length(), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0));
  const int bar = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
  // The scroll bar is counted even while hidden, so its appearance does not cover a name. A column
  // of 200, a frame of 1 and a bar of 16 need 218.
  const int need = column + 2 * tree->frameWidth() + bar;
  if (tree->minimumWidth() != need) tree->setMinimumWidth(need);
}

}  // namespace

void KeepTreeWideForNames(QTreeWidget* tree) {
  if (tree->property(kWideForNames).toBool()) return;
  tree->setProperty(kWideForNames, true);
  // A stretched last section would make the header as long as the tree is wide, and the fit would
  // then measure the tree instead of the names.
  tree->header()->setStretchLastSection(false);
  tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // Names change in bursts (a tree filled, a zone's members added): one fit
  // after the burst, on the next round of the event loop.
  auto* pending = new QTimer(tree);
  pending->setSingleShot(true);
  pending->setInterval(0);
  QPointer<QTreeWidget> guarded(tree);
  QObject::connect(pending, &QTimer::timeout, tree, [guarded] {
    if (guarded) FitTreeToNames(guarded);
  });
  // Starting a timer that is already pending restarts it, which is how many signals end in a
  // single fit.
  auto schedule = [pending] { pending->start(); };
  QAbstractItemModel* model = tree->model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::dataChanged, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::modelReset, pending, schedule);
  QObject::connect(tree, &QTreeView::expanded, pending, schedule);
  QObject::connect(tree, &QTreeView::collapsed, pending, schedule);
  FitTreeToNames(tree);
}

void FillEquipmentTree(QTreeWidget* tree, const std::vector<editors::TreeNode>& nodes) {
  TWaitCursor wait;
  // This silences the tree's own signals, such as itemChanged, so that a fill is not taken for a
  // renaming. The model's signals still pass, and the view follows the new rows.
  const QSignalBlocker blocker(tree);
  tree->setUpdatesEnabled(false);
  tree->clear();
  KeepTreeWideForNames(tree);
  auto make = [](const editors::TreeNode& node, QTreeWidgetItem* item) {
    item->setText(0, QString::fromStdString(node.text));
    item->setData(0, kNodeDataRole, node.data);
    item->setData(0, kNodeIconRole, node.icon);
    item->setData(0, kNodeStateIconRole, node.state_icon);
    item->setIcon(0, NodeIcon(node.icon, node.state_icon, false));
    item->setData(0, Qt::ForegroundRole, node.has_legend ? QBrush(Qt::blue) : QBrush());
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
  };
  // Two levels are built, devices and their channels; children of a channel node would not be
  // read.
  for (const editors::TreeNode& node : nodes) {
    auto* device = new QTreeWidgetItem(tree);
    make(node, device);
    for (const editors::TreeNode& child : node.children) make(child, new QTreeWidgetItem(device));
  }
  tree->setUpdatesEnabled(true);
  FitTreeToNames(tree);  // the names whole at once
}

ZoneTree::ZoneTree(QWidget* parent) : QTreeWidget(parent) {
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DropOnly);
}

void ZoneTree::dragEnterEvent(QDragEnterEvent* event) {
  // The source is the widget of this program where the drag began, and null for a drag from
  // another program, so with `source` set a foreign drag is refused.
  if (event->source() == source) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void ZoneTree::dragMoveEvent(QDragMoveEvent* event) {
  // The base class is not called, so its check of the position does not run and the empty area
  // below the nodes accepts a drop too.
  if (event->source() == source) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void ZoneTree::dropEvent(QDropEvent* event) {
  if (event->source() != source) {
    event->ignore();
    return;
  }
  // With a move action the device tree would remove the dragged node from itself once the drop
  // ended; a copy leaves it in place.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // itemAt gives null over the empty area, so on_drop must cope with a null target.
  if (on_drop) on_drop(itemAt(event->position().toPoint()));
}

}  // namespace editors_ui
