/*
 * Reads and sets up an electricity meter from a Qt dialog: identification and configuration,
 * present values, month sums, the event log, the clock and the monthly tariff programs. A button
 * or timer leads to RunCommand, which lets one exchange run at a time and opens the port if
 * needed; the command then asks Meter, which talks through Link, and puts the answers into the
 * grids and the status panels. The tariff page edits Programs in place: the tree picks a month and
 * a day type, CurrentSchedule or CurrentDates points at that part, and the lists are redrawn from
 * it after a change. WritePrograms compares Programs with ProgramsRead, the copy kept from the
 * last read, to find what has to go out.
 */
#include "electricity/ui/ce6827_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "devkit/port_texts.h"
#include "devkit/ui/input_hold.h"
#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/typed_number.h"
#include "foundation/number_text.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/qt_text.h"
#include "link/controller_connection.h"
#include "platform/wait_pump.h"
#include "services/current_connection.h"
#include "services/progress_seam.h"
#include "ui_ce6827_form.h"

// The destructor resets this pointer, but just when it still names the window being destroyed, so
// a window created meanwhile keeps its entry.
TFormCe6827* FormCe6827 = nullptr;

namespace {

namespace rp = electricity::RateProgramCe6827;

// Limits both the attempts to open the port in LinkOpen and the attempts to read one month in
// ReadPrograms.
constexpr int kCe6827Retries = 3;
// Marks a list row that was added but has no time or day yet. It can't clash with real row values,
// which are half hours from 0 (0:00) or days from 1.
constexpr int kCe6827PendingRow = -1;

// The nominative names serve the tree, the captions and the progress steps; the genitive ones
// below are for "на начало ...". Both are indexed from 0, while the meter calls take months from
// 1.
const char* const kCe6827Months[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                       "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char* const kCe6827MonthsOf[12] = {"Января", "Февраля", "Марта",    "Апреля",  "Мая",    "Июня",
                                         "Июля",   "Августа", "Сентября", "Октября", "Ноября", "Декабря"};
// The index is the kind stored in the tree nodes: ProgramTreeChange takes 0 to 2 as schedules and
// 3 as the special dates, so the order here must not change alone.
const char* const kCe6827DayNodes[4] = {"Рабочий день", "Суббота", "Воскресенье", "Особые даты"};

// Fixed point with two decimals in the user's separator, an exact half
// rounded away from zero.
std::string Ce6827Number(double value) {
  // The fixed-point text comes with a dot, which is then replaced: with a comma as the separator,
  // 1234.5 becomes "1234,50".
  std::string text = foundation::FormatFixedPoint(value, 2);
  const char separator = foundation::SystemDecimalSeparator();
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

// Creates the cell's item on first use and takes the editable flag off it; later calls just
// replace the text. The grid owns the item once it is set.
void Ce6827SetCell(QTableWidget* grid, int row, int column, const std::string& text) {
  QTableWidgetItem* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    grid->setItem(row, column, item);
  }
  item->setText(foundation::U(text));
}

// The widths list may be shorter than the number of columns: the last column stretches over the
// remaining room, so {300} is enough for a grid of two.
void Ce6827SetUpGrid(QTableWidget* grid, int rows, int columns, const std::vector<int>& widths) {
  grid->setRowCount(rows);
  grid->setColumnCount(columns);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (size_t c = 0; c < widths.size(); ++c) grid->setColumnWidth(static_cast<int>(c), widths[c]);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->verticalHeader()->setDefaultSectionSize(22);
  foundation::KeepColumnsFitted(grid);
}

// Empties the header row 0 as well, since that is an ordinary row here, so a caller that has
// headings must write them again.
void Ce6827ClearGrid(QTableWidget* grid) {
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c) Ce6827SetCell(grid, r, c, "");
}

int Ce6827Box(const char* caption, const char* text) {
  DialogRequest request;
  request.caption = caption;
  request.text = text;
  request.flags = MB_OK;
  return foundation::RunDialog(request).button;
}

// A whole decimal number 0..255 typed into a box; -1 otherwise.
int Ce6827ByteOf(const QString& text) {
  // The refusal is -1 because 0 is itself a valid address or password.
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text.toStdString(), 0, 255);
  return value ? static_cast<int>(*value) : -1;
}

// A null item gives the same value as a pending row; a caller for which the two differ must test
// the pointer first.
int Ce6827ItemValue(const QTreeWidgetItem* item) {
  return item ? item->data(0, Qt::UserRole).toInt() : kCe6827PendingRow;
}

}  // namespace

// The one gate to the meter. A call that arrives while a command runs, such as a timer tick or a
// click handled during a wait, is dropped, not queued, and a closing window starts nothing new.
template <class F>
void TFormCe6827::RunCommand(F command) {
  if (busy_ || closing_) return;
  busy_ = true;
  // The waits for the meter take the window's events (platform/wait_pump.h):
  // a silent meter holds nothing up, the operator's input other than Esc is
  // held back meanwhile, and once the window ends the waits give up at once
  // and nothing more goes to the meter.
  sys::ScopedWaitPump waits([this] {
    input_hold_->RunPendingEvents();
    return !closing_;
  });
  // With the port not opened the command is skipped; LinkOpen has already put the reason into the
  // error panel.
  if (LinkOpen()) command();
  busy_ = false;
}

// Builds the page, the menu, the timers and the connections. No meter reading happens here: the
// first one waits for StartTimer.
TFormCe6827::TFormCe6827(QWidget* owner, uint8_t link_port, uint8_t address, uint8_t password)
    : QDialog(owner), ui_(std::make_unique<Ui::TFormCe6827>()), LinkPort(link_port) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  Link = std::make_unique<electricity::TUspdZvdConnection>(CurrentConnection, 4, 6, 0, 0, address, password);
  Link->TimeOut = 600;
  // The meter object keeps working through the raw pointer it gets here, so Link has to be created
  // first and must not be replaced while Meter is in use.
  Meter = std::make_unique<electricity::ce6827::EnergyMeter>(Link.get());
  setWindowTitle(foundation::U("Электросчетчик ЦЭ6827М1: адрес = " + std::to_string(address)));

  // Width 0 means no fixed width: the third panel takes the rest of the bar. Panel 1 shows the
  // current step and panel 2 the errors.
  const int widths[3] = {25, 300, 0};
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new QLabel(this);
    panels_[i]->setObjectName(QString("StatusPanel%1").arg(i));
    if (widths[i] > 0) panels_[i]->setFixedWidth(widths[i]);
    ui_->StatusBar1->addWidget(panels_[i], i == 2 ? 1 : 0);
  }

  // Row 0 is set apart from the data in each grid: 13 parameters, 7 values, 12 months and 16 log
  // records give 14, 8, 13 and 17 rows. The reading loops start at row 1 and rely on these counts.
  Ce6827SetUpGrid(ui_->InfoGrid, 14, 2, {300});
  Ce6827SetUpGrid(ui_->ValuesGrid, 8, 2, {300});
  Ce6827SetUpGrid(ui_->SumsGrid, 13, 4, {150, 120, 120});
  Ce6827SetUpGrid(ui_->LogGrid, 17, 2, {120});
  Ce6827SetCell(ui_->InfoGrid, 0, 0, "Параметры");
  const char* const sums_head[4] = {"Месяц", "Т1  кВт. ч", "Т2  кВт. ч", "Т3  кВт. ч"};
  for (int c = 0; c < 4; ++c) Ce6827SetCell(ui_->SumsGrid, 0, c, sums_head[c]);
  Ce6827SetCell(ui_->LogGrid, 0, 0, "Время");
  Ce6827SetCell(ui_->LogGrid, 0, 1, "Событие");

  LogPopup = new QMenu(this);
  pmToText = LogPopup->addAction(foundation::U("Экспорт в текстовый файл"));
  pmToText->setObjectName("pmToText");
  pmToExcel = LogPopup->addAction(foundation::U("Экспорт в CSV - файл для Microsoft Excel"));
  pmToExcel->setObjectName("pmToExcel");
  pmMicrosoftEcxel = LogPopup->addAction(foundation::U("Экспорт в Microsoft Ecxel"));
  pmMicrosoftEcxel->setObjectName("pmMicrosoftEcxel");
  connect(pmToText, &QAction::triggered, this, [this] { ExportGridToFile(this, ui_->LogGrid, false); });
  connect(pmToExcel, &QAction::triggered, this, [this] { ExportGridToFile(this, ui_->LogGrid, true); });
  connect(pmMicrosoftEcxel, &QAction::triggered, this,
          [this] { ExportGridToExcel(this, ui_->LogGrid, "Электросчетчик ЦЭ6827М1"); });
  // Qt sends this signal only while the grid's context menu policy is the custom one. The point
  // comes in the viewport's coordinates, hence the mapping through the viewport.
  connect(ui_->LogGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { LogPopup->popup(ui_->LogGrid->viewport()->mapToGlobal(at)); });

  // The reading buttons are wrapped in RunCommand here, while the handlers of the writing buttons
  // below enter it themselves, some of them after checking the typed value.
  connect(ui_->UpdateInfo, &QPushButton::clicked, this, [this] { RunCommand([this] { ReadInfo(); }); });
  connect(ui_->UpdateValues, &QPushButton::clicked, this, [this] { RunCommand([this] { ReadValues(); }); });
  connect(ui_->UpdateSums, &QPushButton::clicked, this, [this] { RunCommand([this] { ReadSums(); }); });
  connect(ui_->UpdateLog, &QPushButton::clicked, this, [this] { RunCommand([this] { ReadLog(); }); });
  connect(ui_->AutoUpdate, &QCheckBox::toggled, this, [this](bool on) { AutoUpdateClick(on); });
  connect(ui_->SpeedButton6, &QPushButton::clicked, this, [this] { SetClockClick(); });
  connect(ui_->SpeedButton7, &QPushButton::clicked, this, [this] { SetClockFromPcClick(); });
  connect(ui_->SpeedButton11, &QPushButton::clicked, this, [this] { WriteConfigClick(); });
  connect(ui_->SpeedButton9, &QPushButton::clicked, this, [this] { SetAddressClick(); });
  connect(ui_->SpeedButton12, &QPushButton::clicked, this, [this] { SetPasswordClick(); });
  connect(ui_->SpeedButton8, &QPushButton::clicked, this, [this] { WriteSubscriberClick(); });
  connect(ui_->SpeedButton1, &QPushButton::clicked, this, [this] { WriteSerialClick(); });
  // A configuration of an unknown tariff code shows no choice and is not
  // written back until one is made.
  connect(ui_->ConfCombo1, &QComboBox::currentIndexChanged, this,
          [this](int index) { ui_->SpeedButton11->setEnabled(index >= 0); });

  // The tariff program page.
  for (int h = 0; h < 48; ++h)
    ui_->ComboBox1->addItem(foundation::U(foundation::CFormat("%02d:%02d", h / 2, h % 2 * 30)));
  // Entry d - 1 stands for day d, which is why ComboBox3Change adds one and ApplyDateSelection
  // takes one off.
  for (int d = 1; d <= 31; ++d) ui_->ComboBox3->addItem(QString::number(d));
  ui_->ProgramList1->setColumnWidth(0, 35);
  ui_->ProgramList1->setColumnWidth(1, 60);
  ui_->ProgramList2->setColumnWidth(0, 35);
  ui_->ProgramList2->setColumnWidth(1, 60);
  connect(ui_->ReadProgram, &QPushButton::clicked, this, [this] { RunCommand([this] { ReadPrograms(); }); });
  connect(ui_->WriteProgram, &QPushButton::clicked, this, [this] { RunCommand([this] { WritePrograms(); }); });
  connect(ui_->ProgramTree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem*) { ProgramTreeChange(item); });
  // The previous item is passed on too, because leaving a pending row removes it.
  connect(ui_->ProgramList1, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* c, QTreeWidgetItem* p) { ProgramList1Select(c, p); });
  connect(ui_->ProgramList2, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* c, QTreeWidgetItem* p) { ProgramList2Select(c, p); });
  connect(ui_->AddPoint1, &QPushButton::clicked, this, [this] { AddPoint1Click(); });
  connect(ui_->DeletePoint1, &QPushButton::clicked, this, [this] { DeletePoint1Click(); });
  connect(ui_->ClearPoints1, &QPushButton::clicked, this, [this] { ClearPoints1Click(); });
  // The activated signal comes from the operator's choice alone. With currentIndexChanged, the
  // setCurrentIndex calls that fill the boxes on a selection would come back as edits of the
  // schedule.
  connect(ui_->ComboBox1, &QComboBox::activated, this, [this](int i) { ComboBox1Change(i); });
  connect(ui_->ComboBox2, &QComboBox::activated, this, [this](int i) { ComboBox2Change(i); });
  connect(ui_->AddPoint2, &QPushButton::clicked, this, [this] { AddPoint2Click(); });
  connect(ui_->DeletePoint2, &QPushButton::clicked, this, [this] { DeletePoint2Click(); });
  connect(ui_->ClearPoints2, &QPushButton::clicked, this, [this] { ClearPoints2Click(); });
  connect(ui_->ComboBox3, &QComboBox::activated, this, [this](int i) { ComboBox3Change(i); });
  connect(ui_->ComboBox4, &QComboBox::activated, this, [this](int i) { ComboBox4Change(i); });

  // Lets the constructor finish and the event loop run before the first reading begins; the timer
  // stops itself on its first tick.
  StartTimer = new QTimer(this);
  StartTimer->setObjectName("StartTimer");
  StartTimer->setInterval(50);
  connect(StartTimer, &QTimer::timeout, this, [this] { StartTimerTimer(); });
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // The short interval does not pile up readings: ticks that fall into a running command are
  // dropped by RunCommand, so a new reading begins soon after the former one ends.
  Timer1->setInterval(50);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // Must exist before the first command, since the wait pump in RunCommand calls it.
  input_hold_ = new devkit::ExchangeInputHold(this, nullptr);
  // The result is not needed here: a failure is shown in the panel, and the next command tries the
  // port again.
  LinkOpen();
  // Programs is still null at this point, so this puts up the "not loaded" line and disables the
  // editor.
  BuildProgramTree();
  ui_->PageControl1->setCurrentWidget(ui_->TabSheet1);
  StartTimer->start();
}

// Gives back the use of the connection that LinkOpen took, if it was taken. The connection may be
// gone by now, hence the second test.
TFormCe6827::~TFormCe6827() {
  if (connection_held_ && CurrentConnection) CurrentConnection->EndUse();
  if (FormCe6827 == this) FormCe6827 = nullptr;
}

// Tells whether a command may start. The port stays open between commands, so the usual call ends
// at the held-port test below and opens nothing.
bool TFormCe6827::LinkOpen() {
  // Without a connection the meter's own error says so.
  if (!CurrentConnection) return true;
  // A port opened before and gone since (a pulled adapter, a converter that
  // closed) is opened again by its name.
  if (link_layer::AdapterPortHeld(port_open_, CurrentConnection)) return true;
  // From here the port counts as lost; the flag returns to true only if one of the attempts below
  // succeeds.
  port_open_ = false;
  for (int attempt = 0; attempt < kCe6827Retries && !port_open_; ++attempt) {
    // The use is taken once per window and kept through retries and later reopenings, because the
    // destructor gives back exactly one.
    if (!connection_held_) connection_held_ = CurrentConnection->BeginUse();
    port_open_ = connection_held_ && CurrentConnection->AdapterOpen(LinkPort, 4, 2, 0, 0);
  }
  // Shown without taking events: the window may still be in the making.
  if (!port_open_)
    panels_[2]->setText(
        foundation::U(devkit::NamingPort(link_layer::PortOpenFailureText(CurrentConnection), CurrentConnection)));
  return port_open_;
}

// A window that was closed and is shown again takes commands again; without this reset RunCommand
// would refuse them all. The first automatic reading is not repeated, as StartTimer is started in
// the constructor.
void TFormCe6827::showEvent(QShowEvent* event) {
  closing_ = false;
  QDialog::showEvent(event);
}

// QDialog leads accept, reject and a close of the visible window through done, so this one
// override sees each way of ending.
void TFormCe6827::done(int result) {
  // Esc, the close button or the program's end: a command under way gives
  // up at once.
  closing_ = true;
  // Stopped so that no tick starts a reading for a window that is already hidden.
  StartTimer->stop();
  Timer1->stop();
  QDialog::done(result);
}

// The panel number must be 0 to 2; it is not checked.
std::string TFormCe6827::PanelText(int panel) const { return panels_[panel]->text().toStdString(); }

// Taking the events right away lets the text be painted before the exchange that follows begins to
// wait.
void TFormCe6827::ShowStep(const std::string& text) {
  panels_[1]->setText(foundation::U(text));
  TakeEvents();
}

void TFormCe6827::ShowError(const std::string& text) {
  panels_[2]->setText(foundation::U(text));
  TakeEvents();
}

// Handlers can run inside this call, and so inside each ShowStep and ShowError. The busy flag in
// RunCommand keeps them from starting a second exchange in the middle of the first.
void TFormCe6827::TakeEvents() {
  // Inside a command the events run as its pump runs them, with the
  // operator's input held back.
  if (sys::WaitPumped())
    sys::PumpWait();
  else
    QApplication::processEvents();
}

void TFormCe6827::ShowMeterError() { ShowError(Meter->ErrorText()); }

void TFormCe6827::StartTimerTimer() {
  // Stopped before the reading, since QTimer repeats by default and would go on ticking during and
  // after it.
  StartTimer->stop();
  RunCommand([this] { ReadInfo(); });
}

void TFormCe6827::Timer1Timer() {
  // A read that is still waiting for the meter is not started again.
  RunCommand([this] { ReadValues(); });
}

void TFormCe6827::AutoUpdateClick(bool checked) {
  if (checked) {
    Timer1->start();
  } else {
    Timer1->stop();
  }
  // The manual button is off while the timer does the same reading, and comes back when the timer
  // stops.
  ui_->UpdateValues->setEnabled(!Timer1->isActive());
}

// A failed configuration ends the whole reading, because several rows are taken from it. Each
// later failure costs just its own value: a placeholder goes in and the reading goes on.
void TFormCe6827::ReadInfo() {
  QTableWidget* grid = ui_->InfoGrid;
  ui_->PageControl1->setCurrentWidget(ui_->TabSheet1);
  ShowError("");
  Ce6827ClearGrid(grid);
  Ce6827SetCell(grid, 0, 0, "Параметры");

  ShowStep("Чтение конфигурации");
  // These locals merely receive the answers; ShowConfig fills the controls from the fields of
  // Meter.
  int tariff = 0;
  bool external = false, daylight = false, program = false, half_hour = false;
  // The configuration is read afresh each time the page is read.
  Meter->ConfigKnown = false;
  if (!Meter->GetConfig(&tariff, &external, &daylight, &program, &half_hour)) {
    ShowMeterError();
    return;
  }
  ShowConfig();
  // The address and the password come from the header bytes the link is using at the moment,
  // without an exchange.
  ui_->AddressBox->setText(QString::number(Link->HeaderByte6));
  ui_->PasswordBox->setText(QString::number(Link->HeaderByte7));

  std::string text;
  ShowStep("Чтение абонентского номера");
  // On a failure the box gets eight zeros, the same length as a real number. The text variable is
  // reused, so it must be set again after each failed call.
  if (!Meter->ReadSubscriber(&text)) {
    ShowMeterError();
    text = "00000000";
  }
  ui_->AbonentBox->setText(foundation::U(text));
  ShowStep("Чтение серийного номера");
  if (!Meter->ReadSerial(&text)) {
    ShowMeterError();
    text = "00000000";
  }
  ui_->SerialBox->setText(foundation::U(text));
  ShowStep("Чтение даты");
  QDate date;
  // A failed reading leaves the PC's date in the box, and the time below is treated the same way.
  if (!Meter->ReadDate(&date)) {
    ShowMeterError();
    date = QDate::currentDate();
  }
  ui_->DateBox->setDate(date);
  ShowStep("Чтение времени");
  QTime time;
  if (!Meter->ReadTime(&time)) {
    ShowMeterError();
    time = QTime::currentTime();
  }
  ui_->TimeBox->setTime(time);

  const auto yes_no = [](bool on) { return std::string(on ? "Да" : "Нет"); };
  const auto row = [grid](int r, const char* label, const std::string& value) {
    Ce6827SetCell(grid, r, 0, label);
    Ce6827SetCell(grid, r, 1, value);
  };
  ShowStep("Чтение типа устройства");
  row(1, "Тип устройства", Meter->ReadModel(&text) ? text : (ShowMeterError(), "???"));
  // Rows 2 to 6 take what ShowConfig put into the controls, so they cost no exchange. With an
  // unknown tariff code no entry is selected and row 2 has no tariff name to show.
  row(2, "Тарифные накопители", ui_->ConfCombo1->currentText().toStdString());
  row(3, "Тарификация", ui_->ConfCombo2->currentText().toStdString());
  row(4, "Автопереход на зимнее/летнее время", yes_no(ui_->DaylightCheck->isChecked()));
  row(5, "Использование программ для выходных и особых дат", yes_no(ui_->ProgramCheckBox->isChecked()));
  row(6, "Накопление получасовых значений", yes_no(ui_->HalfhourCheck->isChecked()));
  ShowStep("Чтение заводского номера");
  row(7, "Заводской номер", Meter->ReadSerial(&text) ? text : (ShowMeterError(), "???"));
  ShowStep("Чтение исполнения");
  uint8_t value = 0;
  row(8, "Исполнение", Meter->ReadVariant(&value) ? std::to_string(value) : (ShowMeterError(), "???"));
  row(9, "Абонентский номер", ui_->AbonentBox->text().toStdString());
  row(10, "Дата", QLocale().toString(ui_->DateBox->date(), QLocale::ShortFormat).toStdString());
  row(11, "Время", ui_->TimeBox->time().toString("HH:mm:ss").toStdString());
  ShowStep("Чтение коэффициента деления");
  row(12, "Коэффициент деления", Meter->ReadDivisor(&value) ? std::to_string(value) : (ShowMeterError(), "???"));
  ShowStep("Чтение коэффициента телеметрии");
  row(13, "Коэффициент телеметрии",
      Meter->ReadTelemetryFactor(&value) ? std::to_string(value) : (ShowMeterError(), "???"));
  ShowStep("");
  ShowError("");
}

void TFormCe6827::ReadValues() {
  QTableWidget* grid = ui_->ValuesGrid;
  ui_->PageControl1->setCurrentWidget(ui_->TabSheet2);
  ShowError("");
  struct ValueRow {
    const char* label;
    const char* unit;
  };
  // The order is tied to the switch below: grid row r uses entry r - 1. Row 4, for example, takes
  // entry 3, the present power in kW, and calls ReadPower.
  static const ValueRow kRows[7] = {
      {"Текущее значение по тарифу - 1", " кВт. ч"},       {"Текущее значение по тарифу - 2", " кВт. ч"},
      {"Текущее значение по тарифу - 3", " кВт. ч"},       {"Текущая мощность", " кВт"},
      {"Максимальная мощность за день", " кВт"},           {"Максимальная мощность за месяц", " кВт"},
      {"Максимальная мощность за пред. месяц", " кВт"},
  };
  for (int r = 1; r <= 7; ++r) {
    const ValueRow& spec = kRows[r - 1];
    ShowStep(spec.label);
    Ce6827SetCell(grid, r, 0, spec.label);
    double value = 0;
    bool ok = false;
    switch (r) {
      case 1:
      case 2:
      // For the first three rows the row number is the tariff number as well.
      case 3: ok = Meter->ReadEnergy(r, &value); break;
      case 4: ok = Meter->ReadPower(&value); break;
      case 5: ok = Meter->ReadMaxPowerDay(&value); break;
      case 6: ok = Meter->ReadMaxPowerMonth(&value); break;
      default: ok = Meter->ReadMaxPowerPrevMonth(&value); break;
    }
    if (!ok) ShowMeterError();
    Ce6827SetCell(grid, r, 1, ok ? Ce6827Number(value) + spec.unit : "???");
  }
  ShowStep("");
  ShowError("");
}

void TFormCe6827::ReadSums() {
  QTableWidget* grid = ui_->SumsGrid;
  ui_->PageControl1->setCurrentWidget(ui_->TabSheet6);
  ShowError("");
  for (int r = 0; r < grid->rowCount(); ++r) {
    Ce6827SetCell(grid, r, 0, "");
    Ce6827SetCell(grid, r, 1, "");
  }
  const char* const head[4] = {"Месяц", "Т1  кВт. ч", "Т2  кВт. ч", "Т3  кВт. ч"};
  for (int c = 0; c < 4; ++c) Ce6827SetCell(grid, 0, c, head[c]);
  for (int r = 1; r <= 12; ++r) {
    ShowStep(std::string("Получение значений на начало ") + kCe6827MonthsOf[r - 1]);
    Ce6827SetCell(grid, r, 0, std::string("на начало ") + kCe6827MonthsOf[r - 1]);
    // The values at the start of a month are the record of the month
    // before.
    double values[3] = {};
    // The row for the start of May (r = 5) takes record 4, April; the row for January has no month
    // before it in the year and takes record 12.
    const bool ok = Meter->ReadMonthSums(r == 1 ? 12 : r - 1, values);
    if (!ok) ShowMeterError();
    for (int t = 0; t < 3; ++t) Ce6827SetCell(grid, r, t + 1, ok ? Ce6827Number(values[t]) : "???");
  }
  ShowStep("");
  ShowError("");
}

// Shows the meter's 16 log records in the order of its ring, beginning at the start index the
// meter gives.
void TFormCe6827::ReadLog() {
  QTableWidget* grid = ui_->LogGrid;
  ui_->PageControl1->setCurrentWidget(ui_->TabSheet5);
  ShowError("");
  Ce6827ClearGrid(grid);
  Ce6827SetCell(grid, 0, 0, "Время");
  Ce6827SetCell(grid, 0, 1, "Событие");
  ShowStep("Чтение указателя на первую запись");
  int index = 0;
  // Without the start index the order of the records is unknown, so nothing is read; the headings
  // stay and so does the error text.
  if (!Meter->ReadLogStart(&index)) {
    ShowMeterError();
    return;
  }
  for (int r = 1; r <= 16; ++r) {
    ShowStep("Чтение записи №" + std::to_string(r));
    electricity::ce6827::LogRecord record;
    if (Meter->ReadLogRecord(index, &record)) {
      // An erased record (no valid time) shows "???" in its time cell.
      Ce6827SetCell(grid, r, 0, electricity::ce6827::LogTimeText(record));
      Ce6827SetCell(grid, r, 1, electricity::ce6827::EventText(record.kind));
    } else {
      // One unreadable record doesn't end the list. The index still moves on below, so the
      // following rows keep their places.
      ShowMeterError();
      Ce6827SetCell(grid, r, 0, "???");
      Ce6827SetCell(grid, r, 1, "???");
    }
    // The ring wraps at 16: from a start of 14 the rows show records 14, 15, 0, 1 and so on up to
    // 13.
    index = (index + 1) % 16;
  }
  ShowStep("");
  ShowError("");
}

// Takes the four choices that a write can change. The half-hour flag is not among them, so
// WriteConfigClick sends it as ReadConfig last left it in Meter.
TFormCe6827::ConfigChoices TFormCe6827::PageConfig() const {
  return ConfigChoices{ui_->ConfCombo1->currentIndex(), ui_->ConfCombo2->currentIndex() != 0,
                       ui_->ProgramCheckBox->isChecked(), ui_->DaylightCheck->isChecked()};
}

void TFormCe6827::ShowConfig() {
  const int tariff = Meter->TariffCode;
  // Tariff codes 0 to 2 are also the list positions. A higher code selects nothing, and the index
  // -1 turns the write button off through the connection made in the constructor.
  ui_->ConfCombo1->setCurrentIndex(tariff <= 2 ? tariff : -1);
  ui_->ConfCombo2->setCurrentIndex(Meter->ExternalTariffing ? 1 : 0);
  ui_->DaylightCheck->setChecked(Meter->DaylightSaving);
  ui_->HalfhourCheck->setChecked(Meter->HalfHourValues);
  ui_->ProgramCheckBox->setChecked(Meter->ProgramInUse);
  // Taken back from the controls and not from Meter, so an unknown code is remembered as -1 and an
  // untouched page compares as equal.
  shown_config_ = PageConfig();
}

// Joins three states: what the page showed, what it holds now and what the meter holds now. If
// tariff 1 was shown and left alone while the meter now has 2, then 2 goes out; if the operator
// picked 0, then 0 does.
void TFormCe6827::WriteConfigClick() {
  RunCommand([this] {
    ShowStep("Установка новой конфигурации устройства");
    // The configuration is read again just before it is written: a choice
    // the operator left as the page showed it goes back as the meter holds
    // it now (another tool or the meter's buttons may have changed it since
    // the page was read), never from the page's older copy.
    const ConfigChoices page = PageConfig();
    if (!Meter->ReadConfig()) {
      ShowMeterError();
      Ce6827Box("Ошибка", "Счетчик не ответил на чтение конфигурации перед записью: конфигурация не записана");
      return;
    }
    ConfigChoices out = page;
    // Until a configuration has been shown there is nothing to compare with, and the page's
    // choices go out as they are.
    if (shown_config_) {
      const ConfigChoices& shown = *shown_config_;
      if (page.tariff == shown.tariff) out.tariff = Meter->TariffCode;
      if (page.external == shown.external) out.external = Meter->ExternalTariffing;
      if (page.program == shown.program) out.program = Meter->ProgramInUse;
      if (page.daylight == shown.daylight) out.daylight = Meter->DaylightSaving;
    }
    // No tariff is chosen, so the command ends before a field of Meter is changed.
    if (out.tariff < 0) return;
    // WriteConfig takes no arguments: it is given its values through these fields, which must be
    // set before the call.
    Meter->TariffCode = out.tariff;
    Meter->ExternalTariffing = out.external;
    Meter->ProgramInUse = out.program;
    Meter->DaylightSaving = out.daylight;
    if (Meter->WriteConfig()) {
      // Shows the written state and renews shown_config_, so the next write compares with this one
      // and not with an older page.
      ShowConfig();
      ShowStep("");
    } else {
      // What the meter holds after a failed write is not known.
      Meter->ConfigKnown = false;
      ShowMeterError();
    }
  });
}

// The typed value is checked before the command starts, so 256, for example, brings the message
// box and no exchange.
void TFormCe6827::SetAddressClick() {
  const int address = Ce6827ByteOf(ui_->AddressBox->text());
  if (address < 0) {
    Ce6827Box("Ошибка", "Введите занчение 0 - 255 !");
    return;
  }
  RunCommand([this, address] {
    ShowStep("Установка нового адреса");
    if (Meter->SetAddress(static_cast<uint8_t>(address))) {
      ShowStep("");
    } else {
      ShowMeterError();
    }
  });
}

void TFormCe6827::SetPasswordClick() {
  const int password = Ce6827ByteOf(ui_->PasswordBox->text());
  if (password < 0) {
    Ce6827Box("Ошибка", "Введите значение 0 - 255 !");
    return;
  }
  RunCommand([this, password] {
    ShowStep("Установка нового пароля");
    if (Meter->SetPassword(static_cast<uint8_t>(password))) {
      ShowStep("");
    } else {
      ShowMeterError();
    }
  });
}

// Serves both eight-digit numbers; the serial flag picks the box, the call and the message. The
// text goes to Meter as typed, and the digits are not checked here.
bool TFormCe6827::WriteNumberBox(const char* step, bool serial) {
  ShowStep(step);
  const std::string text = (serial ? ui_->SerialBox : ui_->AbonentBox)->text().toStdString();
  const bool ok = serial ? Meter->WriteSerial(text) : Meter->WriteSubscriber(text);
  if (ok) {
    ShowStep("");
  } else if (Meter->LastError == 20) {
    ShowStep("");
    Ce6827Box("Ошибка", serial ? "Введите правильный заводской номер: 8 цифр !"
                               : "Введите правильный абонентский номер: 8 цифр !");
  } else {
    ShowMeterError();
  }
  return ok;
}

void TFormCe6827::WriteSubscriberClick() {
  RunCommand([this] { WriteNumberBox("Установка абонентского номера", false); });
}

void TFormCe6827::WriteSerialClick() {
  RunCommand([this] { WriteNumberBox("Установка заводского номера", true); });
}

// The time is sent only after the date was accepted, since && stops at the first failure.
// Capturing by reference is fine because RunCommand has finished with the command, or dropped it,
// before it returns.
void TFormCe6827::WriteClock(const QDate& date, const QTime& time, const char* step) {
  RunCommand([&] {
    ShowStep(step);
    if (Meter->WriteDate(date) && Meter->WriteTime(time)) {
      ShowStep("");
    } else {
      ShowMeterError();
    }
  });
}

void TFormCe6827::SetClockClick() {
  WriteClock(ui_->DateBox->date(), ui_->TimeBox->time(), "Установка даты и времени");
}

void TFormCe6827::SetClockFromPcClick() {
  // One reading of the PC's clock supplies both parts. Two separate readings around midnight could
  // join the old date with the new time.
  const QDateTime now = QDateTime::currentDateTime();
  WriteClock(now.date(), now.time(), "Установка даты и времени с ПК");
}

// ---- The tariff program page ----

rp::RateProgram* TFormCe6827::Program(int month) {
  // The month counts from 0 here. The result is null until ReadPrograms has run once, and a
  // pointer from an earlier call is invalid after the next run.
  return Programs ? &(*Programs)[static_cast<size_t>(month)] : nullptr;
}

namespace {

// Two schedules count as equal when their 12 encoded bytes match. The arguments are copies, so
// whatever encoding does to them leaves the edited program and the read one as they were.
bool Ce6827SameSchedule(rp::RatePoints a, rp::RatePoints b) {
  uint8_t x[12], y[12];
  a.Encode(x);
  b.Encode(y);
  return std::equal(x, x + 12, y);
}

// The same comparison for the special dates, whose encoded form takes 4 bytes.
bool Ce6827SameDates(rp::SpecialDates a, rp::SpecialDates b) {
  uint8_t x[4], y[4];
  a.Encode(x);
  b.Encode(y);
  return std::equal(x, x + 4, y);
}

}  // namespace

// Reads the twelve months into a new array, repeats a failed month, and then rebuilds the tree.
// The edits made since the last read are given up.
void TFormCe6827::ReadPrograms() {
  Programs = std::make_unique<std::array<rp::RateProgram, 12>>();
  month_read_.fill(false);
  // Both pointers led into the array that was just replaced. They must be cleared before ShowError
  // below, because that call takes events and a handler could otherwise use them.
  CurrentSchedule = nullptr;
  CurrentDates = nullptr;
  Cancelled = false;
  ShowError("");
  ShowProgress(12, "Загрузка тарифных программ (ESC - прервать)");
  for (int i = 0; i < 12; ++i) {
    ShowStep(std::string("Чтение программы на ") + kCe6827Months[i]);
    // A true answer means the operator broke off. The months read so far stay usable; the others
    // keep month_read_ false and so can't be written.
    if (SetProgress(i)) {
      ShowStep("Загрузка тарифной программы отменена");
      Cancelled = true;
      break;
    }
    for (int attempt = 0; attempt < kCe6827Retries; ++attempt) {
      // Each attempt starts from the defaults, so a month is either read
      // whole or left at its defaults.
      rp::RateProgram read;
      if (Meter->ReadProgram(i + 1, &read)) {
        (*Programs)[static_cast<size_t>(i)] = read;
        month_read_[static_cast<size_t>(i)] = true;
        ShowError("");
        break;
      }
      ShowMeterError();
    }
  }
  ShowProgress(0, kIdleProgressCaption);
  // The reference copy for WritePrograms, taken before the operator can edit, so at this moment
  // both arrays agree for all months.
  ProgramsRead = std::make_unique<std::array<rp::RateProgram, 12>>(*Programs);
  BuildProgramTree();
  if (!Cancelled) ShowStep("Тарифная программа полностью загружена");
  ShowError("");
}

// Goes through the months and sends those with changes. A failure in one month doesn't stop the
// others, and breaking off leaves the months already written as they are.
void TFormCe6827::WritePrograms() {
  if (!Programs) return;
  ShowProgress(12, "Запись тарифных программ (ESC - прервать)");
  bool cancelled = false;
  bool skipped = false;
  bool refused = false;
  for (int i = 0; i < 12; ++i) {
    ShowStep(std::string("Запись тарифной программы на ") + kCe6827Months[i]);
    if (SetProgress(i)) {
      ShowStep("Запись тарифной программы отменена");
      cancelled = true;
      break;
    }
    // A month that was not read holds defaults, not the meter's program:
    // writing it would replace the meter's program unasked.
    if (!month_read_[static_cast<size_t>(i)]) {
      skipped = true;
      continue;
    }
    // Only what the operator changed goes out, over the month as the meter
    // holds it now: a part left as read is not written back from the old
    // read, and a month the meter does not give again is not written.
    rp::RateProgram& edited = (*Programs)[static_cast<size_t>(i)];
    rp::RateProgram& read = (*ProgramsRead)[static_cast<size_t>(i)];
    // Each month is compared in four parts, so a change to Saturday does not mark the workday, the
    // Sunday or the dates as changed.
    const bool workday = !Ce6827SameSchedule(edited.Workday, read.Workday);
    const bool saturday = !Ce6827SameSchedule(edited.Saturday, read.Saturday);
    const bool sunday = !Ce6827SameSchedule(edited.Sunday, read.Sunday);
    const bool dates = !Ce6827SameDates(edited.Dates, read.Dates);
    // An unchanged month costs no exchange at all.
    if (!workday && !saturday && !sunday && !dates) continue;
    rp::RateProgram present;
    if (!Meter->ReadProgram(i + 1, &present)) {
      ShowMeterError();
      refused = true;
      continue;
    }
    // The edited parts are laid over the fresh reading: with just Saturday changed, the other
    // three parts go back as the meter gave them a moment ago.
    if (workday) present.Workday = edited.Workday;
    if (saturday) present.Saturday = edited.Saturday;
    if (sunday) present.Sunday = edited.Sunday;
    if (dates) present.Dates = edited.Dates;
    if (!Meter->WriteProgram(i + 1, present)) {
      ShowMeterError();
      continue;
    }
    // Both copies now hold the written month, so a second write finds no difference in it. A month
    // whose write failed keeps its difference and is tried again next time. The assignment is in
    // place, so CurrentSchedule and CurrentDates still point to valid parts.
    edited = present;
    read = present;
  }
  ShowProgress(0, kIdleProgressCaption);
  if (!cancelled) ShowStep("Запись тарифной программы завершена");
  if (skipped) ShowError("Несчитанные месяцы не записаны");
  // The page shows the months as written.
  ProgramTreeChange(ui_->ProgramTree->currentItem());
  // The box comes last, after the progress is closed and the page is redrawn, as it waits for the
  // operator.
  if (refused) PageMessage("Счетчик не ответил на чтение перед записью: изменения этих месяцев не записаны");
}

// Builds three levels: the root, the months and four day kinds under each. A month node stores its
// number from 0 and a day node its kind; ProgramTreeChange relies on both.
void TFormCe6827::BuildProgramTree() {
  QTreeWidget* tree = ui_->ProgramTree;
  // Clearing the tree and setting the current item would otherwise call ProgramTreeChange while
  // the tree is half built.
  const QSignalBlocker block(tree);
  tree->clear();
  CurrentSchedule = nullptr;
  CurrentDates = nullptr;
  if (!Programs) {
    new QTreeWidgetItem(tree, QStringList(foundation::U("Тарифная программа не загружена")));
    tree->setEnabled(false);
    ui_->WriteProgram->setEnabled(false);
    ShowSchedule(0);
    return;
  }
  auto* root = new QTreeWidgetItem(tree, QStringList(foundation::U("Тарифная программа")));
  for (int m = 0; m < 12; ++m) {
    auto* month = new QTreeWidgetItem(root, QStringList(foundation::U(kCe6827Months[m])));
    month->setData(0, Qt::UserRole, m);
    // A month the last read did not get is shown but cannot be edited.
    month->setDisabled(!month_read_[static_cast<size_t>(m)]);
    for (int kind = 0; kind < 4; ++kind) {
      auto* node = new QTreeWidgetItem(month, QStringList(foundation::U(kCe6827DayNodes[kind])));
      node->setData(0, Qt::UserRole, kind);
    }
  }
  root->setExpanded(true);
  tree->setEnabled(true);
  // One month that was read is enough to allow writing, since WritePrograms passes over the
  // others.
  const bool any = std::find(month_read_.begin(), month_read_.end(), true) != month_read_.end();
  ui_->WriteProgram->setEnabled(any);
  QTreeWidgetItem* first = root->child(0)->child(0);
  // The page opens on January's workday. If January was not read, nothing is chosen and the editor
  // stays empty until the operator picks a node.
  if (month_read_[0]) {
    tree->setCurrentItem(first);
    // Called by hand because the signals are blocked until the end of this method.
    ProgramTreeChange(first);
  } else {
    ShowSchedule(0);
  }
}

// Acts on the third level alone: for the root or a month node the parent tests fail, and the
// editor keeps what it shows.
void TFormCe6827::ProgramTreeChange(QTreeWidgetItem* item) {
  if (!item || !item->parent() || !item->parent()->parent() || !Programs) return;
  if (item->isDisabled()) return;
  CurrentMonth = item->parent()->data(0, Qt::UserRole).toInt();
  const int kind = item->data(0, Qt::UserRole).toInt();
  rp::RateProgram& program = (*Programs)[static_cast<size_t>(CurrentMonth)];
  // Exactly one of the two pointers is set on leaving this choice. The handlers of each list test
  // their own pointer, so a click meant for the hidden list changes nothing.
  if (kind < 3) {
    CurrentSchedule = kind == 0 ? &program.Workday : kind == 1 ? &program.Saturday : &program.Sunday;
    CurrentDayType = kind;
    CurrentDates = nullptr;
    CurrentSchedule->Sort();
    ShowSchedule(0);
  } else {
    CurrentDates = &program.Dates;
    CurrentSchedule = nullptr;
    ShowSpecialDates(0);
  }
}

void TFormCe6827::PageMessage(const char* text) { Ce6827Box("Сообщение", text); }

// Redraws the list from CurrentSchedule and selects the point at the given half hour, or the first
// row if there is none. Pending rows vanish here, as they exist in the list alone.
void TFormCe6827::ShowSchedule(int half_hour) {
  ui_->PanelDates->hide();
  ui_->PanelZones->show();
  QTreeWidget* list = ui_->ProgramList1;
  {
    // Without the block, clearing would send selection changes to ProgramList1Select about rows
    // that are being deleted.
    const QSignalBlocker block(list);
    list->clear();
  }
  // With no schedule chosen the controls are switched off and emptied, so nothing of the former
  // day stays on the page.
  if (!CurrentSchedule) {
    list->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(ui_->AddPoint1), static_cast<QWidget*>(ui_->ClearPoints1),
                       static_cast<QWidget*>(ui_->DeletePoint1), static_cast<QWidget*>(ui_->ComboBox1),
                       static_cast<QWidget*>(ui_->ComboBox2)})
      w->setEnabled(false);
    ui_->ComboBox1->setCurrentIndex(-1);
    ui_->ComboBox2->setCurrentIndex(-1);
    ui_->PanelCaption1->clear();
    return;
  }
  list->setEnabled(true);
  QTreeWidgetItem* chosen = nullptr;
  {
    const QSignalBlocker block(list);
    CurrentSchedule->Sort();
    int n = 0;
    // First and Next keep their place inside the schedule itself, so the loop must not call
    // anything that walks the same schedule.
    for (const rp::RatePoint* p = CurrentSchedule->First(); p; p = CurrentSchedule->Next()) {
      auto* item = new QTreeWidgetItem(list, QStringList{QString::number(++n), foundation::U(p->TimeText()),
                                                         foundation::U(p->RateText())});
      // The handlers work with these two stored numbers, the half hour and the rate, and not with
      // the texts in the columns.
      item->setData(0, Qt::UserRole, p->halfHour());
      item->setData(0, Qt::UserRole + 1, p->rate());
      if (p->halfHour() == half_hour) chosen = item;
    }
    if (!chosen) chosen = list->topLevelItem(0);
    list->setCurrentItem(chosen);
  }
  // The signals were blocked while the row was selected, so the boxes are set by a direct call.
  ApplyPointSelection(chosen);
  list->setFocus();
  ui_->AddPoint1->setEnabled(list->topLevelItemCount() < static_cast<int>(rp::kRatePointsMax));
  ui_->ClearPoints1->setEnabled(true);
  ui_->PanelCaption1->setText(
      foundation::U(std::string(kCe6827Months[CurrentMonth]) + ", " + kCe6827DayNodes[CurrentDayType]));
}

// Brings the buttons and both boxes in line with the selected row. A pending row lets the time be
// chosen but not the rate, since there is no point yet to hold one; a null item switches
// everything off.
void TFormCe6827::ApplyPointSelection(QTreeWidgetItem* item) {
  QTreeWidget* list = ui_->ProgramList1;
  const bool pending = item && Ce6827ItemValue(item) == kCe6827PendingRow;
  ui_->DeletePoint1->setEnabled(item != nullptr);
  // Row 0 is the 0:00 point: its time is fixed, but its rate can still be changed.
  ui_->ComboBox1->setEnabled(item && list->indexOfTopLevelItem(item) > 0);
  ui_->ComboBox2->setEnabled(item && !pending);
  if (item && !pending) {
    ui_->ComboBox1->setCurrentIndex(Ce6827ItemValue(item));
    ui_->ComboBox2->setCurrentIndex(item->data(0, Qt::UserRole + 1).toInt());
  } else {
    ui_->ComboBox1->setCurrentIndex(-1);
    ui_->ComboBox2->setCurrentIndex(-1);
  }
}

// Leaving a pending row without choosing a time throws it away and frees its place for the add
// button.
void TFormCe6827::ProgramList1Select(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  QTreeWidget* list = ui_->ProgramList1;
  if (previous && previous != current && Ce6827ItemValue(previous) == kCe6827PendingRow) {
    const QSignalBlocker block(list);
    // Taking the item out hands its ownership over, so it has to be deleted here. The block keeps
    // the removal from calling this handler again.
    delete list->takeTopLevelItem(list->indexOfTopLevelItem(previous));
    ui_->AddPoint1->setEnabled(list->topLevelItemCount() < static_cast<int>(rp::kRatePointsMax));
  }
  ApplyPointSelection(current);
}

// Adds an empty row to the list and leaves CurrentSchedule alone; the point comes into being when
// a time is chosen in ComboBox1Change.
void TFormCe6827::AddPoint1Click() {
  QTreeWidget* list = ui_->ProgramList1;
  if (!CurrentSchedule) return;
  const int count = list->topLevelItemCount();
  // There is at most one pending row and it is the last one, so looking at the last row is enough.
  if (count > 0 && Ce6827ItemValue(list->topLevelItem(count - 1)) == kCe6827PendingRow) return;
  if (count >= static_cast<int>(rp::kRatePointsMax)) return;
  auto* item = new QTreeWidgetItem(list, QStringList{QString::number(count + 1), QString(), QString()});
  item->setData(0, Qt::UserRole, kCe6827PendingRow);
  // This change of selection runs ProgramList1Select, which opens the time box for the new row.
  list->setCurrentItem(item);
  list->setFocus();
  ui_->AddPoint1->setEnabled(list->topLevelItemCount() < static_cast<int>(rp::kRatePointsMax));
}

void TFormCe6827::DeletePoint1Click() {
  QTreeWidget* list = ui_->ProgramList1;
  QTreeWidgetItem* item = list->currentItem();
  if (!CurrentSchedule || !item) {
    PageMessage("Выберите точку, которую хотите удалить");
    return;
  }
  const int row = list->indexOfTopLevelItem(item);
  // The day has to start with a point at 0:00, so the first row is refused.
  if (row == 0) {
    PageMessage("Точка 0:00 не может быть удалена");
    return;
  }
  // A pending row has no point in the schedule, so removing it from the list is all there is to
  // do.
  if (Ce6827ItemValue(item) == kCe6827PendingRow) {
    {
      const QSignalBlocker block(list);
      delete list->takeTopLevelItem(row);
    }
    ApplyPointSelection(list->currentItem());
    ui_->AddPoint1->setEnabled(list->topLevelItemCount() < static_cast<int>(rp::kRatePointsMax));
    return;
  }
  // Picks the row to select afterwards: the following one, or the one before it if nothing real
  // follows. With points at 0:00, 7:00 and 23:00 (half hours 0, 14, 46), deleting 14 leads to 46
  // and deleting 46 leads to 14. Row 0 was refused above, so row - 1 exists.
  QTreeWidgetItem* next = list->topLevelItem(row + 1);
  if (!next || Ce6827ItemValue(next) == kCe6827PendingRow) next = list->topLevelItem(row - 1);
  // Read now, because ShowSchedule deletes the items.
  const int keep = Ce6827ItemValue(next);
  CurrentSchedule->Remove(Ce6827ItemValue(item));
  ShowSchedule(keep);
}

void TFormCe6827::ClearPoints1Click() {
  if (!CurrentSchedule) return;
  CurrentSchedule->Reset();
  ShowSchedule(0);
}

// The box index is the half hour itself: 37 stands for 18:30. Choosing a time either turns a
// pending row into a point or moves an existing one.
void TFormCe6827::ComboBox1Change(int index) {
  QTreeWidgetItem* item = ui_->ProgramList1->currentItem();
  if (!CurrentSchedule || !item || index < 0) return;
  if (ui_->ProgramList1->indexOfTopLevelItem(item) == 0) {
    PageMessage("Точка 0:00 не может быть изменена");
    ApplyPointSelection(item);
    return;
  }
  const rp::RatePoint* done = nullptr;
  try {
    // A new point starts with rate 0, which the operator can change once the row is real; a moved
    // point keeps its own rate.
    if (Ce6827ItemValue(item) == kCe6827PendingRow) {
      done = CurrentSchedule->Add(rp::RatePoint(index, 0));
    } else {
      done = CurrentSchedule->SetPoint(Ce6827ItemValue(item),
                                       rp::RatePoint(index, item->data(0, Qt::UserRole + 1).toInt()));
    }
  } catch (const rp::MyException&) {
    // An exception and a null result are treated alike, as a refused time.
    done = nullptr;
  }
  if (done) {
    // The schedule is sorted on redrawing and the row may land elsewhere, so it is found again by
    // its time.
    ShowSchedule(index);
  } else {
    PageMessage("Точка с таким временем уже задана");
    // Puts the boxes back to what the row holds, as the time box still shows the refused choice.
    ApplyPointSelection(item);
  }
}

// Replaces the point by one with the same time and the new rate. A pending row is passed over,
// having no time to replace.
void TFormCe6827::ComboBox2Change(int index) {
  QTreeWidgetItem* item = ui_->ProgramList1->currentItem();
  if (!CurrentSchedule || !item || index < 0 || Ce6827ItemValue(item) == kCe6827PendingRow) return;
  const int half_hour = Ce6827ItemValue(item);
  try {
    CurrentSchedule->SetPoint(half_hour, rp::RatePoint(half_hour, index));
  } catch (const rp::MyException&) {
  }
  // Redrawn after a refusal too, so the page shows the rate the schedule really holds.
  ShowSchedule(half_hour);
}

// The counterpart of ShowSchedule for special dates. Days start at 1, so a call with 0 matches
// none and selects the first row. The list may be empty; then the selection is null and the boxes
// are switched off.
void TFormCe6827::ShowSpecialDates(int day) {
  ui_->PanelZones->hide();
  ui_->PanelDates->show();
  QTreeWidget* list = ui_->ProgramList2;
  {
    const QSignalBlocker block(list);
    list->clear();
  }
  if (!CurrentDates) {
    list->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(ui_->AddPoint2), static_cast<QWidget*>(ui_->ClearPoints2),
                       static_cast<QWidget*>(ui_->DeletePoint2), static_cast<QWidget*>(ui_->ComboBox3),
                       static_cast<QWidget*>(ui_->ComboBox4)})
      w->setEnabled(false);
    ui_->ComboBox3->setCurrentIndex(-1);
    ui_->ComboBox4->setCurrentIndex(-1);
    ui_->PanelCaption2->clear();
    return;
  }
  list->setEnabled(true);
  QTreeWidgetItem* chosen = nullptr;
  {
    const QSignalBlocker block(list);
    CurrentDates->Sort();
    int n = 0;
    for (const rp::SpecialDate* d = CurrentDates->First(); d; d = CurrentDates->Next()) {
      auto* item = new QTreeWidgetItem(list, QStringList{QString::number(++n), foundation::U(d->DayText()),
                                                         foundation::U(d->TypeText())});
      item->setData(0, Qt::UserRole, d->day());
      item->setData(0, Qt::UserRole + 1, d->programType());
      if (d->day() == day) chosen = item;
    }
    if (!chosen) chosen = list->topLevelItem(0);
    list->setCurrentItem(chosen);
  }
  ApplyDateSelection(chosen);
  list->setFocus();
  ui_->AddPoint2->setEnabled(list->topLevelItemCount() < static_cast<int>(rp::kSpecialDatesMax));
  ui_->ClearPoints2->setEnabled(true);
  ui_->PanelCaption2->setText(foundation::U(std::string(kCe6827Months[CurrentMonth]) + ", особые даты"));
}

// Unlike the 0:00 point of a schedule, no date is fixed, so the day box is open for the first row
// as well.
void TFormCe6827::ApplyDateSelection(QTreeWidgetItem* item) {
  const bool pending = item && Ce6827ItemValue(item) == kCe6827PendingRow;
  ui_->DeletePoint2->setEnabled(item != nullptr);
  ui_->ComboBox3->setEnabled(item != nullptr);
  ui_->ComboBox4->setEnabled(item && !pending);
  if (item && !pending) {
    // Day 15 is entry 14 of the list. The program type needs no such shift.
    ui_->ComboBox3->setCurrentIndex(Ce6827ItemValue(item) - 1);
    ui_->ComboBox4->setCurrentIndex(item->data(0, Qt::UserRole + 1).toInt());
  } else {
    ui_->ComboBox3->setCurrentIndex(-1);
    ui_->ComboBox4->setCurrentIndex(-1);
  }
}

// Drops a pending row when it is left, by the same rule as ProgramList1Select.
void TFormCe6827::ProgramList2Select(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  QTreeWidget* list = ui_->ProgramList2;
  if (previous && previous != current && Ce6827ItemValue(previous) == kCe6827PendingRow) {
    const QSignalBlocker block(list);
    delete list->takeTopLevelItem(list->indexOfTopLevelItem(previous));
    ui_->AddPoint2->setEnabled(list->topLevelItemCount() < static_cast<int>(rp::kSpecialDatesMax));
  }
  ApplyDateSelection(current);
}

// The new row stays out of CurrentDates until ComboBox3Change gives it a day; a second pending row
// is not added.
void TFormCe6827::AddPoint2Click() {
  QTreeWidget* list = ui_->ProgramList2;
  if (!CurrentDates) return;
  const int count = list->topLevelItemCount();
  if (count > 0 && Ce6827ItemValue(list->topLevelItem(count - 1)) == kCe6827PendingRow) return;
  if (count >= static_cast<int>(rp::kSpecialDatesMax)) return;
  auto* item = new QTreeWidgetItem(list, QStringList{QString::number(count + 1), QString(), QString()});
  item->setData(0, Qt::UserRole, kCe6827PendingRow);
  list->setCurrentItem(item);
  list->setFocus();
  ui_->AddPoint2->setEnabled(list->topLevelItemCount() < static_cast<int>(rp::kSpecialDatesMax));
}

void TFormCe6827::DeletePoint2Click() {
  QTreeWidget* list = ui_->ProgramList2;
  QTreeWidgetItem* item = list->currentItem();
  if (!CurrentDates || !item) {
    PageMessage("Выберите точку, которую хотите удалить");
    return;
  }
  const int row = list->indexOfTopLevelItem(item);
  // Not yet in CurrentDates, so it is taken from the list alone.
  if (Ce6827ItemValue(item) == kCe6827PendingRow) {
    {
      const QSignalBlocker block(list);
      delete list->takeTopLevelItem(row);
    }
    ApplyDateSelection(list->currentItem());
    ui_->AddPoint2->setEnabled(list->topLevelItemCount() < static_cast<int>(rp::kSpecialDatesMax));
    return;
  }
  QTreeWidgetItem* next = list->topLevelItem(row + 1);
  // Here row 0 can be deleted, so there may be no neighbour on either side; keep then becomes 0
  // and the redrawn list selects its first row, if it has one.
  if (!next || Ce6827ItemValue(next) == kCe6827PendingRow) next = row > 0 ? list->topLevelItem(row - 1) : nullptr;
  const int keep = next ? Ce6827ItemValue(next) : 0;
  try {
    CurrentDates->Remove(Ce6827ItemValue(item));
  } catch (const rp::MyException&) {
  }
  // The list is drawn again from CurrentDates in either case, so it shows what is really held even
  // if the removal was refused.
  ShowSpecialDates(keep);
}

void TFormCe6827::ClearPoints2Click() {
  if (!CurrentDates) return;
  CurrentDates->Clear();
  ShowSpecialDates(0);
}

// A pending row becomes a date with program type 0; an existing date moves to the new day and
// keeps its type. A refusal, by exception or null, leaves the dates alone and resets the boxes.
void TFormCe6827::ComboBox3Change(int index) {
  QTreeWidgetItem* item = ui_->ProgramList2->currentItem();
  if (!CurrentDates || !item || index < 0) return;
  const int day = index + 1;
  const rp::SpecialDate* done = nullptr;
  try {
    if (Ce6827ItemValue(item) == kCe6827PendingRow) {
      done = CurrentDates->Add(rp::SpecialDate(day, 0));
    } else {
      done = CurrentDates->SetDate(Ce6827ItemValue(item),
                                   rp::SpecialDate(day, item->data(0, Qt::UserRole + 1).toInt()));
    }
  } catch (const rp::MyException&) {
    done = nullptr;
  }
  if (done) {
    ShowSpecialDates(day);
  } else {
    PageMessage("Дата с таким днем уже задана");
    ApplyDateSelection(item);
  }
}

// Keeps the day and replaces the program type; the redrawing then shows the type that CurrentDates
// holds, whether or not the change was taken.
void TFormCe6827::ComboBox4Change(int index) {
  QTreeWidgetItem* item = ui_->ProgramList2->currentItem();
  if (!CurrentDates || !item || index < 0 || Ce6827ItemValue(item) == kCe6827PendingRow) return;
  const int day = Ce6827ItemValue(item);
  try {
    CurrentDates->SetDate(day, rp::SpecialDate(day, index));
  } catch (const rp::MyException&) {
  }
  ShowSpecialDates(day);
}
