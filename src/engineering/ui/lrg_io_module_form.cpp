/*
 * Runs the service window of one LRG-DIN module: it polls the module into a grid, changes its
 * address and serial number and starts firmware updates. Exchanges go through session_, whose
 * registers, grid and link settings the methods here read. The poll timer leads to PollModule,
 * which also decides whether another poll follows, while Timer2 feeds the graphs and calibration
 * pages through RefreshSetup; both do nothing while an update runs. Settings are loaded in the
 * constructor and written back in FormClose, and RegisterLrgWindows makes the window reachable
 * from the rest of the program.
 */
#include "engineering/ui/lrg_io_module_form.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <cstdio>
#include <optional>

#include "controllers/firmware_files.h"
#include "devkit/stored_timeout.h"
#include "devkit/ui/family_kit.h"
#include "engineering/lrg_device.h"
#include "engineering/ui/lrg_graph_form.h"
#include "engineering/ui/lrg_setup_form.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/stored_choice.h"
#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "foundation/stored_number.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/text_hex.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

namespace engineering_ui {

namespace {

constexpr const char* kLrgSection = "LrgForm";
// The answer time-out the window's box lets through (ms).
constexpr devkit::TimeoutRange kLrgTimeOutRange{1, 5000};

// The 1000 ms are the delay before the first poll; PollModule sets a longer period while automatic
// refresh is on. Panel 2 is also where ShowUpdateMessage writes.
devkit::PollWindowSetup LrgWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  s.status_bar_name = "StatusBar1";
  s.timer_ms = 1000;
  s.panel_widths = {200, 300, 50};
  s.error_panel = 1;
  s.message_panel = 2;
  s.holds_connection = true;
  return s;
}

void LrgBox(const std::string& caption, const std::string& text, unsigned flags) {
  foundation::MessageBoxCaption(caption, text, flags);
}

}  // namespace

// Builds the window without polling; that waits for showEvent. The session's callbacks use
// ListBoxMsg and the status panels, which are created further down, so no exchange may be started
// before them. BuildMenus has to run before the stored settings are read, because it adds the
// journal items that receive two of them.
TLrgForm::TLrgForm(QWidget* owner, const std::string& address_text, uint8_t port)
    : devkit::TFw4087PollWindow(owner, LrgWindowSetup(), Qt::Window),
      journal_(DataFolder + "Lrg-din.log"),
      address_text_(address_text) {
  setObjectName("LrgForm");
  setWindowTitle(foundation::U("Модуль \"LRG-DIN\""));
  session_.port = port;
  // Only the low byte is kept, so 257 would become 1. make_window in RegisterLrgWindows checks
  // typed addresses before they get here.
  session_.address =
      static_cast<uint8_t>(foundation::ParseTypedNumber(address_text, foundation::AtolRules()).value & 0xFF);
  session_.journal = &journal_;
  session_.on_status = [this](int panel, const std::string& text) { SetPanel(panel, text); };
  session_.on_message = [this](const std::string& text) { ListBoxMsg->addItem(foundation::U(text)); };
  session_.on_caption = [this](const std::string& text) { setWindowTitle(foundation::U(text)); };
  // Remembered so that the destructor ends only a use that was really begun.
  if (CurrentConnection) used_ = CurrentConnection->BeginUse();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QMenuBar(this);
  layout->setMenuBar(bar);
  auto* middle = new QHBoxLayout;
  auto* left = new QFrame(this);
  left->setObjectName("PanelLeft");
  left->setStyleSheet(
      "QFrame#PanelLeft { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f0f0f0, stop:1 #909090); }");
  auto* left_layout = new QVBoxLayout(left);
  SpeedButtonClose = new QPushButton(foundation::U("Закрыть окно"), left);
  SpeedButtonClose->setObjectName("SpeedButtonClose");
  SpeedButtonRenew = new QPushButton(foundation::U("Обновить"), left);
  SpeedButtonRenew->setObjectName("SpeedButtonRenew");
  left_layout->addWidget(SpeedButtonClose);
  left_layout->addWidget(SpeedButtonRenew);
  SpeedButtonSetup = new QPushButton(foundation::U("Настройки"), left);
  SpeedButtonSetup->setObjectName("SpeedButtonSetup");
  left_layout->addWidget(SpeedButtonSetup);
  SpeedButtonGraph = new QPushButton(foundation::U("График"), left);
  SpeedButtonGraph->setObjectName("SpeedButtonGraph");
  left_layout->addWidget(SpeedButtonGraph);
  left_layout->addStretch();
  middle->addWidget(left);
  StringGrid1 = new QTableWidget(this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setColumnCount(2);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setColumnWidth(0, 220);
  StringGrid1->setColumnWidth(1, 220);
  StringGrid1->verticalHeader()->setDefaultSectionSize(20);
  // Both columns whole in view: they grow to their texts and the window
  // with them.
  foundation::KeepColumnsInView(StringGrid1);
  middle->addWidget(StringGrid1, 1);
  ListBoxMsg = new QListWidget(this);
  ListBoxMsg->setObjectName("ListBoxMsg");
  ListBoxMsg->hide();
  middle->addWidget(ListBoxMsg);
  layout->addLayout(middle, 1);
  auto* bottom = new QHBoxLayout;
  CheckBoxAuto = new QCheckBox(foundation::U("Автообновление"), this);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName("TrackBar1");
  // Seconds between automatic polls; PollModule multiplies the value by 1000.
  TrackBar1->setRange(1, 10);
  TrackBar1->setValue(5);
  TrackBar1->setToolTip(foundation::U("Период обновления: 5 сек"));
  bottom->addWidget(CheckBoxAuto);
  bottom->addWidget(TrackBar1);
  layout->addLayout(bottom);
  layout->addWidget(StatusPanels());

  // Separate from the poll timer, so the graphs and calibration pages keep moving after polling
  // has stopped. It runs until FormClose.
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setInterval(1000);
  connect(Timer2, &QTimer::timeout, this, [this] { RefreshSetup(); });
  Timer2->start();
  connect(SpeedButtonSetup, &QPushButton::clicked, this, [this] { SetupClick(); });
  connect(SpeedButtonGraph, &QPushButton::clicked, this, [this] { GraphClick(); });
  connect(SpeedButtonClose, &QPushButton::clicked, this, [this] { close(); });
  // Restarts the poll timer instead of polling directly, so the read comes with the next tick.
  connect(SpeedButtonRenew, &QPushButton::clicked, this, [this] {
    if (Journal().clear_on_renew && Journal().clear_on_renew->isChecked()) journal_.clear();
    PollTimer()->start();
  });
  // Only switching on acts here. After switching off, the timer fires once more and PollModule
  // stops it after that read.
  connect(CheckBoxAuto, &QCheckBox::toggled, this, [this](bool on) {
    if (on) PollTimer()->start();
  });
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int value) {
    TrackBar1->setToolTip(foundation::U("Период обновления: " + std::to_string(value) + " сек"));
  });
  BuildMenus(bar);

  // The limits for the time-out and the attempts match those in mTimeoutClick and mAttemptsClick,
  // so a value accepted there is accepted again at the next opening.
  if (ParamsIni) {
    session_.timeout = devkit::ReadStoredTimeout(*ParamsIni, kLrgSection, "TimeOut", 100, kLrgTimeOutRange);
    session_.attempts = foundation::ReadStoredBounded(*ParamsIni, kLrgSection, "Attempts", 5, 1, 50);
    // A damaged one ("7x") keeps 1, never its leading digits.
    find_address_ = static_cast<int>(
        foundation::ReadStoredNumber(*ParamsIni, kLrgSection, "FindAdr", 1, INT32_MIN, INT32_MAX));
    update_file_ = ParamsIni->ReadString(kLrgSection, "UpdatePO", "");
    if (Journal().clear_on_renew)
      Journal().clear_on_renew->setChecked(ParamsIni->ReadBool(kLrgSection, "ClearOnRenew", false));
    if (Journal().keep) Journal().keep->setChecked(ParamsIni->ReadBool(kLrgSection, "Log", false));
  }
  if (!IsServiceCopy()) HideJournalMenu();
  // An empty grid makes FillGrid draw the bare captions until a poll brings values.
  session_.grid.clear();
  FillGrid();
  resize(560, 720);
}

TLrgForm::~TLrgForm() {
  if (used_ && CurrentConnection) CurrentConnection->EndUse();
}

// The top-level actions of two menus are kept so that EnableControls can switch them. StringGrid1
// must already exist, since it owns the context menu's actions.
void TLrgForm::BuildMenus(QMenuBar* bar) {
  QMenu* file = bar->addMenu(foundation::U("&Файл"));
  menu_file_ = file->menuAction();
  mShortcut = file->addAction(foundation::U("Создать ярлык окна на рабочем столе"));
  mShortcut->setObjectName("mShortcut");
  connect(mShortcut, &QAction::triggered, this, [this] { mShortcutClick(); });
  mUpdatePO = file->addAction(foundation::U("Обновление ПО..."));
  mUpdatePO->setObjectName("mUpdatePO");
  connect(mUpdatePO, &QAction::triggered, this, [this] {
    // Polling stops before the file dialog opens, so no poll runs behind it. Cancelling leaves it
    // off until the operator starts it again.
    PollTimer()->stop();
    CheckBoxAuto->setChecked(false);
    DialogRequest request;
    request.kind = "openfile";
    request.caption = "Обновление ПО";
    request.text = "HEX file (*.hex)|*.hex";
    request.value = update_file_;
    const DialogAnswer answer = foundation::RunDialog(request);
    if (answer.button != IDOK || answer.value.empty()) return;
    StartUpdate(answer.value);
  });
  QAction* close_item = file->addAction(foundation::U("Закрыть"));
  close_item->setObjectName("mClose");
  connect(close_item, &QAction::triggered, this, [this] { close(); });
  QMenu* settings = bar->addMenu(foundation::U("Установки"));
  menu_settings_ = settings->menuAction();
  mMessages = settings->addAction(foundation::U("Панель сообщений"));
  mMessages->setObjectName("mMessages");
  mMessages->setCheckable(true);
  connect(mMessages, &QAction::toggled, this, [this](bool on) {
    session_.message_panel = on;
    ListBoxMsg->setVisible(on);
    if (!on) ListBoxMsg->clear();
  });
  mTimeout = settings->addAction(foundation::U("Таймаут обмена"));
  mTimeout->setObjectName("mTimeout");
  connect(mTimeout, &QAction::triggered, this, [this] { mTimeoutClick(); });
  mAttempts = settings->addAction(foundation::U("Количество попыток"));
  mAttempts->setObjectName("mAttempts");
  connect(mAttempts, &QAction::triggered, this, [this] { mAttemptsClick(); });
  mChangeAddress = settings->addAction(foundation::U("Смена адреса MODBUS"));
  mChangeAddress->setObjectName("mChangeAddress");
  connect(mChangeAddress, &QAction::triggered, this, [this] { mChangeAddressClick(); });
  // With this policy Qt builds the context menu from the grid's own actions, in the order they
  // were added.
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  pmSerial = new QAction(foundation::U("Изменить серийный номер"), StringGrid1);
  pmSerial->setObjectName("pmSerial");
  pmSerial->setVisible(false);
  StringGrid1->addAction(pmSerial);
  connect(pmSerial, &QAction::triggered, this, [this] { mSerialClick(); });
  pmInfo = new QAction(foundation::U("Прочитать информацию"), StringGrid1);
  pmInfo->setObjectName("pmInfo");
  pmInfo->setVisible(false);
  StringGrid1->addAction(pmInfo);
  connect(pmInfo, &QAction::triggered, this, [this] { mInfoClick(); });
  const auto export_item = [this](const char* name, const char* caption) {
    auto* item = new QAction(foundation::U(caption), StringGrid1);
    item->setObjectName(name);
    StringGrid1->addAction(item);
    return item;
  };
  connect(export_item("pmToText", "Экспорт в текстовый файл"), &QAction::triggered, this,
          [this] { (void)ExportGridToFile(this, StringGrid1, false); });
  connect(export_item("pmToExcel", "Экспорт в CSV - файл для Microsoft Excel"), &QAction::triggered, this,
          [this] { (void)ExportGridToFile(this, StringGrid1, true); });
  connect(export_item("pmMicrosoftEcxel", "Экспорт в Microsoft Ecxel"), &QAction::triggered, this,
          [this] { (void)ExportGridToExcel(this, StringGrid1, "LPR-DIN"); });
  AddJournalMenu(bar, &journal_, "Вести журнал обмена с модулем(\"Lrg-din.log\")", "Журнал обмена с модулем LRG-DIN");
}

// Show events also come when the window is shown again later, so started_ lets only the first one
// start the polling. Otherwise a poll that had been stopped would start again by itself.
void TLrgForm::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  if (started_) return;
  started_ = true;
  StartPolling();
}

// The modifiers must match exactly, so the same keys with Alt added go to the base class. The
// revealed grid items stay visible for the rest of the window's life.
void TLrgForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_S && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
    pmSerial->setVisible(true);
    pmInfo->setVisible(true);
    if (Journal().menu) Journal().menu->menuAction()->setVisible(true);
    return;
  }
  devkit::TPollWindow::keyPressEvent(event);
}

// Proposes the next address: 5 gives 6, while 247 gives 248, which is past the last valid one and
// becomes 1. The session judges the typed text and supplies the message for each outcome; only
// success starts a new poll.
void TLrgForm::mChangeAddressClick() {
  int proposal = (session_.address + 1) % 256;
  if (proposal > 247) proposal = 1;
  std::string typed = std::to_string(proposal);
  if (InputString("Введите новый адрес от 1 до 247", typed, 3, true, false) != IDOK) return;
  std::string text;
  switch (session_.ChangeAddress(typed, &text)) {
    case engineering::LrgSession::AddressChange::kRefused:
      ShowErrorMessage("%s", text.c_str());
      return;
    case engineering::LrgSession::AddressChange::kFailed:
      LrgBox("ВНИМАНИЕ", text, MB_OK | MB_ICONWARNING);
      return;
    case engineering::LrgSession::AddressChange::kOk:
      LrgBox("ВНИМАНИЕ", text, MB_OK);
      PollTimer()->start();
      return;
  }
}

// Offers the current serial number as eight hex digits. Register 2 is the high half and register 1
// the low half, so 0x0012 and 0x3456 give 00123456; going from the top four bits down keeps the
// leading zeros. The registers are those the session holds at that moment, and nothing is read
// first.
void TLrgForm::mSerialClick() {
  std::string typed;
  for (int shift = 28; shift >= 0; shift -= 4) {
    const uint32_t word = (static_cast<uint32_t>(session_.regs[2]) << 16) | session_.regs[1];
    typed += NibbleToHexChar((word >> shift) & 0x0F);
  }
  DialogRequest request;
  request.kind = "input";
  request.caption = "Новый номер датчика";
  request.text = "Введите новый серийный номер";
  request.value = typed;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string text;
  const auto result = session_.WriteSerial(answer.value, &text);
  if (result == engineering::LrgSession::AddressChange::kOk) {
    PollModule();
    return;
  }
  LrgBox("ВНИМАНИЕ", text, MB_OK | MB_ICONWARNING);
}

// When the first read fails the second is not tried, and nothing is shown or copied. The text
// needs 35 characters and a terminator, which the 64 bytes hold.
void TLrgForm::mInfoClick() {
  uint16_t first = 0, second = 0;
  if (!session_.ReadRegister(4085, &first) || !session_.ReadRegister(4086, &second)) return;
  char text[64];
  std::snprintf(text, sizeof text, "FLASH[0x200]=%04X\nFLASH[0x202]=%04X", first, second);
  CopyTextToClipboard(text);
  LrgBox("Инфо", std::string(text) + "\nСкопировано в буфер обмена...", MB_OK);
}

namespace {

// A number typed into the input box, or nothing (cancelled, or refused with
// its range).
std::optional<int32_t> LrgAskNumber(const std::string& caption, const std::string& prompt, int32_t current,
                                    int32_t min, int32_t max) {
  std::string typed = std::to_string(current);
  if (InputStringWithPrompt(caption, prompt, typed, 300, 5, true, false) != IDOK) return std::nullopt;
  const auto value = foundation::ReadFieldInteger(typed, min, max);
  if (!value) {
    LrgBox("ВНИМАНИЕ", foundation::FieldRangeMessage(typed, min, max), MB_OK | MB_ICONWARNING);
    return std::nullopt;
  }
  return static_cast<int32_t>(*value);
}

}  // namespace

void TLrgForm::mTimeoutClick() {
  // Changes the session's value at once, but the parameter file gets it only in FormClose.
  // Cancelling or a refusal keeps the old value.
  if (const auto value = LrgAskNumber("Таймаут", "Введите значение 1...5000 [мс]", session_.timeout,
                                     kLrgTimeOutRange.min_ms, kLrgTimeOutRange.max_ms))
    session_.timeout = *value;
}

void TLrgForm::mAttemptsClick() {
  if (const auto value = LrgAskNumber("Колич. попыток", "Введите значение 1...50", session_.attempts, 1, 50))
    session_.attempts = *value;
}

// A poll in the middle of an update would mix with its exchange, so ticks are ignored then.
void TLrgForm::Tick() {
  if (Updating()) return;
  PollModule();
}

// Reads the module once, redraws the grid even after a failure and settles what the poll timer
// does next. With "Автообновление" on, success schedules another poll, the slider's 5 giving 5000
// ms; with it off the timer stops, so one start yields one good poll.
bool TLrgForm::PollModule() {
  // Taken before Poll, which may open the port. The timer goes on after a failure only if the port
  // was closed before and is still closed afterwards.
  const bool was_open = session_.port_open;
  const bool ok = session_.Poll();
  FillGrid();
  if (!ok) {
    // A port that did not open is tried again by a running timer; a failed
    // read stops the polling.
    if (was_open || session_.port_open) PollTimer()->stop();
    return false;
  }
  if (CheckBoxAuto->isChecked()) {
    PollTimer()->setInterval(TrackBar1->value() * 1000);
    PollTimer()->start();
  } else {
    // Back to one second, so that a later "Обновить" does not wait out a long automatic period
    // such as 10 s.
    PollTimer()->setInterval(1000);
    PollTimer()->stop();
  }
  return true;
}

// Works on a copy, so the placeholder rows never get into the session's grid. Without data there
// are 39 rows: the heading, 37 captions and an empty last one.
void TLrgForm::FillGrid() {
  auto grid = session_.grid;
  if (grid.empty()) {
    grid.resize(39);
    grid[0] = {" Параметр", " Значение"};
    for (int row = 1; row <= 37; ++row) grid[static_cast<size_t>(row)][0] = engineering::LrgRowCaption(row);
  }
  StringGrid1->setRowCount(static_cast<int>(grid.size()));
  const QColor fill = session_.data_valid ? QColor(0xBB, 0xFF, 0xBB) : QColor(Qt::white);
  for (int row = 0; row < static_cast<int>(grid.size()); ++row) {
    for (int c = 0; c < 2; ++c) {
      auto* item = new QTableWidgetItem(foundation::U(grid[static_cast<size_t>(row)][static_cast<size_t>(c)]));
      if (row == 0 || c == 0)
        item->setBackground(QColor(0xE0, 0xE0, 0xE0));
      else
        item->setBackground(fill);
      // The table takes ownership of the item and deletes the one it replaces, so repeated
      // redrawing does not leak.
      StringGrid1->setItem(row, c, item);
    }
  }
}

// Takes the column before the row, the reverse of QTableWidget::item. A cell without an item reads
// as empty text.
std::string TLrgForm::Cell(int column, int row) const {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

int TLrgForm::Rows() const { return StringGrid1->rowCount(); }

void TLrgForm::ShowUpdateMessage(const std::string& text) {
  SetPanel(2, text);
  if (session_.message_panel) ListBoxMsg->addItem(foundation::U(text));
}

// Each call makes another window that deletes itself on closing. setup_ follows the newest one,
// which RefreshSetup updates and StartUpdate closes, and as a QPointer it turns null when that
// window is gone.
TLrgSetupForm* TLrgForm::SetupClick() {
  setup_ = new TLrgSetupForm(this, session_);
  setup_->setAttribute(Qt::WA_DeleteOnClose);
  setup_->show();
  setup_->raise();
  return setup_;
}

// graph_ becomes null by itself once the closed window is deleted, and the next click then makes a
// new one.
TLrgGraphForm* TLrgForm::GraphClick() {
  if (!graph_) {
    graph_ = new TLrgGraphForm(this);
    graph_->setAttribute(Qt::WA_DeleteOnClose);
  }
  graph_->show();
  graph_->raise();
  return graph_;
}

// One register read serves both windows. The calibration pages are told of a failed read so that
// they can show it, while the graphs just get no point for that second.
void TLrgForm::RefreshSetup() {
  const bool setup = setup_ && setup_->CalibrationShown();
  if (Updating() || (!graph_ && !setup)) return;
  const bool ok = session_.Refresh();
  if (setup) setup_->Refresh(ok);
  if (!ok || !graph_) return;
  const auto& r = session_.regs;
  const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
  graph_->AddPoint(0, now, engineering::LrgFloat(r[4], r[5]));
  graph_->AddPoint(1, now, engineering::LrgFloat(r[6], r[7]));
  // The major version is the high byte of register 8, so 0x0203 gives 2. P3 and P4 lie 100
  // registers above P1 and P2: 104 against 4.
  if ((r[8] >> 8) >= 2) {
    graph_->ShowSecondSet();
    graph_->AddPoint(2, now, engineering::LrgFloat(r[104], r[105]));
    graph_->AddPoint(3, now, engineering::LrgFloat(r[106], r[107]));
  }
}

// Automatic refresh is cleared whichever way the controls are switched, so it never resumes by
// itself. The close button is not touched.
void TLrgForm::EnableControls(bool on) {
  SpeedButtonRenew->setEnabled(on);
  SpeedButtonSetup->setEnabled(on);
  SpeedButtonGraph->setEnabled(on);
  CheckBoxAuto->setChecked(false);
  menu_file_->setEnabled(on);
  menu_settings_->setEnabled(on);
  if (Journal().menu) Journal().menu->setEnabled(on);
}

// Loads the file, has the session check it and hands the result to the base class. The path is
// stored before the checks, so even a refused file is proposed next time.
bool TLrgForm::StartUpdate(const std::string& path) {
  if (Updating()) return false;
  PollTimer()->stop();
  CheckBoxAuto->setChecked(false);
  update_file_ = path;
  devkit::Fw4087Image image;
  image.fill(0xFF);
  uint8_t config[32] = {};
  const int32_t length = LoadHexImage(image.data(), config, path, devkit::kFw4087ImageSize);
  const devkit::Fw4087Verdict verdict = session_.CheckImage(image, length);
  // A wrong length leaves the setup and graphs windows open. With any other verdict they are
  // closed before the update is begun, so settings cannot be written from them in the middle of
  // it.
  if (verdict.check != devkit::Fw4087Check::kBadLength) {
    if (setup_) setup_->close();
    if (graph_) graph_->close();
  }
  return BeginFw4087Update(verdict, devkit::LrgDinFw4087Profile(), image, length, session_.UpdatePort());
}

// The shortcut passes the session's current address, for example "-lrg -a=5". Without a desktop
// folder the result is -1, which leads to the same error box as a failed creation.
void TLrgForm::mShortcutClick() {
  TWaitCursor wait;
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  const std::string link = desktop.isEmpty() ? std::string() : desktop.toStdString() + "/LRG-DIN.lnk";
  const int32_t result = link.empty() ? -1
                                      : CreateShellLink(ProgramFolder + "ormix", ProgramFolder, link, "",
                                                        "-lrg -a=" + std::to_string(session_.address));
  if (result == 0)
    LrgBox("Информация", "Ярлык \"LRG-DIN\" успешно создан", MB_OK | MB_ICONINFORMATION);
  else
    LrgBox("Ошибка", "Ошибка создания ярлыка \"LRG-DIN\"", MB_OK | MB_ICONERROR);
}

// The update and Timer2 are ended first, so no refresh reaches the windows while they are being
// closed. The base class's own closing comes last, after the settings are saved.
void TLrgForm::FormClose() {
  EndFw4087Update();
  Timer2->stop();
  if (graph_) graph_->close();
  if (ParamsIni) {
    ParamsIni->WriteInteger(kLrgSection, "TimeOut", session_.timeout);
    ParamsIni->WriteInteger(kLrgSection, "Attempts", session_.attempts);
    ParamsIni->WriteInteger(kLrgSection, "FindAdr", find_address_);
    ParamsIni->WriteString(kLrgSection, "UpdatePO", update_file_);
    if (Journal().clear_on_renew) ParamsIni->WriteBool(kLrgSection, "ClearOnRenew", Journal().clear_on_renew->isChecked());
    if (Journal().keep) ParamsIni->WriteBool(kLrgSection, "Log", Journal().keep->isChecked());
  }
  devkit::TPollWindow::FormClose();
}

// Offers the window in three ways: a menu tool, a line adapter's instrument and a registry device.
// The first two share make_window with its address check; a null result means no window, otherwise
// the caller owns it.
void RegisterLrgWindows() {
  const devkit::MenuPath devices(devkit::kDevicesMenu);
  devkit::DirectToolEntry tool;
  tool.prompt = "MODBUS адрес устройства";
  tool.max_length = 3;
  tool.data_key = "Lrg";
  tool.default_address = "1";
  tool.status = "Работа с модулем LRG-DIN ...";
  // An address no module can have opens no window: 300 is refused with its
  // range, not taken through its low byte as 44.
  tool.make_window = [](QWidget* owner, const std::string& address, uint8_t port) -> std::unique_ptr<QDialog> {
    if (!foundation::ReadFieldInteger(address, 1, 247)) {
      LrgBox("ВНИМАНИЕ", foundation::FieldRangeMessage(address, 1, 247), MB_OK | MB_ICONWARNING);
      return nullptr;
    }
    return std::make_unique<TLrgForm>(owner, address, port);
  };
  devkit::AddDirectToolEntry(devices, "aLrgDin", foundation::U("Модуль \"LRG-DIN\" ..."), tool);
  // The same window behind a line adapter, from the line search's "Приборы".
  devkit::AddAdapterInstrumentWindow("TLrgForm", tool.make_window);
  // The registry's LRG-DIN instrument: the window on the instrument's own
  // connection, which the registry makes the current one while it is open.
  engineering::RegisterLrgDevice();
  devkit::AddWindowOpener(device_LRG::kLrgType, [](QWidget* main_window, rs_device& device, int32_t port) {
    // Lives on the stack while ExecModal runs, so its destructor ends the use of the connection
    // before the opener returns.
    TLrgForm window(main_window, device.get_addr().value, static_cast<uint8_t>(port));
    foundation::ExecModal(window);
  });
}

}  // namespace engineering_ui
