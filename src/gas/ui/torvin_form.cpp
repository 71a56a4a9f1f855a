/*
 * Shows the ТОРВИН-Д sensors on one port as tiles, with averages, graphs, settings dialogs and
 * firmware update. A worker thread does the exchange and hands its results back as queued jobs:
 * HandleSensorResult turns them into tiles and graph points, HandleRegisterValue into dialogs.
 * Commands go the other way, as queued register tasks, posted control codes or request fields of
 * the thread, and their effect shows when a later result arrives. The settings are loaded before
 * the thread is resumed and saved when the window closes. FormTorvinD gives the free scale
 * functions access to the current window.
 */
#include "gas/ui/torvin_form.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QStandardPaths>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "controllers/firmware_files.h"
#include "devkit/stored_timeout.h"
#include "devkit/ui/family_kit.h"
#include "foundation/stored_number.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/input_dialogs.h"
#include "foundation/number_text.h"
#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/frame_kio_graph.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/ui/widget_functions.h"
#include "gas/kio_thread.h"
#include "gas/torvin_device.h"
#include "gas/ui/torvin_dialogs.h"
#include "services/program_helpers.h"

namespace gas_ui {

// The scale functions below go through this pointer. As a QPointer it turns null when the window
// is destroyed, and they then fall back to fixed limits or do nothing.
QPointer<TFormTorvinD> FormTorvinD;

namespace {

// Shared by LoadSettings and SaveSettings; with another name here, the settings already stored
// would no longer be found.
constexpr const char* kTorvinSection = "FormTorvinD";

// The panel numbers have to agree with the calls further down: PortStatus writes panel 0, Status
// panel 1, which is also the error panel, and AddMessage panel 2. The 50 ms timer drives Tick.
devkit::PollWindowSetup TorvinWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  s.status_bar_name = "StatusBar1";
  s.timer_ms = 50;
  s.panel_widths = {200, 200, 100};
  s.error_panel = 1;
  s.message_panel = 2;
  s.holds_connection = true;
  return s;
}

// The mask keeps the low 16 bits, so the result is four digits and fits the buffer with its
// terminator: 300 gives "012C", 70000 (0x11170) gives "1170", and a negative value cast to
// unsigned cannot lengthen it.
std::string TorvinHex4Text(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// A number with `decimals` places and the user's separator; `plus` puts a
// "+" before a number that is not negative.
std::string TorvinNumber(double value, int decimals, bool plus = false) {
  std::string out = foundation::FormatFixedPoint(value, decimals);
  // The sign is judged from the formatted text, not from the value, so a text that already starts
  // with "-" does not get a second sign. With two places, 1.5 becomes "+1.50", and the next step
  // puts in the user's separator.
  if (plus && out[0] != '-') out.insert(0, 1, '+');
  std::replace(out.begin(), out.end(), '.', foundation::SystemDecimalSeparator());
  return out;
}

}  // namespace

std::string TorvinDPressureText(double value) {
  const int unit = TorvinDPressureUnit();
  if (unit == 1) return TorvinNumber(value, 1) + " мБар";
  if (unit == 2) return TorvinNumber(value, 2) + " кПа";
  return TorvinNumber(value, 1) + " мм.рт.ст";
}

namespace {

// The limits' place in the window's table; -1 for a kind without one.
int TorvinScaleSlot(int kind) { return kind == 0 ? 0 : kind == 2 ? 2 : kind == 1 ? 4 : -1; }

}  // namespace

// The window's table holds pairs, minimum then maximum, in the order temperature, pressure,
// humidity, while the graph kinds are numbered 0, 2 and 1 for them. Kind 1 (humidity) thus has
// slot 4: its minimum is scale[4] and its maximum scale[5].
double TorvinDScaleMin(int kind) {
  const int slot = TorvinScaleSlot(kind);
  return FormTorvinD && slot >= 0 ? FormTorvinD->scale[static_cast<size_t>(slot)] : 0.0;
}

// Without a window, or for a kind that has no slot such as the link quality (3), the range is 0 to
// 100 together with TorvinDScaleMin.
double TorvinDScaleMax(int kind) {
  const int slot = TorvinScaleSlot(kind);
  return FormTorvinD && slot >= 0 ? FormTorvinD->scale[static_cast<size_t>(slot + 1)] : 100.0;
}

// Changes the open window's table, which SaveSettings writes when the window closes. With no
// window or no slot the value is dropped.
void SetTorvinDScaleMin(int kind, double value) {
  const int slot = TorvinScaleSlot(kind);
  if (FormTorvinD && slot >= 0) FormTorvinD->scale[static_cast<size_t>(slot)] = value;
}

void SetTorvinDScaleMax(int kind, double value) {
  const int slot = TorvinScaleSlot(kind);
  if (FormTorvinD && slot >= 0) FormTorvinD->scale[static_cast<size_t>(slot + 1)] = value;
}

// The order matters. The layout must exist before BuildMenus, which hangs the menu bar on it. The
// list box, the tiles and the menu actions must exist before LoadSettings, which uses them. The
// thread is resumed after its log, timeout and attempts are set.
TFormTorvinD::TFormTorvinD(QWidget* owner, int port, TZVDConnection* connection)
    : devkit::TPollWindow(owner, TorvinWindowSetup(), Qt::Window), log_(DataFolder + "TorvinD.log") {
  setObjectName("FormTorvinD");
  setWindowTitle(foundation::U("Датчики \"ТОРВИН-Д\""));
  resize(900, 560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  BuildMenus();

  auto* top = new QFrame(this);
  top->setObjectName("Panel1");
  top->setStyleSheet("QFrame#Panel1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f0f0f0, stop:1 #909090); }");
  auto* top_row = new QHBoxLayout(top);
  const auto button = [&](const char* name, const char* caption, std::function<void()> run) {
    auto* b = new QPushButton(foundation::U(caption), top);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, std::move(run));
    top_row->addWidget(b);
    return b;
  };
  button("SpeedButtonFind", "Поиск", [this] { SearchBySerial(); });
  foundation::HoverTextColours(button("SpeedButtonClose", "Закрыть", [this] { close(); }));
  SpeedButtonStop = button("SpeedButtonStop", "Остановить", [this] { StopSearch(); });
  foundation::HoverTextColours(SpeedButtonStop);
  SpeedButtonStop->hide();
  // Builds one column of three value labels and stores them through the member pointers handed in.
  // The object names come from the letter and the suffix, for example "LabelTmid" for the mean
  // temperature.
  const auto values = [&](const char* caption, QLabel** mid, QLabel** min, QLabel** max, const char* names) {
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(foundation::U(caption), top));
    auto* row = new QHBoxLayout;
    QLabel** labels[3] = {mid, min, max};
    const char* suffix[3] = {"mid", "min", "max"};
    for (int k = 0; k < 3; ++k) {
      *labels[k] = new QLabel(QStringLiteral("------"), top);
      (*labels[k])->setObjectName(QString("Label%1%2").arg(names).arg(suffix[k]));
      row->addWidget(*labels[k]);
    }
    column->addLayout(row);
    top_row->addLayout(column);
  };
  values("Температура", &LabelTmid, &LabelTmin, &LabelTmax, "T");
  values("Давление", &LabelPmid, &LabelPmin, &LabelPmax, "P");
  values("Влажность", &LabelHmid, &LabelHmin, &LabelHmax, "H");
  top_row->addStretch();
  layout->addWidget(top);

  auto* splitter = new QSplitter(this);
  splitter->setObjectName("Splitter1");
  auto* scroll = new QScrollArea(splitter);
  PanelD = new QWidget;
  PanelD->setObjectName("PanelD");
  // Presses on the bare panel reach eventFilter through this and clear the tile selection; the
  // progress bar gets the same filter so that a press on it stops the search.
  PanelD->installEventFilter(this);
  scroll->setWidget(PanelD);
  scroll->setWidgetResizable(true);
  ListBoxMsg = new QListWidget(splitter);
  ListBoxMsg->setObjectName("ListBoxMsg");
  ListBoxMsg->setContextMenuPolicy(Qt::CustomContextMenu);
  splitter->addWidget(scroll);
  splitter->addWidget(ListBoxMsg);
  splitter->setStretchFactor(0, 3);
  layout->addWidget(splitter, 1);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->hide();
  ProgressBar1->installEventFilter(this);
  layout->addWidget(ProgressBar1);
  layout->addWidget(StatusPanels());

  auto* list_menu = new QMenu(ListBoxMsg);
  connect(list_menu->addAction(foundation::U("Очистить")), &QAction::triggered, this, [this] { ListBoxMsg->clear(); });
  connect(list_menu->addAction(foundation::U("Копировать в буфер обмена")), &QAction::triggered, this, [this] {
    std::string text;
    for (int k = 0; k < ListBoxMsg->count(); ++k) text += ListBoxMsg->item(k)->text().toStdString() + "\r\n";
    CopyTextToClipboard(text);
  });
  connect(list_menu->addAction(foundation::U("Скрыть")), &QAction::triggered, this, [this] {
    mMsg->setChecked(false);
    ToggleMessages(false);
  });
  connect(ListBoxMsg, &QWidget::customContextMenuRequested, this,
          [this, list_menu](const QPoint& at) { list_menu->popup(ListBoxMsg->mapToGlobal(at)); });

  graphs_ = std::make_unique<TORVIND_GRAPH_LIST>(nullptr);
  // The graph leaves the list before the menu is rebuilt, since RebuildWindowMenu lists whatever
  // graphs_ still holds.
  graphs_->on_close = [this](TFormTorvinDGraph* window) {
    graphs_->Remove(window);
    RebuildWindowMenu();
  };
  tiles_ = std::make_unique<TORVIND_LIST>(PanelD);
  // Set before a tile can be added, because the menu commands of a tile do nothing in this window
  // until AttachTileEvents has connected them.
  tiles_->on_new_tile = [this](TFrameTorvinD& tile) { AttachTileEvents(tile); };
  QPointer<TFormTorvinD> self(this);
  // The thread's jobs are posted to this window's event queue, so the code that touches tiles and
  // widgets runs in the window's own thread. Setting closing_ tells the hand-over that the window
  // is going down, and Qt drops jobs still queued for an object that has been destroyed.
  thread_ = std::make_unique<gas::ThreadTorvinD>(
      timeout_ms_, port, this,
      gas::MakeStopAwareHandOver(
          [self](std::function<void()> job) {
            if (self) QMetaObject::invokeMethod(self.data(), std::move(job), Qt::QueuedConnection);
          },
          [this] { return closing_.load(); }),
      connection);
  LoadSettings();
  // Outside a service copy the journal is hidden and its log closed, whatever the stored "Log"
  // flag says. In a service copy the log has to be opened here by hand: LoadSettings ticks the
  // menu item with setChecked, which does not emit triggered.
  if (!IsServiceCopy()) {
    HideJournalMenu();
    log_.close();
  } else if (Journal().keep != nullptr && Journal().keep->isChecked()) {
    log_.open();
  }
  thread_->SetLog(&log_);
  // The thread was built with the timeout as it stood before LoadSettings, so the loaded value has
  // to be handed over again before it is resumed.
  thread_->timeout_ms = timeout_ms_;
  thread_->attempts = attempts_;
  // Set before the scale functions are registered on the next line, as they read their limits
  // through this pointer.
  FormTorvinD = this;
  kio_graph::SetStandardRange(&TorvinDScaleMin, &TorvinDScaleMax);
  thread_->Resume();
  // Every window starts with a search by serial number.
  thread_->search_request = true;
  StartPolling();
}

// The flag goes up and the thread is told to end before the graphs and tiles it reports to are
// taken down. Repeating what FormClose did covers a window destroyed without being closed. The
// pointer and the graph range are given up only if they are still this window's, so a window
// opened later keeps its own.
TFormTorvinD::~TFormTorvinD() {
  closing_ = true;
  if (thread_) thread_->Terminate();
  graphs_.reset();
  tiles_.reset();
  if (FormTorvinD == this) {
    FormTorvinD = nullptr;
    kio_graph::SetStandardRange(nullptr, nullptr);
  }
  SetTorvinDPressureUnitForWindow(0);
}

// Needs the layout to be set already. Menu items call the window's methods through triggered,
// which Qt emits for a click or trigger() but not for setChecked(); code that ticks an item must
// therefore also call the matching method itself.
void TFormTorvinD::BuildMenus() {
  auto* bar = new QMenuBar(this);
  layout()->setMenuBar(bar);
  const auto item = [this](QMenu* menu, const char* name, const char* caption, std::function<void()> run) {
    QAction* a = menu->addAction(foundation::U(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, std::move(run));
    return a;
  };
  QMenu* file = bar->addMenu(foundation::U("&Файл"));
  file->setObjectName("mFile");
  item(file, "mSaveAs", "Сохранить как...", [this] { SaveAs(); });
  item(file, "mOpen", "Открыть...", [this] { OpenFile(); });
  item(file, "mExit", "Выход", [this] { close(); });
  QMenu* find = bar->addMenu(foundation::U("Поиск"));
  find->setObjectName("mFind");
  item(find, "mFindBroadcast", "Поиск по широковещательному адресу", [this] { SearchBroadcast(); });
  item(find, "mFindAddress", "Поиск по адресу", [this] { SearchAddress(); });
  item(find, "mFindSerial", "Поиск по серийному номеру", [this] { SearchBySerial(); });
  item(find, "mStopFind", "Остановить поиск", [this] { StopSearch(); });
  item(find, "mDeleteAll", "Удалить все датчики", [this] { DeleteAll(); });
  QMenu* settings = bar->addMenu(foundation::U("Настройки"));
  settings->setObjectName("mSettings");
  mBig = item(settings, "mBig", "Большие картинки", [] {});
  mBig->setCheckable(true);
  mBig->setVisible(false);
  // Qt has already flipped the check mark when triggered arrives, so isChecked() is the new state.
  mMsg = item(settings, "mMsg", "Панель сообщений", [this] { ToggleMessages(mMsg->isChecked()); });
  mMsg->setCheckable(true);
  item(settings, "mTimeout", "Таймаут обмена", [this] { AskTimeout(); });
  item(settings, "mAttempts", "Количество попыток", [this] { AskAttempts(); });
  item(settings, "mDefaults", "Настройки по умолчанию", [this] { SetDefaults(); });
  item(settings, "mShortCut", "Создать ярлык окна на рабочем столе", [this] { CreateShortcut(); });
  QMenu* pressure = settings->addMenu(foundation::U("Давление"));
  pressure->setObjectName("mPressure");
  // An action group is exclusive by default, so ticking one pressure unit clears the other two.
  // SaveSettings relies on this when it derives the stored unit from the check marks.
  auto* group = new QActionGroup(this);
  mMmHg = item(pressure, "mMmHg", "  в мм.рт.ст", [this] { SetPressureUnit(0); });
  mMbar = item(pressure, "mMbar", "  в миллибарах", [this] { SetPressureUnit(1); });
  mKpa = item(pressure, "mKpa", "  в килопаскалях", [this] { SetPressureUnit(2); });
  for (QAction* a : {mMmHg, mMbar, mKpa}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  mMmHg->setChecked(true);
  mWindow = bar->addMenu(foundation::U("Окно"));
  mWindow->setObjectName("mWindow");
  // Hidden while there is no graph; RebuildWindowMenu shows it again.
  mWindow->menuAction()->setVisible(false);
  AddJournalMenu(bar, &log_, "Вести журнал обмена (\"TorvinD.log\")", "Журнал обмена с датчиками ТОРВИН-Д");
}

// With no settings file each value takes its default. Ticking an item here runs no command, hence
// the explicit ToggleMessages and SetPressureUnit calls. The thread's copies of timeout and
// attempts are not touched; the constructor passes them on afterwards.
void TFormTorvinD::LoadSettings() {
  const TFastIniFile* ini = ParamsIni;
  const auto integer = [ini](const char* key, int def) { return ini ? ini->ReadInteger(kTorvinSection, key, def) : def; };
  const auto flag = [ini](const char* key, bool def) { return ini ? ini->ReadBool(kTorvinSection, key, def) : def; };
  const auto text = [ini](const char* key) { return ini ? ini->ReadString(kTorvinSection, key, "") : std::string(); };
  // Within what the menu's input lets through; a stored value that is no
  // number alone keeps the default.
  timeout_ms_ =
      ini ? devkit::ReadStoredTimeout(*ini, kTorvinSection, "TimeOut", 500, devkit::TimeoutRange{1, 5000}) : 500;
  // Held to 1..50, the range AskAttempts accepts, with 5 when nothing usable is stored.
  attempts_ = ini ? foundation::ReadStoredBounded(*ini, kTorvinSection, "Attempts", 5, 1, 50) : 5;
  find_address_ = integer("FindAdr", 1);
  firmware_file = text("UpdatePO");
  read_register_text_ = text("ReadRegStr");
  mMsg->setChecked(flag("Msg", false));
  ToggleMessages(mMsg->isChecked());
  if (Journal().keep != nullptr) Journal().keep->setChecked(flag("Log", false));
  const int unit = integer("PressUnit", 0);
  (unit == 1 ? mMbar : unit == 2 ? mKpa : mMmHg)->setChecked(true);
  // A stored number other than 1 or 2 is treated as 0, to agree with the item ticked above: a
  // stored 7 ticks millimetres of mercury and selects unit 0.
  SetPressureUnit(unit == 1 || unit == 2 ? unit : 0);
  if (ini != nullptr) {
    // The keys follow the slots of TorvinScaleSlot, and SaveSettings repeats the same list; a
    // change of order in one place would swap the limits of two quantities. The present value
    // serves as default, so a missing key leaves its limit alone.
    const char* keys[6] = {"MinT", "MaxT", "MinP", "MaxP", "MinH", "MaxH"};
    for (size_t k = 0; k < 6; ++k) scale[k] = ini->ReadFloat(kTorvinSection, keys[k], scale[k]);
  }
}

void TFormTorvinD::SaveSettings() {
  TFastIniFile* ini = ParamsIni;
  if (ini == nullptr) return;
  ini->WriteInteger(kTorvinSection, "TimeOut", timeout_ms_);
  ini->WriteInteger(kTorvinSection, "Attempts", attempts_);
  ini->WriteBool(kTorvinSection, "Log", Journal().keep != nullptr && Journal().keep->isChecked());
  ini->WriteBool(kTorvinSection, "Msg", mMsg->isChecked());
  ini->WriteBool(kTorvinSection, "Big", mBig->isChecked());
  ini->WriteInteger(kTorvinSection, "FindAdr", find_address_);
  ini->WriteString(kTorvinSection, "UpdatePO", firmware_file);
  // The unit is taken from the menu's check marks, in the same numbering LoadSettings reads: 2 for
  // kilopascals, 1 for millibars, 0 otherwise.
  ini->WriteInteger(kTorvinSection, "PressUnit", mKpa->isChecked() ? 2 : mMbar->isChecked() ? 1 : 0);
  const char* keys[6] = {"MinT", "MaxT", "MinP", "MaxP", "MinH", "MaxH"};
  for (size_t k = 0; k < 6; ++k) ini->WriteFloat(kTorvinSection, keys[k], scale[k]);
  ini->WriteString(kTorvinSection, "ReadRegStr", read_register_text_);
}

// closing_ is raised first so that Tick and the thread's hand-over stop working on a window that
// is going away. The settings are written before the base class finishes the close.
void TFormTorvinD::FormClose() {
  closing_ = true;
  if (thread_) thread_->Terminate();
  SaveSettings();
  devkit::TPollWindow::FormClose();
}

// Runs from the poll timer, far more often than a polling cycle ends; UpdateAverages returns early
// when the cycle counter has not moved, so the calls in between cost little.
void TFormTorvinD::Tick() {
  if (closing_) return;
  UpdateAverages();
}

// The tiles are laid out again for the new width. The check covers a resize that comes while there
// is no tile list.
void TFormTorvinD::resizeEvent(QResizeEvent* event) {
  devkit::TPollWindow::resizeEvent(event);
  if (tiles_) tiles_->Arrange();
}

void TFormTorvinD::keyPressEvent(QKeyEvent* event) {
  const auto mods = event->modifiers();
  // Ctrl+Shift+S turns on the service menus of the tiles. The key is consumed here; other keys go
  // on to the base class.
  if ((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier) && event->key() == Qt::Key_S) {
    tiles_->SetServiceMenus(true);
    return;
  }
  devkit::TPollWindow::keyPressEvent(event);
}

// Acts on the press and still passes the event to the base class, so the watched widget handles it
// as usual.
bool TFormTorvinD::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == ProgressBar1) StopSearch();
    if (watched == PanelD && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) tiles_->Select(nullptr);
  }
  return devkit::TPollWindow::eventFilter(watched, event);
}

// The value goes in as the text offered and comes back as typed. False means the operator did not
// confirm, and the callers then leave before changing anything. The text is not checked here; each
// caller does that for its own range.
bool TFormTorvinD::Ask(const std::string& caption, const std::string& prompt, std::string& value) {
  return InputStringWithPrompt(caption, prompt, value, 0, 0, false, false) == IDOK;
}

// Hiding the panel also empties it, so old messages do not come back when it is shown again. The
// splitter gives the freed width to the tiles, which is why they are arranged anew.
void TFormTorvinD::ToggleMessages(bool on) {
  ListBoxMsg->setVisible(on);
  if (!on) ListBoxMsg->clear();
  if (tiles_) tiles_->Arrange();
}

// ---- the thread's calls ----

void TFormTorvinD::PortStatus(const std::string& text) { SetPanel(0, text); }
void TFormTorvinD::Status(const std::string& text) { SetPanel(1, text); }
void TFormTorvinD::Message(const std::string& text) { AddMessage(text); }
void TFormTorvinD::SensorResult(int address) { HandleSensorResult(address); }
void TFormTorvinD::ClearTiles() { tiles_->Clear(); }
void TFormTorvinD::HideProgress() {
  ProgressBar1->hide();
  SpeedButtonStop->hide();
}
void TFormTorvinD::ProgressPosition(int value) { ProgressBar1->setValue(value); }
// A positive value starts a progress display with that maximum; zero or less ends it, the same as
// HideProgress.
void TFormTorvinD::ProgressRange(int value) {
  if (value > 0) {
    SpeedButtonStop->show();
    ProgressBar1->setMaximum(value);
    ProgressBar1->show();
  } else {
    HideProgress();
  }
}
void TFormTorvinD::RegisterValue(int slave, int reg, int value) { HandleRegisterValue(slave, reg, value); }

// The list collects messages only while the panel is switched on; the status bar shows the latest
// one in either case.
void TFormTorvinD::AddMessage(const std::string& text) {
  if (mMsg->isChecked()) ListBoxMsg->addItem(QString::fromStdString(text));
  SetPanel(2, text);
}

// Result 1 means the sensor answered and the thread's block holds its registers, 2 that it did
// not; other values change nothing. An answer is matched to a tile by address, then by an address
// change under way, and only then becomes a new tile.
void TFormTorvinD::HandleSensorResult(int address) {
  if (address < 0 || address > gas::kTorvinHighestAddress) return;
  const size_t a = static_cast<size_t>(address);
  if (thread_->results[a] == 1) {
    const gas::TorvinStatusBlock& block = thread_->block;
    const gas::TorvinSerial serial = gas::TorvinSerialOf(block);
    if (TFrameTorvinD* tile = tiles_->FindByAddress(address)) {
      const bool pending =
          std::any_of(tile->pending_serial.begin(), tile->pending_serial.end(), [](uint8_t c) { return c != 0; });
      // A serial number typed by the operator is taken over only once the sensor itself reports
      // it. ChangeSerialNumber merely notes it as pending.
      if (pending && gas::NibblesEqual(tile->pending_serial, serial)) tile->SetSerial(serial);
    } else if (TFrameTorvinD* moved = tiles_->FindByPendingAddress(address)) {
      // An address change is completed here. Say the tile at 5 was told to become 9: ChangeAddress
      // left 9 pending and marked it active, so the first answer from 9, where no tile stands,
      // finds this tile. The message names 5 and 9, 5 is marked inactive while the tile still
      // holds it, and then the tile takes 9.
      if (address != 0) {
        AddMessage("Адрес " + std::to_string(moved->address) + " изменён на " + std::to_string(address));
        thread_->MarkInactive(moved->address);
      }
      moved->address = static_cast<uint8_t>(address);
      moved->pending_address = 0;
      moved->ShowAddress();
      thread_->MarkActive(address);
    } else {
      TFrameTorvinD* tile = tiles_->AddTile(address);
      tile->serial = serial;
      thread_->MarkActive(address);
      AddMessage("Найден датчик по адресу " + std::to_string(address));
    }
    // Looked up again because the tile may have been known, moved or just created; from here on
    // the three cases are handled alike.
    if (TFrameTorvinD* tile = tiles_->FindByAddress(address)) {
      tile->link_quality = thread_->link_quality;
      tile->UpdateFromRegisters(block);
      const double now = TorvinNowDateTime();
      // A probe in error adds no point, so its graph does not show a false reading. The second
      // argument of Find is the graph kind: 0 temperature, 2 pressure, 1 humidity, 3 link quality.
      if (auto* w = graphs_->Find(tile->serial, 0); w && !tile->IsDs18b20Error()) w->AddPoint(now, tile->Ds18b20Temperature());
      if (auto* w = graphs_->Find(tile->serial, 2); w && !tile->IsMs5540cError())
        w->AddPoint(now, tile->PressureInUnit(TorvinDPressureUnit()));
      if (auto* w = graphs_->Find(tile->serial, 1); w && !tile->IsCc2d23sError()) w->AddPoint(now, tile->Humidity());
      if (auto* w = graphs_->Find(tile->serial, 3)) w->AddPoint(now, tile->link_quality);
    }
  } else if (thread_->results[a] == 2) {
    AddMessage("Не найден датчик по адресу " + std::to_string(address));
    if (TFrameTorvinD* tile = tiles_->FindByAddress(address)) {
      tile->link_quality = 0;
      tile->MarkNoAnswer();
      // Silence is drawn as a link quality of 0; the other graphs get no point, as there is no
      // reading.
      if (auto* w = graphs_->Find(tile->serial, 3)) w->AddPoint(TorvinNowDateTime(), 0.0);
    }
  }
}

// Receives the registers one at a time as the thread reads them. The Edit commands queue the
// reads, and their dialogs open from here, when the values have arrived. A register with no dialog
// of its own, as ReadRegisterPrompt may ask for, is shown in a plain box.
void TFormTorvinD::HandleRegisterValue(int slave, int reg, int value) {
  switch (reg) {
    case gas::kTorvinRegErrorIndication: {
      TFormTorvinDErr dialog(this, slave, static_cast<uint16_t>(value));
      if (foundation::ExecModal(dialog) == QDialog::Accepted) dialog.QueueChanges(thread_->tasks);
      return;
    }
    case gas::kTorvinRegTempPeriod:
    case gas::kTorvinRegPressurePeriod:
    case gas::kTorvinRegHumidityPeriod: {
      // The three periods come in register order and are gathered by their offset from the first:
      // 1026 goes to place 0, 1027 to 1, and 1028 to 2, which completes the set and opens the
      // dialog. A read of fewer registers would not reach that point.
      periods[static_cast<size_t>(reg - gas::kTorvinRegTempPeriod)] = static_cast<uint16_t>(value);
      if (reg != gas::kTorvinRegHumidityPeriod) return;
      TFormTorvinDInterval dialog(this, slave, periods);
      // This dialog queues its writes from its own accept(), so that a refused text can keep it
      // open; the result of the modal call is therefore not needed here.
      dialog.SetTarget(&thread_->tasks);
      foundation::ExecModal(dialog);
      return;
    }
    case gas::kTorvinRegTempCorrection:
    case gas::kTorvinRegPressureCorrection:
    case gas::kTorvinRegHumidityCorrection: {
      // Gathered like the periods, but corrections are signed: a register holding 65535 becomes
      // -1.
      corrections[static_cast<size_t>(reg - gas::kTorvinRegTempCorrection)] = static_cast<int16_t>(value);
      if (reg != gas::kTorvinRegHumidityCorrection) return;
      TFormTorvinDCorr dialog(this, slave, corrections);
      if (foundation::ExecModal(dialog) == QDialog::Accepted) dialog.QueueChanges(thread_->tasks);
      return;
    }
    default: break;
  }
  DialogRequest request;
  request.caption = "Прочитан регнистр";
  request.text = "Регистр: " + std::to_string(reg) + "\nЗначение: " + std::to_string(value) + "  [0x" +
                 TorvinHex4Text(static_cast<unsigned>(value)) + "]" + "\nMODBUS адрес: " + std::to_string(slave);
  request.flags = MB_OK;
  foundation::RunDialog(request);
}

// Shows, for each quantity, the mean and how far the lowest and highest readings lie from it.
// Temperatures of 20, 21 and 25 have a mean of 22, so the labels read 22.00, -2.00 and +3.00.
// Sensors in error are left out of that quantity, and a quantity with no valid reading has its
// labels hidden.
void TFormTorvinD::UpdateAverages() {
  QLabel* labels[9] = {LabelTmid, LabelTmin, LabelTmax, LabelPmid, LabelPmin, LabelPmax, LabelHmid, LabelHmin, LabelHmax};
  if (tiles_->Count() == 0) {
    for (QLabel* l : labels) l->hide();
    return;
  }
  // The readings change with the polling cycle, so nothing is recalculated until the counter moves
  // or SetPressureUnit resets seen_cycle_.
  if (thread_->cycle_counter == seen_cycle_) return;
  seen_cycle_ = thread_->cycle_counter;
  struct Sum {
    double sum = 0, min, max;
    int count = 0;
  };
  // The limits start crossed, lowest at the top and highest at the bottom, so the first reading
  // replaces both.
  Sum t{0, 1000, -1000}, p{0, 100000, -100000}, h{0, 100000, -100000};
  const int unit = TorvinDPressureUnit();
  const auto add = [](Sum& s, double v) {
    s.sum += v;
    ++s.count;
    s.min = std::min(s.min, v);
    s.max = std::max(s.max, v);
  };
  for (int i = 0; i < tiles_->Count(); ++i) {
    const TFrameTorvinD* tile = tiles_->GetTile(i);
    if (!tile->IsDs18b20Error()) add(t, tile->Ds18b20Temperature());
    if (!tile->IsMs5540cError()) add(p, tile->PressureInUnit(unit));
    if (!tile->IsCc2d23sError()) add(h, tile->Humidity());
  }
  const auto show = [&](const Sum& s, int first, const std::string& mid, const std::string& min,
                        const std::string& max) {
    for (int k = 0; k < 3; ++k) labels[first + k]->setVisible(s.count > 0);
    if (s.count == 0) return;
    labels[first]->setText(QString::fromStdString(mid));
    labels[first + 1]->setText(QString::fromStdString(min));
    labels[first + 2]->setText(QString::fromStdString(max));
  };
  // The count is tested to avoid dividing by zero; the 0 used instead is not seen, because show
  // hides the labels when the count is 0.
  const double tm = t.count ? t.sum / t.count : 0;
  show(t, 0, "Tср=" + TorvinNumber(tm, 2) + " °C", TorvinNumber(t.min - tm, 2) + " °C",
       TorvinNumber(t.max - tm, 2, true) + " °C");
  const double pm = p.count ? p.sum / p.count : 0;
  // TorvinDPressureText has no option for a plus sign, so it is added by hand to the highest
  // deviation.
  show(p, 3, "Pср=" + TorvinDPressureText(pm), TorvinDPressureText(p.min - pm), "+" + TorvinDPressureText(p.max - pm));
  const double hm = h.count ? h.sum / h.count : 0;
  show(h, 6, "Hср=" + TorvinNumber(hm, 1) + " %", TorvinNumber(h.min - hm, 1) + " %",
       TorvinNumber(h.max - hm, 2, true) + " %");
}

// ---- menu commands ----

void TFormTorvinD::SaveAs() {
  DialogRequest request;
  request.kind = "savefile";
  request.text = "Файл конфигурации (*.trvd)|*.trvd";
  request.value = "trvd";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string path = answer.value;
  const size_t slash = path.rfind('/');
  // The dot is sought from the last slash on, so a dot in a folder name does not pass for an
  // extension: "/data.v1/plant" gets ".trvd", while "/data.v1/plant.txt" stays as typed.
  if (path.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) path += ".trvd";
  if (!tiles_->SaveToFile(path)) foundation::MessageBoxText("Не удалось записать файл " + path, MB_OK | MB_ICONERROR);
}

void TFormTorvinD::OpenFile() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = "Файл конфигурации (*.trvd)|*.trvd";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  // A file that cannot be read or is refused changes nothing.
  std::string error;
  if (!tiles_->LoadFromFile(answer.value, &error)) {
    foundation::MessageBoxText(error, MB_OK | MB_ICONERROR);
    return;
  }
  // Reached only after a successful load. The old poll list is wiped first, or the thread would
  // keep asking addresses that no longer have a tile.
  thread_->poll_list.fill(0);
  for (int k = 0; k < tiles_->Count(); ++k) thread_->MarkActive(tiles_->GetTile(k)->address);
}

// The thread is asked to do the clearing, rather than the tiles being cleared here. The searches
// post these codes before their own request, so that the old sensors are dropped ahead of the new
// search.
void TFormTorvinD::ForgetSensors() {
  thread_->PostControl(gas::kTorvinClearTiles);
  thread_->PostControl(gas::kTorvinClearPollList);
}

void TFormTorvinD::SearchBroadcast() {
  ForgetSensors();
  // In the thread's control queue 0 asks for the broadcast search and a positive number for a
  // search at that address, so typing 0 in SearchAddress has the same effect as this command.
  thread_->PostControl(0);
}

void TFormTorvinD::SearchAddress() {
  std::string text = std::to_string(find_address_);
  if (!Ask("Адрес", "Введите значение 0...247", text)) return;
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, gas::kTorvinHighestAddress);
  if (!value) {
    // Nothing is searched for an address the line cannot hold.
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, 0, gas::kTorvinHighestAddress, 0),
                               MB_OK | MB_ICONERROR);
    return;
  }
  find_address_ = static_cast<int>(*value);
  ForgetSensors();
  thread_->PostControl(find_address_);
}

// The bar and the stop button appear at once, with a provisional maximum of 10; ProgressRange sets
// another when the thread reports one.
void TFormTorvinD::SearchBySerial() {
  ForgetSensors();
  thread_->search_request = true;
  ProgressBar1->setMaximum(10);
  ProgressBar1->setValue(0);
  ProgressBar1->show();
  SpeedButtonStop->show();
}

void TFormTorvinD::StopSearch() { thread_->stop_request = true; }

void TFormTorvinD::DeleteAll() { ForgetSensors(); }

void TFormTorvinD::AskTimeout() {
  std::string text = std::to_string(timeout_ms_);
  if (!Ask("Таймаут", "Введите Значение 1...5000 [мс]", text)) return;
  // A number outside the range is refused with it, never replaced.
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 1, 5000);
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, 1, 5000, 0), MB_OK | MB_ICONERROR);
    return;
  }
  // Kept twice: the member is what SaveSettings stores, the thread's field is what the exchange
  // uses. Both have to change together.
  timeout_ms_ = static_cast<int>(*value);
  thread_->timeout_ms = timeout_ms_;
}

void TFormTorvinD::AskAttempts() {
  std::string text = std::to_string(attempts_);
  if (!Ask("Колич. попыток", "Введите значение 1...50", text)) return;
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 1, 50);
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, 1, 50, 0), MB_OK | MB_ICONERROR);
    return;
  }
  attempts_ = static_cast<int>(*value);
  thread_->attempts = attempts_;
}

void TFormTorvinD::SetDefaults() {
  timeout_ms_ = 100;
  attempts_ = 5;
  thread_->timeout_ms = timeout_ms_;
  thread_->attempts = attempts_;
  mMsg->setChecked(false);
  ToggleMessages(false);
  // trigger() is used instead of setChecked() so that the journal item's own command runs as well.
  // It flips the state, hence the test that it is ticked.
  if (Journal().keep != nullptr && Journal().keep->isChecked()) Journal().keep->trigger();
}

void TFormTorvinD::CreateShortcut() {
  TWaitCursor wait;
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // With no desktop folder the link path stays empty; the next step then skips the creation and
  // reports failure through -1.
  const std::string link = desktop.isEmpty() || !QDir(desktop).exists() ? std::string()
                                                                        : desktop.toStdString() + "/Торвин-Д.lnk";
  const int32_t result = link.empty() ? -1 : CreateShellLink(ProgramFolder + "ormix", ProgramFolder, link, "", "-torvind");
  DialogRequest box;
  if (result == 0) {
    box.caption = "Информация";
    box.text = "Ярлык \"Торвин-Д\" успешно создан";
    box.flags = MB_OK | MB_ICONINFORMATION;
  } else {
    box.caption = "Ошибка";
    box.text = "Ошибка создания ярлыка \"Торвин-Д\"";
    box.flags = MB_OK | MB_ICONERROR;
  }
  foundation::RunDialog(box);
}

void TFormTorvinD::SetPressureUnit(int unit) {
  SetTorvinDPressureUnitForWindow(unit);
  // Makes the next tick recalculate the averages in the new unit instead of waiting for another
  // polling cycle.
  seen_cycle_ = -1;
}

// ---- tile commands ----

void TFormTorvinD::AttachTileEvents(TFrameTorvinD& tile) {
  tile.OnSerNum = [this](TFrameTorvinD& t) { ChangeSerialNumber(t); };
  tile.OnAdr = [this](TFrameTorvinD& t) { ChangeAddress(t); };
  tile.OnSelectTile = [this](TFrameTorvinD& t, Qt::MouseButton) { SelectTile(t); };
  tile.OnUpdatePO = [this](TFrameTorvinD& t) { StartFirmwareUpdate(t); };
  tile.OnDel = [this](TFrameTorvinD& t) { DeleteSensor(t); };
  tile.OnRestartPO = [this](TFrameTorvinD& t) { RestartForUpdate(t); };
  tile.OnReadPO = [this](TFrameTorvinD& t) { RequestFirmwareRead(t); };
  tile.OnRestart = [this](TFrameTorvinD& t) { RestartSensor(t); };
  tile.OnReadInfo = [this](TFrameTorvinD& t) { ReadRegisterPrompt(t); };
  tile.OnShowLed = [this](TFrameTorvinD& t) { ShowAttentionLed(t); };
  tile.OnErrorInd = [this](TFrameTorvinD& t) { EditErrorIndication(t); };
  tile.OnInterval = [this](TFrameTorvinD& t) { EditIntervals(t); };
  tile.OnCorr = [this](TFrameTorvinD& t) { EditCorrections(t); };
  tile.OnGraph = [this](TFrameTorvinD& t, int kind) { OpenGraph(t, kind); };
}

void TFormTorvinD::OpenGraph(TFrameTorvinD& tile, int kind) {
  // Open may return a graph that is already there. Comparing the count before and after shows
  // whether a new one was added and the menu needs rebuilding.
  const int before = graphs_->Count();
  TFormTorvinDGraph* window = graphs_->Open(tile.serial, kind);
  if (graphs_->Count() != before) RebuildWindowMenu();
  window->raise();
  window->activateWindow();
}

void TFormTorvinD::RebuildWindowMenu() {
  mWindow->clear();
  for (int i = 0; i < graphs_->Count(); ++i) {
    TFormTorvinDGraph* window = graphs_->GetGraph(i);
    QAction* item = mWindow->addAction(foundation::U(window->Caption()));
    // The item remembers the caption, not the window pointer, and looks the graph up when clicked.
    // A graph destroyed in the meantime simply matches nothing.
    const std::string caption = window->Caption();
    connect(item, &QAction::triggered, this, [this, caption] {
      for (int k = 0; k < graphs_->Count(); ++k)
        if (graphs_->GetGraph(k)->Caption() == caption) {
          graphs_->GetGraph(k)->raise();
          graphs_->GetGraph(k)->activateWindow();
        }
    });
  }
  mWindow->menuAction()->setVisible(graphs_->Count() > 0);
}

void TFormTorvinD::ChangeSerialNumber(TFrameTorvinD& tile) {
  std::string text = gas::NibblesToHexText(tile.serial);
  if (!Ask("Новый номер датчика", "Введите новый серийный номер", text) || text.empty()) return;
  // Eight decimal digits and nothing else: a typing slip is refused with
  // the range, never written as its leading digits or cut to its last eight.
  const std::optional<int64_t> number = foundation::ReadFieldInteger(text, 1, gas::kTorvinLargestSerial);
  if (!number) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, 1, gas::kTorvinLargestSerial, 0),
                               MB_OK | MB_ICONERROR);
    return;
  }
  const gas::TorvinSerial cells = gas::NumberToNibbles(static_cast<uint64_t>(*number));
  // The number is noted as pending only if its write could be queued; otherwise the tile would
  // wait for a serial number that was not sent.
  if (gas::QueueSerialNumberWrite(thread_->tasks, tile.address, cells)) tile.SetPendingSerial(cells);
}

void TFormTorvinD::ChangeAddress(TFrameTorvinD& tile) {
  std::string text = std::to_string(tile.address);
  if (!Ask("Новый адрес датчика", "Введите новый адрес 1..247 (" + std::to_string(tile.address) + ")", text)) return;
  const std::optional<int64_t> value =
      foundation::ReadFieldInteger(text, gas::kTorvinLowestAddress, gas::kTorvinHighestAddress);
  if (!value) {
    // Refused with its range; nothing goes to the sensor.
    foundation::MessageBoxText(
        foundation::FieldRangeMessage(text, gas::kTorvinLowestAddress, gas::kTorvinHighestAddress, 0),
        MB_OK | MB_ICONERROR);
    return;
  }
  const int address = static_cast<int>(*value);
  gas::QueueWriteTask(thread_->tasks, tile.address, gas::kTorvinRegAddress, static_cast<uint16_t>(address));
  tile.SetPendingAddress(address);
  // The new address must be polled for the change to be noticed. The old one stays active until
  // HandleSensorResult sees an answer from the new one, so a sensor that did not take the change
  // is still followed where it was.
  thread_->MarkActive(address);
}

void TFormTorvinD::SelectTile(TFrameTorvinD& tile) {
  tiles_->Select(&tile);
  // The window raised last ends on top, so of a sensor's open graphs the link quality one (3)
  // comes to the front, above humidity, pressure and temperature.
  for (int kind : {0, 2, 1, 3})
    if (TFormTorvinDGraph* window = graphs_->Find(tile.serial, kind)) window->raise();
}

void TFormTorvinD::StartFirmwareUpdate(TFrameTorvinD& tile) {
  // The image being sent is never replaced.
  if (thread_->state == gas::kTorvinFirmwareUpdate) return;
  DialogRequest request;
  request.kind = "openfile";
  request.text = "HEX file (*.hex)|*.hex";
  request.value = firmware_file;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  // Remembered before the file is checked, so a refused file is offered again next time and is
  // also what SaveSettings stores.
  firmware_file = answer.value;
  // Filled with 0xFF beforehand, so the bytes the HEX file does not supply keep that value.
  std::vector<uint8_t> image(gas::kTorvinImageRoom, 0xFF);
  uint8_t config[32] = {};
  const int32_t length =
      LoadHexImage(image.data(), config, firmware_file, static_cast<uint32_t>(gas::kTorvinImageRoom));
  AddMessage("Файл прошивки: " + firmware_file);
  if (length > gas::kTorvinLargestImage) {
    AddMessage("Ошибочная длина (макс=" + std::to_string(gas::kTorvinLargestImage) + "): " + std::to_string(length));
    return;
  }
  // The identifier lies low byte first: 0x34 at 0x0206 and 0x12 at 0x0207 give 0x1234, or 4660. It
  // has to equal the sensor's own hardware register; a mismatch ends the update, with no way for
  // the operator to override it.
  const int image_id = image[0x0206] | image[0x0207] << 8;
  const int tile_id = tile.registers[gas::kTorvinRegHardwareId];
  if (image_id != tile_id) {
    DialogRequest box;
    box.caption = "ВНИМАНИЕ";
    box.flags = MB_OK | MB_ICONERROR;
    box.text = "Аппаратный идентификатор датчика - " + std::to_string(tile_id) + " не совпадает с \nидентификатором прошивки - " +
               std::to_string(image_id) + "\nОбновление невозможно...!";
    foundation::RunDialog(box);
    return;
  }
  const int major = image[0x0205], minor = image[0x0204];
  // The version register carries the major number in its high byte and the minor in its low one:
  // 0x0103 is 1.3. A file with 1.2 would then need the operator's consent, while 1.3 or 1.4 goes
  // ahead without a question.
  const int tile_major = tile.registers[gas::kTorvinRegVersion] >> 8;
  const int tile_minor = tile.registers[gas::kTorvinRegVersion] & 0xFF;
  if (major < tile_major || (major == tile_major && minor < tile_minor)) {
    DialogRequest box;
    box.caption = "ВНИМАНИЕ";
    box.flags = MB_YESNO | MB_ICONWARNING;
    box.text = "Записать версию " + std::to_string(major) + "." + std::to_string(minor) + " вместо текущей " +
               std::to_string(tile_major) + "." + std::to_string(tile_minor) + " ?";
    if (foundation::RunDialog(box).button != IDYES) return;
  }
  thread_->image = std::move(image);
  thread_->image_length = length;
  // The address is set last, as it names the sensor to be updated; by then the image and its
  // length are already in place.
  thread_->firmware_update_address = tile.address;
}

void TFormTorvinD::DeleteSensor(TFrameTorvinD& tile) {
  // The address and, below, the serial number are copied out first: DeleteBySerial removes the
  // tile that the reference points to, and the graphs are still to be deleted by that serial
  // number.
  const int address = tile.address;
  thread_->MarkInactive(address);
  // A negative code tells the thread which address to drop. Address 0 is kept out because its
  // negative is again 0, which would start a broadcast search.
  if (address >= 1 && address <= 255) thread_->PostControl(-address);
  const gas::TorvinSerial serial = tile.serial;
  tiles_->DeleteBySerial(serial);
  tiles_->Arrange();
  graphs_->DeleteOfSerial(serial);
  RebuildWindowMenu();
}

void TFormTorvinD::RestartForUpdate(TFrameTorvinD& tile) {
  DialogRequest box;
  box.caption = "Внимание";
  box.flags = MB_YESNO | MB_ICONQUESTION;
  box.text = "Выполнить перезапуск для обновления?\nУверены?";
  if (foundation::RunDialog(box).button != IDYES) return;
  // Two writes in a fixed order: the unlock value has to be queued ahead of the restart command.
  gas::QueueWriteTask(thread_->tasks, tile.address, gas::kTorvinRegUnlock, gas::TORVIND_UNLOCK_RESTART);
  gas::QueueWriteTask(thread_->tasks, tile.address, gas::kTorvinRegRestartForUpdate, gas::TORVIND_RESTART_COMMAND);
}

void TFormTorvinD::RequestFirmwareRead(TFrameTorvinD& tile) { thread_->firmware_read_address = tile.address; }

void TFormTorvinD::RestartSensor(TFrameTorvinD& tile) {
  gas::QueueWriteTask(thread_->tasks, tile.address, gas::kTorvinRegRestart, 0);
}

void TFormTorvinD::ReadRegisterPrompt(TFrameTorvinD& tile) {
  std::string text = read_register_text_;
  if (!Ask("Адрес регистра 0...4095", "Введите адрес", text)) return;
  const std::optional<int64_t> reg = foundation::ReadFieldInteger(text, 0, 4095);
  if (!reg) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, 0, 4095, 0), MB_OK | MB_ICONERROR);
    return;
  }
  // The parsed number is kept, not the text as typed, and is offered the next time. The value read
  // comes back through HandleRegisterValue.
  read_register_text_ = std::to_string(*reg);
  gas::QueueReadTask(thread_->tasks, tile.address, static_cast<uint16_t>(*reg), 1);
}

void TFormTorvinD::ShowAttentionLed(TFrameTorvinD& tile) {
  gas::QueueWriteTask(thread_->tasks, tile.address, gas::kTorvinRegAttention, gas::kTorvinAttentionOn);
}

void TFormTorvinD::EditErrorIndication(TFrameTorvinD& tile) {
  gas::QueueReadTask(thread_->tasks, tile.address, gas::kTorvinRegErrorIndication, 1);
}

// Opens nothing itself: it asks for three registers in a row, and HandleRegisterValue shows the
// dialog when the third has come. EditCorrections works the same way, and EditErrorIndication with
// a single register.
void TFormTorvinD::EditIntervals(TFrameTorvinD& tile) {
  gas::QueueReadTask(thread_->tasks, tile.address, gas::kTorvinRegTempPeriod, 3);
}

void TFormTorvinD::EditCorrections(TFrameTorvinD& tile) {
  gas::QueueReadTask(thread_->tasks, tile.address, gas::kTorvinRegTempCorrection, 3);
}

// Offers the window in two ways. The menu entry creates it and passes ownership to the caller; the
// opener for the device type keeps it on the stack and runs it modally, so it is destroyed as soon
// as it closes.
void RegisterTorvinWindows() {
  devkit::DirectToolEntry tool;
  tool.status = "Работа c датчиками ТОРВИН-Д...";
  tool.make_window = [](QWidget* owner, const std::string&, uint8_t port) -> std::unique_ptr<QDialog> {
    return std::make_unique<TFormTorvinD>(owner, port);
  };
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aTorvinD",
                             foundation::U("Датчики системы ТОРВИН ..."), tool);
  devkit::AddWindowOpener(device_TORVIND::kTorvinDType, [](QWidget* main_window, rs_device&, int32_t port) {
    TFormTorvinD window(main_window, port);
    foundation::ExecModal(window);
  });
}

}  // namespace gas_ui
