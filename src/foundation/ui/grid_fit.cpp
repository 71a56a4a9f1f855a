#include "foundation/ui/grid_fit.h"

#include <algorithm>

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>

namespace foundation {

namespace {

// Grows each column to its contents; a column narrower than its contents
// would cut the text, a wider one keeps its width.
void GrowColumns(QTableWidget* grid) {
  for (int column = 0; column < grid->columnCount(); ++column) {
    if (grid->isColumnHidden(column)) continue;
    const int width = grid->columnWidth(column);
    grid->resizeColumnToContents(column);  // the head and the texts in view
    if (grid->columnWidth(column) < width) grid->setColumnWidth(column, width);
  }
}

}  // namespace

void KeepColumnsFitted(QTableWidget* grid) {
  if (!grid || grid->property("ormix_fitted").toBool()) return;
  grid->setProperty("ormix_fitted", true);
  // Texts change in bursts (a whole read fills the grid): one fit after the
  // burst, on the next round of the event loop.
  auto* pending = new QTimer(grid);
  pending->setSingleShot(true);
  pending->setInterval(0);
  QPointer<QTableWidget> guarded(grid);
  QObject::connect(pending, &QTimer::timeout, grid, [guarded] {
    if (guarded) GrowColumns(guarded);
  });
  QAbstractItemModel* model = grid->model();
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
}

}  // namespace foundation
