#pragma once

class QAbstractItemView;
class QWidget;

namespace foundation {

// Keeps the columns of a grid (a QTableWidget) or a list (a QTreeWidget)
// wide enough for their heads and for the longest text they hold: after
// each change of the texts a column grows to its contents; it never shrinks
// below the width it was given.
void KeepColumnsFitted(QAbstractItemView* view);

// The same for every grid and list the window holds now.
void KeepGridColumnsFitted(QWidget* window);

// Grows the columns to their contents at once: for a window filled right
// before it is shown, whose texts must not wait for the next round of the
// event loop.
void FitColumnsNow(QAbstractItemView* view);

// The width the column needs for its head (when the head is shown) and its
// texts: for a window that shares its width among its columns.
int ColumnNeed(const QAbstractItemView* view, int column);

}  // namespace foundation
