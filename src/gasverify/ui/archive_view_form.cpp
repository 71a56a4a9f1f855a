#include "gasverify/ui/archive_view_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/ui/grid_export.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "gasverify/ui/row_colour_delegate.h"

namespace gasverify_ui {

namespace {

using foundation::U;

}  // namespace

TViewArchiv::TViewArchiv(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("ViewArchiv");
  setWindowTitle(U("Архив"));
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  StringGrid1 = new QTableWidget(25, gasverify::kArchiveColumns, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->setVisible(false);
  StringGrid1->verticalHeader()->setVisible(false);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setItemDelegate(new RowColourDelegate(StringGrid1, false, 1, gasverify::kArchiveValidColour));
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto item = [this](const char* name, const char* caption, void (TViewArchiv::*run)()) {
    QAction* a = new QAction(U(caption), StringGrid1);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
    StringGrid1->addAction(a);
  };
  item("pmToText", "Экспорт в текстовый файл", &TViewArchiv::pmToTextClick);
  item("pmToExcel", "Экспорт в CSV - файл для Microsoft Excel и Open Office", &TViewArchiv::pmToExcelClick);
  item("pmMicrosoftEcxel", "Экспорт в Microsoft Ecxel", &TViewArchiv::pmMicrosoftEcxelClick);
  top->addWidget(StringGrid1);
  // The window's least width is the grid's: it grows with what the
  // columns need (a least width of the window itself would hold it back).
  StringGrid1->setMinimumWidth(400);
  // The vertical scroll bar coming or going changes the room in view.
  foundation::KeepColumnsInView(StringGrid1);
  resize(640, 520);
  LoadFormParams(this);
  const auto heads = gasverify::ArchiveHeads(true, false);
  for (int c = 0; c < gasverify::kArchiveColumns; ++c) SetCell(0, c, heads[static_cast<size_t>(c)]);
  FitColumns();
}

void TViewArchiv::SetCell(int row, int column, const std::string& text) {
  QTableWidgetItem* item = StringGrid1->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    StringGrid1->setItem(row, column, item);
  }
  item->setText(U(text));
}

bool TViewArchiv::ShowTitle(const gasverify::ArchiveSource& meter, bool daily) {
  gas_meter_ = meter.kind == gasverify::kIrbasMeterKind;
  setWindowTitle(U(gasverify::ArchiveCaption(gas_meter_, daily, meter.id)));
  const auto heads = gasverify::ArchiveHeads(gas_meter_, daily);
  for (int c = 1; c < gasverify::kArchiveColumns; ++c) SetCell(0, c, heads[static_cast<size_t>(c)]);
  return daily ? meter.has_daily : meter.has_hourly;
}

void TViewArchiv::ShowArchiveRecord(int row, std::span<const uint8_t> buffer, size_t record) {
  const auto cells = gasverify::ArchiveRecordCells(buffer, record, gas_meter_);
  SetRowColour(StringGrid1, row, cells ? gasverify::kArchiveValidColour : gasverify::kArchiveInvalidColour);
  if (!cells) return;
  for (int c = 0; c < 7; ++c) SetCell(row, c + 2, (*cells)[static_cast<size_t>(c)]);
}

void TViewArchiv::ShowHourlyArchive(const gasverify::ArchiveSource& meter) {
  if (!ShowTitle(meter, false)) return;
  const int hour = current_hour >= 0 ? current_hour : QTime::currentTime().hour();
  const std::vector<gasverify::ArchiveRow> rows = gasverify::HourlyArchiveRows(meter.hour_index, hour);
  StringGrid1->setRowCount(static_cast<int>(rows.size()) + 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    SetCell(row, 0, rows[i].number);
    SetCell(row, 1, rows[i].label);
    ShowArchiveRecord(row, meter.hourly, rows[i].record);
  }
  FitColumns();
}

void TViewArchiv::ShowDailySelection(const gasverify::ArchiveSource& meter) {
  if (!ShowTitle(meter, true)) return;
  const QDate day = today.isValid() ? today : QDate::currentDate();
  const std::vector<gasverify::ArchiveRow> rows = gasverify::DailySelectionRows(meter.day_offsets, day);
  StringGrid1->setRowCount(static_cast<int>(rows.size()) + 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    SetCell(row, 0, rows[i].number);
    SetCell(row, 1, rows[i].label);
    ShowArchiveRecord(row, meter.daily, rows[i].record);
  }
  FitColumns();
}

void TViewArchiv::FitColumns() {
  const QFontMetrics metrics(StringGrid1->font());
  const int first = metrics.horizontalAdvance(QStringLiteral("  0990  "));
  // The window's width is shared among the columns, but a column is never
  // narrower than its title and its longest text: the grid scrolls sideways
  // instead of cutting them.
  StringGrid1->setColumnWidth(0, std::max(first, foundation::ColumnNeed(StringGrid1, 0)));
  const int each = std::max(1, (width() - first - 12) / 8);
  for (int c = 1; c < gasverify::kArchiveColumns; ++c)
    StringGrid1->setColumnWidth(c, std::max(each, foundation::ColumnNeed(StringGrid1, c)));
  // A share wider than its texts gives back what the others need, and the
  // window never gets narrower than every column's need: no column hides
  // behind the scroll bar. Only once the grid is laid out: before, its
  // viewport keeps its first size, and the room it has is not known.
  if (StringGrid1->isVisible()) foundation::FitColumnsInViewNow(StringGrid1);
}

void TViewArchiv::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitColumns();
}

void TViewArchiv::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first resize comes before the grid is laid out: its room in view
  // (with the vertical scroll bar the rows ask for) is known only now.
  FitColumns();
}

void TViewArchiv::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  QWidget::closeEvent(event);
}

void TViewArchiv::pmToTextClick() { ExportGridToFile(this, StringGrid1, false); }
void TViewArchiv::pmToExcelClick() { ExportGridToFile(this, StringGrid1, true); }
void TViewArchiv::pmMicrosoftEcxelClick() {
  ExportGridToExcel(this, StringGrid1, windowTitle().toStdString().c_str());
}

TViewArchiv* ShowArchiveWindow(QWidget* owner, const gasverify::ArchiveSource& meter, bool daily) {
  auto* view = new TViewArchiv(owner);
  view->setAttribute(Qt::WA_DeleteOnClose, true);
  if (daily)
    view->ShowDailySelection(meter);
  else
    view->ShowHourlyArchive(meter);
  view->show();
  return view;
}

}  // namespace gasverify_ui
