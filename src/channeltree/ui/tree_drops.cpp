/*
 * Answers the drag and drop events of a tree's viewport: the source decides whether a drag is
 * taken, and a drop passes the source and the target item to a callback.
 */
#include "channeltree/ui/tree_drops.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QTreeWidget>

namespace channels_ui {

bool TakeCopyDrops(QEvent* event, QTreeWidget* tree, const std::function<bool(QObject* source)>& can_drop,
                   const std::function<void(QObject* source, QTreeWidgetItem* target)>& drop) {
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (can_drop(drag->source())) {
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
    } else {
      drag->ignore();
    }
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* dropped = static_cast<QDropEvent*>(event);
    // Over empty space itemAt gives null, so the callback must accept a null target.
    drop(dropped->source(), tree->itemAt(dropped->position().toPoint()));
    dropped->setDropAction(Qt::CopyAction);
    dropped->accept();
    return true;
  }
  return false;
}

}  // namespace channels_ui
