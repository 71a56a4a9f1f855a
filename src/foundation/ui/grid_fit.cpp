#include "foundation/ui/grid_fit.h"

#include <algorithm>
#include <vector>

#include <QAbstractItemModel>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QStyle>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

namespace foundation {

void MarkColumnsScrollSideways(QAbstractItemView* view) {
  if (view) view->setProperty(kColumnsScrollSidewaysMark, true);
}

bool ColumnsScrollSideways(const QAbstractItemView* view) {
  return view && view->property(kColumnsScrollSidewaysMark).toBool();
}

void MarkTabsScrollSideways(QTabBar* bar) {
  if (!bar) return;
  bar->setUsesScrollButtons(true);  // the tabs beyond the bar are reached by its arrows
  bar->setProperty(kTabsScrollSidewaysMark, true);
}

void MarkTabsScrollSideways(QTabWidget* tabs) {
  if (tabs) MarkTabsScrollSideways(tabs->tabBar());
}

bool TabsScrollSideways(const QTabBar* bar) {
  return bar && bar->property(kTabsScrollSidewaysMark).toBool();
}

void FitColumnsNow(QAbstractItemView* view) {
  // A column narrower than its contents would cut the text, a wider one
  // keeps its width.
  if (auto* table = qobject_cast<QTableView*>(view)) {
    for (int column = 0; table->model() && column < table->model()->columnCount(); ++column) {
      if (table->isColumnHidden(column)) continue;
      const int width = table->columnWidth(column);
      table->resizeColumnToContents(column);  // the head and the texts
      if (table->columnWidth(column) < width) table->setColumnWidth(column, width);
    }
  } else if (auto* tree = qobject_cast<QTreeView*>(view)) {
    for (int column = 0; tree->model() && column < tree->header()->count(); ++column) {
      if (tree->isColumnHidden(column)) continue;
      const int width = tree->columnWidth(column);
      tree->resizeColumnToContents(column);
      if (tree->columnWidth(column) < width) tree->setColumnWidth(column, width);
    }
  }
}

void ColumnsFromContents(QAbstractItemView* view) {
  if (auto* table = qobject_cast<QTableView*>(view)) {
    for (int column = 0; table->model() && column < table->model()->columnCount(); ++column)
      if (!table->isColumnHidden(column)) table->resizeColumnToContents(column);
  } else if (auto* tree = qobject_cast<QTreeView*>(view)) {
    for (int column = 0; tree->model() && column < tree->header()->count(); ++column)
      if (!tree->isColumnHidden(column)) tree->resizeColumnToContents(column);
  }
}

void KeepViewWideForColumns(QAbstractItemView* view) {
  QHeaderView* header = nullptr;
  QHeaderView* rows = nullptr;
  if (auto* table = qobject_cast<QTableView*>(view)) {
    header = table->horizontalHeader();
    rows = table->verticalHeader();
  }
  if (auto* tree = qobject_cast<QTreeView*>(view)) header = tree->header();
  if (!header) return;
  QPointer<QAbstractItemView> guarded(view);
  auto follow = [guarded, header, rows] {
    if (!guarded) return;
    const int bar = guarded->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, guarded);
    const int heads = rows && !rows->isHidden() ? rows->sizeHint().width() : 0;
    guarded->setMinimumWidth(header->length() + heads + 2 * guarded->frameWidth() + bar);
  };
  QObject::connect(header, &QHeaderView::sectionResized, view, follow);
  QObject::connect(header, &QHeaderView::sectionCountChanged, view, follow);
  follow();
}

bool WidenWindowForColumns(QAbstractItemView* view) {
  QHeaderView* header = nullptr;
  if (auto* table = qobject_cast<QTableView*>(view)) header = table->horizontalHeader();
  if (auto* tree = qobject_cast<QTreeView*>(view)) header = tree->header();
  if (!header) return true;
  QWidget* window = view->window();
  // A window that shares its width among its columns hands the new width
  // out again on its resize: a few rounds settle it.
  for (int round = 0; round < 4; ++round) {
    const int missing = header->length() - view->viewport()->width();
    if (missing <= 0) return true;
    int room = missing;
    if (const QScreen* screen = window->screen())
      room = std::min(room, std::max(0, screen->availableGeometry().width() - window->frameGeometry().width()));
    if (room <= 0) return false;
    window->resize(window->width() + room, window->height());
    if (window->layout()) window->layout()->activate();
  }
  return header->length() <= view->viewport()->width();
}

int ColumnNeed(const QAbstractItemView* view, int column) {
  const QHeaderView* header = nullptr;
  if (auto* table = qobject_cast<const QTableView*>(view)) header = table->horizontalHeader();
  if (auto* tree = qobject_cast<const QTreeView*>(view)) header = tree->header();
  const int head = header && !header->isHidden() ? header->sectionSizeHint(column) : 0;
  return std::max(head, view->sizeHintForColumn(column));
}

namespace {

// The pending fit of KeepColumnsFitted, and the view's mark while a
// ColumnFitsHeld holds it back.
constexpr char kFitPending[] = "ormix_fit_pending";
constexpr char kFitsHeld[] = "ormix_fits_held";

}  // namespace

void KeepColumnsFitted(QAbstractItemView* view) {
  if (!view || !view->model() || view->property("ormix_fitted").toBool()) return;
  view->setProperty("ormix_fitted", true);
  // Texts change in bursts (a whole read fills the grid): one fit after the
  // burst, on the next round of the event loop.
  auto* pending = new QTimer(view);
  pending->setSingleShot(true);
  pending->setInterval(0);
  QPointer<QAbstractItemView> guarded(view);
  pending->setObjectName(kFitPending);
  QObject::connect(pending, &QTimer::timeout, view, [guarded] {
    if (guarded && !guarded->property(kFitsHeld).toBool()) FitColumnsNow(guarded);
  });
  QAbstractItemModel* model = view->model();
  // A fit already due covers this change too: restarting its timer would
  // only cost the burst's every row a round with the timer list.
  auto schedule = [pending] {
    if (!pending->isActive()) pending->start();
  };
  QObject::connect(model, &QAbstractItemModel::dataChanged, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::columnsInserted, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::headerDataChanged, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::modelReset, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::layoutChanged, pending, schedule);
  pending->start();
}

namespace {

// Schedules a fit of the columns in view when the viewport changes size.
class ViewportResizeWatch : public QObject {
 public:
  ViewportResizeWatch(QTimer* pending, QObject* parent) : QObject(parent), pending_(pending) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) pending_->start();
    return QObject::eventFilter(watched, event);
  }

 private:
  QTimer* pending_;
};

// What a column of a string grid needs beside ColumnNeed: an item that
// carries a font of its own (a bold row, a head row) may be drawn in it.
int ItemsNeed(const QAbstractItemView* view, int column) {
  const auto* grid = qobject_cast<const QTableWidget*>(view);
  if (!grid) return 0;
  // The delegate's margins, and the grid line the cell gives up.
  const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) +
                      (grid->showGrid() ? 1 : 0);
  int widest = 0;
  for (int row = 0; row < grid->rowCount() && row < 1000; ++row) {
    const QTableWidgetItem* item = grid->item(row, column);
    if (!item || item->text().isEmpty()) continue;
    const QFontMetrics metrics(item->font());
    for (const QString& line : item->text().split('\n'))
      widest = std::max(widest, metrics.horizontalAdvance(line) + margins);
  }
  return widest;
}

}  // namespace

void FitColumnsInViewNow(QAbstractItemView* view) {
  if (!view || !view->model()) return;
  QHeaderView* header = nullptr;
  if (auto* table = qobject_cast<QTableView*>(view)) header = table->horizontalHeader();
  if (auto* tree = qobject_cast<QTreeView*>(view)) header = tree->header();
  if (!header) return;
  // The view's own least width, before the columns asked for more.
  if (!view->property("ormix_own_least_width").isValid())
    view->setProperty("ormix_own_least_width", view->minimumWidth());
  const int own_least = view->property("ormix_own_least_width").toInt();
  std::vector<int> logical, need, width;
  int needs = 0, widths = 0;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int column = header->logicalIndex(visual);
    if (header->isSectionHidden(column)) continue;
    logical.push_back(column);
    need.push_back(std::max(ColumnNeed(view, column), ItemsNeed(view, column)));
    width.push_back(std::max(header->sectionSize(column), need.back()));
    needs += need.back();
    widths += width.back();
  }
  // A view not yet shown (on a page behind another) has not laid out its
  // viewport: its frame, row heads and scroll bar are counted instead.
  int extras = view->width() - view->viewport()->width();
  if (!view->isVisible()) {
    extras = 2 * view->frameWidth();
    if (auto* table = qobject_cast<QTableView*>(view); table && !table->verticalHeader()->isHidden())
      extras += table->verticalHeader()->sizeHint().width();
    if (view->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
      extras += view->verticalScrollBar()->sizeHint().width();
  }
  // Room a column does not need goes back, the last column's first (once
  // the view is laid out: before, its width is no room, and a column's need
  // may still change with the font the window gives it when shown).
  int excess = view->isVisible() ? widths - view->viewport()->width() : 0;
  for (size_t i = width.size(); i-- > 0 && excess > 0;) {
    const int take = std::min(excess, width[i] - need[i]);
    width[i] -= take;
    excess -= take;
  }
  for (size_t i = 0; i < logical.size(); ++i)
    if (header->sectionSize(logical[i]) != width[i]) header->resizeSection(logical[i], width[i]);
  // The view never narrower than its columns' needs with its frame, its
  // row heads and its scroll bar: the window widens to it.
  const int least = std::max(own_least, needs + extras);
  if (view->minimumWidth() != least) view->setMinimumWidth(least);
}

void KeepColumnsInView(QAbstractItemView* view) {
  if (!view || !view->model() || view->property("ormix_in_view").toBool()) return;
  view->setProperty("ormix_in_view", true);
  auto* pending = new QTimer(view);
  pending->setSingleShot(true);
  pending->setInterval(0);
  QPointer<QAbstractItemView> guarded(view);
  QObject::connect(pending, &QTimer::timeout, view, [guarded] {
    if (guarded) FitColumnsInViewNow(guarded);
  });
  QAbstractItemModel* model = view->model();
  // A fit already due covers this change too: restarting its timer would
  // only cost the burst's every row a round with the timer list.
  auto schedule = [pending] {
    if (!pending->isActive()) pending->start();
  };
  QObject::connect(model, &QAbstractItemModel::dataChanged, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::columnsInserted, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::columnsRemoved, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::headerDataChanged, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::modelReset, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::layoutChanged, pending, schedule);
  view->viewport()->installEventFilter(new ViewportResizeWatch(pending, view));
  pending->start();
}

namespace {

// What the held fits of a list remember between bursts: the width each
// column's head and texts needed at the last fit, -1 for a hidden column.
// Anything that could change a need forgets them: a change of the rows or
// the heads, a branch opened or closed, another picture size, font, style
// or screen.
// A burst that changed no text (a read that brought what the list shows)
// then gives each column its remembered need instead of measuring every
// row again.
class HeldFitNeeds final : public QObject {
 public:
  explicit HeldFitNeeds(QTreeView* tree) : QObject(tree), tree_(tree), model_(tree->model()) {
    setObjectName(kHeldFitNeeds);
    QAbstractItemModel* model = tree->model();
    auto forget = [this] { needs_.clear(); };
    connect(model, &QAbstractItemModel::dataChanged, this, forget);
    connect(model, &QAbstractItemModel::rowsInserted, this, forget);
    connect(model, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(model, &QAbstractItemModel::rowsMoved, this, forget);
    connect(model, &QAbstractItemModel::columnsInserted, this, forget);
    connect(model, &QAbstractItemModel::columnsRemoved, this, forget);
    connect(model, &QAbstractItemModel::columnsMoved, this, forget);
    connect(model, &QAbstractItemModel::headerDataChanged, this, forget);
    connect(model, &QAbstractItemModel::modelReset, this, forget);
    connect(model, &QAbstractItemModel::layoutChanged, this, forget);
    connect(tree, &QTreeView::expanded, this, forget);
    connect(tree, &QTreeView::collapsed, this, forget);
    connect(tree, &QAbstractItemView::iconSizeChanged, this, forget);
    connect(tree->header(), &QHeaderView::sectionCountChanged, this, forget);
  }
  static constexpr char kHeldFitNeeds[] = "ormix_held_fit_needs";

  // Fits the columns as FitColumnsNow, remembering the needs.
  void FitAndRemember() {
    needs_.clear();
    const QAbstractItemModel* model = tree_->model();
    // A list longer than the rows Qt measures is measured about the rows
    // in view: its needs change with the scrolling.
    const int precision = tree_->header()->resizeContentsPrecision();
    const QModelIndex root = tree_->rootIndex();
    const int rows = model ? model->rowCount(root) : 0;
    bool keep = model == model_ && (precision < 0 || rows < precision);
    // Only a flat list: the rows of a branch count among the measured ones.
    for (int row = 0; keep && row < rows; ++row) keep = !model->hasChildren(model->index(row, 0, root));
    std::vector<int> needs;
    for (int column = 0; model && column < tree_->header()->count(); ++column) {
      if (tree_->isColumnHidden(column)) {
        needs.push_back(-1);
        continue;
      }
      const int width = tree_->columnWidth(column);
      tree_->resizeColumnToContents(column);
      needs.push_back(tree_->columnWidth(column));
      if (tree_->columnWidth(column) < width) tree_->setColumnWidth(column, width);
    }
    if (!keep) return;
    needs_ = std::move(needs);
    font_ = tree_->font();
    style_ = tree_->style();
    dpi_ = tree_->logicalDpiY();
  }

  const QAbstractItemModel* model() const { return model_.data(); }

  // Gives each column its remembered need; false (nothing done) when the
  // needs are forgotten or may no longer hold.
  bool FitFromRemembered() {
    if (needs_.empty() || tree_->model() != model_ || tree_->style() != style_ || tree_->font() != font_ ||
        tree_->logicalDpiY() != dpi_ ||
        static_cast<int>(needs_.size()) != tree_->header()->count())
      return false;
    for (int column = 0; column < static_cast<int>(needs_.size()); ++column)
      if (tree_->isColumnHidden(column) != (needs_[column] < 0)) return false;
    for (int column = 0; column < static_cast<int>(needs_.size()); ++column)
      if (needs_[column] >= 0 && tree_->columnWidth(column) < needs_[column])
        tree_->setColumnWidth(column, needs_[column]);
    return true;
  }

 private:
  QTreeView* tree_;
  QPointer<const QAbstractItemModel> model_;  // the model whose signals are followed
  std::vector<int> needs_;
  QFont font_;
  const QStyle* style_ = nullptr;
  int dpi_ = 0;
};

}  // namespace

ColumnFitsHeld::ColumnFitsHeld(QAbstractItemView* view) : view_(view) {
  if (!view_ || view_->property(kFitsHeld).toBool()) return;
  outer_ = true;
  view_->setProperty(kFitsHeld, true);
}

ColumnFitsHeld::~ColumnFitsHeld() {
  if (!outer_) return;
  view_->setProperty(kFitsHeld, false);
  // The one fit of the burst, now; the pending one would only repeat it.
  if (auto* pending = view_->findChild<QTimer*>(kFitPending, Qt::FindDirectChildrenOnly)) pending->stop();
  auto* tree = qobject_cast<QTreeView*>(view_);
  if (!tree || !tree->model()) {
    FitColumnsNow(view_);
    return;
  }
  auto* needs = tree->findChild<HeldFitNeeds*>(HeldFitNeeds::kHeldFitNeeds, Qt::FindDirectChildrenOnly);
  if (needs && needs->model() != tree->model()) {
    delete needs;
    needs = nullptr;
  }
  if (!needs) needs = new HeldFitNeeds(tree);
  if (!needs->FitFromRemembered()) needs->FitAndRemember();
}

void KeepGridColumnsFitted(QWidget* window) {
  if (!window) return;
  for (QTableWidget* grid : window->findChildren<QTableWidget*>()) KeepColumnsFitted(grid);
  for (QTreeWidget* list : window->findChildren<QTreeWidget*>()) KeepColumnsFitted(list);
}

}  // namespace foundation
