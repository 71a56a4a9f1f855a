/*
 * Polls a meter through a Merc200Session and shows the session's Values in a grid, with a second
 * dialog for choosing which reads take part. Each timer tick runs one PollPass, and ShowRows
 * redraws the grid from Values. User actions reach the meter through the session too: a
 * load-control choice is left in PendingLoadControl with the timer started, while the two table
 * buttons read into a separate table window. The poll and the table readings share busy_, which
 * keeps a new one from starting during another.
 */
#include "electricity/ui/merc200_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "electricity/ui/par_table_form.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/wait_cursor.h"
#include "link/serial_log.h"
#include "services/current_connection.h"

TMerc200* Merc200 = nullptr;
TM200Cmd* M200Cmd = nullptr;

namespace {

constexpr const char* kMerc200Section = "Merc200";

electricity::MeterWindowSetup Merc200Setup(bool is200) {
  const std::string model = is200 ? "Меркурий-200" : "Меркурий-203";
  electricity::MeterWindowSetup setup;
  setup.section = kMerc200Section;
  setup.log_file = "Merc200.log";
  setup.log_item = "Вести журнал обмена с электросчетчиком Меркурий-200 (\"Merc200.log\")";
  setup.log_view_caption = "Журнал обмена с электросчетчиком " + model;
  setup.timeout_key = "ExchangeTimeOut";
  setup.default_timeout = 500;
  setup.sheet_name = "Электросчетчик " + model;
  setup.panel_widths = {300, 300, 50};
  setup.message_panel = 1;
  setup.grid_columns = 2;
  // Row 0 holds the headings, so parameters occupy rows 1 to kMerc200Rows and a grid row equals
  // its index in Values.
  setup.grid_rows = electricity::kMerc200Rows + 1;
  setup.column_widths = {330, 200};
  setup.heads = {" Параметр", " Значение"};
  return setup;
}

}  // namespace

// ---- the command choice ----

TM200Cmd::TM200Cmd(QWidget* owner) : QDialog(owner) {
  setObjectName("M200Cmd");
  setWindowTitle("Команды опроса электросчетчика \"МЕРКУРИЙ-200\"");
  resize(581, 450);
  auto* root = new QVBoxLayout(this);
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName("CheckListBox1");
  // List rows follow the order of Merc200Reads, and SetFlags and GetFlags rely on it: list row i
  // stands for flag i + 1.
  for (const electricity::Merc200Read& read : electricity::Merc200Reads()) {
    auto* item = new QListWidgetItem(QString::fromUtf8(read.item), CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  root->addWidget(CheckListBox1, 1);
  auto* bottom = new QHBoxLayout;
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  bottom->addStretch(1);
  bottom->addWidget(ButtonOK);
  bottom->addStretch(1);
  root->addLayout(bottom);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);

  auto* popup = new QMenu(this);
  popup->setObjectName("PopupMenu1");
  pmSet = electricity::TMeterWindow::AddMenuItem(popup, "pmSet", "Отметить все");
  pmClear = electricity::TMeterWindow::AddMenuItem(popup, "pmClear", "Снять отметку");
  connect(pmSet, &QAction::triggered, this, [this] { pmSetClick(); });
  connect(pmClear, &QAction::triggered, this, [this] { pmClearClick(); });
  // The requested point is in the coordinates of the list's viewport, hence the mapping from the
  // viewport and not from the list itself.
  CheckListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(CheckListBox1, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint& at) { popup->popup(CheckListBox1->viewport()->mapToGlobal(at)); });
}

TM200Cmd::~TM200Cmd() {
  if (M200Cmd == this) M200Cmd = nullptr;
}

// The flags count from 1: list row 0 shows flags[1], and flags[0] has no row.
void TM200Cmd::SetFlags(const std::array<bool, electricity::kMerc200ReadCount + 1>& flags) {
  for (int i = 0; i < CheckListBox1->count(); ++i)
    CheckListBox1->item(i)->setCheckState(flags[static_cast<size_t>(i + 1)] ? Qt::Checked : Qt::Unchecked);
}

// Writes the elements from 1 on; flags[0] keeps what the caller had in it.
void TM200Cmd::GetFlags(std::array<bool, electricity::kMerc200ReadCount + 1>* flags) const {
  for (int i = 0; i < CheckListBox1->count(); ++i)
    (*flags)[static_cast<size_t>(i + 1)] = CheckListBox1->item(i)->checkState() == Qt::Checked;
}

void TM200Cmd::pmSetClick() {
  for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(Qt::Checked);
}

void TM200Cmd::pmClearClick() {
  for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
}

void TM200Cmd::keyPressEvent(QKeyEvent* event) {
  // Escape counts as a refusal, so mCmdClick leaves the session's ReadFlags as they were.
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---- the window ----

TMerc200::TMerc200(QWidget* owner, uint8_t channel, const std::string& address_text, bool is200)
    : TMeterViewWindow(owner, Merc200Setup(is200)) {
  // The session below is built on CurrentConnection, so the window takes hold of it first. The
  // session must also exist before the menus are connected and the rows shown, since both use it.
  HoldCurrentConnection();
  session_ = std::make_unique<electricity::Merc200Session>(CurrentConnection, Log(), this, channel, address_text,
                                                           is200);
  setWindowTitle(QString::fromStdString("Электросчетчик " + session_->ModelName));
  resize(704, 570);

  SpeedButtonRenew = AddSpeedButton("SpeedButtonRenew", "Обновить", QStyle::SP_BrowserReload);
  SpeedButtonEnergy = AddSpeedButton("SpeedButtonEnergy", "Накопленная энергия", QStyle::SP_FileDialogDetailedView);
  SpeedButtonTZona = AddSpeedButton("SpeedButtonTZona", "Перекл. тарифных зон", QStyle::SP_FileDialogListView);
  SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть окно", QStyle::SP_DialogCloseButton);
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { Renew(); });
  connect(SpeedButtonEnergy, &QToolButton::clicked, this, [this] { SpeedButtonEnergyClick(); });
  connect(SpeedButtonTZona, &QToolButton::clicked, this, [this] { SpeedButtonTZonaClick(); });
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QWidget::close);

  QMenu* file = MainMenu1->addMenu("&Файл");
  file->setObjectName("mFile");
  mClose = AddMenuItem(file, "mClose", "Закрыть");
  connect(mClose, &QAction::triggered, this, &QWidget::close);
  QMenu* setup = MainMenu1->addMenu("Настройка");
  setup->setObjectName("mSetup");
  mCmd = AddMenuItem(setup, "mCmd", "Команды");
  mEcho = AddMenuItem(setup, "mEcho", "Эхо");
  mEcho->setCheckable(true);
  mTimeOut = AddMenuItem(setup, "mTimeOut", "Таймаут обмена...");
  connect(mCmd, &QAction::triggered, this, [this] { mCmdClick(); });
  // Listens to toggled and not triggered, so that a check mark restored from ParamsIni reaches the
  // link as well as a click does.
  connect(mEcho, &QAction::toggled, this, [this](bool on) { session_->Link.Echo = on; });
  connect(mTimeOut, &QAction::triggered, this, [this] {
    AskTimeout();
    // The link keeps a time-out of its own, so the window's value is copied over after the
    // question.
    session_->Link.TimeOut = ExchangeTimeOut;
  });
  AddLogMenu();

  connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int) {
    // The last grid row is the load-control mode, the one row that reacts to a click.
    if (row == electricity::kMerc200Rows) LoadControlClick();
  });

  ShowRows();
  LoadSettings();
  if (ParamsIni) mEcho->setChecked(ParamsIni->ReadBool(kMerc200Section, "Echo", false));
  // Set outright, because setChecked emits no toggled when the state does not change, as with a
  // stored false. The time-out is copied after LoadSettings, so the link starts with the value the
  // window then holds.
  session_->Link.Echo = mEcho->isChecked();
  session_->Link.TimeOut = ExchangeTimeOut;
}

// Covers a window destroyed without FormClose; after a normal close this is a second
// ReleaseConnection.
TMerc200::~TMerc200() {
  ReleaseConnection();
  if (Merc200 == this) Merc200 = nullptr;
}

void TMerc200::FormClose() {
  ReleaseConnection();
  TMeterWindow::FormClose();
  if (ParamsIni) ParamsIni->WriteBool(kMerc200Section, "Echo", mEcho->isChecked());
}

// Names count from 0 and Values from 1, hence row - 1 for the one and row for the other. setItem
// deletes the item it replaces, so no pointer to a cell may be kept across a call.
void TMerc200::ShowRows() {
  for (int row = 1; row <= electricity::kMerc200Rows; ++row) {
    StringGrid1->setItem(row, 0, new QTableWidgetItem(QString::fromUtf8(
                                     electricity::Merc200RowNames()[static_cast<size_t>(row - 1)])));
    StringGrid1->setItem(row, 1,
                         new QTableWidgetItem(QString::fromStdString(session_->Values[static_cast<size_t>(row)])));
  }
  StringGrid1->viewport()->update();
}

void TMerc200::Timer1Timer() {
  // A tick that arrives while an exchange runs is dropped, not queued; the next tick tries again.
  if (busy_) return;
  busy_ = true;
  RunPollPass([this] { return session_->PollPass(); });
  busy_ = false;
}

void TMerc200::LoadControlClick() {
  const QTableWidgetItem* cell = StringGrid1->item(electricity::kMerc200Rows, 1);
  // The text is copied before the choice list opens, since a redraw meanwhile would delete the
  // cell.
  const std::string current = cell ? cell->text().toStdString() : std::string();
  const std::string chosen = foundation::ChooseValue(electricity::kMercLoadChoices, current, std::string());
  StringGrid1->clearSelection();
  // An empty answer or the mode already shown queues nothing, so the meter is not written
  // needlessly.
  if (chosen.empty() || chosen == current) return;
  const int code = electricity::MercLoadControlCode(chosen);
  if (code < 0) return;
  // Only the code is stored here, and a second choice made before it is used replaces the first.
  // Starting the timer brings the next pass even if polling had stopped.
  session_->PendingLoadControl = code;
  Timer1->start();
}

void TMerc200::mCmdClick() {
  auto dialog = std::make_unique<TM200Cmd>(this);
  // The global is valid only while this method runs: the dialog is local, and its destructor
  // resets the pointer.
  M200Cmd = dialog.get();
  dialog->SetFlags(session_->ReadFlags);
  // The dialog works on its own check marks, and they reach the session only on acceptance.
  if (foundation::ExecModal(*dialog) == QDialog::Accepted) dialog->GetFlags(&session_->ReadFlags);
}

// Callers must check for null, which means that a reading is in progress. The headings "Тариф 1"
// to "Тариф 4" go to columns 1 to 4, column 0 being left without one.
TParTable* TMerc200::OpenTable(const char* caption) {
  if (busy_) return nullptr;
  TParTable* table = NewParTable(this, QString::fromUtf8(caption));
  for (int c = 1; c <= 4; ++c)
    table->StringGrid1->setItem(0, c, new QTableWidgetItem(QString("Тариф %1").arg(c)));
  return table;
}

void TMerc200::SpeedButtonEnergyClick() {
  TParTable* table = OpenTable("Накопленная энергия: ");
  if (!table) return;
  FillParTable(table, &busy_, [this](electricity::EnergyTableView* fill) {
    // If the channel cannot be opened, the table is not read and the callback returns false.
    return session_->EnsureChannel() && session_->ReadEnergyTable(fill);
  });
}

void TMerc200::SpeedButtonTZonaClick() {
  TParTable* table = OpenTable("Таблица переключений тарифных зон: ");
  if (!table) return;
  // The grid is enlarged before the headings are set, because setItem does not place items outside
  // the current size. Columns 1 to 8 then get "Время", which replaces the four tariff headings
  // from OpenTable; row 0 holds headings and leaves 96 rows for data.
  table->StringGrid1->setColumnCount(9);
  table->StringGrid1->setRowCount(97);
  for (int c = 1; c <= 8; ++c) table->StringGrid1->setItem(0, c, new QTableWidgetItem("Время"));
  FillParTable(table, &busy_, [this](electricity::EnergyTableView* fill) {
    return session_->EnsureChannel() && session_->ReadZoneTable(fill);
  });
}
