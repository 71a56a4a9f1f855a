#pragma once

class QAbstractItemView;
class QTabBar;
class QTabWidget;
class QWidget;

namespace foundation {

// Keeps the columns of a grid (a QTableWidget) or a list (a QTreeWidget)
// wide enough for their heads and for the longest text they hold: after
// each change of the texts a column grows to its contents; it never shrinks
// below the width it was given.
void KeepColumnsFitted(QAbstractItemView* view);

// The same for every grid and list the window holds now.
void KeepGridColumnsFitted(QWidget* window);

// Holds back the fits of KeepColumnsFitted while it lives, and fits the
// columns once when it ends: for a burst that changes every row in turn
// and lets the event loop run between its exchanges (a read of a whole
// table), which would otherwise fit all the rows again at each round.
class ColumnFitsHeld final {
 public:
  explicit ColumnFitsHeld(QAbstractItemView* view);
  ~ColumnFitsHeld();
  ColumnFitsHeld(const ColumnFitsHeld&) = delete;
  ColumnFitsHeld& operator=(const ColumnFitsHeld&) = delete;

 private:
  QAbstractItemView* view_;  // outlives the hold (a window's own view)
  bool outer_ = false;
};

// Grows the columns to their contents at once: for a window filled right
// before it is shown, whose texts must not wait for the next round of the
// event loop.
void FitColumnsNow(QAbstractItemView* view);

// Gives each column the width its head and its present texts need, wider
// or narrower than it was: for a view whose columns would otherwise start
// at the header's default width (too wide for "N", too narrow for a MAC),
// so that they share the view's width by what they hold. The texts added
// later widen them (KeepColumnsFitted, FitColumnsNow).
void ColumnsFromContents(QAbstractItemView* view);

// Keeps the view at least as wide as its columns (with its frame, its row
// heads and a vertical scroll bar), following every change of their widths:
// the layout or splitter the view stands in then gives it the room for every
// column rather than hiding some behind the scroll bar.
void KeepViewWideForColumns(QAbstractItemView* view);

// Widens the view's window, within the screen it is on, by what the view's
// columns need beyond the part of them the view shows: a column behind the
// scroll bar is a column the user does not see. For a window that is shown
// (its views laid out); returns whether every column is then in view.
bool WidenWindowForColumns(QAbstractItemView* view);

// The width the column needs for its head (when the head is shown) and its
// texts: for a window that shares its width among its columns.
int ColumnNeed(const QAbstractItemView* view, int column);

// Keeps every column of a grid or a list in view, for a window whose few
// columns hold texts of any length (a meter's values): each column grows
// to its head and texts (as KeepColumnsFitted); while the columns together
// are wider than the view, a column wider than its texts gives back the
// room it does not need (the last first), and what is still missing
// widens the view (its window grows with it) rather than leave a column
// behind the scroll bar. Done after each change of the texts and each
// resize of the view.
void KeepColumnsInView(QAbstractItemView* view);

// The same at once: for a window filled right before it is shown.
void FitColumnsInViewNow(QAbstractItemView* view);

// Marks a grid whose columns are a series wider than any screen (a month's
// days, a record's every value): they scroll sideways under the grid's
// horizontal scroll bar rather than widen the window. The caller says why
// in its comment. A window's check for texts out of sight lets such a grid
// hold columns beyond its viewport while its horizontal scroll bar is shown
// and usable; the columns and cells in view must still hold their texts.
void MarkColumnsScrollSideways(QAbstractItemView* view);

// Whether the grid carries that mark.
bool ColumnsScrollSideways(const QAbstractItemView* view);

// The name of the mark (a property of the view), for the checks that read
// it without linking this library.
inline constexpr char kColumnsScrollSidewaysMark[] = "ormixColumnsScrollSideways";

// Marks a tab bar with more pages than a screen can show side by side (a
// page for each kind of device): its tabs scroll under the bar's arrows
// rather than widen the window. The caller says why in its comment. Every
// other tab widget opens wide enough for all its captions. A window's check
// for texts out of sight lets such a bar hold tabs behind its arrows while
// the bar lies whole in the window; each caption must still be whole.
void MarkTabsScrollSideways(QTabBar* bar);
void MarkTabsScrollSideways(QTabWidget* tabs);

// Whether the bar carries that mark.
bool TabsScrollSideways(const QTabBar* bar);

// The name of the mark (a property of the bar), for the checks that read it
// without linking this library.
inline constexpr char kTabsScrollSidewaysMark[] = "ormixTabsScrollSideways";

}  // namespace foundation
