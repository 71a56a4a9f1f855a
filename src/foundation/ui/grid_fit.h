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

// The width a view needs to show every column whole beside its row heads,
// frame and vertical scroll bar (a stretched last column counted at what
// its texts need).
int ColumnsWidth(const QAbstractItemView* view);

// Keeps the view at least that wide, so that its window widens rather than
// hide a column behind the scroll bar: done by FitColumnsNow (and so for
// every grid KeepColumnsFitted looks after), and for a view whose columns
// are given fixed widths.
void KeepColumnsInView(QAbstractItemView* view);

}  // namespace foundation
