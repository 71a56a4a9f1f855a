// The logger window's field and service functions: the Modbus channel list
// and its trial read, the RS-232 loop test and the AKRON-01 reads through
// the logger (RS page), the test presets and guide, the firmware update,
// the restart, the memory dump, the receive terminal, the serial number
// from the service, the production date, the additional channels' pop-up
// and the calibration window.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/https/serial_number_client.h"
#include "foundation/input_dialogs.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/text_hex.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "electricity/ce318.h"
#include "foundation/ui/shell_functions.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "logger/akron_meter.h"
#include "logger/kvf_frames.h"
#include "logger/kvf_service.h"
#include "logger/ui/kvf_form.h"
#include "logger/ui/kvf_frame_widgets.h"
#include "logger/ui/kvf_service_forms.h"
#include "platform/safe_file.h"
#include "platform/ticks.h"
#include "services/progress_seam.h"

namespace logger_ui {

namespace {

// Settings section of the adjuster's surname: pmNaladchikClick writes it under the key FIO and
// mGetEzmSerNumClick reads it back.
constexpr const char* kKvfServiceSection = "FormKvf";

std::string ServiceText(const QLineEdit* edit) { return edit->text().toStdString(); }

// A channel's name without touching the record (the record's own accessor
// clears an erased name in place, which would then be written back).
std::string ChannelName(const logger::KVF_CHANNEL& channel) {
  logger::KVF_CHANNEL copy = channel;
  return copy.GetName();
}

// The colour number holds blue in its high byte and red in its low one, the reverse of the usual
// RGB order: 0x0000FF gives red and 0x00FF00 gives green.
QColor KvfBgr(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

void KvfBox(const std::string& text, unsigned flags) {
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, flags);
}

// Lets the window repaint during an exchange.
void KvfRepaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// The colour is set through a style sheet, so clearing the label's style sheet, as TabSheetRSExit
// does, brings back its plain look.
void KvfSetLabelColour(QLabel* label, const QColor& colour) {
  label->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
}

}  // namespace

// Adds widgets to panels that must already exist: PanelModbus, GroupBoxAkron and
// GroupBoxEmeterCheck with their layouts, the address edits and the AKRON check boxes. The layout
// casts are static, so a panel given another kind of layout would break here without a message.
void TFormKvf::BuildRsFieldParts(QWidget* groups) {
  auto* groups_column = static_cast<QVBoxLayout*>(groups->layout());
  // The channel list of the Modbus panel.
  auto* modbus_row = static_cast<QHBoxLayout*>(PanelModbus->layout());
  auto* list_column = new QVBoxLayout;
  list_column->addWidget(new QLabel(foundation::U("Каналы"), PanelModbus));
  ListBoxModbus = new QListWidget(PanelModbus);
  ListBoxModbus->setObjectName(QStringLiteral("ListBoxModbus"));
  ListBoxModbus->setMaximumWidth(140);
  ListBoxModbus->setMinimumHeight(120);
  ListBoxModbus->setContextMenuPolicy(Qt::CustomContextMenu);
  list_column->addWidget(ListBoxModbus);
  // The list goes in before the row's last item, which therefore stays last: in a row of three
  // items it is inserted at index 2.
  modbus_row->insertLayout(modbus_row->count() - 1, list_column);
  PopupMenuModbus = new QMenu(this);
  pmDelModbusChan = PopupMenuModbus->addAction(foundation::U("Удалить канал"));
  pmDelModbusChan->setObjectName(QStringLiteral("pmDelModbusChan"));
  connect(pmDelModbusChan, &QAction::triggered, this, [this] { pmDelModbusChanClick(); });
  connect(ListBoxModbus, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuModbus->popup(ListBoxModbus->mapToGlobal(at)); });
  // Clearing and refilling the list moves the current row and raises this signal. The filling_
  // check keeps those moves from opening channels half way through; FillModbusList calls
  // ListBoxModbusClick itself when it is done.
  connect(ListBoxModbus, &QListWidget::currentRowChanged, this, [this](int) {
    if (!filling_) ListBoxModbusClick();
  });

  // The device's address fields go into the record as they are typed (not
  // while the window fills them), so that the other device kinds' pages
  // and the settings file see the address last typed.
  connect(EditModbusSlave, &QLineEdit::textChanged, this, [this] { DeviceAddressEdited(EditModbusSlave, 255); });
  connect(EditAkronSlave, &QLineEdit::textChanged, this, [this] { DeviceAddressEdited(EditAkronSlave, 255); });
  connect(EditCE318Adr, &QLineEdit::textChanged, this, [this] { DeviceAddressEdited(EditCE318Adr, UINT32_MAX); });
  // This address is kept as text and so is not read as a number, unlike the three fields above,
  // which share DeviceAdr.
  connect(EditCE303Adr, &QLineEdit::textChanged, this, [this] {
    if (!filling_) config_.SetCE303Adr(ServiceText(EditCE303Adr));
  });

  // The loop test.
  GroupBoxTest232 = new QGroupBox(foundation::U("Тест RS-232"), groups);
  GroupBoxTest232->setObjectName(QStringLiteral("GroupBoxTest232"));
  auto* test_row = new QHBoxLayout(GroupBoxTest232);
  ButtonTestRs232 = new QPushButton(foundation::U("Проверка"), GroupBoxTest232);
  ButtonTestRs232->setObjectName(QStringLiteral("ButtonTestRs232"));
  CheckBoxTest232Auto = new QCheckBox(foundation::U("Автотест"), GroupBoxTest232);
  CheckBoxTest232Auto->setObjectName(QStringLiteral("CheckBoxTest232Auto"));
  LabelRs232Result = new QLabel(QStringLiteral("---"), GroupBoxTest232);
  LabelRs232Result->setObjectName(QStringLiteral("LabelRs232Result"));
  LabelRs232Result->setMinimumWidth(80);
  LabelRs232Result->setAlignment(Qt::AlignCenter);
  LabelRs232Result->setAutoFillBackground(true);
  test_row->addWidget(ButtonTestRs232);
  test_row->addWidget(CheckBoxTest232Auto);
  test_row->addWidget(LabelRs232Result);
  groups_column->addWidget(GroupBoxTest232);
  connect(ButtonTestRs232, &QPushButton::clicked, this, [this] { ButtonTestRs232Click(); });
  // The timer runs as long as the window does. Its tick starts a loop test only while the
  // auto-test box is checked, so switching the auto-test on or off never touches the timer.
  Timer3 = new QTimer(this);
  Timer3->setObjectName(QStringLiteral("Timer3"));
  Timer3->setInterval(2000);
  connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
  Timer3->start();

  // The AKRON group's values, its read and its daily archive.
  auto* akron = static_cast<QGridLayout*>(GroupBoxAkron->layout());
  // The index ties three things together: the label, the check box of the same number, and the
  // value that ButtonAkronReadClick shows under that number. A change of order must be made in all
  // of them.
  for (int i = 0; i < 9; ++i) {
    QLabel* label = new QLabel(GroupBoxAkron);
    label->setObjectName(QStringLiteral("LabelAkron%1").arg(i));
    label->setMinimumWidth(110);
    // Each value beside its flag's box.
    int row = 0, column = 0, rows = 0, columns = 0;
    akron->getItemPosition(akron->indexOf(CheckBoxAkron[static_cast<size_t>(i)]), &row, &column, &rows, &columns);
    akron->addWidget(label, row, 2);
    LabelAkron[static_cast<size_t>(i)] = label;
  }
  ButtonAkronRead = new QPushButton(foundation::U("Прочитать"), GroupBoxAkron);
  ButtonAkronRead->setObjectName(QStringLiteral("ButtonAkronRead"));
  // The row count is taken once the labels are in place, so the read button lands on the first row
  // below the existing ones and the archive group on the row after it.
  const int read_row = akron->rowCount();
  akron->addWidget(ButtonAkronRead, read_row, 0);
  connect(ButtonAkronRead, &QPushButton::clicked, this, [this] { ButtonAkronReadClick(); });
  auto* days = new QGroupBox(foundation::U("Суточный архив"), GroupBoxAkron);
  days->setObjectName(QStringLiteral("GroupBoxAkronDays"));
  auto* days_grid = new QGridLayout(days);
  EditAkronRecNum = new QLineEdit(QStringLiteral("1"), days);
  EditAkronRecNum->setObjectName(QStringLiteral("EditAkronRecNum"));
  EditAkronRecNum->setToolTip(foundation::U("Номер записи 1...2200"));
  EditAkronRecCount = new QLineEdit(QStringLiteral("1"), days);
  EditAkronRecCount->setObjectName(QStringLiteral("EditAkronRecCount"));
  EditAkronRecCount->setToolTip(foundation::U("Количество записей 1...31"));
  ButtonAkronDays = new QPushButton(foundation::U("Прочитать"), days);
  ButtonAkronDays->setObjectName(QStringLiteral("ButtonAkronDays"));
  ListBoxAkronDay = new QListWidget(days);
  ListBoxAkronDay->setObjectName(QStringLiteral("ListBoxAkronDay"));
  days_grid->addWidget(new QLabel(foundation::U("Запись"), days), 0, 0);
  days_grid->addWidget(EditAkronRecNum, 0, 1);
  days_grid->addWidget(new QLabel(foundation::U("Кол."), days), 0, 2);
  days_grid->addWidget(EditAkronRecCount, 0, 3);
  days_grid->addWidget(ButtonAkronDays, 0, 4);
  days_grid->addWidget(ListBoxAkronDay, 1, 0, 1, 5);
  akron->addWidget(days, read_row + 1, 0, 1, 3);
  connect(ButtonAkronDays, &QPushButton::clicked, this, [this] { ButtonAkronDaysClick(); });
  ClearAkronLabels();

  // The CE318 check group: its read and its result list.
  auto* check = static_cast<QGridLayout*>(GroupBoxEmeterCheck->layout());
  ButtonReadEmeter = new QPushButton(foundation::U("Прочитать"), GroupBoxEmeterCheck);
  ButtonReadEmeter->setObjectName(QStringLiteral("ButtonReadEmeter"));
  ListBoxEmeter = new QListWidget(GroupBoxEmeterCheck);
  ListBoxEmeter->setObjectName(QStringLiteral("ListBoxEmeter"));
  ListBoxEmeter->setMinimumHeight(160);
  ListBoxEmeter->setContextMenuPolicy(Qt::CustomContextMenu);
  check->addWidget(ButtonReadEmeter, 0, 0);
  check->addWidget(ListBoxEmeter, 1, 0, 1, 2);
  PopupMenuEmeter = new QMenu(this);
  pmCopyEmeter = PopupMenuEmeter->addAction(foundation::U("Копировать"));
  pmCopyEmeter->setObjectName(QStringLiteral("pmCopyEmeter"));
  pmEmeterDebug = PopupMenuEmeter->addAction(foundation::U("Подробно"));
  pmEmeterDebug->setObjectName(QStringLiteral("pmEmeterDebug"));
  pmEmeterDebug->setCheckable(true);
  connect(ButtonReadEmeter, &QPushButton::clicked, this, [this] { ButtonReadEmeterClick(); });
  connect(pmCopyEmeter, &QAction::triggered, this, [this] { pmCopyEmeterClick(); });
  connect(ListBoxEmeter, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuEmeter->popup(ListBoxEmeter->mapToGlobal(at)); });
}

// Needs the file menu, the menu bar, the pages and the serial number and production date edits to
// exist already. Only the flags group is looked up by its object name, and its pop-up is left out
// when no such group is found.
void TFormKvf::BuildServiceParts() {
  // "Файл" > "Обновление ПО ..." before the exit.
  mUpdate = new QAction(foundation::U("Обновление ПО ..."), this);
  mUpdate->setObjectName(QStringLiteral("mUpdate"));
  const QList<QAction*> file_items = mFile->actions();
  // The action goes before the last but one entry, so the two last entries stay together at the
  // end: with four entries it is put before index 2. A menu with fewer than two takes it right
  // before the exit.
  mFile->insertAction(file_items.size() >= 2 ? file_items[file_items.size() - 2] : mExit, mUpdate);
  connect(mUpdate, &QAction::triggered, this, [this] { mUpdateClick(); });
  // "Действие".
  mAction = new QMenu(foundation::U("Действие"), MainMenu1);
  mAction->setObjectName(QStringLiteral("mAction"));
  // The new menu becomes the second in the bar. With one menu or none there is no action at index
  // 1, and a null position makes Qt append it.
  MainMenu1->insertMenu(MainMenu1->actions().size() > 1 ? MainMenu1->actions()[1] : nullptr, mAction);
  mRS232On = mAction->addAction(foundation::U("Включить RS-232"));
  mRS232On->setObjectName(QStringLiteral("mRS232On"));
  mRS485On = mAction->addAction(foundation::U("Включить RS-485"));
  mRS485On->setObjectName(QStringLiteral("mRS485On"));
  mAction->addSeparator();
  mRestart = mAction->addAction(foundation::U("Перезапуск"));
  mRestart->setObjectName(QStringLiteral("mRestart"));
  mTest = mAction->addMenu(foundation::U("Тестирование"));
  mTest->setObjectName(QStringLiteral("mTest"));
  static const char* const kTestNames[6] = {"mTestU1U81", "mTestAiOUT", "mTestRS485",
                                            "mTestRS485U7", "mTestRS232", "mTestDefault"};
  static const char* const kTestCaptions[6] = {"Проверка шлейфов U1...U8", "Проверка AI1, AI2, OUT, температура",
                                               "Проверка RS-485", "Проверка RS-485 U7", "Проверка RS-232",
                                               "Настройки по умолчанию"};
  for (int i = 0; i < 6; ++i) {
    // Qt shows the text after the tab in the menu's shortcut column but binds no key to it, so the
    // key itself needs its own handling. The number shown is one more than the index: item 0 reads
    // Ctrl+1.
    QAction* item = mTest->addAction(foundation::U(std::string(kTestCaptions[i]) + "\tCtrl+" + std::to_string(i + 1)));
    item->setObjectName(QString::fromLatin1(kTestNames[i]));
    connect(item, &QAction::triggered, this, [this, i] { OpenTestGuide(i + 1); });
    TestItems[static_cast<size_t>(i)] = item;
  }
  connect(mRS232On, &QAction::triggered, this, [this] { mRS232OnClick(); });
  connect(mRS485On, &QAction::triggered, this, [this] { mRS485OnClick(); });
  connect(mRestart, &QAction::triggered, this, [this] { mRestartClick(); });

  // The "Memory" page (service mode) and the terminal.
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::Monospace);
  TabSheetMemory = new QWidget(PageControl1);
  TabSheetMemory->setObjectName(QStringLiteral("TabSheetMemory"));
  auto* memory = new QVBoxLayout(TabSheetMemory);
  auto* memory_row = new QHBoxLayout;
  EditMemAdr = new QLineEdit(QStringLiteral("0800E800"), TabSheetMemory);
  EditMemAdr->setObjectName(QStringLiteral("EditMemAdr"));
  EditMemAdr->setMaximumWidth(100);
  ButtonReadMem = new QPushButton(foundation::U("Прочитать"), TabSheetMemory);
  ButtonReadMem->setObjectName(QStringLiteral("ButtonReadMem"));
  memory_row->addWidget(EditMemAdr);
  memory_row->addWidget(ButtonReadMem);
  memory_row->addStretch();
  memory->addLayout(memory_row);
  MemoMemory = new QPlainTextEdit(TabSheetMemory);
  MemoMemory->setObjectName(QStringLiteral("MemoMemory"));
  MemoMemory->setReadOnly(true);
  MemoMemory->setFont(courier);
  MemoMemory->setLineWrapMode(QPlainTextEdit::NoWrap);
  memory->addWidget(MemoMemory, 1);
  PageControl1->addTab(TabSheetMemory, QStringLiteral("Memory"));
  // The page is added hidden, so it already has its place before the terminal page and needs only
  // to be made visible.
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheetMemory), false);
  connect(ButtonReadMem, &QPushButton::clicked, this, [this] { ButtonReadMemClick(); });
  TabSheetTerminal = new QWidget(PageControl1);
  TabSheetTerminal->setObjectName(QStringLiteral("TabSheetTerminal"));
  auto* terminal = new QVBoxLayout(TabSheetTerminal);
  MemoTerminal = new QPlainTextEdit(TabSheetTerminal);
  MemoTerminal->setObjectName(QStringLiteral("MemoTerminal"));
  MemoTerminal->setReadOnly(true);
  MemoTerminal->setFont(courier);
  terminal->addWidget(MemoTerminal);
  PageControl1->addTab(TabSheetTerminal, foundation::U("Терминал"));
  Timer2 = new QTimer(this);
  Timer2->setObjectName(QStringLiteral("Timer2"));
  // With at most 256 bytes taken at each tick, 20 ticks a second set the terminal's ceiling at
  // 5120 bytes a second.
  Timer2->setInterval(50);
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
  Timer2->start();

  // The service pop-ups of the serial number and the production date.
  PopupMenuSerNum = new QMenu(this);
  mGetEzmSerNum = PopupMenuSerNum->addAction(foundation::U("Получить новый серийный номер ..."));
  mGetEzmSerNum->setObjectName(QStringLiteral("mGetEzmSerNum"));
  pmNaladchik = PopupMenuSerNum->addAction(foundation::U("Фамилия наладчика ..."));
  pmNaladchik->setObjectName(QStringLiteral("pmNaladchik"));
  PopupMenuProdTime = new QMenu(this);
  pmNow = PopupMenuProdTime->addAction(foundation::U("Сегодня"));
  pmNow->setObjectName(QStringLiteral("pmNow"));
  connect(mGetEzmSerNum, &QAction::triggered, this, [this] { mGetEzmSerNumClick(); });
  connect(pmNaladchik, &QAction::triggered, this, [this] { pmNaladchikClick(); });
  connect(pmNow, &QAction::triggered, this, [this] { pmNowClick(); });
  // Qt raises this signal only under the CustomContextMenu policy, so both this edit and the
  // production date's need that policy for their pop-ups to open.
  connect(EditSerNum, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuSerNum->popup(EditSerNum->mapToGlobal(at)); });
  connect(EditProdTime, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuProdTime->popup(EditProdTime->mapToGlobal(at)); });

  // The additional channels' pop-up.
  PopupMenuFlags = new QMenu(this);
  pmAddChanSetAll = PopupMenuFlags->addAction(foundation::U("Установить все"));
  pmAddChanSetAll->setObjectName(QStringLiteral("pmAddChanSetAll"));
  pmAddChanResetAll = PopupMenuFlags->addAction(foundation::U("Сбросить все"));
  pmAddChanResetAll->setObjectName(QStringLiteral("pmAddChanResetAll"));
  connect(pmAddChanSetAll, &QAction::triggered, this, [this] { SetAllAddChannels(true); });
  connect(pmAddChanResetAll, &QAction::triggered, this, [this] { SetAllAddChannels(false); });
  if (auto* flags = findChild<QGroupBox*>(QStringLiteral("GroupBoxFlags"))) {
    flags->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(flags, &QWidget::customContextMenuRequested, this,
            [this, flags](const QPoint& at) { PopupMenuFlags->popup(flags->mapToGlobal(at)); });
  }
}

// Both members are guarded pointers that become null when their window is destroyed. Deleting null
// does nothing, so this may be called when a window was never opened, or twice in a row.
void TFormKvf::CloseServiceWindows() {
  delete kalib_.data();
  delete test_guide_.data();
}

// ---- Serial devices through the logger.

void TFormKvf::FillModbusPanel() {
  // The old value is put back at the end instead of a plain false, so a call made in the middle of
  // a larger fill does not lift that fill's guard too early.
  const bool was_filling = std::exchange(filling_, true);
  // The field shows only the low byte of the shared address: 300 appears as 44. As filling_ is
  // set, the edit's change handler does not store the shortened number, and a longer CE318 address
  // in the record survives.
  EditModbusSlave->setText(QString::number(config_.DeviceAdr & 0xFF));
  filling_ = was_filling;
  FillModbusList();
}

void TFormKvf::FillModbusList() {
  // Signals from the list are ignored until the rows are complete, because the handler would
  // otherwise run on a list that is only partly filled.
  const bool was_filling = std::exchange(filling_, true);
  ListBoxModbus->clear();
  for (size_t n = 0; n < logger::kKvfChannelCount; ++n) {
    const std::string name = ChannelName(config_.Channels[n]);
    // A channel without a name is shown by its number counted from one: a free record at index 2
    // reads "3.".
    ListBoxModbus->addItem(foundation::U(name.empty() ? std::to_string(n + 1) + "." : name));
  }
  ListBoxModbus->setCurrentRow(0);
  filling_ = was_filling;
  // The row change above was made under the guard, so the first channel has to be opened by hand.
  ListBoxModbusClick();
  FrameKvfModbus->show();
}

// Shows the chosen channel in the frame, or leaves the frame hidden with its read button off. Both
// are switched off first, so each early return ends in that state. An empty list gives row -1 and
// stops at the range check.
void TFormKvf::ListBoxModbusClick() {
  FrameKvfModbus->hide();
  FrameKvfModbus->SpeedButtonReadModbusChan->setEnabled(false);
  const int row = ListBoxModbus->currentRow();
  if (row < 0 || row >= static_cast<int>(logger::kKvfChannelCount)) return;
  const size_t n = static_cast<size_t>(row);
  const bool used = !ChannelName(config_.Channels[n]).empty();
  // A free channel opens only when it is the first or the one before it is in use, so channels are
  // filled without gaps. With records 0 and 1 used, row 2 opens for a new channel while row 3
  // stays hidden.
  if (!used && n > 0 && ChannelName(config_.Channels[n - 1]).empty()) return;
  // The prefix is handed over before the channel, so the frame already has the current one when it
  // shows the record.
  FrameKvfModbus->SetPrefix(ServiceText(EditPrefix));
  FrameKvfModbus->ShowChannel(&config_.Channels[n]);
  FrameKvfModbus->show();
  FrameKvfModbus->SpeedButtonReadModbusChan->setEnabled(true);
}

void TFormKvf::pmDelModbusChanClick() {
  const int row = ListBoxModbus->currentRow();
  if (row < 0 || row >= static_cast<int>(logger::kKvfChannelCount)) return;
  logger::KVF_CHANNEL* channels = config_.Channels;
  if (ChannelName(channels[row]).empty()) return;
  // A record counts as free when its name is empty, and zeroing it gives exactly that. The records
  // are cleared and moved as plain bytes, so KVF_CHANNEL must stay a type that allows it.
  std::memset(&channels[row], 0, sizeof(logger::KVF_CHANNEL));
  // Close the gap: each free record takes the next used one after it.
  for (size_t n = 0; n < logger::kKvfChannelCount; ++n) {
    if (!ChannelName(channels[n]).empty()) continue;
    // The order of the used channels is kept. With A, free, C, D the free record 1 takes C, the
    // emptied record 2 takes D, and at record 3 nothing used is left, so the loop ends with A, C,
    // D and a free one.
    size_t next = n + 1;
    while (next < logger::kKvfChannelCount && ChannelName(channels[next]).empty()) ++next;
    if (next >= logger::kKvfChannelCount) break;
    channels[n] = channels[next];
    std::memset(&channels[next], 0, sizeof(logger::KVF_CHANNEL));
  }
  // Rebuilding the list also moves the selection to the first channel, so the frame does not go on
  // showing the record that was just removed or moved.
  FillModbusList();
}

// The Modbus, AKRON and CE318 fields all write the same DeviceAdr, each with its own limit. As the
// text is read at each key, typing 300 into a field limited to 255 stores 3, then 30, and then
// leaves the record at 30.
void TFormKvf::DeviceAddressEdited(const QLineEdit* edit, int64_t max) {
  if (filling_) return;
  // A text that is not one number of the field leaves the address as it
  // was; the write refuses it with its range.
  if (const std::optional<int64_t> address = foundation::ReadFieldInteger(ServiceText(edit), 0, max))
    config_.DeviceAdr = static_cast<uint32_t>(*address);
}

// Only the text of the current row is changed. A call to FillModbusList would also move the
// selection to the first channel in the middle of the user's typing.
void TFormKvf::ModbusChannelRenamed(const std::string& name) {
  QListWidgetItem* item = ListBoxModbus->currentItem();
  if (item) item->setText(foundation::U(name));
}

// The trial runs in one pass: check the fields, send the request through the logger, wait, fetch
// the answer and decode it. The old values are cleared first, so after a failure the labels are
// empty and cannot be taken for a new reading.
void TFormKvf::FrameKvfModbusSpeedButtonReadModbusChanClick() {
  SetPanel(1, "");
  FrameKvfModbus->LabelModbusRegValue->clear();
  FrameKvfModbus->LabelModbusChanValue->clear();
  KvfRepaint();
  const int row = ListBoxModbus->currentRow();
  if (row < 0 || row >= static_cast<int>(logger::kKvfChannelCount)) return;
  // One copy of the record serves both the request and the decoding, so the answer is read with
  // the same settings it was asked with, even though events are handled in between.
  const logger::KVF_CHANNEL channel = config_.Channels[row];
  if (ChannelName(channel).empty()) return;
  // The slave is one byte: any other text is refused, nothing is sent.
  const std::string slave_text = ServiceText(EditModbusSlave);
  const std::optional<int64_t> slave = foundation::ReadFieldInteger(slave_text, 0, 255);
  if (!slave) {
    SetPanel(1, foundation::FieldRangeMessage(slave_text, 0, 255));
    return;
  }
  const logger::KvfModbusTrial trial = logger::KvfModbusTrialRequest(static_cast<uint8_t>(*slave), channel);
  SetPanel(1, "Чтение MODBUS RTU");
  KvfRepaint();
  std::string error;
  if (!link_->SendRsData(trial.request, error)) {
    SetPanel(1, error);
    return;
  }
  SetPanel(1, "Послано OK");
  // The pause gives the device time to answer before the logger is asked for what it received. It
  // blocks the window's thread, which is why the status is repainted before sending.
  sys::Sleep(500);
  std::vector<uint8_t> answer;
  if (!link_->ReadRsAnswer(answer, 256, error)) {
    SetPanel(1, error);
    return;
  }
  const logger::KvfModbusResult result = logger::KvfModbusTrialDecode(
      answer, static_cast<uint8_t>(*slave), channel, foundation::SystemDecimalSeparator());
  // There is no branch on the outcome here: the decoder puts its verdict into the status, and both
  // texts are shown as it returns them.
  SetPanel(1, result.status);
  FrameKvfModbus->LabelModbusRegValue->setText(foundation::U(result.reg_text));
  FrameKvfModbus->LabelModbusChanValue->setText(foundation::U(result.chan_text));
}

void TFormKvf::ButtonTestRs232Click() {
  // The label shows the error state from the start and turns to a green OK only on the last two
  // lines. Each early return can therefore simply leave, and the failure is already on show.
  LabelRs232Result->setText(QStringLiteral("ERR ..."));
  KvfSetLabelColour(LabelRs232Result, KvfBgr(0x0000FF));
  std::string error;
  if (!link_->SendRsDataLoop(logger::kKvfLoopBytes, error)) {
    SetPanel(1, error);
    return;
  }
  SetPanel(1, "Послано OK");
  sys::Sleep(3);
  std::vector<uint8_t> back;
  if (!link_->ReadRsAnswer(back, 256, error)) {
    SetPanel(1, error);
    return;
  }
  // An empty verdict means that the bytes read back passed the check; any other text is the reason
  // for the failure and goes to the status bar.
  const std::string verdict = logger::KvfLoopVerdict(back);
  if (!verdict.empty()) {
    SetPanel(1, verdict);
    return;
  }
  LabelRs232Result->setText(QStringLiteral("OK"));
  KvfSetLabelColour(LabelRs232Result, KvfBgr(0x00FF00));
}

void TFormKvf::Timer3Timer() {
  if (CheckBoxTest232Auto->isChecked()) ButtonTestRs232Click();
}

// Unchecking the auto-test keeps Timer3 from sending loop bytes on the serial line after the user
// has left the page. The last result is wiped too, so a stale OK does not greet the next visit.
void TFormKvf::TabSheetRSExit() {
  CheckBoxTest232Auto->setChecked(false);
  LabelRs232Result->setText(QStringLiteral("---"));
  LabelRs232Result->setStyleSheet(QString());
}

// ---- Meter reads through the logger.

void TFormKvf::ClearAkronLabels() {
  for (QLabel* label : LabelAkron)
    if (label) label->clear();
}

namespace {

// One AKRON request through the logger and its answer, checked; the
// status text of the first failure, empty when the answer is good.
std::string KvfAkronThrough(TFormKvf& form, const std::vector<uint8_t>& request, uint8_t slave, uint8_t function,
                            size_t expected, std::vector<uint8_t>& answer) {
  std::string error;
  // The steps stop at the first failure, so AkronLoggerCheck sees only bytes from a completed
  // read. The expected length is given both to the read and to that check, and must match the
  // function requested.
  if (!form.Link().SendRsData(request, error)) return error;
  form.SetPanel(1, "Послано OK");
  sys::Sleep(500);
  if (!form.Link().ReadRsAnswer(answer, expected, error)) return error;
  return logger::AkronLoggerCheck(answer, slave, function, expected);
}

}  // namespace

// Two requests are made one after the other: first the current values, labels 3 to 8, then the
// identity, labels 0 to 2. If the second fails, the measured values stay on show and the identity
// labels stay empty.
void TFormKvf::ButtonAkronReadClick() {
  SetPanel(1, "Чтение Акрон ...");
  ClearAkronLabels();
  KvfRepaint();
  const std::string slave_text = ServiceText(EditAkronSlave);
  const std::optional<int64_t> slave = foundation::ReadFieldInteger(slave_text, 0, 255);
  if (!slave) {
    SetPanel(1, foundation::FieldRangeMessage(slave_text, 0, 255));
    return;
  }
  const uint8_t s = static_cast<uint8_t>(*slave);
  const char point = foundation::SystemDecimalSeparator();
  logger::AkronLoggerValues values;
  std::vector<uint8_t> answer;
  std::string failure = KvfAkronThrough(*this, logger::AkronRequest(s, logger::kAkronCurrent), s,
                                        logger::kAkronCurrent, logger::AkronAnswerLength(logger::kAkronCurrent), answer);
  if (!failure.empty()) {
    SetPanel(1, failure);
    return;
  }
  // Decoding comes only after KvfAkronThrough has returned an empty text, that is, with the slave,
  // function and length already checked.
  logger::AkronLoggerCurrent(answer, values, point);
  const auto show = [this](size_t i, const std::string& text) { LabelAkron[i]->setText(foundation::U(text)); };
  show(3, values.velocity);
  show(4, values.flow);
  show(5, values.volume);
  show(6, values.multiplier);
  show(7, values.minutes);
  show(8, values.fault);
  // The vector is used again for the second answer and is emptied first, so no bytes of the first
  // one are carried into it.
  answer.clear();
  failure = KvfAkronThrough(*this, logger::AkronRequest(s, logger::kAkronIdentity), s, logger::kAkronIdentity,
                            logger::AkronAnswerLength(logger::kAkronIdentity), answer);
  if (!failure.empty()) {
    SetPanel(1, failure);
    return;
  }
  logger::AkronLoggerIdentity(answer, values);
  show(0, values.type);
  show(1, values.version);
  show(2, values.serial);
  SetPanel(1, "ОK");
}

void TFormKvf::ButtonAkronDaysClick() {
  SetPanel(1, "Чтение архива Акрон ...");
  // The record number is 16 bits on the line: a larger one is refused; a
  // number below 1 reads from 1 and the count is held to 1..31.
  const std::string first_text = ServiceText(EditAkronRecNum);
  // The lower bound is wide on purpose: zero and negative numbers are accepted here and raised to
  // 1 below, while a text that is no number or lies above 65535 is refused.
  const std::optional<int64_t> typed_first = foundation::ReadFieldInteger(first_text, INT32_MIN, 65535);
  const std::string count_text = ServiceText(EditAkronRecCount);
  const std::optional<int64_t> typed_count = foundation::ReadFieldInteger(count_text, INT32_MIN, INT32_MAX);
  const std::string slave_text = ServiceText(EditAkronSlave);
  const std::optional<int64_t> slave = foundation::ReadFieldInteger(slave_text, 0, 255);
  if (!typed_first || !typed_count || !slave) {
    // The message names the first bad field in the order record, count, slave. Its range is the
    // useful one, starting at 1, and not the wider one accepted above.
    SetPanel(1, !typed_first   ? foundation::FieldRangeMessage(first_text, 1, 65535)
                : !typed_count ? foundation::FieldRangeMessage(count_text, 1, logger::kAkronMaxArchiveCount)
                               : foundation::FieldRangeMessage(slave_text, 0, 255));
    return;
  }
  // From here on the number lies in 1..65535, so the later cast to 16 bits loses nothing: a typed
  // -5 becomes 1 and 65535 stays as it is.
  const uint32_t first = static_cast<uint32_t>(std::max<int64_t>(1, *typed_first));
  // Record 1 starts a new list; any other first record adds its lines to those already shown. The
  // list is cleared before the exchange, so it stays empty if a read from record 1 fails.
  if (first == 1) ListBoxAkronDay->clear();
  const int count = static_cast<int>(std::clamp<int64_t>(*typed_count, 1, logger::kAkronMaxArchiveCount));
  // The count really used is written back, so the user sees it when it was cut: 50 becomes 31 and
  // 0 becomes 1.
  EditAkronRecCount->setText(QString::number(count));
  KvfRepaint();
  const uint8_t s = static_cast<uint8_t>(*slave);
  // The answer grows with the number of records asked for, so its length is worked out from the
  // limited count and not from the typed one.
  const size_t expected = logger::AkronAnswerLength(logger::kAkronArchive, static_cast<size_t>(count));
  std::vector<uint8_t> answer;
  const std::string failure =
      KvfAkronThrough(*this, logger::AkronArchiveRequest(s, static_cast<uint16_t>(first), static_cast<uint8_t>(count)),
                      s, logger::kAkronArchive, expected, answer);
  if (!failure.empty()) {
    SetPanel(1, failure);
    return;
  }
  for (const std::string& line : logger::AkronArchiveLines(answer, first, static_cast<size_t>(count)))
    ListBoxAkronDay->addItem(foundation::U(line));
  SetPanel(1, "ОK");
  // The next press goes on where this one ended: record 1 with a count of 31 leaves 32 here, and
  // as that is not 1 the list is kept and added to. After a failure the number is not moved, so a
  // press repeats the same read.
  EditAkronRecNum->setText(QString::number(first + static_cast<uint32_t>(count)));
}

namespace {

// Each byte becomes two capital hex digits and a space, the last one too: 0A and FF give "0A FF ".
std::string KvfHexBytes(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t b : bytes) text += foundation::CFormat("%02X ", b);
  return text;
}

}  // namespace

// Runs one exchange with the meter through the logger and returns how many values were decoded
// into the array, or 0 for failure. A failed send or read and an empty answer are reported here,
// in the status bar and in the list, so the caller only has to stop.
int TFormKvf::ReadCe318Group(CE318& meter, uint8_t a, uint8_t b, uint8_t c, double values[8], double scale) {
  const auto add = [this](const std::string& line) { ListBoxEmeter->addItem(foundation::U(line)); };
  const auto fail = [&](const std::string& text) {
    SetPanel(1, text);
    add(text);
    return 0;
  };
  const bool detailed = pmEmeterDebug->isChecked();
  // The meter object builds the frame in its own RequestFrame buffer and the count returned is
  // taken as its length; the sending is done by the logger's link. The span below only points into
  // that buffer, so the meter must outlive it.
  const size_t n = meter.SendCommand(a, b, c);
  const std::span<const uint8_t> request(meter.RequestFrame, n);
  if (detailed) add("Послано: " + KvfHexBytes(request));
  std::string error;
  if (!link_->SendRsData(request, error)) return fail(error);
  SetPanel(1, "Послано OK");
  sys::Sleep(200);
  std::vector<uint8_t> answer;
  if (!link_->ReadRsAnswer(answer, 256, error)) return fail(error);
  if (answer.empty()) return fail("Нет ответа от прибора...");
  const std::string got = "Получено " + std::to_string(answer.size()) + " байта(ов) ";
  SetPanel(1, got);
  if (detailed) add(got + ":" + KvfHexBytes(answer));
  uint8_t payload[CE318::kWorkSize] = {};
  const size_t length = meter.ParseAnswer(answer.data(), answer.size(), payload);
  if (detailed) add("Декодировано байтов: " + std::to_string(length));
  // The first three decoded bytes are not values and are skipped: a payload of 11 bytes leaves 8
  // to decode. Three or fewer leave nothing, which counts as a failure and also keeps the
  // subtraction below from wrapping round.
  if (length <= 3) return 0;
  return meter.DecodeDffValues(payload + 3, length - 3, values, scale, false);
}

void TFormKvf::ButtonReadEmeterClick() {
  const std::string text = ServiceText(EditCE318Adr);
  // An empty field stands for address 0; any other text must be a whole number that fits 32 bits.
  std::optional<int64_t> address = text.empty() ? std::optional<int64_t>(0)
                                                : foundation::ReadFieldInteger(text, 0, UINT32_MAX);
  if (!address) {
    SetPanel(1, foundation::FieldRangeMessage(text, 0, UINT32_MAX));
    return;
  }
  CE318 meter(static_cast<uint32_t>(*address), 0);
  // The meter gets a plain pointer and log_ stays the owner. The exchange is logged only if the
  // journal's keep box exists and is checked when the read starts.
  meter.LogFile = Journal().keep && Journal().keep->isChecked() ? log_.get() : nullptr;
  ListBoxEmeter->clear();
  KvfRepaint();
  const auto add = [this](const std::string& line) { ListBoxEmeter->addItem(foundation::U(line)); };
  add("Чтение CE318 адрес " + std::to_string(static_cast<int32_t>(*address)));
  const char point = foundation::SystemDecimalSeparator();
  const auto number = [point](const char* pattern, double value) {
    std::string t = KvfFloatText(pattern, value);
    // Whichever separator the formatted text has, dot or comma, is replaced by the system's: 12.5
    // becomes 12,5 where the comma is in use.
    for (char& ch : t)
      if (ch == '.' || ch == ',') ch = point;
    return t;
  };
  static const char* const kTariffs[5] = {"Сумма: ", "Тариф 1: ", "Тариф 2: ", "Тариф 3: ", "Тариф 4: "};
  double values[8] = {};
  int n = ReadCe318Group(meter, 1, 2, 31, values, 0.0001);
  // Zero has already been handled inside ReadCe318Group, so it ends the read quietly, while a
  // partial count gets a line of its own. In both cases the next group is not asked for.
  if (n == 0) return;
  // The array is shared by all three groups. Checking the count before printing makes sure that no
  // value left from an earlier group is shown as a new one. Five are needed here: the sum and four
  // tariffs.
  if (n < 5) {
    add("Декодировано параметров " + std::to_string(n) + " вместо 5 ...");
    return;
  }
  add("Электросчётчик S/N:" + std::to_string(meter.Address));
  add("Накопленная активная энергия [кВт*ч]:");
  for (int i = 0; i < 5; ++i) add(kTariffs[i] + number("0.0#####", values[i]));
  KvfRepaint();
  n = ReadCe318Group(meter, 3, 2, 31, values, 0.0001);
  if (n == 0) return;
  if (n < 5) {
    add("Декодировано параметров " + std::to_string(n) + " вместо 5 ...");
    return;
  }
  add("Накопленная реактивная энергия [кВАР*ч]:");
  for (int i = 0; i < 5; ++i) add(kTariffs[i] + number("0.0#####", values[i]));
  KvfRepaint();
  // This group has one value for each of the three phases, so three are enough where the energy
  // groups need five.
  n = ReadCe318Group(meter, 24, 28, 0, values, 0.01);
  if (n == 0) return;
  if (n < 3) {
    add("Декодировано параметров " + std::to_string(n) + " вместо 3 ...");
    return;
  }
  add("Напряжения по фазам [В]:");
  static const char* const kPhases[3] = {"Фаза A: ", "Фаза B: ", "Фаза C: "};
  for (int i = 0; i < 3; ++i) add(kPhases[i] + number("0.0", values[i]));
}

void TFormKvf::pmCopyEmeterClick() {
  std::string text;
  // The whole list is copied, not just the selected row, and each line ends with CR LF, the last
  // one included.
  for (int i = 0; i < ListBoxEmeter->count(); ++i) text += ListBoxEmeter->item(i)->text().toStdString() + "\r\n";
  CopyTextToClipboard(text);
}

// ---- Test presets and the test guide.

void TFormKvf::ApplyTestPreset(int n) {
  // One row for each preset 1 to 6 and one column for each loop 1 to 8; the number is the item
  // chosen in that loop's type group. Preset 3, for example, sets loop 2 to item 4, loop 4 to item
  // 5, loops 6 and 8 to item 2 and the others to item 0.
  static const int kItems[6][8] = {{1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 0, 0, 0, 0, 2, 0}, {0, 4, 0, 5, 0, 2, 0, 2},
                                   {0, 0, 0, 0, 0, 2, 4, 2}, {0, 0, 0, 0, 0, 2, 0, 2}, {1, 0, 0, 0, 0, 0, 0, 0}};
  if (n < 1 || n > 6) return;
  for (int loop = 1; loop <= 8; ++loop) {
    RadioGroupType[static_cast<size_t>(loop - 1)]->SetItemIndex(kItems[n - 1][loop - 1]);
    // The click handler counts loops from 1 while the array counts from 0. It is called for each
    // loop so that the rest of the window follows the new type.
    RadioGroupTypeClick(loop);
  }
  // Presets other than 2 put the output back to item 0, so running them after preset 2 undoes its
  // output setting.
  RadioGroupOutType->SetItemIndex(n == 2 ? 3 : 0);
  if (n == 2)
    for (TFrameKvfAnalog* frame : FrameKvfAnalog) frame->EditAnK->setText(QStringLiteral("1241"));
  logger::KVF_CHANNEL& channel = config_.Channels[0];
  // The three RS presets share one setup with a single channel named "test". The record is filled
  // before RadioGroupDeviceTypeClick runs, so that handler already finds the test values in it.
  if (n >= 3 && n <= 5) {
    RadioGroupDeviceType->SetItemIndex(1);
    ComboBoxBaudRate->setCurrentIndex(8);
    ComboBoxParity->setCurrentIndex(0);
    ComboBoxStopBits->setCurrentIndex(0);
    config_.DeviceAdr = 0;
    channel.Adr = 0;
    channel.RegSetup = 2;
    channel.SetName("test");
    RadioGroupDeviceTypeClick();
    EditModbusSlave->setText(QStringLiteral("0"));
  } else if (n == 6) {
    RadioGroupDeviceType->SetItemIndex(0);
    ComboBoxBaudRate->setCurrentIndex(8);
    ComboBoxParity->setCurrentIndex(0);
    ComboBoxStopBits->setCurrentIndex(0);
    channel.Adr = 0;
    channel.RegSetup = 2;
    // An empty name is what marks a channel as free, so this takes the test channel out of use.
    channel.SetName("");
    EditModbusSlave->clear();
    RadioGroupDeviceTypeClick();
  }
  PageControl1->setCurrentWidget(n == 4 || n == 5 ? TabSheetRS : TabSheetMain);
  // A preset does not stop at filling the fields: it ends by running the write button's handler,
  // so everything above must be set before this line.
  SpeedButtonWriteClick();
}

void TFormKvf::OpenTestGuide(int step) {
  // The guide is made at its first use and then kept, owned by this window. After
  // CloseServiceWindows the pointer is null again and the next call makes a new one.
  if (!test_guide_) test_guide_ = new TFormEzmTest(this);
  test_guide_->ShowStep(step);
  test_guide_->show();
}

// ---- Service functions.

void TFormKvf::mRS232OnClick() {
  RadioGroupType[5]->SetItemIndex(2);
  RadioGroupTypeClick(6);
  RadioGroupType[7]->SetItemIndex(2);
  RadioGroupTypeClick(8);
}

// The RS-232 choice for loops 6 and 8 is made as well; loop 4 is then set in addition.
void TFormKvf::mRS485OnClick() {
  mRS232OnClick();
  RadioGroupType[3]->SetItemIndex(4);
  RadioGroupTypeClick(4);
}

// The restart is an ordinary value write with a special number and word. Success is told only in
// the status bar, while a failure opens a message box.
void TFormKvf::mRestartClick() {
  std::string error;
  if (link_->SetValue(logger::kKvfRestartValue, logger::kKvfRestartWord, error)) {
    SetPanel(1, "Выполнен перезапуск...");
    return;
  }
  KvfBox("Не удалось перезапустить ЕЗМ...\n" + error, MB_OK | MB_ICONERROR);
}

void TFormKvf::mUpdateClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "OpenDialogKvf";
  request.text = "Файл обновления KVF (*.kvf)|*.kvf";
  const DialogAnswer chosen = foundation::RunDialog(request);
  if (chosen.button != IDOK || chosen.value.empty()) return;
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(chosen.value, sys::kFirmwareFileLimit, bytes, &code)) {
    KvfBox(
        "Не удалось открыть файл прошивки...\n" + sys::WholeFileReadText(chosen.value, sys::kFirmwareFileLimit, code),
        MB_OK | MB_ICONERROR);
    return;
  }
  const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const logger::KvfFirmware firmware = logger::KvfReadFirmwareHead(file);
  // This refusal comes before the poll timer is stopped, so it is the last one that may return
  // without calling finish.
  if (file.size() < 8 || firmware.head == logger::KvfFirmwareHead::kNotFirmware) {
    KvfBox(logger::KvfFirmwareHeadText(firmware.head), MB_OK | MB_ICONERROR);
    return;
  }
  // Polling is halted so that its requests cannot fall between the firmware blocks on the same
  // link. Each return from here on has to call finish, or the window would stop polling for good.
  PollTimer()->stop();
  const auto finish = [this] { PollTimer()->start(); };
  if (firmware.head != logger::KvfFirmwareHead::kGood) {
    KvfBox(logger::KvfFirmwareHeadText(firmware.head), MB_OK | MB_ICONERROR);
    finish();
    return;
  }
  // The whole file is in memory: an image shorter than its head says is
  // refused here, before the logger has received any of it.
  if (!logger::KvfFirmwareImageWhole(file, firmware)) {
    KvfBox(logger::KvfFirmwareHeadText(logger::KvfFirmwareHead::kUnreadable), MB_OK | MB_ICONERROR);
    finish();
    return;
  }
  // The logger names itself just before the first block: without that
  // answer no block goes (a logger that does not answer now, or something
  // else on the line, is not sent a program).
  if (!ReadVersion()) {
    KvfBox("ЕЗМ не ответил на чтение версии ПО: обновление не начато...", MB_OK | MB_ICONERROR);
    finish();
    return;
  }
  link_->Log("Запись ПО...");
  ShowProgress(static_cast<int>(firmware.length), "Запись ПО ... (Esc - прервать)");
  link_->Log("Запись ПО...");
  // The number is what the user sees on failure: 1 is a block that could not be built from the
  // file, 2 a failed exchange of a block, 3 a failed exchange of the closing request, 4 a closing
  // answer that does not begin with F, and 5 no version read after the update.
  int failure = 0;
  std::string error;
  for (uint32_t offset = 0; offset < firmware.length && failure == 0;) {
    // The last block may be shorter than the rest, so the step is the smaller of the block size
    // and what is left. That brings offset exactly to the firmware length and ends the loop.
    const uint32_t n = std::min<uint32_t>(logger::kKvfFirmwareBlock, firmware.length - offset);
    const std::optional<std::vector<uint8_t>> block = logger::KvfFirmwareBlockRequest(file, firmware.length, offset);
    if (!block) {
      failure = 1;
      break;
    }
    uint8_t answer[logger::kKvfAckLength] = {};
    if (!link_->Exchange(*block, answer, error)) {
      failure = 2;
      break;
    }
    offset += n;
    // A true result means the user has broken off with Esc. The function then leaves without an
    // error message and without the closing request, even if the last block has just gone out.
    if (SetProgress(static_cast<int>(offset))) {
      ShowProgress(0, kIdleProgressCaption);
      finish();
      return;
    }
  }
  if (failure == 0) {
    ShowProgress(0, kIdleProgressCaption);
    ShowProgress(60, "Обновление ПО ... (Esc - прервать)");
    uint8_t answer[logger::kKvfAckLength] = {};
    // The closing request carries the length and the check value from the file's head and is sent
    // only after each block has been exchanged. Its answer must begin with F.
    if (!link_->Exchange(logger::KvfFirmwareFinishRequest(firmware.length, firmware.check), answer, error))
      failure = 3;
    else if (answer[0] != 'F')
      failure = 4;
  }
  if (failure == 0) {
    link_->Log("Ожидание завершения перепрошивки...");
    // Failure 5 is assumed until a version read succeeds, so running out of time and pressing Esc
    // during the wait both end as error 5.
    failure = 5;
    for (int i = 0; i < 60; ++i) {
      if (SetProgress(i)) break;
      sys::Sleep(100);
      // The logger is left alone at first: version reads begin at i = 31, after 32 pauses of 100
      // ms, or about 3.2 seconds. Up to 29 tries follow, and the first answer ends the wait.
      if (i > 30 && ReadVersion()) {
        failure = 0;
        break;
      }
    }
  }
  ShowProgress(0, kIdleProgressCaption);
  if (failure == 0) {
    link_->Log("Обновление ПО завершилось успешно");
    foundation::MessageBoxCaption("Информация", "Обновление ПО завершилось успешно!", MB_OK | MB_ICONINFORMATION);
  } else {
    // The panel is blanked while the message box is open and gets the error number once it is
    // closed.
    SetPanel(2, "");
    KvfBox("Обновление ПО завершилось c ошибкой номер " + std::to_string(failure) + " ...", MB_OK | MB_ICONERROR);
    link_->Log("Ошибка " + std::to_string(failure));
    SetPanel(2, "Ошибка " + std::to_string(failure));
  }
  finish();
}

void TFormKvf::ButtonReadMemClick() {
  const std::string typed = ServiceText(EditMemAdr);
  const std::optional<uint32_t> address = logger::KvfHexFieldValue(typed);
  if (!address) {
    KvfBox("Адрес: " + HexFieldRefusal(typed, 8), MB_OK | MB_ICONERROR);
    return;
  }
  std::vector<uint8_t> answer(logger::kKvfDumpAnswerLength);
  std::string error;
  // A failed exchange leaves the memo and the address as they were, so pressing the button again
  // repeats the same read.
  if (!link_->Exchange(logger::KvfDumpRequest(*address), answer, error)) return;
  uint32_t next = 0;
  const std::optional<std::vector<std::string>> lines = logger::KvfDumpLines(answer, &next);
  if (!lines) return;
  std::string block;
  // The lines are joined without a break at the end, because appendPlainText starts a new
  // paragraph by itself and a final break would leave an empty line between blocks.
  for (size_t i = 0; i < lines->size(); ++i) block += (i ? "\n" : "") + (*lines)[i];
  // The first block of an empty memo is its first line (an empty line too).
  if (MemoMemory->document()->isEmpty() && !memory_shown_)
    MemoMemory->setPlainText(QString::fromStdString(block));
  else
    MemoMemory->appendPlainText(QString::fromStdString(block));
  // An empty document alone cannot tell an unused memo from one whose first block was empty, so
  // this flag remembers that a block has been shown.
  memory_shown_ = true;
  // The address after this dump goes back into the field, so repeated presses walk through the
  // memory block by block.
  EditMemAdr->setText(QString::fromStdString(logger::KvfDumpAddressText(next)));
}

// Drops the unfinished line of an earlier visit, so its start is not joined to the bytes that
// arrive now.
void TFormKvf::TabSheetTerminalEnter() { TerminalLine.clear(); }

void TFormKvf::Timer2Timer() {
  // Bytes are taken from the connection only while the terminal page is in front. On other pages
  // this poll would swallow the answers that their exchanges are waiting for.
  if (PageControl1->currentWidget() != TabSheetTerminal || !connection_) return;
  int32_t waiting = 0;
  if (!connection_->AdapterGetInQueue(&waiting) || waiting <= 0) return;
  // A tick takes at most 256 bytes and leaves the rest for the next: 1000 waiting bytes need four
  // ticks, the last with 232. This keeps a busy line from holding up the window.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(waiting, 256)));
  if (!connection_->AdapterRead(bytes.data(), static_cast<int32_t>(bytes.size()))) return;
  for (uint8_t b : bytes) {
    // Carriage returns are dropped and only a line feed ends a line, so CR LF and a lone LF look
    // the same. A line without its line feed waits in TerminalLine across ticks and is not shown
    // until it comes.
    if (b == '\r') continue;
    if (b == '\n') {
      MemoTerminal->appendPlainText(QString::fromLatin1(TerminalLine.data(), static_cast<int>(TerminalLine.size())));
      TerminalLine.clear();
      continue;
    }
    // Control bytes are shown as dots, a tab included, so they cannot upset the memo. Bytes from
    // 0x80 up are kept and shown as Latin-1 characters.
    TerminalLine.push_back(b < 0x20 ? '.' : static_cast<char>(b));
  }
}

// Offers the stored surname for editing and returns false when the user cancels, with the stored
// one unchanged. True means only that the dialog was accepted: without ParamsIni the name is not
// kept, and an empty one is not refused here.
bool TFormKvf::pmNaladchikClick() {
  std::string name = ParamsIni ? ParamsIni->ReadString(kKvfServiceSection, "FIO", "") : std::string();
  if (InputString("Введите фимилию наладчика", name, 32, false, false) != IDOK) return false;
  if (ParamsIni) ParamsIni->WriteString(kKvfServiceSection, "FIO", name);
  return true;
}

void TFormKvf::mGetEzmSerNumClick() {
  const auto stored = [] { return ParamsIni ? ParamsIni->ReadString(kKvfServiceSection, "FIO", "") : std::string(); };
  std::string name = stored();
  if (name.empty()) {
    pmNaladchikClick();
    // The name is read again from the settings instead of relying on the dialog's result, so
    // cancelling, accepting an empty name and having no settings file all end in the refusal
    // below.
    name = stored();
  }
  if (name.empty()) {
    KvfBox("Не задана фамилия наладчика !...", MB_OK | MB_ICONERROR);
    return;
  }
  // The wait cursor lasts until the function returns, so it covers the whole request to the
  // service.
  TWaitCursor wait;
  std::unique_ptr<SERVER_SER_NUM> service =
      SerialServiceIni.empty()
          ? std::make_unique<SERVER_SER_NUM>()
          : std::make_unique<SERVER_SER_NUM>(foundation::LoadSerialNumberServiceSettings(SerialServiceIni));
  if (service->get_number("EZM", name, 1)) {
    // The number is only placed in the field; this function does not send it to the logger.
    EditSerNum->setText(foundation::U(service->reply_line()));
    return;
  }
  KvfBox("Не удалось получить номер:\n" + service->error_text(), MB_OK | MB_ICONERROR);
}

void TFormKvf::pmNowClick() {
  // This is the computer's local time on the 24-hour clock. Any dot in the text is turned into a
  // slash, so the date parts are separated by slashes alone.
  QString text = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss dd/MM/yyyy"));
  text.replace(QLatin1Char('.'), QLatin1Char('/'));
  EditProdTime->setText(text);
}

void TFormKvf::SetAllAddChannels(bool on) {
  for (QCheckBox* box : CheckBoxFlag) box->setChecked(on);
}

void TFormKvf::OpenCalibration(int page) {
  // An open calibration window is thrown away and a new one made, so the calibration starts with
  // fresh state each time. The page is chosen before the window is shown, so it opens on the right
  // one.
  delete kalib_.data();
  kalib_ = new TFormKvfKalib(this);
  kalib_->PageControl1->setCurrentIndex(page);
  kalib_->show();
}

// The results go into AdcCode and SupplyMv. The error text is dropped, so the caller learns of a
// failure only by the false returned and must not rely on the values then.
bool TFormKvf::ReadAdc() {
  link_->Log("Чтение АЦП...");
  std::string error;
  return link_->ReadAdc(AdcCode[0], AdcCode[1], SupplyMv, error);
}

bool TFormKvf::ReadUbat() {
  // A minor version below 2 is not asked for the battery voltage: the value is zeroed and false is
  // returned without an exchange. VerMinor must therefore be known before this is called.
  if (VerMinor < 2) {
    BatteryMv = 0;
    return false;
  }
  link_->Log("Чтение Ubat...");
  std::string error;
  return link_->ReadUbat(BatteryMv, error);
}

}  // namespace logger_ui
