#include "devkit/ui/param_grid.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTableWidget>

#include "foundation/ui/grid_export.h"

namespace devkit {

ParamCellDelegate::ParamCellDelegate(QTableWidget* grid, std::function<bool()> fresh)
    : QStyledItemDelegate(grid), grid_(grid), fresh_(std::move(fresh)) {}

void ParamCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  DrawParamGridCell(*painter, grid_, index.column(), index.row(), option.rect,
                    (option.state & QStyle::State_Selected) != 0, fresh_ && fresh_());
}

void SetUpParamGrid(QTableWidget* grid, std::function<bool()> fresh) {
  grid->setObjectName("StringGrid1");
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setItemDelegate(new ParamCellDelegate(grid, std::move(fresh)));
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
}

GridExportMenu AddGridExportMenu(QWidget* owner, QTableWidget* grid, const std::string& sheet_name,
                                 const char* csv_caption) {
  GridExportMenu m;
  m.menu = new QMenu(owner);
  m.menu->setObjectName("PopupMenu1");
  m.to_text = m.menu->addAction("Экспорт в текстовый файл");
  m.to_text->setObjectName("pmToText");
  m.to_csv = m.menu->addAction(QString::fromUtf8(csv_caption));
  m.to_csv->setObjectName("pmToExcel");
  m.to_excel = m.menu->addAction("Экспорт в Microsoft Ecxel");
  m.to_excel->setObjectName("pmMicrosoftEcxel");
  QObject::connect(m.to_text, &QAction::triggered, owner, [owner, grid] { ExportGridToFile(owner, grid, false); });
  QObject::connect(m.to_csv, &QAction::triggered, owner, [owner, grid] { ExportGridToFile(owner, grid, true); });
  QObject::connect(m.to_excel, &QAction::triggered, owner,
                   [owner, grid, sheet_name] { ExportGridToExcel(owner, grid, sheet_name.c_str()); });
  QMenu* menu = m.menu;
  QObject::connect(grid, &QWidget::customContextMenuRequested, owner,
                   [menu, grid](const QPoint& at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
  return m;
}

}  // namespace devkit
