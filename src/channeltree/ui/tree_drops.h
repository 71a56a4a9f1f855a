#pragma once
// The channel windows' trees take drags from each other's trees as copies:
// the window that gave the node keeps it.

#include <functional>

class QEvent;
class QObject;
class QTreeWidget;
class QTreeWidgetItem;

namespace channels_ui {

// For an event of `tree`'s viewport: a drag over it is taken as a copy when
// `can_drop` says the source may be dropped (refused otherwise), and a drop
// goes to `drop` with the item under the pointer. True when the event was a
// drag or a drop and is done with.
bool TakeCopyDrops(QEvent* event, QTreeWidget* tree, const std::function<bool(QObject* source)>& can_drop,
                   const std::function<void(QObject* source, QTreeWidgetItem* target)>& drop);

}  // namespace channels_ui
