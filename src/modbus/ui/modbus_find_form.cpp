/*
 * Searches a MODBUS link for registers or for slaves, on one tab each. A start button copies the
 * checked fields and the link settings into a SearchSettings and hands them to a worker thread,
 * whose reports return as queued calls to Report() and fill the lists, the bar and the status
 * panels. Both searches share the one worker_, so only one runs at a time. BitBtnStopClick() ends
 * either search, whether pressed or called by Timer1Timer() once the worker has finished. Field
 * texts come from ParamsIni on creation and return to it on closing.
 */
#include "modbus/ui/modbus_find_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <utility>

#include "devkit/stored_timeout.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "link/raw_serial_connection.h"
#include "modbus/modbus_session.h"
#include "modbus/register_search.h"
#include "services/current_connection.h"

namespace {

const char kFindSection[] = "ModbusFind";

void FindBox(const std::string& text);

// The whole number typed into a search field (modbus::ReadSearchField);
// a refusal is shown with the field's range and gives nullopt.
std::optional<int32_t> FindEditNumber(const QLineEdit* edit, int32_t min, int32_t max, bool within) {
  std::string refusal;
  const std::optional<int32_t> value = modbus::ReadSearchField(edit->text().toStdString(), min, max, within, &refusal);
  // The box is shown here, so a caller has only to return on nullopt.
  if (!value) FindBox(refusal);
  return value;
}

QLineEdit* FindEdit(QWidget* parent, const char* name, const char* text) {
  auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
  edit->setObjectName(name);
  return edit;
}

// The index is one below the number in the caption, so the start methods add 1 to get the function
// code: index 3, the default, gives 4, InputRegisters.
QComboBox* FindTypeCombo(QWidget* parent, const char* name) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->addItems({"Coils (1)", "DiscreteInputs (2)", "HoldingRegisters (3)", "InputRegisters (4)"});
  combo->setCurrentIndex(3);
  return combo;
}

// The colour sits in the style sheet, which the start and stop methods replace as a whole to mark
// a running search.
QLabel* FindBandLabel(QWidget* parent, const char* text, const char* colour) {
  auto* label = new QLabel(foundation::U(text), parent);
  label->setAutoFillBackground(true);
  label->setStyleSheet(QString("background: %1;").arg(colour));
  return label;
}

QFrame* FindShape(QWidget* parent, const char* name) {
  auto* shape = new QFrame(parent);
  shape->setObjectName(name);
  shape->setFixedSize(14, 14);
  shape->setAutoFillBackground(true);
  return shape;
}

void FindBox(const std::string& text) {
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONERROR);
}

}  // namespace

TModbusFind::TModbusFind(QWidget* owner) : QDialog(owner) {
  setObjectName(kFindSection);
  BuildWindow();
  FormCreate();
}

// done() has already joined the worker of a window that was closed. This covers one deleted with
// its search still running, and then the fields are not stored.
TModbusFind::~TModbusFind() {
  // The worker is stopped and joined before anything it reports to goes.
  if (worker_) {
    worker_->Terminate();
    worker_->Wait();
    worker_.reset();
  }
}

void TModbusFind::BuildWindow() {
  setWindowTitle(foundation::U("Поиск MODBUS"));
  resize(620, 480);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1, 1);

  // Registers.
  auto* regs = new QWidget(PageControl1);
  regs->setObjectName("TabRegisters");
  auto* regs_layout = new QVBoxLayout(regs);
  LabelRegHeader = FindBandLabel(regs, "   Параметры поиска регистров", "#00FF80");
  regs_layout->addWidget(LabelRegHeader);
  auto* params = new QHBoxLayout();
  // Puts a control into a captioned box and notes the box in register_groups_. Disabling a box
  // disables what is in it, so SetRegisterGroupsEnabled() locks all five controls through this
  // list.
  auto group = [&](const char* caption, QWidget* control) {
    auto* box = new QGroupBox(foundation::U(caption), regs);
    auto* box_layout = new QVBoxLayout(box);
    control->setParent(box);
    box_layout->addWidget(control);
    params->addWidget(box);
    register_groups_.push_back(box);
  };
  EditStart = FindEdit(regs, "EditStart", "0");
  // This 0 is shown only without ParamsIni; with one, a missing End is read as 10.
  EditEnd = FindEdit(regs, "EditEnd", "0");
  EditAdd = FindEdit(regs, "EditAdd", "1");
  EditTimeOut = FindEdit(regs, "EditTimeOut", "100");
  ComboBoxType = FindTypeCombo(regs, "ComboBoxType");
  group("Начальный адрес регистра", EditStart);
  group("Конечный адрес регистра", EditEnd);
  group("Приращение адреса", EditAdd);
  group("Таймаут чтения регистра (мс)", EditTimeOut);
  group("Тип регистров", ComboBoxType);
  regs_layout->addLayout(params);
  auto* flags = new QHBoxLayout();
  CheckBoxFull = new QCheckBox(foundation::U("Добавлять в результаты регистры без ответа"), regs);
  CheckBoxFull->setObjectName("CheckBoxFull");
  CheckBoxHex = new QCheckBox(foundation::U("Шестнадцатиричный формат чисел"), regs);
  CheckBoxHex->setObjectName("CheckBoxHex");
  BitBtnStart = new QPushButton(foundation::U("Начать поиск"), regs);
  BitBtnStart->setObjectName("BitBtnStart");
  BitBtnStop = new QPushButton(foundation::U("Остановить поиск"), regs);
  BitBtnStop->setObjectName("BitBtnStop");
  BitBtnStop->setEnabled(false);
  flags->addWidget(CheckBoxFull);
  flags->addWidget(CheckBoxHex);
  flags->addStretch();
  flags->addWidget(BitBtnStart);
  flags->addWidget(BitBtnStop);
  regs_layout->addLayout(flags);
  LabelRegResult = FindBandLabel(regs, "   Результаты поиска регистров", "#FFFFFF");
  regs_layout->addWidget(LabelRegResult);
  Memo1 = new QPlainTextEdit(regs);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  QFont mono("Monospace");
  mono.setStyleHint(QFont::TypeWriter);
  Memo1->setFont(mono);
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  regs_layout->addWidget(Memo1, 1);
  PopupMenu1 = new QMenu(this);
  QAction* add = PopupMenu1->addAction(foundation::U("Добавить в таблицу регистров"));
  add->setObjectName("pmAddToTable");
  connect(add, &QAction::triggered, this, [this] { pmAddToTableClick(); });
  // With the custom menu policy Qt sends only a position, in the coordinates of Memo1, so it is
  // mapped to the screen before the menu opens.
  connect(Memo1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(Memo1->mapToGlobal(at)); });
  PageControl1->addTab(regs, foundation::U(" Поиск регистров "));

  // Slaves.
  auto* slaves = new QWidget(PageControl1);
  slaves->setObjectName("TabSlaves");
  auto* slaves_layout = new QVBoxLayout(slaves);
  LabelSlaveHeader = FindBandLabel(slaves, "   Параметры поиска Slave", "#00FFFF");
  slaves_layout->addWidget(LabelSlaveHeader);
  auto* form = new QFormLayout();
  EditSlaveStart = FindEdit(slaves, "EditSlaveStart", "1");
  EditSlaveEnd = FindEdit(slaves, "EditSlaveEnd", "253");
  EditModbusAdr = FindEdit(slaves, "EditModbusAdr", "0");
  ComboBoxSlaveType = FindTypeCombo(slaves, "ComboBoxSlaveType");
  EditSlaveTimeOut = FindEdit(slaves, "EditSlaveTimeOut", "100");
  form->addRow(foundation::U("Начальный адрес Slave"), EditSlaveStart);
  form->addRow(foundation::U("Конечный адрес Slave"), EditSlaveEnd);
  form->addRow(foundation::U("Адрес MODBUS регистра"), EditModbusAdr);
  form->addRow(foundation::U("Тип регистров"), ComboBoxSlaveType);
  form->addRow(foundation::U("Таймаут чтения регистра (мс)"), EditSlaveTimeOut);
  slaves_layout->addLayout(form);
  auto* slave_buttons = new QHBoxLayout();
  BitBtnSlaveStart = new QPushButton(foundation::U("Начать поиск"), slaves);
  BitBtnSlaveStart->setObjectName("BitBtnSlaveStart");
  BitBtnSlaveStop = new QPushButton(foundation::U("Остановить поиск"), slaves);
  BitBtnSlaveStop->setObjectName("BitBtnSlaveStop");
  BitBtnSlaveStop->setEnabled(false);
  slave_buttons->addStretch();
  slave_buttons->addWidget(BitBtnSlaveStart);
  slave_buttons->addWidget(BitBtnSlaveStop);
  slaves_layout->addLayout(slave_buttons);
  LabelSlaveResult = FindBandLabel(slaves, "   Результаты поиска", "#FFFFFF");
  slaves_layout->addWidget(LabelSlaveResult);
  ListBoxSlave = new QListWidget(slaves);
  ListBoxSlave->setObjectName("ListBoxSlave");
  slaves_layout->addWidget(ListBoxSlave, 1);
  PageControl1->addTab(slaves, foundation::U(" Поиск Slave устройств "));

  auto* bottom = new QHBoxLayout();
  ShapeOpen = FindShape(this, "ShapeOpen");
  ShapeOpen1 = FindShape(this, "ShapeOpen1");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  bottom->addWidget(ShapeOpen);
  bottom->addWidget(ProgressBar1, 1);
  bottom->addWidget(ShapeOpen1);
  layout->addLayout(bottom);
  auto* status = new QHBoxLayout();
  const int widths[3] = {150, 250, 50};
  // Panel 0 shows the worker's current text, panel 1 its result text and panel 2 the state of the
  // connection. Panel 2 takes the spare width.
  for (int k = 0; k < 3; ++k) {
    StatusPanel[k] = new QLabel(this);
    StatusPanel[k]->setObjectName(QString("StatusPanel%1").arg(k));
    StatusPanel[k]->setFrameShape(QFrame::Panel);
    StatusPanel[k]->setFrameShadow(QFrame::Sunken);
    StatusPanel[k]->setMinimumWidth(widths[k]);
    status->addWidget(StatusPanel[k], k == 2 ? 1 : 0);
  }
  layout->addLayout(status);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Polls every 50 ms for a finished worker, since no report tells the window that a search has
  // ended.
  Timer1->start(50);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer3 = new QTimer(this);
  Timer3->setObjectName("Timer3");
  Timer3->start(500);
  connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
  connect(BitBtnStart, &QPushButton::clicked, this, [this] { BitBtnStartClick(); });
  connect(BitBtnSlaveStart, &QPushButton::clicked, this, [this] { BitBtnSlaveStartClick(); });
  connect(BitBtnStop, &QPushButton::clicked, this, [this] { BitBtnStopClick(); });
  connect(BitBtnSlaveStop, &QPushButton::clicked, this, [this] { BitBtnStopClick(); });
}

// Without ParamsIni the texts set in BuildWindow() stay. Otherwise each key has a default for a
// first run. Numbers in the edits stay text here, since they are checked only when a search
// starts.
void TModbusFind::FormCreate() {
  TFastIniFile* ini = ParamsIni;
  if (!ini) return;
  foundation::LoadForm(*ini, kFindSection, this);
  auto text = [ini](const char* key, const char* def) {
    return QString::fromStdString(ini->ReadString(kFindSection, key, def));
  };
  EditStart->setText(text("Start", "0"));
  EditEnd->setText(text("End", "10"));
  EditAdd->setText(text("Add", "1"));
  EditTimeOut->setText(text("TO", "100"));
  // A stored index outside the four items is pulled to the nearest one: 7 becomes 3 and -1 becomes
  // 0. An invalid index would otherwise leave the combo without a choice.
  ComboBoxType->setCurrentIndex(std::clamp(ini->ReadInteger(kFindSection, "Func", 3), 0, 3));
  CheckBoxFull->setChecked(ini->ReadBool(kFindSection, "Full", false));
  CheckBoxHex->setChecked(ini->ReadBool(kFindSection, "Hex", false));
  EditSlaveStart->setText(text("SlaveStart", "1"));
  EditSlaveEnd->setText(text("SlaveEnd", "253"));
  ComboBoxSlaveType->setCurrentIndex(std::clamp(ini->ReadInteger(kFindSection, "SlaveFunc", 3), 0, 3));
  EditSlaveTimeOut->setText(text("SlaveTO", "100"));
  EditModbusAdr->setText(text("ModbusAdr", "0"));
}

// Writes the same keys FormCreate() reads. The texts go out unchecked, so a half-typed number
// returns as it was at the next opening.
void TModbusFind::FormClose() {
  TFastIniFile* ini = ParamsIni;
  if (!ini) return;
  foundation::StoreForm(*ini, kFindSection, this);
  ini->WriteString(kFindSection, "Start", EditStart->text().toStdString());
  ini->WriteString(kFindSection, "End", EditEnd->text().toStdString());
  ini->WriteString(kFindSection, "Add", EditAdd->text().toStdString());
  ini->WriteString(kFindSection, "TO", EditTimeOut->text().toStdString());
  ini->WriteInteger(kFindSection, "Func", ComboBoxType->currentIndex());
  ini->WriteBool(kFindSection, "Full", CheckBoxFull->isChecked());
  ini->WriteBool(kFindSection, "Hex", CheckBoxHex->isChecked());
  ini->WriteString(kFindSection, "SlaveStart", EditSlaveStart->text().toStdString());
  ini->WriteString(kFindSection, "SlaveEnd", EditSlaveEnd->text().toStdString());
  ini->WriteInteger(kFindSection, "SlaveFunc", ComboBoxSlaveType->currentIndex());
  ini->WriteString(kFindSection, "SlaveTO", EditSlaveTimeOut->text().toStdString());
  ini->WriteString(kFindSection, "ModbusAdr", EditModbusAdr->text().toStdString());
}

void TModbusFind::done(int result) {
  // The flag keeps a second call from storing the fields again; the base call still runs each
  // time.
  if (!closed_) {
    closed_ = true;
    // Closing during a scan waits for the current exchange.
    if (worker_) {
      worker_->Terminate();
      worker_->Wait();
      worker_.reset();
    }
    FormClose();
  }
  QDialog::done(result);
}

// Escape is sent through reject(), which ends in done(), so this way out also stops the search and
// stores the fields.
void TModbusFind::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

std::unique_ptr<modbus::TFindModbusRegThread> TModbusFind::MakeWorker(const modbus::SearchSettings& settings) {
  QPointer<TModbusFind> self(this);
  // Reports travel to the window's thread as queued calls; a window that is
  // gone drops them.
  return std::make_unique<modbus::TFindModbusRegThread>(
      settings, [self](modbus::TFindModbusRegThread::Report report, const std::string& text, int32_t value) {
        TModbusFind* window = self.data();
        if (!window) return;
        // The callback runs in the worker, and widgets may be touched only in the window's own
        // thread. The text is captured by copy, as the reference may no longer be good when the
        // call is delivered.
        QMetaObject::invokeMethod(
            window, [self, report, text, value] {
              // Checked again on delivery, since the window may go between posting and running.
              if (self) self->Report(report, text, value);
            },
            Qt::QueuedConnection);
      });
}

// Runs in the window's thread. Calls still queued when the worker is joined arrive afterwards, so
// a last line can be added when the buttons are already back to idle.
void TModbusFind::Report(modbus::TFindModbusRegThread::Report report, const std::string& text, int32_t value) {
  using R = modbus::TFindModbusRegThread::Report;
  switch (report) {
    case R::kProgress: ProgressBar1->setValue(value); break;
    case R::kMemoLine: Memo1->appendPlainText(foundation::U(text)); break;
    case R::kSlaveLine:
      ListBoxSlave->addItem(foundation::U(text));
      ListBoxSlave->setCurrentRow(ListBoxSlave->count() - 1);
      break;
    case R::kCurrentText: StatusPanel[0]->setText(foundation::U(text)); break;
    case R::kResultText: StatusPanel[1]->setText(foundation::U(text)); break;
  }
}

// CheckBoxHex is left out and stays usable; its state is read once, when a search starts.
void TModbusFind::SetRegisterGroupsEnabled(bool on) {
  for (QWidget* w : register_groups_) w->setEnabled(on);
  CheckBoxFull->setEnabled(on);
  BitBtnStart->setEnabled(on);
}

void TModbusFind::BitBtnStartClick() {
  StatusPanel[1]->clear();
  // Either kind of search holds worker_ until BitBtnStopClick() releases it, so a second start is
  // ignored, also from the other tab, whose start button stays enabled.
  if (worker_) return;
  found_.clear();
  modbus::SearchSettings s;
  s.slave = slave;
  s.tcp = tcp;
  s.journal = journal;
  s.port_address = port_address;
  s.baud = baud;
  s.parity = parity;
  s.stop_bits = stop_bits;
  s.connection = connection;
  // Register addresses are 16 bits; the step, the order of the bounds and
  // a negative bound are refused by the search's own check.
  const std::optional<int32_t> step = FindEditNumber(EditAdd, 1, 65535, false);
  if (!step) return;
  // A refusal has already shown its own box, so the method only returns. The checks come before
  // any change to the buttons, so a refused start leaves them as they were.
  const std::optional<int32_t> first = FindEditNumber(EditStart, 0, 65535, false);
  if (!first) return;
  const std::optional<int32_t> last = FindEditNumber(EditEnd, 0, 65535, false);
  if (!last) return;
  s.step = *step;
  s.first = *first;
  s.last = *last;
  const std::string fault = modbus::CheckRegisterSearch(s.step, s.first, s.last);
  if (!fault.empty()) {
    FindBox(fault);
    return;
  }
  // Applies the 16-bit limit to the step and the end: 70000 in either is refused here with that
  // field's own range, from 1 for the step and from 0 for the end.
  for (const auto& [edit, value] : {std::pair{EditAdd, s.step}, std::pair{EditEnd, s.last}}) {
    if (value > 65535) {
      FindBox(foundation::FieldRangeMessage(edit->text().toStdString(), edit == EditAdd ? 1 : 0, 65535));
      return;
    }
  }
  // The answer time: below 20 ms is raised to 20.
  const std::optional<int32_t> timeout = FindEditNumber(EditTimeOut, 0, devkit::kLongestAnswerTimeoutMs, true);
  if (!timeout) return;
  // A typed 5 is accepted and used as 20; the edit itself keeps showing 5.
  s.timeout = std::max(20, *timeout);
  s.function = static_cast<uint8_t>(ComboBoxType->currentIndex() + 1);
  s.full = CheckBoxFull->isChecked();
  s.hex = CheckBoxHex->isChecked();
  SetRegisterGroupsEnabled(false);
  LabelRegHeader->setStyleSheet("background: yellow;");
  LabelRegResult->setStyleSheet("background: #FF8080;");
  Memo1->clear();
  BitBtnStop->setEnabled(true);
  // The bar counts in register addresses, not percent: Report() passes values on unscaled, so with
  // 100 to 200 a value of 150 stands half way. The range is set before the worker can report.
  ProgressBar1->setRange(s.first, s.last);
  ProgressBar1->setValue(s.first);
  worker_ = MakeWorker(s);
  worker_->Start();
}

// Follows the order of BitBtnStartClick(): check the fields, mark the window as busy, then start.
// Here first and last are slave addresses, and the register address is a setting of its own.
void TModbusFind::BitBtnSlaveStartClick() {
  StatusPanel[1]->clear();
  if (worker_) return;
  modbus::SearchSettings s;
  s.slave_mode = true;
  s.slave = slave;
  s.tcp = tcp;
  s.journal = journal;
  s.port_address = port_address;
  s.connection = connection;
  const std::optional<int32_t> first = FindEditNumber(EditSlaveStart, 0, 253, false);
  if (!first) return;
  const std::optional<int32_t> last = FindEditNumber(EditSlaveEnd, 0, 255, false);
  if (!last) return;
  s.first = *first;
  s.last = *last;
  const std::string fault = modbus::CheckSlaveSearch(s.first, s.last);
  if (!fault.empty()) {
    FindBox(fault);
    return;
  }
  // The register read from every slave: 16 bits, never its low bits.
  const std::optional<int32_t> register_address = FindEditNumber(EditModbusAdr, 0, 65535, true);
  if (!register_address) return;
  s.register_address = *register_address;
  const std::optional<int32_t> timeout = FindEditNumber(EditSlaveTimeOut, 0, devkit::kLongestAnswerTimeoutMs, true);
  if (!timeout) return;
  // The floor here is 10 ms, not the 20 of the register search: a typed 5 is used as 10.
  s.timeout = std::max(10, *timeout);
  s.function = static_cast<uint8_t>(ComboBoxSlaveType->currentIndex() + 1);
  LabelSlaveHeader->setStyleSheet("background: yellow;");
  LabelSlaveResult->setStyleSheet("background: #FF8080;");
  ListBoxSlave->clear();
  BitBtnSlaveStop->setEnabled(true);
  BitBtnSlaveStart->setEnabled(false);
  ProgressBar1->setRange(s.first, s.last);
  ProgressBar1->setValue(s.first);
  s.baud = baud;
  s.parity = parity;
  s.stop_bits = stop_bits;
  worker_ = MakeWorker(s);
  worker_->Start();
}

// Ends either search, by button or from Timer1Timer(), and sets both tabs back to idle whichever
// one was in use. Without a worker it only resets the widgets.
void TModbusFind::BitBtnStopClick() {
  if (worker_) {
    if (!worker_->Finished()) worker_->Terminate();
    worker_->Wait();
    // Found() is read after the join, when the worker no longer runs, and before the worker is
    // deleted.
    found_ = worker_->Found();
    worker_.reset();
  }
  SetRegisterGroupsEnabled(true);
  BitBtnStop->setEnabled(false);
  LabelRegHeader->setStyleSheet("background: #00FF80;");
  LabelSlaveHeader->setStyleSheet("background: #00FFFF;");
  LabelRegResult->setStyleSheet("background: #FFFFFF;");
  LabelSlaveResult->setStyleSheet("background: #FFFFFF;");
  BitBtnSlaveStart->setEnabled(true);
  BitBtnSlaveStop->setEnabled(false);
}

void TModbusFind::Timer1Timer() {
  // A search that ran to its end takes the same path as a pressed Stop, so the results are
  // collected and the buttons restored in one place.
  if (worker_ && worker_->Finished()) BitBtnStopClick();
}

void TModbusFind::Timer3Timer() {
  // The window's own connection goes before the program's current one. The cast gives null for no
  // connection and for one of another class, and both are shown as not connected.
  TZVDConnection* c = connection ? connection : CurrentConnection;
  auto* raw = dynamic_cast<TRawRS232Connection*>(c);
  const bool open = raw && raw->IsOpen();
  StatusPanel[2]->setText(foundation::U(open ? "Подключен ..." : "НЕТ подключения ..."));
  for (QFrame* shape : {ShapeOpen, ShapeOpen1}) {
    shape->setStyleSheet(open ? "background: #00FF00;" : "background: #C0C0C0;");
    shape->setToolTip(foundation::U(open ? "Подключен ..." : "Нет подключения ..."));
  }
}

void TModbusFind::pmAddToTableClick() {
  // Passes the type as its combo index, 0 to 3, not as the function code. found_ is filled when a
  // search ends, so during a register search the list is still empty; without a receiver the click
  // does nothing.
  if (on_add_to_table) on_add_to_table(ComboBoxType->currentIndex(), found_);
}
