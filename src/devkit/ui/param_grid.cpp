/*
 * Dresses a table widget as a read-only parameter grid, hangs an export menu on it and makes the
 * hover-coloured buttons of a side panel. SetUpParamGrid and AddGridExportMenu work as a pair: the
 * first sets the context menu policy that lets the second's right-click connection fire. A button
 * gets its colours at creation and again from TrackSpeedButtonHover, which the hover filter has to
 * call, since nothing here connects the two.
 */
#include "devkit/ui/param_grid.h"

#include <QToolButton>
#include <QEvent>
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTableWidget>

#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_export.h"

namespace devkit {

ParamCellDelegate::ParamCellDelegate(QTableWidget* grid, std::function<bool()> fresh)
    : QStyledItemDelegate(grid), grid_(grid), fresh_(std::move(fresh)) {}

void ParamCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // fresh_ is asked at each paint, so a change in freshness shows only once the cell is repainted;
  // an empty function counts as not fresh.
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
  // A view does not own its delegate; this one is freed by the grid as its QObject parent.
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
  // The sheet name is captured as a copy because the action fires later, when the caller's string
  // may be gone.
  QObject::connect(m.to_excel, &QAction::triggered, owner,
                   [owner, grid, sheet_name] { ExportGridToExcel(owner, grid, sheet_name.c_str()); });
  QMenu* menu = m.menu;
  // For a scroll area the signal gives the point in viewport coordinates, hence the mapping
  // through the viewport and not the grid.
  QObject::connect(grid, &QWidget::customContextMenuRequested, owner,
                   [menu, grid](const QPoint& at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
  return m;
}

namespace {

// The caption colours: white, black while pointed at; on the light part of
// the grey gradient (where white cannot be read) black, blue while pointed
// at.
void ShowSpeedButtonCaption(QToolButton* button, bool pointed) {
  const bool light = foundation::OnLightGradient(button);
  const char* color = light ? (pointed ? "blue" : "black") : (pointed ? "black" : "white");
  const QString sheet = QString("QToolButton { color: %1; background: transparent; border: none; }").arg(color);
  // Setting a style sheet restyles the widget even when the text is the same, and Move and Show
  // events can come often, so an unchanged sheet is skipped.
  if (button->styleSheet() != sheet) button->setStyleSheet(sheet);
}

}  // namespace

QToolButton* MakeSpeedButton(QWidget* panel, const char* name, const char* caption, int standard_icon,
                             QObject* hover_filter) {
  auto* button = new QToolButton(panel);
  button->setObjectName(name);
  button->setText(QString::fromUtf8(caption));
  button->setIcon(panel->style()->standardIcon(static_cast<QStyle::StandardPixmap>(standard_icon)));
  button->setIconSize(QSize(32, 32));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  ShowSpeedButtonCaption(button, false);
  button->installEventFilter(hover_filter);
  return button;
}

void TrackSpeedButtonHover(QObject* watched, QEvent* event) {
  auto* button = qobject_cast<QToolButton*>(watched);
  // Objects other than tool buttons are ignored, so a filter may pass on every event it sees.
  if (!button) return;
  if (event->type() == QEvent::Enter) ShowSpeedButtonCaption(button, true);
  if (event->type() == QEvent::Leave) ShowSpeedButtonCaption(button, false);
  // A button placed or moved on its panel: the colours of its new place.
  if (event->type() == QEvent::Move || event->type() == QEvent::Show)
    ShowSpeedButtonCaption(button, button->underMouse());
}

}  // namespace devkit
