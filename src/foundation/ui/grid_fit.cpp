#include "foundation/ui/grid_fit.h"

#include <algorithm>

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QPointer>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

namespace foundation {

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

void KeepColumnsFitted(QAbstractItemView* view) {
  if (!view || !view->model() || view->property("ormix_fitted").toBool()) return;
  view->setProperty("ormix_fitted", true);
  // Texts change in bursts (a whole read fills the grid): one fit after the
  // burst, on the next round of the event loop.
  auto* pending = new QTimer(view);
  pending->setSingleShot(true);
  pending->setInterval(0);
  QPointer<QAbstractItemView> guarded(view);
  QObject::connect(pending, &QTimer::timeout, view, [guarded] {
    if (guarded) FitColumnsNow(guarded);
  });
  QAbstractItemModel* model = view->model();
  auto schedule = [pending] { pending->start(); };
  QObject::connect(model, &QAbstractItemModel::dataChanged, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::columnsInserted, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::headerDataChanged, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::modelReset, pending, schedule);
  QObject::connect(model, &QAbstractItemModel::layoutChanged, pending, schedule);
  pending->start();
}

void KeepGridColumnsFitted(QWidget* window) {
  if (!window) return;
  for (QTableWidget* grid : window->findChildren<QTableWidget*>()) KeepColumnsFitted(grid);
  for (QTreeWidget* list : window->findChildren<QTreeWidget*>()) KeepColumnsFitted(list);
}

}  // namespace foundation
