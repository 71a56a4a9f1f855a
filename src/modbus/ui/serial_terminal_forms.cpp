/*
 * Runs a serial terminal window and a dialog that starts a PuTTY serial session. In the terminal
 * window the widgets hold what the user chose, and the SerialTerminal object does the line work:
 * control states are copied into it before sending, polling and saving, and its callbacks bring
 * received lines, status texts and errors back. A timer drives reception, and closing through
 * done() stops it and saves the settings. The parameter dialog restores its fields from six
 * remembered strings, checks them on OK and writes them back in its destructor.
 */
#include "modbus/ui/serial_terminal_forms.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/string_list.h"
#include "foundation/terminal_launcher.h"
#include "foundation/typed_number.h"
#include "foundation/ui/window_params.h"
#include "link/controller_connection.h"
#include "modbus/modbus_session.h"
#include "modbus/ui/modbus_dialogs.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

namespace {

// Serves both as the window's object name and as the section for LoadSettings and SaveSettings.
// Changing it makes the terminal look for its stored settings under another section.
const char kTerminalSection[] = "FormSerTerm";

QString TerminalUtf8(const std::string& text) { return QString::fromStdString(text); }

using modbus::ShowBox;

}  // namespace

// The order matters: the terminal object and the widgets must exist before the callbacks that use
// them, and the callbacks must be set before FormCreate, whose SetupLine call may already need to
// report an error or a status. BeginUse is paired with EndUse in the destructor.
TFormSerTerm::TFormSerTerm(QWidget* owner, int32_t port_number) : QDialog(owner) {
  setObjectName(kTerminalSection);
  terminal_ = std::make_unique<modbus::SerialTerminal>(port_number, DataFolder + "SerTerm.log");
  if (CurrentConnection) CurrentConnection->BeginUse();
  BuildWindow();
  terminal_->on_line = [this](const std::string& line) {
    // Making the new row current scrolls the list to the latest line. It also moves the selection,
    // so the copy command then takes this newest line.
    ListBox1->addItem(TerminalUtf8(line));
    ListBox1->setCurrentRow(ListBox1->count() - 1);
  };
  // Panels count from 1 in the callback and from 0 in the array: panel 3 goes to StatusPanel[2].
  // Numbers outside 1 to 3 are dropped, which keeps the index inside the array.
  terminal_->on_status = [this](int32_t panel, const std::string& text) {
    if (panel >= 1 && panel <= 3) StatusPanel[panel - 1]->setText(TerminalUtf8(text));
  };
  terminal_->on_setup_error = [](const std::string& text) { ShowBox("ВНИМАНИЕ", text, MB_ICONERROR); };
  terminal_->on_refused = [](const std::string& text) { ShowBox("ВНИМАНИЕ", text, MB_ICONERROR); };
  FormCreate();
}

TFormSerTerm::~TFormSerTerm() {
  if (CurrentConnection) CurrentConnection->EndUse();
}

// Creates the widgets and wires their signals, but loads no settings and leaves the timer stopped;
// FormCreate does both afterwards. The widgets belong to the window through Qt parents, so the
// destructor has nothing to delete by hand.
void TFormSerTerm::BuildWindow() {
  setWindowTitle("SERIAL Terminal");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  resize(660, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  layout->setMenuBar(MainMenu);
  QMenu* file = MainMenu->addMenu(QString::fromUtf8("Файл"));
  file->setObjectName("mFile");
  QAction* close_item = file->addAction(QString::fromUtf8("Закрыть"));
  close_item->setObjectName("mClose");
  // Goes through reject(), which ends in done(), so this menu item saves the settings just as the
  // window's close button does.
  connect(close_item, &QAction::triggered, this, [this] { reject(); });
  QMenu* setup = MainMenu->addMenu(QString::fromUtf8("Установки"));
  setup->setObjectName("mSetup");
  QMenu* speed = setup->addMenu(QString::fromUtf8("Скорость"));
  speed->setObjectName("mSpeed");
  SpeedGroup = new QActionGroup(this);
  // An action's position in SpeedGroup equals its index in kSpeeds. FormCreate and SetSpeedIndex
  // look actions up by that index, so the order and the loop bound must stay in step with the
  // table.
  for (int32_t k = 0; k < 10; ++k) {
    QAction* item = speed->addAction(QString::number(modbus::SerialTerminal::kSpeeds[k]));
    item->setObjectName(QString("mSpeed%1").arg(modbus::SerialTerminal::kSpeeds[k]));
    item->setCheckable(true);
    item->setData(k);
    SpeedGroup->addAction(item);
    connect(item, &QAction::triggered, this, [this, k] { SetSpeedIndex(k); });
  }
  QMenu* parity = setup->addMenu(QString::fromUtf8("Чётность"));
  parity->setObjectName("mParity");
  ParityGroup = new QActionGroup(this);
  // The same rule holds here: positions in ParityGroup must match the indexes of kParityNames. The
  // group is exclusive by default, so checking one item unchecks the previous one.
  for (int32_t k = 0; k < 4; ++k) {
    QAction* item = parity->addAction(modbus::SerialTerminal::kParityNames[k]);
    item->setObjectName(QString("mParity%1").arg(modbus::SerialTerminal::kParityNames[k]));
    item->setCheckable(true);
    item->setData(k);
    ParityGroup->addAction(item);
    connect(item, &QAction::triggered, this, [this, k] { SetParityIndex(k); });
  }
  JournalMenu = MainMenu->addMenu(QString::fromUtf8("Журнал обмена"));
  JournalMenu->setObjectName("JournalMenu");
  mLog = JournalMenu->addAction(QString::fromUtf8("Вести журнал обмена (\"SerTerm.log\")"));
  mLog->setObjectName("mLog");
  mLog->setCheckable(true);
  mViewLog = JournalMenu->addAction(QString::fromUtf8("Просмотр журнала обмена"));
  mViewLog->setObjectName("mViewLog");
  JournalMenu->addSeparator();
  mClearLog = JournalMenu->addAction(QString::fromUtf8("Очистить журнал обмена"));
  mClearLog->setObjectName("mClearLog");
  connect(mLog, &QAction::triggered, this, [this] { mLogClick(); });
  connect(mViewLog, &QAction::triggered, this,
          [this] { terminal_->log.show(this, "Журнал обмена с устройством..."); });
  connect(mClearLog, &QAction::triggered, this, [this] { mClearLogClick(); });

  auto* send_box = new QGroupBox(QString::fromUtf8("Посылка данных"), this);
  send_box->setObjectName("GroupBoxSend");
  auto* send = new QGridLayout(send_box);
  ComboBoxSend = new QComboBox(send_box);
  ComboBoxSend->setObjectName("ComboBoxSend");
  ComboBoxSend->setEditable(true);
  // Stops Qt from adding typed text to the drop-down on Enter. The list is filled from the
  // terminal's history in ShowHistory, and a second source would make the two differ.
  ComboBoxSend->setInsertPolicy(QComboBox::NoInsert);
  auto* type_box = new QGroupBox(QString::fromUtf8("Тип"), send_box);
  type_box->setObjectName("RadioGroupType");
  auto* type_layout = new QHBoxLayout(type_box);
  RadioText = new QRadioButton(QString::fromUtf8("Текст"), type_box);
  RadioText->setObjectName("RadioText");
  RadioHex = new QRadioButton(QString::fromUtf8("HEX данные (5A,FF,02,...)"), type_box);
  RadioHex->setObjectName("RadioHex");
  RadioText->setChecked(true);
  type_layout->addWidget(RadioText);
  type_layout->addWidget(RadioHex);
  CheckBoxCR = new QCheckBox(QString::fromUtf8("Добавить CR (0Dh)"), send_box);
  CheckBoxCR->setObjectName("CheckBoxCR");
  CheckBoxLF = new QCheckBox(QString::fromUtf8("Добавить LF (0Ah)"), send_box);
  CheckBoxLF->setObjectName("CheckBoxLF");
  ButtonSend = new QPushButton(QString::fromUtf8("Послать"), send_box);
  ButtonSend->setObjectName("ButtonSend");
  // As the default button, it is also pressed by Enter while the send field has the focus.
  ButtonSend->setDefault(true);
  send->addWidget(ComboBoxSend, 0, 0, 1, 3);
  send->addWidget(ButtonSend, 0, 3);
  send->addWidget(type_box, 1, 0);
  send->addWidget(CheckBoxCR, 1, 1);
  send->addWidget(CheckBoxLF, 1, 2);
  layout->addWidget(send_box);

  auto* receive_box = new QGroupBox(QString::fromUtf8("Приём данных"), this);
  receive_box->setObjectName("GroupBoxReceive");
  auto* receive = new QVBoxLayout(receive_box);
  auto* receive_row = new QHBoxLayout();
  CheckBoxText = new QCheckBox(QString::fromUtf8("Текст"), receive_box);
  CheckBoxText->setObjectName("CheckBoxText");
  CheckBoxTime = new QCheckBox(QString::fromUtf8("Время"), receive_box);
  CheckBoxTime->setObjectName("CheckBoxTime");
  receive_row->addWidget(CheckBoxText);
  receive_row->addWidget(CheckBoxTime);
  receive_row->addStretch();
  receive->addLayout(receive_row);
  ListBox1 = new QListWidget(receive_box);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  receive->addWidget(ListBox1);
  layout->addWidget(receive_box, 1);

  auto* list_menu = new QMenu(this);
  list_menu->setObjectName("PopupMenu1");
  QAction* clear = list_menu->addAction(QString::fromUtf8("Очистить"));
  clear->setObjectName("pmClear");
  QAction* copy = list_menu->addAction(QString::fromUtf8("Копировать"));
  copy->setObjectName("pmCopy");
  QAction* copy_all = list_menu->addAction(QString::fromUtf8("Копировать всё"));
  copy_all->setObjectName("pmCopyAll");
  connect(clear, &QAction::triggered, ListBox1, &QListWidget::clear);
  // With no current row, as in an empty list, the clipboard keeps its contents.
  connect(copy, &QAction::triggered, this, [this] {
    if (QListWidgetItem* item = ListBox1->currentItem()) QApplication::clipboard()->setText(item->text());
  });
  // Puts a line break between rows but none after the last: rows "A" and "B" become "A\r\nB". An
  // empty list puts an empty text on the clipboard.
  connect(copy_all, &QAction::triggered, this, [this] {
    QStringList all;
    for (int k = 0; k < ListBox1->count(); ++k) all << ListBox1->item(k)->text();
    QApplication::clipboard()->setText(all.join("\r\n"));
  });
  // A scroll area reports this position in viewport coordinates, so it is mapped through the
  // viewport. Mapping it through the list itself would shift the menu by the frame.
  connect(ListBox1, &QWidget::customContextMenuRequested, this,
          [this, list_menu](const QPoint& at) { list_menu->popup(ListBox1->viewport()->mapToGlobal(at)); });

  auto* status = new QHBoxLayout();
  const int widths[3] = {300, 300, 50};
  for (int k = 0; k < 3; ++k) {
    StatusPanel[k] = new QLabel(this);
    StatusPanel[k]->setObjectName(QString("StatusPanel%1").arg(k + 1));
    StatusPanel[k]->setFrameShape(QFrame::Panel);
    StatusPanel[k]->setFrameShadow(QFrame::Sunken);
    StatusPanel[k]->setMinimumWidth(widths[k]);
    // The third panel alone has a stretch factor, so it takes the spare width when the window
    // grows.
    status->addWidget(StatusPanel[k], k == 2 ? 1 : 0);
  }
  layout->addLayout(status);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Polls about 20 times a second (1000 / 50). Reception runs on the window's own thread, so a
  // long handler delays it.
  Timer1->setInterval(50);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(ButtonSend, &QPushButton::clicked, this, [this] { ButtonSendClick(); });
}

// Loads the stored settings into the terminal, then copies them to the controls, and opens the
// line last. Without ParamsIni the terminal keeps the values it was constructed with and the
// journal stays off.
void TFormSerTerm::FormCreate() {
  LoadFormParams(this);
  bool log = false;
  if (ParamsIni) terminal_->LoadSettings(*ParamsIni, kTerminalSection, &log);
  // The loaded indexes are used directly, so they must lie within 0 to 9 for speed and 0 to 3 for
  // parity.
  SpeedGroup->actions()[terminal_->speed_index]->setChecked(true);
  ParityGroup->actions()[terminal_->parity_index]->setChecked(true);
  const bool service = IsServiceCopy();
  JournalMenu->menuAction()->setVisible(service);
  // Outside a service copy a stored "journal on" is ignored. As mLog is then unchecked, closing
  // the window stores the journal as off unless the user turns it on in the meantime.
  if (!service) log = false;
  mLog->setChecked(log);
  if (log) terminal_->log.open();
  ShowHistory();
  (terminal_->hex_mode ? RadioHex : RadioText)->setChecked(true);
  CheckBoxCR->setChecked(terminal_->add_cr);
  CheckBoxLF->setChecked(terminal_->add_lf);
  CheckBoxText->setChecked(terminal_->text_view);
  CheckBoxTime->setChecked(terminal_->time_stamps);
  // Has to follow ShowHistory, which puts back whatever text the field held before, here an empty
  // one.
  ComboBoxSend->setEditText(terminal_->history.empty() ? QString() : TerminalUtf8(terminal_->history.front()));
  // The line is set up before the timer starts, so no timer tick can poll it while a setup error
  // box is still open.
  terminal_->SetupLine();
  Timer1->start();
}

// Rebuilds the drop-down from the terminal's history without losing what the user typed. clear()
// empties the edit field, and the first addItem puts its own text there, so the saved text is
// restored last.
void TFormSerTerm::ShowHistory() {
  const QString text = ComboBoxSend->currentText();
  ComboBoxSend->clear();
  for (const std::string& line : terminal_->history) ComboBoxSend->addItem(TerminalUtf8(line));
  ComboBoxSend->setEditText(text);
}

// Copies the send and view options from the controls to the terminal. Speed and parity are missing
// here because their menu handlers pass them on at once.
void TFormSerTerm::SyncFromControls() {
  terminal_->hex_mode = RadioHex->isChecked();
  terminal_->add_cr = CheckBoxCR->isChecked();
  terminal_->add_lf = CheckBoxLF->isChecked();
  terminal_->text_view = CheckBoxText->isChecked();
  terminal_->time_stamps = CheckBoxTime->isChecked();
}

// Reads the controls first, so boxes ticked since the last send are saved too. The journal flag
// comes from the menu tick, not from the state of the log.
void TFormSerTerm::FormClose() {
  SyncFromControls();
  if (ParamsIni) terminal_->SaveSettings(*ParamsIni, kTerminalSection, mLog->isChecked());
  SaveFormParams(this);
}

// QDialog brings accept, reject and the close button here, so this is the one place that saves.
// closed_ keeps a repeated call from saving again, and the timer stops first so that no poll runs
// during saving.
void TFormSerTerm::done(int result) {
  if (!closed_) {
    closed_ = true;
    Timer1->stop();
    FormClose();
  }
  QDialog::done(result);
}

// The options must be copied before Send, or the data would go out with the previous HEX, CR and
// LF choice. ShowHistory then picks up the history as Send left it and keeps the typed text.
void TFormSerTerm::ButtonSendClick() {
  SyncFromControls();
  terminal_->Send(ComboBoxSend->currentText().toStdString());
  ShowHistory();
}

// Refreshes the two view options before each poll, so a tick in "Текст" or "Время" applies to the
// next poll. The send options wait for ButtonSendClick.
void TFormSerTerm::Timer1Timer() {
  terminal_->text_view = CheckBoxText->isChecked();
  terminal_->time_stamps = CheckBoxTime->isChecked();
  terminal_->Poll();
}

// setChecked does not emit triggered, the signal that leads here, so updating the menu cannot call
// this method again. The index must be 0 to 9.
void TFormSerTerm::SetSpeedIndex(int32_t index) {
  SpeedGroup->actions()[index]->setChecked(true);
  terminal_->SetSpeed(index);
}

void TFormSerTerm::SetParityIndex(int32_t index) {
  ParityGroup->actions()[index]->setChecked(true);
  terminal_->SetParity(index);
}

// Qt switches a checkable action before it emits triggered, so isChecked() already gives the new
// state.
void TFormSerTerm::mLogClick() { terminal_->log.enable(mLog->isChecked()); }

// Clears the journal while it is closed and reopens it only if it was on. processEvents handles
// waiting events in between, which can include a Timer1 tick, so a poll may run while the journal
// is closed.
void TFormSerTerm::mClearLogClick() {
  const bool was_on = terminal_->log.on();
  terminal_->log.close();
  QCoreApplication::processEvents();
  terminal_->log.clear();
  if (was_on) terminal_->log.open();
}

// Ctrl+Shift+L shows the journal menu that FormCreate hides outside a service copy; it does not
// start the journal. Other keys must reach QDialog, which handles Esc and Enter.
void TFormSerTerm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_L && (event->modifiers() & Qt::ControlModifier) &&
      (event->modifiers() & Qt::ShiftModifier)) {
    JournalMenu->menuAction()->setVisible(true);
    return;
  }
  QDialog::keyPressEvent(event);
}

// --- parameter window -------------------------------------------------------

namespace {

// Adds one labelled row to the grid and returns the combo box, which the parent owns. Item order
// matters to callers, because they save and restore most boxes by index.
QComboBox* AddCombo(QGridLayout* grid, int row, const char* label, const char* name, QWidget* parent,
                    const std::vector<const char*>& items) {
  grid->addWidget(new QLabel(QString::fromUtf8(label), parent), row, 0);
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  for (const char* item : items) combo->addItem(QString::fromUtf8(item));
  grid->addWidget(combo, row, 1);
  return combo;
}

}  // namespace

// Builds the controls, lists the usable ports, then restores the last choice. The ports must be
// listed before the restore, since the remembered row is a position in that list.
TSerialTerminalParamForm::TSerialTerminalParamForm(QWidget* owner) : QDialog(owner) {
  setObjectName("SerialTerminalParamForm");
  setWindowTitle(QString::fromUtf8("Параметры терминала"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* layout = new QHBoxLayout(this);
  auto* ports = new QGroupBox(QString::fromUtf8("Порты RS-232"), this);
  auto* ports_layout = new QVBoxLayout(ports);
  ListView = new QTreeWidget(ports);
  ListView->setObjectName("ListView");
  ListView->setHeaderLabels({QString::fromUtf8("Порт"), QString::fromUtf8("Устройство")});
  ListView->setColumnWidth(0, 70);
  ListView->setColumnWidth(1, 160);
  ListView->setRootIsDecorated(false);
  ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ports_layout->addWidget(ListView);
  layout->addWidget(ports);

  auto* right = new QVBoxLayout();
  auto* params = new QGroupBox(QString::fromUtf8("Параметры порта"), this);
  auto* grid = new QGridLayout(params);
  SpeedCB = AddCombo(grid, 0, "Скорость (бит/c):", "SpeedCB", params,
                     {"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
  SpeedCB->setEditable(true);
  SpeedCB->setEditText("115200");
  BitsCB = AddCombo(grid, 1, "Биты данных:", "BitsCB", params, {"5", "6", "7", "8"});
  ParityCB = AddCombo(grid, 2, "Четность:", "ParityCB", params, {"Нет", "Нечет", "Чет", "Маркер (1)", "Пробел (0)"});
  StopBitsCB = AddCombo(grid, 3, "Стоповые биты:", "StopBitsCB", params, {"1", "1,5", "2"});
  FlowCB = AddCombo(grid, 4, "Управление потоком:", "FlowCB", params, {"Нет", "Xon/Xoff", "RTS/CTS", "DSR/DTR"});
  right->addWidget(params);
  auto* buttons = new QHBoxLayout();
  ButtonOk = new QPushButton(QString::fromUtf8("О&К"), this);
  ButtonOk->setObjectName("ButtonOk");
  ButtonOk->setDefault(true);
  ButtonOk->setToolTip(QString::fromUtf8("Запустить терминал"));
  ButtonCancel = new QPushButton(QString::fromUtf8("О&тменить"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  right->addLayout(buttons);
  layout->addLayout(right);
  // OkClick's result decides whether the dialog closes: on false it stays open with the fields
  // unchanged.
  connect(ButtonOk, &QPushButton::clicked, this, [this] {
    if (OkClick()) accept();
  });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });

  TStringList list;
  GetUsablePorts(list);
  for (int k = 0; k < list.Count(); ++k) {
    auto* item = new QTreeWidgetItem(ListView, {QString("COM%1").arg(list.Objects(k)), TerminalUtf8(list.Strings(k))});
    // Keeps the port number beside the text, so OkClick need not parse it: 3 is shown as "COM3"
    // and stored as 3.
    item->setData(0, Qt::UserRole, static_cast<int>(list.Objects(k)));
  }
  std::string remembered[6];
  LoadFormParamsText(this, remembered, 6);
  const modbus::TerminalLaunchChoice choice =
      modbus::ReadTerminalLaunchChoice(remembered, foundation::FormSectionName(this));
  // The port list may be shorter than last time. With two ports, a remembered row 2 is skipped, as
  // the valid rows are 0 and 1.
  if (choice.row >= 0 && choice.row < ListView->topLevelItemCount())
    ListView->setCurrentItem(ListView->topLevelItem(choice.row));
  SpeedCB->setEditText(TerminalUtf8(choice.speed));
  // These four are list indexes, not values: index 3 in BitsCB means 8 data bits.
  BitsCB->setCurrentIndex(choice.bits);
  ParityCB->setCurrentIndex(choice.parity);
  StopBitsCB->setCurrentIndex(choice.stop_bits);
  FlowCB->setCurrentIndex(choice.flow);
}

// Saving here covers both OK and cancel. The child widgets can still be read, because QWidget
// deletes them after this body has run. The slot order, row, speed, bits, parity, stop bits and
// flow, must not change, or stored values would land in other fields.
TSerialTerminalParamForm::~TSerialTerminalParamForm() {
  std::string remembered[6];
  QTreeWidgetItem* focused = ListView->currentItem();
  if (focused) remembered[0] = std::to_string(ListView->indexOfTopLevelItem(focused));
  remembered[1] = SpeedCB->currentText().toStdString();
  remembered[2] = std::to_string(BitsCB->currentIndex());
  remembered[3] = std::to_string(ParityCB->currentIndex());
  remembered[4] = std::to_string(StopBitsCB->currentIndex());
  remembered[5] = std::to_string(FlowCB->currentIndex());
  if (!focused) {
    // Only a focused row's index is stored: keep the one stored before.
    std::string before[6];
    LoadFormParamsText(this, before, 6);
    remembered[0] = before[0];
  }
  SaveFormParamsText(this, remembered, 6);
}

using modbus::kLeastTerminalSpeed;
using modbus::kMostTerminalSpeed;

bool TSerialTerminalParamForm::OkClick() {
  bool bits_ok = false;
  // The speed box takes a typed speed besides its list: a speed that is no
  // whole number from 50 to 4000000 baud never reaches the terminal.
  const std::optional<int64_t> speed =
      foundation::ReadFieldInteger(SpeedCB->currentText().toStdString(), kLeastTerminalSpeed, kMostTerminalSpeed);
  // Data bits are read from the item's text, so "8" gives 8, while parity and flow go on as list
  // indexes. Reordering those two lists would change what is passed.
  const int bits = BitsCB->currentText().toInt(&bits_ok);
  QTreeWidgetItem* focused = ListView->currentItem();
  const int port = focused ? focused->data(0, Qt::UserRole).toInt() : -1;
  if (!speed || !bits_ok) {
    ShowBox("", "Неверные параметры порта !", MB_ICONERROR);
    return true;
  }
  // Adding 2 to the index gives twice the number of stop bits: "1" is 0 + 2 = 2, "1,5" is 3 and
  // "2" is 4.
  if (!StartPuttySerialSession("COM" + std::to_string(port), static_cast<int>(*speed), FlowCB->currentIndex(), bits,
                               ParityCB->currentIndex(), StopBitsCB->currentIndex() + 2)) {
    // A failed start returns false, so the dialog stays open and the user can pick another port or
    // other settings.
    ShowBox("", "Ошибка запуска терминала !", MB_ICONERROR);
    return false;
  }
  return true;
}
