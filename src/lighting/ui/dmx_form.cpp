/*
 * Drives the main window of an R-DMX-DIN lighting controller on a MODBUS line: it reads the
 * controller's parameters into a grid, searches the line for its address, changes address and
 * timing, and opens the channel, script and calendar editors. The port, address, speed, time-out
 * and last block read live in session_; menu handlers change them there and then usually call
 * ReadParameters, which redraws the grid through ShowRows. A search is started by StartSearch and
 * carried forward step by step in Tick, with the controls disabled until it ends. Settings come
 * from the ini in LoadSettings at construction and go back in FormClose. Polling and the first
 * read wait for the first showEvent.
 */
#include "lighting/ui/dmx_form.h"
#include "foundation/stored_number.h"
#include "lighting/ui/rdmx_update_form.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "devkit/ui/param_grid.h"
#include "devkit/stored_timeout.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "lighting/ui/dmx_chan_edit_form.h"
#include "lighting/ui/dmx_script_form.h"
#include "lighting/ui/lighting_calendar.h"
#include "lighting/ui/lighting_ftp_form.h"
#include "lighting/ui/dmx_setup_form.h"
#include "services/program_helpers.h"

namespace lighting_ui {

// Set as the last step of the constructor, so whoever finds it non-null sees a window whose
// widgets and settings are complete.
TDmxForm* DmxForm = nullptr;

namespace {

// LoadSettings and FormClose share this section; a key renamed in one of them must be renamed in
// the other or the setting is lost.
constexpr const char* kDmxSection = "DmxForm";
// The answer time-out the window's box lets through (ms).
constexpr devkit::TimeoutRange kDmxTimeOutRange{1, 5000};
// The speed items in menu order with their codes.
constexpr int kDmxSpeedCodes[5] = {4, 0, 1, 2, 3};
// Runs parallel to kDmxSpeedCodes and mSpeed: index 1 is "19200" with code 0, index 0 is "9600"
// with code 4. The code is therefore not the menu position, and the arrays must be reordered
// together.
constexpr const char* kDmxSpeedNames[5] = {"9600", "19200", "38400", "57600", "115200"};

// The panel indexes count from 0 and must stay inside panel_widths, which has entries 0..2.
// ShowMessageLine writes to panel 2 by number, so moving message_panel means changing it there
// too.
devkit::PollWindowSetup DmxWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  s.status_bar_name = "StatusBar1";
  s.timer_ms = 100;
  s.panel_widths = {160, 200, 300};
  s.error_panel = 1;
  s.message_panel = 2;
  return s;
}

// A number typed into a box: one whole number of min..max, or nothing after
// a message naming the text and the range.
std::optional<int> DmxTypedNumber(const std::string& text, int min, int max) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max);
  if (!value) {
    ShowErrorMessage("%s", foundation::FieldRangeMessage(text, min, max).c_str());
    return std::nullopt;
  }
  // The narrowing loses nothing, because the accepted value lies between two int bounds.
  return static_cast<int>(*value);
}

// MB_OK is added here, so callers pass just an icon flag, or 0 for a box without an icon.
void DmxBox(const std::string& caption, const std::string& text, unsigned flags) {
  foundation::MessageBoxCaption(caption, text, MB_OK | flags);
}

}  // namespace

// Address 0 is accepted as well as 1..247: it is the MODBUS broadcast address, the one
// mFindBroadcastClick uses. An empty result means the user has already been shown the message, so
// the caller needs none of its own.
std::optional<uint8_t> DmxOpeningAddress(const std::string& text) {
  const std::optional<int> address = DmxTypedNumber(text, 0, 247);
  if (!address) return std::nullopt;
  return static_cast<uint8_t>(*address);
}

// The order of building matters: the layout comes before BuildMenus, which hangs the menu bar on
// it; the menus come before the buttons are connected, since ButtonScript is wired to mScript; and
// LoadSettings comes after the grid, menus and message list it fills.
TDmxForm::TDmxForm(QWidget* owner, uint8_t port, const std::string& address_text)
    : devkit::TPollWindow(owner, DmxWindowSetup(), Qt::Window), journal_(DataFolder + "Dmx.log") {
  setObjectName("DmxForm");
  setWindowTitle(foundation::U("Модуль \"R-DMX-DIN\""));
  session_.port = port;
  // The opener has refused an address outside 0..247 (DmxOpeningAddress).
  session_.address = static_cast<uint8_t>(foundation::ReadFieldInteger(address_text, 0, 247).value_or(0));
  session_.journal = &journal_;
  // These callbacks reach widgets created further down: on_message goes through ShowMessageLine,
  // which uses ListMessages and mMessages. The session must not be made to report anything before
  // the constructor has built them.
  session_.on_status = [this](int panel, const std::string& text) { SetPanel(panel, text); };
  session_.on_message = [this](const std::string& text) { ShowMessageLine(text); };
  session_.on_caption = [this](const std::string& text) { setWindowTitle(foundation::U(text)); };
  // The frame starts at full length. It belongs to the window and is handed to the channel editor
  // by reference, so edits survive closing and reopening the editor.
  frame_.Len = lighting::kDmxChannels;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  BuildMenus();
  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  // Each call appends to the left column, so the order of the calls is the order on screen.
  // Auto-default is switched off so that Enter in a dialog does not press one of these buttons,
  // which could start an exchange unasked.
  const auto button = [this, left](const char* name, const char* caption) {
    auto* b = new QPushButton(foundation::U(caption), this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    left->addWidget(b);
    return b;
  };
  ButtonRenew = button("ButtonRenew", "Обновить");
  ButtonChangeAddress = button("ButtonChangeAddress", "Смена адреса");
  ButtonScript = button("ButtonScript", "Редактор сценария");
  // The stretch takes up the free height, keeping the progress bar, Stop and Close at the bottom
  // of the column.
  left->addStretch(1);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->hide();
  left->addWidget(ProgressBar1);
  ButtonStop = button("ButtonStop", "Остановить");
  ButtonStop->hide();
  ButtonClose = button("ButtonClose", "Закрыть");
  body->addLayout(left);
  auto* splitter = new QSplitter(this);
  StringGrid1 = new QTableWidget(this);
  // The grid gets a function rather than a value, so it asks for the current state of data_valid
  // each time instead of the state at construction.
  devkit::SetUpParamGrid(StringGrid1, [this] { return session_.data_valid; });
  StringGrid1->setColumnCount(2);
  // Row 0 carries the headings and ShowRows fills rows 1..kRdmxRows, so the count must be greater
  // than kRdmxRows: QTableWidget does not show an item set beyond its last row.
  StringGrid1->setRowCount(45);
  StringGrid1->setItem(0, 0, new QTableWidgetItem(foundation::U(" Параметр")));
  StringGrid1->setItem(0, 1, new QTableWidgetItem(foundation::U(" Значение")));
  StringGrid1->setColumnWidth(0, 260);
  StringGrid1->setColumnWidth(1, 160);
  // Both columns whole in view: they grow to their texts, the grid's side
  // of the splitter and the window with them.
  foundation::KeepColumnsInView(StringGrid1);
  splitter->addWidget(StringGrid1);
  ListMessages = new QListWidget(this);
  ListMessages->setObjectName("ListMessages");
  ListMessages->setContextMenuPolicy(Qt::ActionsContextMenu);
  QAction* clear = new QAction(foundation::U("Очистить"), ListMessages);
  QAction* copy = new QAction(foundation::U("Копировать в буфер обмена"), ListMessages);
  QAction* hide = new QAction(foundation::U("Скрыть"), ListMessages);
  ListMessages->addActions({clear, copy, hide});
  connect(clear, &QAction::triggered, ListMessages, &QListWidget::clear);
  connect(copy, &QAction::triggered, this, [this] {
    std::string text;
    // Every line, the last included, ends in CR LF, so the copied text pastes as separate lines in
    // Windows programs.
    for (int i = 0; i < ListMessages->count(); ++i) text += ListMessages->item(i)->text().toStdString() + "\r\n";
    CopyTextToClipboard(text);
  });
  // Goes through SetMessagePanel rather than hiding the list directly, so that the menu tick
  // follows and the list is emptied.
  connect(hide, &QAction::triggered, this, [this] { SetMessagePanel(false); });
  splitter->addWidget(ListMessages);
  ListMessages->hide();
  body->addWidget(splitter, 1);
  layout->addLayout(body, 1);
  layout->addWidget(StatusPanels());

  connect(ButtonRenew, &QPushButton::clicked, this, [this] { SpeedButtonRenewClick(); });
  connect(ButtonChangeAddress, &QPushButton::clicked, this, [this] { ButtonChangeAddressClick(); });
  connect(ButtonScript, &QPushButton::clicked, mScript, &QAction::trigger);
  connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(); });
  connect(ButtonClose, &QPushButton::clicked, this, [this] { close(); });
  LoadSettings();
  ShowRows();
  DmxForm = this;
}

TDmxForm::~TDmxForm() {
  // A window built later may have taken over the pointer; clearing it without this test would make
  // that live window unreachable.
  if (DmxForm == this) DmxForm = nullptr;
}

// Needs the QVBoxLayout already installed on the window: the cast is unchecked, and with no layout
// it would yield a null pointer.
void TDmxForm::BuildMenus() {
  auto* bar = new QMenuBar(this);
  static_cast<QVBoxLayout*>(this->layout())->setMenuBar(bar);
  FileMenu = bar->addMenu(foundation::U("&Файл"));
  QAction* update_item = FileMenu->addAction(foundation::U("Обновление ПО..."));
  update_item->setObjectName("mUpdatePO");
  connect(update_item, &QAction::triggered, this, [this] { mUpdatePOClick(); });
  mFtp = FileMenu->addAction(foundation::U("FTP объекты"));
  mFtp->setObjectName("mFtp");
  mFtp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(mFtp, &QAction::triggered, this, [this] { ShowLightingFtp(this); });
  QAction* close_item = FileMenu->addAction(foundation::U("Закрыть"));
  connect(close_item, &QAction::triggered, this, [this] { close(); });
  FindMenu = bar->addMenu(foundation::U("&Поиск"));
  connect(FindMenu->addAction(foundation::U("По адресу")), &QAction::triggered, this, [this] { mFindAdrClick(); });
  connect(FindMenu->addAction(foundation::U("По &широковещательному адресу")), &QAction::triggered, this,
          [this] { mFindBroadcastClick(); });
  connect(FindMenu->addAction(foundation::U("По всем &адресам")), &QAction::triggered, this, [this] { StartSearch(1); });
  connect(FindMenu->addAction(foundation::U("Начать поиск с адреса...")), &QAction::triggered, this,
          [this] { mFindFromClick(); });
  SetupMenu = bar->addMenu(foundation::U("Настройка"));
  QMenu* speed = SetupMenu->addMenu(foundation::U("Скорость MODBUS"));
  // The group is exclusive by default, so ticking one speed unticks the others. Choosing the speed
  // already ticked still emits triggered and so reads the parameters again.
  auto* speeds = new QActionGroup(this);
  for (size_t k = 0; k < mSpeed.size(); ++k) {
    mSpeed[k] = speed->addAction(kDmxSpeedNames[k]);
    mSpeed[k]->setObjectName(QString("mSpeed%1").arg(kDmxSpeedNames[k]));
    mSpeed[k]->setCheckable(true);
    speeds->addAction(mSpeed[k]);
    // Copied into a local so that the lambda holds its own code; a reference to the loop's k would
    // be dead by the time the item is clicked.
    const int code = kDmxSpeedCodes[k];
    connect(mSpeed[k], &QAction::triggered, this, [this, code] {
      session_.baud_code = code;
      // The new code and the cleared ready flag must both be in place before ReadParameters, which
      // starts an exchange at once.
      session_.port_ready = false;
      ReadParameters();
    });
  }
  connect(SetupMenu->addAction(foundation::U("Таймаут обмена")), &QAction::triggered, this, [this] { mTimeOutClick(); });
  connect(SetupMenu->addAction(foundation::U("Количество попыток обмена")), &QAction::triggered, this,
          [this] { mAttemptsClick(); });
  QAction* setup = SetupMenu->addAction(foundation::U("Параметры DMX"));
  setup->setShortcut(QKeySequence(Qt::Key_F3));
  connect(setup, &QAction::triggered, this, [this] { mDmxSetupClick(); });
  mChanEdit = SetupMenu->addAction(foundation::U("Редактор каналов"));
  mChanEdit->setObjectName("mChanEdit");
  mChanEdit->setShortcut(QKeySequence(Qt::Key_F4));
  connect(mChanEdit, &QAction::triggered, this, [this] { ShowDmxChanEditor(this, frame_); });
  mScript = SetupMenu->addAction(foundation::U("Редактор сценария"));
  mScript->setObjectName("mScript");
  mScript->setShortcut(QKeySequence(Qt::Key_F5));
  connect(mScript, &QAction::triggered, this, [this] { ShowDmxScriptEditor(this, std::string()); });
  mCalendar = SetupMenu->addAction(foundation::U("Редактор календаря"));
  mCalendar->setObjectName("mCalendar");
  mCalendar->setShortcut(QKeySequence(Qt::Key_F6));
  connect(mCalendar, &QAction::triggered, this, [this] { ShowLightingCalendar(this); });
  mMessages = SetupMenu->addAction(foundation::U("Панель сообщений"));
  mMessages->setCheckable(true);
  connect(mMessages, &QAction::triggered, this, [this](bool on) { SetMessagePanel(on); });
  AddJournalMenu(bar, &journal_, "Вести журнал обмена с модулем(\"Dmx512.log\")", "Журнал обмена с модулем DMX512-DIN");
}

// Works without an ini as well: the speed then falls to code 0, which is 19200 in the menu, and
// the journal and message panel stay off. Numbers read from the ini for time-out and attempts are
// held to the same ranges as the menu dialogs, 1..5000 ms and 1..50.
void TDmxForm::LoadSettings() {
  bool log = false;
  bool messages = false;
  if (ParamsIni) {
    const TFastIniFile& ini = *ParamsIni;
    foundation::LoadForm(ini, kDmxSection, this);
    foundation::LoadGrid(ini, kDmxSection, StringGrid1);
    log = ini.ReadBool(kDmxSection, "Log", false);
    Journal().clear_on_renew->setChecked(ini.ReadBool(kDmxSection, "ClearOnRenew", false));
    session_.timeout = devkit::ReadStoredTimeout(ini, kDmxSection, "TimeOut", 150, kDmxTimeOutRange);
    session_.attempts = foundation::ReadStoredBounded(ini, kDmxSection, "Attempts", 5, 1, 50);
    const lighting::RdmxChoices choices = lighting::LoadRdmxChoices(ini, kDmxSection);
    find_address_ = choices.find_address;
    update_path_ = ini.ReadString(kDmxSection, "UpdatePO", "");
    messages = ini.ReadBool(kDmxSection, "Msg", false);
    session_.baud_code = choices.baud_code;
  } else {
    session_.baud_code = 0;
  }
  // Outside a service copy the journal menu is hidden, so a stored "Log" is ignored too; otherwise
  // the journal would run with no menu to turn it off.
  if (!IsServiceCopy()) {
    HideJournalMenu();
    log = false;
  }
  // setChecked does not emit triggered, the signal the speed items are wired to, so restoring the
  // tick starts no exchange.
  for (size_t k = 0; k < mSpeed.size(); ++k) mSpeed[k]->setChecked(kDmxSpeedCodes[k] == session_.baud_code);
  SetMessagePanel(messages);
  session_.port_ready = false;
  if (log) {
    journal_.enable(true);
    // The tick is taken from journal_.on() and not from the setting, so it shows whether the
    // journal really started.
    Journal().keep->setChecked(journal_.on());
  }
}

void TDmxForm::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  // The grid laid out at last: its columns share its width at once, before
  // the first picture of the window.
  foundation::FitColumnsInViewNow(StringGrid1);
  // A window hidden and shown again gets another showEvent; the flag keeps polling and the first
  // read from being started twice.
  if (shown_once_) return;
  shown_once_ = true;
  StartPolling();
  // The zero delay puts the read after the return to the event loop, so the exchange does not run
  // inside showEvent.
  QTimer::singleShot(0, this, [this] { SpeedButtonRenewClick(); });
}

// Row names are drawn always, values only while data_valid is set, so a failed read leaves blanks
// and not old numbers. setItem takes ownership of the new item and deletes the one it replaces, so
// repeated calls do not pile up items.
void TDmxForm::ShowRows() {
  for (int row = 1; row <= lighting::kRdmxRows; ++row) {
    StringGrid1->setItem(row, 0, new QTableWidgetItem(foundation::U(lighting::RdmxRowName(row))));
    StringGrid1->setItem(row, 1, new QTableWidgetItem(
                                     session_.data_valid ? foundation::U(lighting::RdmxRowValue(row, session_.block))
                                                         : QString()));
  }
  StringGrid1->viewport()->update();
}

bool TDmxForm::ReadParameters() {
  // The firmware update's worker holds the line until it ends; a read asked
  // meanwhile (the first read after showing, a finished search) waits for
  // the read the update does at its end.
  if (Updating()) return false;
  // Old values are blanked before the exchange starts. If it fails, the grid cannot pass off the
  // previous controller's parameters as those of the address now set.
  session_.data_valid = false;
  ShowRows();
  TWaitCursor wait;
  const bool ok = session_.ReadParameters();
  ShowRows();
  return ok;
}

void TDmxForm::SpeedButtonRenewClick() {
  // The journal is cleared before the read, so with this option on it starts with the exchange
  // that follows.
  if (Journal().clear_on_renew->isChecked()) journal_.clear();
  ReadParameters();
}

void TDmxForm::ButtonChangeAddressClick() {
  // Proposes the next address and wraps at the top: 17 gives 18, 247 gives 1, and broadcast 0
  // gives 1. The sum is computed as int, so the uint8_t address does not overflow.
  const int proposal = session_.address + 1 > 247 ? 1 : session_.address + 1;
  std::string text = std::to_string(proposal);
  if (InputString("Введите новый адрес от 1 до 247", text, 3, false, false) != IDOK) return;
  // A slip is refused; a number outside 1..247 gets the window's own message.
  const std::optional<int64_t> number = foundation::ReadFieldInteger(text, INT32_MIN, INT32_MAX);
  if (!number) {
    ShowErrorMessage("%s", foundation::FieldRangeMessage(text, 1, 247).c_str());
    return;
  }
  const long typed = static_cast<long>(*number);
  // Kept from before the call, because the messages below name the old address even when
  // ChangeAddress has replaced it in the session.
  const uint8_t old = session_.address;
  switch (session_.ChangeAddress(typed)) {
    case lighting::RdmxSession::AddressChange::kSame:
      ShowErrorMessage("Новый адрес %ld должен отличаться от старого %d !", typed, old);
      return;
    case lighting::RdmxSession::AddressChange::kBadAddress:
      ShowErrorMessage("Задан неверный адрес %ld. Адрес должен быть от 1 до 247 !", typed);
      return;
    case lighting::RdmxSession::AddressChange::kFailed:
      DmxBox("ВНИМАНИЕ", "Не удалось изменить адрес...", MB_ICONWARNING);
      return;
    case lighting::RdmxSession::AddressChange::kOk:
      DmxBox("ВНИМАНИЕ", "Адрес упешно изменен с " + std::to_string(old) + " на " + std::to_string(typed), 0);
      ReadParameters();
      return;
  }
}

// If the session declines to start, nothing in the window changes. Otherwise the bar spans the
// first address to 247: a search from 200 gets the range 200..247 and starts empty, not four
// fifths full.
void TDmxForm::StartSearch(uint8_t start) {
  if (!session_.StartSearch(start)) return;
  ProgressBar1->setRange(session_.search_address, 247);
  ProgressBar1->setValue(session_.search_address);
  ProgressBar1->show();
  ButtonStop->show();
  EnableControls(false);
}

// Changes no widgets itself. The bar, the Stop button and the controls are put back in Tick, on
// the tick where SearchTick returns true.
void TDmxForm::ButtonStopClick() { session_.StopSearch(); }

void TDmxForm::Tick() {
  // A search stands still while the firmware update is running, since that holds the line.
  if (!session_.searching || Updating()) return;
  // False means the search goes on, so just the bar moves; true means it has ended and the window
  // leaves search mode.
  if (!session_.SearchTick()) {
    ProgressBar1->setValue(session_.search_address);
    return;
  }
  ProgressBar1->hide();
  ButtonStop->hide();
  // One controller found is read straight away, several are listed for the user to choose from,
  // and none gives no message here. The controls are enabled after this step, so they stay
  // disabled while the box is open.
  if (session_.found == 1) ReadParameters();
  else if (session_.found > 1) DmxBox("Поиск", "Найдены адреса: " + session_.found_list, 0);
  EnableControls(true);
}

void TDmxForm::mFindAdrClick() {
  std::string text = std::to_string(find_address_);
  if (InputString("Введите адрес поиска от 0 до 247", text, 3, false, false) != IDOK) return;
  const std::optional<int> address = DmxTypedNumber(text, 0, 247);
  if (!address) return;
  find_address_ = *address;
  // The address stays set in the session even if the read fails, so a later Renew asks the same
  // address again. A refused entry leaves both find_address_ and the session untouched.
  session_.address = static_cast<uint8_t>(find_address_);
  ReadParameters();
}

void TDmxForm::mFindBroadcastClick() {
  session_.address = 0;
  ReadParameters();
}

// The range begins at 1 because 0 is the broadcast address and not one controller's own. The typed
// start is not kept in find_address_, so the stored search address does not change.
void TDmxForm::mFindFromClick() {
  std::string text = std::to_string(find_address_);
  if (InputString("Введите начальный адрес поиска от 1 до 247", text, 3, false, false) != IDOK) return;
  if (const std::optional<int> first = DmxTypedNumber(text, 1, 247)) StartSearch(static_cast<uint8_t>(*first));
}

// A valid value goes into the session at once but reaches the ini in FormClose; cancelling or a
// refused entry keeps the old one.
void TDmxForm::mTimeOutClick() {
  std::string text = std::to_string(session_.timeout);
  if (InputStringWithPrompt("Таймаут", "Введите значение 1...5000 [мс]", text, 400, 10, false, false) != IDOK) return;
  if (const std::optional<int> value = DmxTypedNumber(text, kDmxTimeOutRange.min_ms, kDmxTimeOutRange.max_ms))
    session_.timeout = *value;
}

void TDmxForm::mAttemptsClick() {
  std::string text = std::to_string(session_.attempts);
  if (InputStringWithPrompt("Колич. попыток", "Введите значение 1...50", text, 400, 10, false, false) != IDOK) return;
  if (const std::optional<int> value = DmxTypedNumber(text, 1, 50)) session_.attempts = *value;
}

void TDmxForm::mDmxSetupClick() {
  TDmxSetupForm dialog(this);
  // The four values go break, MAB, symbol pause, pause, both here and in the typed array below;
  // the two orders must match or a value would be shown in one box and written from another.
  const std::array<long, 4> shown = session_.ShownTiming();
  dialog.EditBreak->setText(QString::number(shown[0]));
  dialog.EditMab->setText(QString::number(shown[1]));
  dialog.EditSymPause->setText(QString::number(shown[2]));
  dialog.EditPause->setText(QString::number(shown[3]));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const std::array<std::string, 4> typed = {
      dialog.EditBreak->text().toStdString(), dialog.EditMab->text().toStdString(),
      dialog.EditSymPause->text().toStdString(), dialog.EditPause->text().toStdString()};
  // The typed texts go to WriteTiming as they are. After a successful write the parameters are
  // read back, so the grid shows what the controller reports rather than what was typed.
  if (session_.WriteTiming(typed)) ReadParameters();
}

void TDmxForm::ShowMessageLine(const std::string& text) {
  // isVisible is false for a child while its window is hidden, so the menu tick is tested too;
  // messages that arrive before the window is shown are then still listed. Panel 2 gets the text
  // in either case.
  if (ListMessages->isVisible() || mMessages->isChecked()) ListMessages->addItem(foundation::U(text));
  SetPanel(2, text);
}

void TDmxForm::SetMessagePanel(bool shown) {
  // setChecked emits toggled but not triggered, and the menu item is wired to triggered, so this
  // call does not come back into the method.
  mMessages->setChecked(shown);
  ListMessages->setVisible(shown);
  if (!shown) ListMessages->clear();
}

// Stop and Close are left out on purpose of the list: during a search the user must still be able
// to end it or close the window. The journal menu is tested because it may be null.
void TDmxForm::EnableControls(bool enabled) {
  ButtonRenew->setEnabled(enabled);
  ButtonChangeAddress->setEnabled(enabled);
  ButtonScript->setEnabled(enabled);
  for (QMenu* menu : {FileMenu, FindMenu, SetupMenu}) menu->setEnabled(enabled);
  if (Journal().menu) Journal().menu->setEnabled(enabled);
}

// Takes the column first, while QTableWidget::item takes the row first, hence the swap. A cell
// that has no item reads as an empty string.
std::string TDmxForm::Cell(int column, int row) const {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

bool TDmxForm::JournalMenuShown() const { return Journal().menu && Journal().menu->menuAction()->isVisible(); }

// The FTP window and the base class are closed down before the ini test, so both happen even when
// there is no ini to store into.
void TDmxForm::FormClose() {
  if (FormFnvpkFTP) FormFnvpkFTP->close();
  devkit::TPollWindow::FormClose();
  if (!ParamsIni) return;
  TFastIniFile& ini = *ParamsIni;
  foundation::StoreForm(ini, kDmxSection, this);
  foundation::StoreGrid(ini, kDmxSection, StringGrid1);
  ini.WriteBool(kDmxSection, "Log", journal_.on());
  ini.WriteBool(kDmxSection, "ClearOnRenew", Journal().clear_on_renew->isChecked());
  ini.WriteInteger(kDmxSection, "TimeOut", session_.timeout);
  ini.WriteInteger(kDmxSection, "Attempts", session_.attempts);
  ini.WriteInteger(kDmxSection, "FindAdr", find_address_);
  ini.WriteString(kDmxSection, "UpdatePO", update_path_);
  ini.WriteBool(kDmxSection, "Msg", mMessages->isChecked());
  // The speed is stored from the ticked menu item, not from the session; -1 stands for no item
  // ticked.
  int code = -1;
  for (size_t k = 0; k < mSpeed.size(); ++k)
    if (mSpeed[k]->isChecked()) code = kDmxSpeedCodes[k];
  ini.WriteInteger(kDmxSection, "Baud", code);
  ini.Save();
}

}  // namespace lighting_ui
