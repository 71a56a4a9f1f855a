/*
 * Shows the received packets of one radio meter as a live grid, with up to two of its columns
 * drawn as time graphs. rows_ holds the data, and the table and chart are views of it: grid row 0
 * carries the titles, and data row i stands at grid row i + 1. AddPacket hands a packet to rows_,
 * rewrites the grid, extends the graphs, recolours and, with autosave on, appends the row to the
 * file. Deleting a row or changing a graph column refills the chart from rows_ and then recolours
 * the grid. The constructor reads the settings from the ini section and closeEvent writes them
 * back.
 */
#include "radiocounters/ui/par_monitor_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/stored_choice.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/chart_setup.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/late_charts.h"
#include "foundation/float_pattern.h"
#include "foundation/ui/qt_text.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "radio/packet_format.h"
#include "radiocounters/ui/coloured_grid.h"

// The constructor points this at the newest monitor. closeEvent and the destructor clear it only
// while it still names the window going away, so closing an older monitor leaves a newer one
// registered.
TParMonitor* ParMonitor = nullptr;

namespace {
constexpr const char* kMonitorSection = "ParMonitor";
// Colours are kept as 0xBBGGRR with red in the low byte: 255 is pure red, 0xFF0000 pure blue, and
// 0xFF8000 becomes QColor(0, 128, 255), a light blue. Read the colour literals below in that
// order.
QColor MonitorBgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
}  // namespace

// The order of construction matters: the grid painter is given pmUseColoring, so the menu comes
// before it, and pmGradientClick needs both the gradient action and the two background colours in
// place.
TParMonitor::TParMonitor(QWidget* owner, uint8_t kind, uint32_t block, TFastIniFile* ini, const std::string& folder)
    : QWidget(owner, Qt::Window), rows_(kind, block), ini_(ini ? ini : ParamsIni), folder_(folder.empty() ? DataFolder : folder) {
  setObjectName("ParMonitor");
  // Closing destroys the window, so a monitor must be created with new, and a pointer kept
  // elsewhere is invalid after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(900, 400);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new QHBoxLayout;
  outer->addLayout(body, 1);
  // One title row and one blank data row are the least the grid ever has; WriteGrid keeps the same
  // minimum. The titles live in an ordinary row, which is why both real headers are hidden.
  StringGrid1 = new QTableWidget(2, radio_counters::kParMonitorColumns, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  // Fitted, the grid keeps its width at the left and the chart takes the
  // rest.
  body->addWidget(StringGrid1, 0, Qt::AlignLeft);
  PanelChart = new QWidget(this);
  PanelChart->setObjectName("PanelChart");
  auto* chart_layout = new QVBoxLayout(PanelChart);
  auto* labels = new QHBoxLayout;
  Label0 = new QLabel(foundation::U("Парам 1"), PanelChart);
  Label1 = new QLabel(foundation::U("Парам 2"), PanelChart);
  labels->addWidget(Label0);
  labels->addWidget(Label1);
  chart_layout->addLayout(labels);
  Chart = foundation::MakeTimeChart(PanelChart, "Chart");
  Chart->SetTimeAxis("dd.MM.yy hh:mm", Qt::black);
  Chart->AddSeries(foundation::U("График 1"), {});
  Chart->AddSeries(foundation::U("График 2"), {});
  chart_layout->addWidget(Chart->Widget(), 1);
  LabelInfo = chart_pictures::MakeInfoLabel(Chart->Widget(), "LabelInfo");
  Chart->OnMouseMove([this] { LabelInfo->hide(); });
  // The chart reports the clicked value, not its index. NearestPoint finds the index in the
  // series, and MapToPosition turns the value into the position where the label goes.
  Chart->OnPointClicked([this](int series, const QPointF& point) {
    const QPointF at = Chart->MapToPosition(series, point);
    ChartClickSeries(series, foundation::NearestPoint(Chart->Points(series), point), static_cast<int>(at.x()),
                     static_cast<int>(at.y()));
  });
  body->addWidget(PanelChart, 1);
  PanelChart->hide();
  auto* status = new QHBoxLayout;
  outer->addLayout(status);
  for (int i = 0; i < 3; ++i) {
    StatusBar1[i] = new QLabel(this);
    StatusBar1[i]->setObjectName(QString("StatusBar1_%1").arg(i));
    // Only the third label, which carries the file path, stretches; the first two take the width
    // of their texts.
    status->addWidget(StatusBar1[i], i == 2 ? 1 : 0);
  }

  // ini_ can still be null when neither the argument nor ParamsIni is set. Each setting then takes
  // the same default it would have for a missing key.
  const bool have = ini_ != nullptr;
  PopupMenu1 = new QMenu(this);
  // The tick is set before any handler is connected, and setChecked does not emit triggered in any
  // case. Restoring a setting therefore has no effect by itself, and its consequences are applied
  // by hand further down.
  const auto item = [this](const char* name, const char* caption, bool checkable, bool on) {
    QAction* a = PopupMenu1->addAction(foundation::U(caption));
    a->setObjectName(name);
    a->setCheckable(checkable);
    a->setChecked(on);
    return a;
  };
  pmShowNew = item("pmShowNew", "Перемещать указатель на новое сообщение", true,
                   have ? ini_->ReadBool(kMonitorSection, "ShowNew", true) : true);
  pmUseColoring = item("pmUseColoring", "Цветовая раскраска", true, have ? ini_->ReadBool(kMonitorSection, "UseColor", true) : true);
  // A graph column's body cells carry a strip in the graph's colour.
  StringGrid1->setItemDelegate(new radio_counters_ui::ColouredGridPainter(
      StringGrid1, pmUseColoring, [this](int column) -> std::optional<uint32_t> {
        // A slot holding 0 is free. Without the > 0 test column 0 would match a free slot and be
        // painted as a graph column.
        for (int g = 0; g < 2; ++g)
          if (graph_columns_[g] > 0 && graph_columns_[g] == column) return graph_colors_[g];
        return std::nullopt;
      }));
  pmOnTop = item("pmOnTop", "Поверх остальных окон", true, have ? ini_->ReadBool(kMonitorSection, "OnTop", false) : false);
  // Starts ticked in each monitor: the state is neither read from the settings nor stored in
  // closeEvent.
  pmTemp05 = item("pmTemp05", "Температура 0,5 градуса", true, true);
  pmAutoSize = item("pmAutoSize", "Авторазмер", true, have ? ini_->ReadBool(kMonitorSection, "AutoSize", true) : true);
  pmShowGraph = item("pmShowGraph", "График", false, false);
  PopupMenu1->addSeparator();
  pmAutoSave = item("pmAutoSave", ("Сохранять данные монитора в файл " + MonitorFileName()).c_str(), true,
                    have ? ini_->ReadBool(kMonitorSection, "AutoSave", true) : true);
  pmDelMonFile = item("pmDelMonFile", ("Очистить файл " + MonitorFileName()).c_str(), false, false);
  pmDel = item("pmDel", "Удалить текущую строку", false, false);
  PopupMenu1->addSeparator();
  pmMicrosoftExcell = item("pmMicrosoftExcell", "Экспорт в Microsoft Excell", false, false);
  pmText = item("pmText", "Экспорт в текстовый файл", false, false);
  pmCSV = item("pmCSV", "Экспорт в CSV - файл для Microsoft Excel и Open Office", false, false);
  // The defaults are red for the first graph and blue for the second, in the 0xBBGGRR order.
  graph_colors_[0] = have ? foundation::ReadStoredColour(*ini_, kMonitorSection, "Color0", 255) : 255;
  graph_colors_[1] = have ? foundation::ReadStoredColour(*ini_, kMonitorSection, "Color1", 0xFF0000) : 0xFF0000;
  graph_columns_[0] = have ? ini_->ReadInteger(kMonitorSection, "GraphCol0", 0) : 0;
  graph_columns_[1] = have ? ini_->ReadInteger(kMonitorSection, "GraphCol1", 0) : 0;
  // Columns 0 to 2 cannot be graphed, and an index past the last column would read beyond the end
  // of a row in RebuildChart. A stored value outside the range becomes 0, the mark of a free slot.
  for (int& c : graph_columns_)
    if (c < 3 || c >= radio_counters::kParMonitorColumns) c = 0;
  start_color_ = have ? foundation::ReadStoredColour(*ini_, kMonitorSection, "StartColor", 0xFFFFFF) : 0xFFFFFF;
  end_color_ = have ? foundation::ReadStoredColour(*ini_, kMonitorSection, "EndColor", 0xFF8000) : 0xFF8000;
  if (have) {
    // A size no font can take keeps the window's own.
    const int size = ini_->ReadInteger(kMonitorSection, "FontSize", font().pointSize());
    if (size >= 4 && size <= 72) {
      QFont f = font();
      f.setPointSize(size);
      setFont(f);
    }
  }

  PopupMenuChart = new QMenu(this);
  PopupMenuChart->setObjectName("PopupMenuChart");
  const auto chart_item = [this](const char* name, const char* caption) {
    QAction* a = PopupMenuChart->addAction(foundation::U(caption));
    a->setObjectName(name);
    return a;
  };
  pmColor1 = chart_item("pmColor1", "Цвет графика 1");
  pmColor2 = chart_item("pmColor2", "Цвет графика 2");
  PopupMenuChart->addSeparator();
  pmGradient = chart_item("pmGradient", "Градиентная заливка");
  pmGradient->setCheckable(true);
  pmGradient->setChecked(have ? ini_->ReadBool(kMonitorSection, "Gradient", true) : true);
  pmColorUp = chart_item("pmColorUp", "Цвет фона верхний");
  pmColorDown = chart_item("pmColorDown", "Цвет фона нижний");
  PopupMenuChart->addSeparator();
  pmExport = chart_item("pmExport", "Экспорт в файл");
  pmCopy = PopupMenuChart->addMenu(foundation::U("Копировать в буфер обмена"));
  pmCopy->setObjectName("pmCopy");
  const auto copy_item = [this](const char* name, const char* caption) {
    QAction* a = pmCopy->addAction(foundation::U(caption));
    a->setObjectName(name);
    return a;
  };
  pmCopyBMP = copy_item("pmCopyBMP", "Картинку в формате BMP");
  pmCopyWMF = copy_item("pmCopyWMF", "Векторную картинку WMF");
  pmCopyEMF = copy_item("pmCopyEMF", "Векторную картинку EMF");
  connect(pmExport, &QAction::triggered, this, [this] { pmExportClick(); });
  connect(pmCopyBMP, &QAction::triggered, this, [this] { chart_pictures::CopyChartImage(Chart); });
  // Both metafile items copy the chart through the same SVG call, so a change there affects the
  // two alike.
  connect(pmCopyWMF, &QAction::triggered, this, [this] { chart_pictures::CopyChartSvg(Chart); });
  connect(pmCopyEMF, &QAction::triggered, this, [this] { chart_pictures::CopyChartSvg(Chart); });
  connect(pmColor1, &QAction::triggered, this, [this] { pmColor1Click(); });
  connect(pmColor2, &QAction::triggered, this, [this] { pmColor2Click(); });
  connect(pmGradient, &QAction::triggered, this, [this] { pmGradientClick(); });
  connect(pmColorUp, &QAction::triggered, this, [this] { pmColorUpClick(); });
  connect(pmColorDown, &QAction::triggered, this, [this] { pmColorDownClick(); });
  // With the custom policy a right click on the chart raises this signal and opens the chart's own
  // menu, instead of travelling on to contextMenuEvent, which opens the grid's menu.
  Chart->Widget()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Chart->Widget(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuChart->popup(Chart->Widget()->mapToGlobal(at)); });
  // Applies the restored background through the handler, since restoring the tick did not trigger
  // it.
  pmGradientClick();

  connect(pmUseColoring, &QAction::triggered, this, [this] { Repaint(); });
  connect(pmOnTop, &QAction::triggered, this, [this](bool on) {
    // Changing a window flag hides a window that is on screen, so show() must follow or the
    // monitor would vanish at the click.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    show();
  });
  // Only the flag in rows_ changes here; the grid is not rewritten until the next packet or
  // deletion.
  connect(pmTemp05, &QAction::triggered, this, [this](bool on) { rows_.temp05 = on; });
  connect(pmAutoSize, &QAction::triggered, this, [this](bool on) {
    if (on) FormResize();
  });
  // Works on the title pressed last. last_title_column_ starts at 0, which ToggleGraphColumn
  // ignores, so the item does nothing until a title has been pressed.
  connect(pmShowGraph, &QAction::triggered, this, [this] { ToggleGraphColumn(last_title_column_); });
  connect(pmAutoSave, &QAction::triggered, this, [this](bool on) {
    StatusBar1[2]->setText(on ? foundation::U("Файл: " + MonitorFilePath()) : QString());
  });
  connect(pmDelMonFile, &QAction::triggered, this, [this] { pmDelMonFileClick(); });
  connect(pmDel, &QAction::triggered, this, [this] { pmDelClick(); });
  connect(pmMicrosoftExcell, &QAction::triggered, this, [this] {
    const std::string sheet = windowTitle().toStdString() + " " +
                              QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss").toStdString();
    ExportGridToExcel(this, StringGrid1, sheet.c_str());
  });
  connect(pmText, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, false); });
  connect(pmCSV, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, true); });
  // A press of any button on a title from column 3 on is remembered for the menu's graph item, but
  // only the left button toggles the graph at once. A right press thus picks the column and leaves
  // the choice to the menu.
  connect(StringGrid1, &QTableWidget::cellPressed, this, [this](int row, int column) {
    if (row != 0 || column <= 2) return;
    last_title_column_ = column;
    if (QApplication::mouseButtons() & Qt::LeftButton) ToggleGraphColumn(column);
  });

  ShowTitles();
  setWindowTitle(foundation::U(rows_.Caption()));
  StatusBar1[1]->setText(foundation::U("Номер: " + radio::BlockIdToText(BLOCK_ID::FromValue(rows_.block()))));
  // The menu handler fills or clears this label on a click; the restored tick needs the same done
  // here.
  if (pmAutoSave->isChecked()) StatusBar1[2]->setText(foundation::U("Файл: " + MonitorFilePath()));
  if (have) foundation::LoadForm(*ini_, kMonitorSection, this);
  // Applies the restored tick, which on its own changes no window flag.
  if (pmOnTop->isChecked()) setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Needed even before the first packet: a restored graph column gets its pen and caption and
  // makes the chart panel visible.
  RebuildChart();
  ParMonitor = this;
}

// Covers a monitor destroyed without a close event, for example together with its owner.
TParMonitor::~TParMonitor() {
  if (ParMonitor == this) ParMonitor = nullptr;
}

// Items are created on the first call and only given new texts later, so the colours set by
// Repaint survive. FormResize calls this too, which keeps the titles current at each fitting.
void TParMonitor::ShowTitles() {
  const auto titles = rows_.Titles();
  for (int c = 0; c < radio_counters::kParMonitorColumns; ++c) {
    auto* item = StringGrid1->item(0, c);
    if (!item) {
      item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignCenter);
      StringGrid1->setItem(0, c, item);
    }
    item->setText(foundation::U(titles[static_cast<size_t>(c)]));
  }
  StatusBar1[0]->setText(foundation::U(rows_.StatusText()));
}

// Rewrites each data row, so the same code serves an added and a deleted row. The row count is the
// data plus one but at least 2: five rows of data give 6, none gives 2. Columns are only widened
// here; narrowing is left to FormResize.
void TParMonitor::WriteGrid() {
  const auto& rows = rows_.rows();
  const int before = StringGrid1->rowCount();
  StringGrid1->setRowCount(std::max<int>(2, static_cast<int>(rows.size()) + 1));
  // A new row takes the title row's height.
  for (int r = before; r < StringGrid1->rowCount(); ++r) StringGrid1->setRowHeight(r, StringGrid1->rowHeight(0));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < radio_counters::kParMonitorColumns; ++c) {
      const int row = static_cast<int>(r) + 1;
      auto* item = StringGrid1->item(row, c);
      if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        StringGrid1->setItem(row, c, item);
      }
      const QString text = foundation::U(rows[r][static_cast<size_t>(c)]);
      item->setText(text);
      // The two extra spaces are measured with the text to leave a margin in the cell.
      const int width = StringGrid1->fontMetrics().horizontalAdvance(text + "  ");
      if (StringGrid1->columnWidth(c) < width) StringGrid1->setColumnWidth(c, width);
    }
  }
  // When the last data row is deleted, grid row 1 remains because of the minimum of two and would
  // still show the old texts.
  if (rows.empty()) {
    for (int c = 0; c < radio_counters::kParMonitorColumns; ++c)
      if (auto* item = StringGrid1->item(1, c)) item->setText(QString());
  }
}

// A refused packet leaves the grid, the chart and the file untouched. The kind is noted before the
// call because an accepted packet may change it, and the titles then have to be written again.
void TParMonitor::AddPacket(const BUFFER_PACKET& packet, double time) {
  const uint8_t kind = rows_.kind();
  if (!rows_.AddPacket(packet, time)) return;
  if (rows_.kind() != kind) ShowTitles();
  WriteGrid();
  // The size is also the newest row's grid index, as the titles occupy row 0: with 3 rows of data
  // the newest is grid row 3.
  const int newest = static_cast<int>(rows_.rows().size());
  if (pmShowNew->isChecked()) StringGrid1->selectRow(newest);
  // The newest row's values join the graphs.
  double t = 0;
  // This reference points into rows_ and is used down to the autosave, so nothing in between may
  // add or delete rows.
  const auto& row = rows_.rows().back();
  // The texts in columns 1 and 2 give the point its time. When no time can be made of them the row
  // gets no point, but it is still coloured and saved.
  if (radio_counters::MonitorRowTime(row[1], row[2], t)) {
    for (int g = 0; g < 2; ++g) {
      const int c = graph_columns_[g];
      // An empty cell adds no point at all, so a value that was not received does not appear as
      // zero.
      if (c > 0 && !row[static_cast<size_t>(c)].empty())
        Chart->Append(g, foundation::DateTimeToMsecs(t), static_cast<double>(TextToFloat(row[static_cast<size_t>(c)])));
    }
  }
  // Must come after WriteGrid: the fill of a cell depends on whether it has text and on which row
  // is the newest, so the previous newest row loses its mark here.
  Repaint();
  // A file that cannot be written leaves the row unsaved, as the monitor
  // has always done; the rows stay in the grid.
  if (pmAutoSave->isChecked()) radio_counters::AppendParMonitorRow(MonitorFilePath(), row);
  if (pmAutoSize->isChecked()) FormResize();
}

// Colours each cell afresh from its text, its row and the graph slots, so it has to run after a
// change to any of these. With colouring off, empty brushes remove the colours set on the items
// earlier.
void TParMonitor::Repaint() {
  const bool color = pmUseColoring->isChecked();
  StringGrid1->setStyleSheet(color ? "QTableWidget { background: #C0C0C0; }" : "QTableWidget { background: white; }");
  const int newest = static_cast<int>(rows_.rows().size());
  for (int r = 0; r < StringGrid1->rowCount(); ++r) {
    for (int c = 0; c < StringGrid1->columnCount(); ++c) {
      QTableWidgetItem* item = StringGrid1->item(r, c);
      if (!item) continue;
      if (!color) {
        item->setBackground(QBrush());
        item->setForeground(QBrush());
        continue;
      }
      uint32_t fill = 0xFFFFFF;
      QColor text = Qt::black;
      // Gives the slot, 0 or 1, that draws this column, or -1 for neither. The c > 0 test keeps a
      // free slot from claiming column 0.
      const int graph = c == graph_columns_[0] && c > 0 ? 0 : c == graph_columns_[1] && c > 0 ? 1 : -1;
      if (r == 0 || c == 0) {
        fill = 0xEFEFEF;
        if (r == 0 && graph >= 0) {
          fill = graph_colors_[graph];
          text = Qt::white;
        }
      } else {
        if (!item->text().isEmpty()) fill = 0xD7FFD7;
        // The mark overrides the pale green, so empty cells of the newest row are bright too. With
        // no data newest is 0, the title row, which never reaches this branch, and nothing is
        // marked.
        if (pmShowNew->isChecked() && r == newest) fill = 0x00FF00;
      }
      item->setBackground(MonitorBgr(fill));
      item->setForeground(text);
    }
  }
}

// A graphed column is taken off; a new one goes to the first slot if that is free, else to the
// second, replacing what was there. From {0, 0}, clicks on 4, 5 and 6 give {4, 0}, {4, 5} and {4,
// 6}; a click on 4 then gives {0, 6}, and one on 5 gives {5, 6}.
void TParMonitor::ToggleGraphColumn(int column) {
  if (column <= 2 || column >= radio_counters::kParMonitorColumns) return;
  if (graph_columns_[0] == column) graph_columns_[0] = 0;
  else if (graph_columns_[1] == column) graph_columns_[1] = 0;
  else if (graph_columns_[0] == 0) graph_columns_[0] = column;
  else graph_columns_[1] = column;
  RebuildChart();
  Repaint();
}

// Empties both series and fills them again from rows_, so it is correct after any change of rows,
// columns or colours. AddPacket avoids it and appends only the new point.
void TParMonitor::RebuildChart() {
  Chart->Clear(0);
  Chart->Clear(1);
  Label0->setText(foundation::U("Парам 1"));
  Label1->setText(foundation::U("Парам 2"));
  // With both slots free there is nothing to draw, and hiding the panel leaves the grid alone in
  // the window.
  if (graph_columns_[0] == 0 && graph_columns_[1] == 0) {
    PanelChart->hide();
    return;
  }
  for (int g = 0; g < 2; ++g) {
    foundation::ChartPen pen;
    pen.color = MonitorBgr(graph_colors_[g]);
    Chart->SetSeriesPen(g, pen);
  }
  const auto titles = rows_.Titles();
  for (const auto& row : rows_.rows()) {
    double t = 0;
    if (!radio_counters::MonitorRowTime(row[1], row[2], t)) break;
    for (int g = 0; g < 2; ++g) {
      const int c = graph_columns_[g];
      if (c > 0 && !row[static_cast<size_t>(c)].empty())
        Chart->Append(g, foundation::DateTimeToMsecs(t), static_cast<double>(TextToFloat(row[static_cast<size_t>(c)])));
    }
  }
  QLabel* labels[2] = {Label0, Label1};
  for (int g = 0; g < 2; ++g) {
    // A free slot keeps the default caption set above; index 0 would otherwise put the title of
    // column 0 there.
    if (graph_columns_[g] == 0) continue;
    labels[g]->setText(foundation::U(titles[static_cast<size_t>(graph_columns_[g])]));
    // name() gives #rrggbb, so the stored 255 becomes #ff0000 once MonitorBgr has turned the byte
    // order.
    labels[g]->setStyleSheet(QString("color: %1").arg(MonitorBgr(graph_colors_[g]).name()));
  }
  PanelChart->show();
}

// ChooseColor works directly on the stored colour and returns false when none was chosen. Both
// redraws are needed: RebuildChart renews the pen and the caption, Repaint the title cell.
void TParMonitor::EditGraphColor(int graph) {
  if (!foundation::ChooseColor(graph_colors_[graph])) return;
  RebuildChart();
  Repaint();
}

// Also the common way to reapply the background: the constructor and both colour handlers call it
// once its inputs have changed.
void TParMonitor::pmGradientClick() {
  foundation::ApplyChartGradient(Chart, {pmGradient->isChecked(), start_color_, end_color_});
}

// The gradient runs from bottom to top, so the upper colour is the end colour and the lower one
// the start.
void TParMonitor::pmColorUpClick() {
  if (foundation::ChooseColor(end_color_)) pmGradientClick();
}

void TParMonitor::pmColorDownClick() {
  if (foundation::ChooseColor(start_color_)) pmGradientClick();
}

// Unlike WriteGrid, this sets each width from 3 on outright, so a column shrinks again when its
// longest text is gone. Columns 0 to 2 keep the width they have.
void TParMonitor::FormResize() {
  ShowTitles();
  // Measured in a 10-point font whatever the window's size.
  QFont measure = StringGrid1->font();
  measure.setPointSize(10);
  const QFontMetrics fm(measure);
  for (int c = 3; c < radio_counters::kParMonitorColumns; ++c) {
    int width = 0;
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
      if (const QTableWidgetItem* item = StringGrid1->item(r, c)) width = std::max(width, fm.horizontalAdvance(item->text() + "  "));
    StringGrid1->setColumnWidth(c, width);
  }
  // The grid as wide as its columns, the chart taking the rest.
  int total = 10;
  for (int c = 0; c < StringGrid1->columnCount(); ++c) total += StringGrid1->columnWidth(c);
  // The difference between the grid and its viewport is what the frame and a visible scroll bar
  // take. Columns of 490 in all make total 500 with the spare 10, and with 18 taken by frame and
  // bar the grid becomes 518 wide.
  StringGrid1->setFixedWidth(total + StringGrid1->width() - StringGrid1->viewport()->width());
  const QFontMetrics titles(StringGrid1->font());
  int height = 0;
  for (int c = 0; c < StringGrid1->columnCount(); ++c)
    if (const QTableWidgetItem* item = StringGrid1->item(0, c)) height = std::max(height, titles.boundingRect(item->text()).height());
  // Four pixels are added to the tallest title, so a text height of 17 gives rows of 21.
  for (int r = 0; r < StringGrid1->rowCount(); ++r) StringGrid1->setRowHeight(r, height + 4);
}

// An index out of range is ignored, and the label stays as it was.
void TParMonitor::ChartClickSeries(int series, int point, int x, int y) {
  if (series < 0 || series >= Chart->SeriesCount()) return;
  const QList<QPointF> points = Chart->Points(series);
  if (point < 0 || point >= points.size()) return;
  const QPointF p = points[point];
  // The x values are milliseconds since the epoch, as DateTimeToMsecs supplied them when the point
  // was appended.
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(p.x()));
  const QString text = QString::fromStdString(foundation::FormatFloatPattern("0.0", p.y())) + "  " +
                       QString::number(when.date().day()) + " " + foundation::ShortMonthName(when.date().month()) +
                       " " + when.time().toString("hh:mm:ss");
  chart_pictures::ShowInfoLabel(LabelInfo, text, x, y, Chart->Widget()->width());
}

void TParMonitor::pmDelClick() {
  DialogRequest ask;
  ask.caption = "Внимание!";
  ask.text = "Действительно удалить текущую строку?...";
  ask.flags = MB_YESNO;
  if (foundation::RunDialog(ask).button != IDYES) return;
  // Read after the question, so the row deleted is the one current when Yes is pressed.
  // currentRow() is -1 with no current cell and 0 on the title row, and with no data the blank row
  // 1 is past the size; all three are refused. Grid row 3 is data row 2.
  const int row = StringGrid1->currentRow();
  if (row < 1 || row > static_cast<int>(rows_.rows().size())) return;
  rows_.DeleteRow(static_cast<size_t>(row - 1));
  // The grid is rewritten first because Repaint takes the cell texts from it.
  WriteGrid();
  RebuildChart();
  Repaint();
}

// Removes the whole file instead of emptying it; the rows on screen stay.
void TParMonitor::pmDelMonFileClick() {
  DialogRequest ask;
  ask.caption = "Внимание!";
  ask.text = "Действительно очистить файл автосохранения?...";
  ask.flags = MB_YESNO;
  if (foundation::RunDialog(ask).button != IDYES) return;
  std::remove(MonitorFilePath().c_str());
}

// The settings are taken from the live actions and window, so they have to be stored here, before
// the close leads to destruction.
void TParMonitor::closeEvent(QCloseEvent* event) {
  if (ini_) {
    foundation::StoreForm(*ini_, kMonitorSection, this);
    ini_->WriteBool(kMonitorSection, "ShowNew", pmShowNew->isChecked());
    ini_->WriteBool(kMonitorSection, "UseColor", pmUseColoring->isChecked());
    ini_->WriteBool(kMonitorSection, "OnTop", pmOnTop->isChecked());
    ini_->WriteInteger(kMonitorSection, "Color0", static_cast<int>(graph_colors_[0]));
    ini_->WriteInteger(kMonitorSection, "Color1", static_cast<int>(graph_colors_[1]));
    ini_->WriteInteger(kMonitorSection, "GraphCol0", graph_columns_[0]);
    ini_->WriteInteger(kMonitorSection, "GraphCol1", graph_columns_[1]);
    ini_->WriteBool(kMonitorSection, "AutoSave", pmAutoSave->isChecked());
    ini_->WriteBool(kMonitorSection, "AutoSize", pmAutoSize->isChecked());
    ini_->WriteInteger(kMonitorSection, "StartColor", static_cast<int>(start_color_));
    ini_->WriteInteger(kMonitorSection, "EndColor", static_cast<int>(end_color_));
    ini_->WriteBool(kMonitorSection, "Gradient", pmGradient->isChecked());
    ini_->WriteInteger(kMonitorSection, "FontSize", font().pointSize());
  }
  // Qt defers the deletion that follows a close, so the global is cleared now and not left to the
  // destructor.
  if (ParMonitor == this) ParMonitor = nullptr;
  QWidget::closeEvent(event);
}

void TParMonitor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TParMonitor::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }

bool TParMonitor::pmExportClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.text = "Bitmaps (*.bmp)|*.bmp|Metafiles (*.wmf)|*.wmf|Enhanced Metafiles (*.emf)|*.emf";
  request.value = "bmp";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return false;
  // The extension, in any case, chooses the kind: a metafile name gets the
  // chart as a vector (SVG) document, any other name a bitmap.
  std::string ext;
  const size_t dot = answer.value.find_last_of('.');
  const size_t slash = answer.value.find_last_of('/');
  // A dot counts only after the last slash: "/data.v1/chart" has no extension and gets a bitmap,
  // while "/data/chart.WMF" yields ".WMF", lowered to ".wmf" below.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = answer.value.substr(dot);
  // The parameter is unsigned char because tolower is undefined for the negative values a plain
  // char may hold.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string bytes;
  if (ext == ".wmf" || ext == ".emf") {
    const QByteArray svg = chart_pictures::ChartSvg(Chart);
    bytes.assign(svg.constData(), static_cast<size_t>(svg.size()));
  } else {
    bytes = chart_pictures::ImageFileBytes(chart_pictures::ChartImage(Chart), "BMP");
  }
  // No bytes means that the picture could not be made. It is reported like a failed write, and an
  // existing file is not replaced by an empty one.
  if (bytes.empty() || !sys::WriteFileAtomically(answer.value, bytes)) {
    foundation::MessageBoxText("Не удалось записать файл " + answer.value, MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}
