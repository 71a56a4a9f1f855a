/*
 * Shows a panel's signals and control channels in two state tables and two change logs, all fed
 * from core_. Refresh() is the one path from the core to the widgets; the constructor, the poll
 * tick and the context menu all go through it. Edited names travel the other way, from the tables
 * to the core, when BtnOkClick() runs. OpenKzaSignals() picks an equipment row and hands it to
 * ShowZaTestForm(), which builds the window from that row and runs it modally.
 */
#include "lines/ui/za_test_form.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include "controllers/udp_connection.h"
#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "lines/line_test_conventions.h"
#include "lines/ui/line_block_form.h"
#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/site_list.h"
#include "ui_za_test_form.h"

TZaTestForm* ZaTestForm = nullptr;

namespace {

using foundation::U;

constexpr int kZaGrids = 4;
constexpr int kZaWidths = 3 * kZaGrids;

devkit::PollWindowSetup ZaFrameSetup() {
  devkit::PollWindowSetup frame;
  frame.timer_ms = lines::KzaPanel::kTimerMs;
  frame.holds_connection = true;
  return frame;
}

lines::KzaPanel::Params ZaParams(const std::string& title, uint8_t address, uint8_t row, uint32_t dispatcher,
                                 uint8_t point, int signal_count, const std::string& signal_file,
                                 const std::string& control_file) {
  lines::KzaPanel::Params p;
  p.title = title;
  p.address = address;
  p.row = row;
  p.dispatcher = dispatcher;
  p.point = point;
  p.signal_count = signal_count;
  p.signal_file = signal_file;
  p.control_file = control_file;
  return p;
}

// The background of a row by its state: "?" lime, "ВКЛ" yellow, else white.
lines::Colour ZaRowColour(const QString& state) {
  if (state == "?") return lines::Colour::kLime;
  if (state == QString::fromUtf8("ВКЛ")) return lines::Colour::kYellow;
  return lines::Colour::kWhite;
}

// Takes the state from the text in column 2, so that text has to be set before the call. A row
// without a state cell turns white, and cells that do not exist are skipped.
void ZaPaintRow(QTableWidget* grid, int row) {
  const QTableWidgetItem* state = grid->item(row, 2);
  const QColor colour = lines::ScreenColour(ZaRowColour(state ? state->text() : QString()));
  for (int c = 0; c < grid->columnCount(); ++c)
    if (QTableWidgetItem* item = grid->item(row, c)) item->setBackground(colour);
}

// Table items are editable by default, so the flag is removed for cells the user must not change.
// The item has no owner until setItem() hands it to a table.
QTableWidgetItem* ZaCell(const QString& text, bool editable) {
  auto* item = new QTableWidgetItem(text);
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

// Fixes the column order the rest of the code relies on by index: 0 number or time, 1 name, 2
// state. The column count goes first because header labels are applied only to columns that exist.
void ZaPrepareGrid(QTableWidget* grid, const char* first) {
  grid->setColumnCount(3);
  grid->setHorizontalHeaderLabels({U(first), U("Название"), U("Состояние")});
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // A selected cell is blue, whatever its row's state.
  grid->setStyleSheet("QTableWidget::item:selected { background: #0000FF; color: white; }");
}

}  // namespace

TZaTestForm::TZaTestForm(QWidget* owner, const std::string& title, uint8_t address, uint8_t row,
                         uint32_t dispatcher, uint8_t point, int signal_count, const std::string& signal_file,
                         const std::string& control_file)
    : devkit::TPollWindow(owner, ZaFrameSetup()),
      ui_(std::make_unique<Ui::TZaTestForm>()),
      core_(ZaParams(title, address, row, dispatcher, point, signal_count, signal_file, control_file)) {
  ui_->setupUi(this);
  ui_->MainLayout->addWidget(StatusPanels());
  LabelIdentity = ui_->LabelIdentity;
  LabelTime = ui_->LabelTime;
  LabelControlStatus = ui_->LabelControlStatus;
  ShapeLink = ui_->ShapeLink;
  GridSignals = ui_->GridSignals;
  GridSignalLog = ui_->GridSignalLog;
  GridControls = ui_->GridControls;
  GridControlLog = ui_->GridControlLog;
  BtnOk = ui_->BtnOk;
  BtnClose = ui_->BtnClose;

  // Automatic refresh stays on unless the link is a telephone line or a UDP link whose time-out is
  // above 1000 ms: 1000 keeps the timer, 1001 stops it. With no connection, or a network text that
  // does not parse, the timer stays allowed.
  TZVDConnection* connection = CurrentConnection;
  if (connection && link_layer::IsTelephoneLineKind(connection->kind())) timer_allowed_ = false;
  if (auto* udp = dynamic_cast<TUDPConnection*>(connection)) {
    controllers::SNetworkText text;
    if (controllers::ParseNetworkText(udp->network_text(), controllers::NetworkTextForm::kPortTimeout, &text) &&
        text.timeout_ms > 1000)
      timer_allowed_ = false;
  }

  const lines::KzaPanel::Params& p = core_.params();
  setWindowTitle(U("Сигналы КЗА из ФНВ: " + p.title));
  ui_->LabelDispatcher->setText(U("Диспетчерская №" + std::to_string(p.dispatcher)));
  ui_->LabelPoint->setText(U("Пункт №" + std::to_string(p.point)));
  ui_->LabelSignalFile->setText(U("Файл названий сигналов: " + p.signal_file));
  ui_->LabelControlFile->setText(U("Файл названий каналов управления: " + p.control_file));
  LabelIdentity->setText(U(core_.ReadIdentity()));

  ZaPrepareGrid(GridSignals, "№");
  ZaPrepareGrid(GridSignalLog, "Время");
  ZaPrepareGrid(GridControls, "№");
  ZaPrepareGrid(GridControlLog, "Время");
  // Table row i stands for signal i in the core, though it is shown as i + 1. signal_names() must
  // hold at least signal_count entries, as it is indexed without a check. Each state cell is
  // created here because FillStates() later uses it without a null test.
  GridSignals->setRowCount(p.signal_count);
  for (int i = 0; i < p.signal_count; ++i) {
    GridSignals->setItem(i, 0, ZaCell(QString::number(i + 1), false));
    GridSignals->setItem(i, 1, ZaCell(U(core_.signal_names()[static_cast<size_t>(i)]), true));
    GridSignals->setItem(i, 2, ZaCell("?", false));
    ZaPaintRow(GridSignals, i);
  }
  GridControls->setRowCount(lines::KzaPanel::kControls);
  for (int i = 0; i < lines::KzaPanel::kControls; ++i) {
    GridControls->setItem(i, 0, ZaCell(QString::number(i + 1), false));
    GridControls->setItem(i, 1, ZaCell(U(core_.control_names()[static_cast<size_t>(i)]), true));
    GridControls->setItem(i, 2, ZaCell("?", false));
    ZaPaintRow(GridControls, i);
  }

  for (QTableWidget* grid : {GridSignals, GridSignalLog, GridControls, GridControlLog}) {
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes in viewport coordinates, hence the mapping through viewport(). The grid
    // is captured by value, so each handler keeps its own table and only the control table offers
    // switching.
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
      QMenu menu(this);
      menu.addAction(U("Обновить..."), this, [this] { Refresh(); });
      if (grid == GridControls) menu.addAction(U("Переключить канал управления"), this, [this] { SwitchControlClick(); });
      menu.exec(grid->viewport()->mapToGlobal(at));
    });
  }
  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });

  // The tables must be filled by now, as Refresh() may write to their state cells. The timer is
  // stopped after StartPolling() so that the stop has the last word; the menu's refresh still
  // works then.
  Refresh();
  StartPolling();
  if (!timer_allowed_) PollTimer()->stop();
}

TZaTestForm::~TZaTestForm() = default;

// Widths lie in one array, three per table, at g * 3 + c: column 1 of GridControls (g = 2) is
// element 7. The array starts as zeros and a width of 4 or less is ignored, so a column with no
// usable stored width keeps its current one.
void TZaTestForm::LoadPlacement() {
  int32_t widths[kZaWidths] = {};
  LoadFormParams(this, widths, kZaWidths);
  const QTableWidget* grids[kZaGrids] = {GridSignals, GridSignalLog, GridControls, GridControlLog};
  for (int g = 0; g < kZaGrids; ++g)
    for (int c = 0; c < 3; ++c)
      if (widths[g * 3 + c] > 4) const_cast<QTableWidget*>(grids[g])->setColumnWidth(c, widths[g * 3 + c]);
}

void TZaTestForm::SavePlacement() const {
  int32_t widths[kZaWidths] = {};
  // The table order must match the one in LoadPlacement(), or widths would come back on the wrong
  // tables.
  const QTableWidget* grids[kZaGrids] = {GridSignals, GridSignalLog, GridControls, GridControlLog};
  for (int g = 0; g < kZaGrids; ++g)
    for (int c = 0; c < 3; ++c) widths[g * 3 + c] = grids[g]->columnWidth(c);
  SaveFormParams(this, widths, kZaWidths);
}

void TZaTestForm::FillStates(QTableWidget* grid, bool signal_grid) {
  for (int i = 0; i < grid->rowCount(); ++i) {
    grid->item(i, 2)->setText(U(signal_grid ? core_.SignalState(i) : core_.ControlState(i)));
    ZaPaintRow(grid, i);
  }
}

// The table's row count doubles as the read position in the log: with 5 rows shown and 7 entries,
// entries 5 and 6 are added. This holds only while the log grows at its end and rows are neither
// removed nor reordered; a log that is not longer adds nothing.
void TZaTestForm::AppendLog(QTableWidget* grid, const std::vector<lines::PanelChange>& log) {
  for (size_t i = static_cast<size_t>(grid->rowCount()); i < log.size(); ++i) {
    const int row = grid->rowCount();
    grid->insertRow(row);
    grid->setItem(row, 0, ZaCell(U(log[i].time), false));
    grid->setItem(row, 1, ZaCell(U(log[i].name), false));
    grid->setItem(row, 2, ZaCell(U(log[i].state), false));
    ZaPaintRow(grid, row);
  }
}

void TZaTestForm::Refresh() {
  // When the core returns false, every widget keeps what it showed before.
  if (!core_.Refresh()) return;
  AppendLog(GridSignalLog, core_.signal_log());
  AppendLog(GridControlLog, core_.control_log());
  // State cells are rewritten only when the core flags that table, whereas the logs above find
  // their new entries by themselves.
  if (core_.signals_redrawn()) FillStates(GridSignals, true);
  if (core_.controls_redrawn()) FillStates(GridControls, false);
  if (!core_.control_status_text().empty()) LabelControlStatus->setText(U(core_.control_status_text()));
  lines::PaintBackground(ShapeLink, core_.lamp());
  LabelTime->setText(U(core_.time_text()));
  ShowStatus(core_.status_text());
}

void TZaTestForm::SwitchControlClick() {
  const int row = GridControls->currentRow();
  // currentRow() is -1 when no cell is current, so the command then does nothing.
  if (row < 0 || row >= lines::KzaPanel::kControls) return;
  std::string error;
  // The state cell is not touched here; it changes in a Refresh() that finds the control states
  // redrawn.
  if (!core_.ToggleControl(row, &error)) ShowErrorMessage("Ошибка управления: %s !", error.c_str());
}

std::vector<std::string> TZaTestForm::GridNames(QTableWidget* grid) const {
  std::vector<std::string> names;
  for (int i = 0; i < grid->rowCount(); ++i) names.push_back(grid->item(i, 1)->text().toStdString());
  return names;
}

void TZaTestForm::BtnOkClick() {
  // Each path that SaveNames() returns gets its own error box, and the window is accepted
  // afterwards in either case.
  for (const std::string& path : core_.SaveNames(GridNames(GridSignals), GridNames(GridControls)))
    ShowErrorMessage("Ошибка записи файла: %s", path.c_str());
  accept();
}

namespace lines {

int ShowZaTestForm(QWidget* owner, int site_index, int row) {
  SZvdRow zvd;
  // A missing table or row gives the same result as a window the user cancels, so the caller
  // cannot tell them apart.
  if (!CurrentZvdList || !CurrentZvdList->GetRow(row, &zvd)) return QDialog::Rejected;
  const std::string legend = CurrentLegendList ? CurrentLegendList->GetText(static_cast<uint8_t>(row), 0) : "";
  const uint32_t dispatcher =
      site_index >= 0 && site_index < SiteCount ? static_cast<uint32_t>(SiteRecords[site_index].Address) : 0;
  // The panel address names both files: ADDR 5 gives "za5.txt" and "cntrl5.txt".
  const std::string number = std::to_string(zvd.ADDR);
  auto form = std::make_unique<TZaTestForm>(owner, legend, zvd.ADDR, static_cast<uint8_t>(row), dispatcher, zvd.RIGHT,
                                            KzaPanel::SignalCountOf(zvd.LEFT),
                                            GetObjectFilePath(site_index, "za" + number + ".txt"),
                                            GetObjectFilePath(site_index, "cntrl" + number + ".txt"));
  ZaTestForm = form.get();
  const int result = foundation::ExecModal(*form);
  form.reset();
  ZaTestForm = nullptr;
  return result;
}

void OpenKzaSignals(QWidget* owner, int site_index) {
  if (site_index < 0 || site_index >= SiteCount) return;
  if (!CurrentConnection) {
    ShowErrorMessage("Нет подключения !");
    return;
  }
  std::string refusal;
  // Only a failure that comes with a refusal text stops here; a failure with an empty text goes on
  // with the current table.
  if (!LoadSiteObjectCfg(GetObjectFilePath(site_index, "object.cfg"), &refusal) && !refusal.empty()) {
    ShowErrorMessage("%s", refusal.c_str());
    return;
  }
  constexpr uint8_t kKzaRowType = 17;
  std::vector<int> rows;
  std::string choices;
  for (int n = 0; n < CurrentZvdList->NextRowNumber(); ++n) {
    SZvdRow zvd;
    if (!CurrentZvdList->GetRow(n, &zvd) || zvd.TYPE != kKzaRowType) continue;
    // Keeps the row's number in the equipment table, not its place among the matches, because
    // ShowZaTestForm() looks the row up by it.
    rows.push_back(n);
    if (!choices.empty()) choices += "|";
    // Rows 3 and 7 with addresses 12 and 15 build "3: КЗА адрес 12,3|7: КЗА адрес 15,7", each
    // entry ending in its row number.
    choices += std::to_string(n) + ": КЗА адрес " + std::to_string(zvd.ADDR) + "," + std::to_string(n);
  }
  if (rows.empty()) {
    ShowErrorMessage("В таблице оборудования объекта нет КЗА !");
    return;
  }
  int row = rows.front();
  // A single match opens without a question; with several, the first is preselected and an empty
  // answer opens nothing.
  if (rows.size() > 1) {
    const std::string chosen = foundation::ChooseValue(choices, std::to_string(row), "");
    if (chosen.empty()) return;
    row = std::stoi(chosen);
  }
  ShowZaTestForm(owner, site_index, row);
}

}  // namespace lines
