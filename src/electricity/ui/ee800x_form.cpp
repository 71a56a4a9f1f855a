/*
 * Lays out a modal window around a parameter grid and a test list, and keeps the speed, pause and
 * address settings chosen from its menus. The constructor begins a use of the current connection,
 * builds the widgets and then restores layout, journal flag and pause from ParamsIni; FormClose
 * ends that use and stores the same values. The menu handlers change BaudIndex, Pause and
 * DeviceAddress. Choosing a speed is the one action that opens the channel, with its result kept
 * in ChannelOpen and a failure shown through ShowError.
 */
#include "electricity/ui/ee800x_form.h"

#include <QAction>
#include <QActionGroup>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "devkit/port_texts.h"
#include "devkit/ui/param_grid.h"
#include "foundation/fast_ini_file.h"
#include "foundation/typed_number.h"
#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"
#include "link/controller_connection.h"
#include "foundation/ui/grid_fit.h"
#include "link/serial_log.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

TFormEE800x* FormEE800x = nullptr;

namespace {

constexpr const char* kEe800xSection = "FormEE800x";
constexpr const char* kEe800xBaudTexts[7] = {"1200", "2400", "4800", "9600", "19200", "57600", "115200"};
// Runs parallel to kEe800xBaudTexts: one index picks the caption and the code handed to
// AdapterOpen, so item 3 is "9600" with code 6. Reorder or extend both arrays together, along with
// the loops and checks that count 7 items.
constexpr int kEe800xSpeedCodes[7] = {3, 4, 5, 6, 7, 10, 11};
// Milliseconds, in the order of the pause captions in the constructor. The constructor's check of
// the stored pause repeats these values, so a new pause has to be added there as well.
constexpr int kEe800xPauses[3] = {250, 500, 1000};

// Panel 0 takes the text of UpdateStatus and panel 1 that of ShowError, so error_panel must stay
// equal to the index ShowError writes to.
devkit::PollWindowSetup Ee800xFrame() {
  devkit::PollWindowSetup frame;
  frame.timer_name = "Timer1";
  frame.status_bar_name = "StatusBar1";
  frame.panel_widths = {300, 300};
  frame.error_panel = 1;
  frame.holds_connection = true;
  return frame;
}

// The low byte of the text's leading number (blanks trimmed); 0 when it
// holds none.
// The address typed when the window is opened: a whole number 0..255; any
// other text gives 0 (the window exchanges nothing with the meter).
uint8_t Ee800xAddressByte(const std::string& text) {
  // A text the reader gives no number for has no value and becomes 0. The range 0..255 matches
  // uint8_t, so the cast drops no bits.
  return static_cast<uint8_t>(foundation::ReadFieldInteger(text, 0, 255).value_or(0));
}

}  // namespace

TFormEE800x::TFormEE800x(QWidget* owner, uint8_t channel, const std::string& address_text)
    : devkit::TPollWindow(owner, Ee800xFrame(),
                          Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Channel(channel),
      log_(std::make_unique<SERIAL_LOG>(DataFolder + "EE800x.log")) {
  // The window keeps its own pointer, so that EndUse later reaches the same object that got
  // BeginUse even if CurrentConnection has changed by then. Without a connection the window still
  // opens.
  connection_ = CurrentConnection;
  if (connection_) connection_->BeginUse();
  log_->show_characters = true;
  DeviceAddress = Ee800xAddressByte(address_text);
  setObjectName(kEe800xSection);
  setWindowTitle(foundation::U("Электросчётчик ЭЭ8003/ЭЭ8005"));
  setModal(true);
  resize(640, 420);
  // Tick is empty here, so the frame's timer has nothing to drive.
  PollTimer()->stop();

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->setMenuBar(MainMenu1);
  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  auto* panel = new foundation::TGrayGradientPanel(this);
  panel->setObjectName("Panel2");
  panel->setFixedWidth(169);
  auto* buttons = new QVBoxLayout(panel);
  buttons->setContentsMargins(8, 8, 8, 8);
  SpeedButtonRenew = devkit::MakeSpeedButton(panel, "SpeedButtonRenew", "Обновить", QStyle::SP_BrowserReload, this);
  SpeedButtonRenew->setFixedSize(153, 100);
  buttons->addWidget(SpeedButtonRenew);
  buttons->addStretch(1);
  middle->addWidget(panel);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("Splitter1");
  StringGrid1 = new QTableWidget(14, 3, splitter);
  devkit::SetUpParamGrid(StringGrid1, [] { return false; });
  StringGrid1->verticalHeader()->setDefaultSectionSize(20);
  const int widths[3] = {101, 98, 111};
  for (int i = 0; i < 3; ++i) StringGrid1->setColumnWidth(i, widths[i]);
  // The splitter never hides a column behind the grid's scroll bar.
  foundation::KeepColumnsInView(StringGrid1);
  ListBox1 = new QListWidget(splitter);
  ListBox1->setObjectName("ListBox1");
  // Both widgets already joined the splitter through their parent argument. Adding them again
  // moves each to the end in turn, which fixes the grid on the left and the list on the right.
  splitter->addWidget(StringGrid1);
  splitter->addWidget(ListBox1);
  middle->addWidget(splitter, 1);
  root->addLayout(middle, 1);
  QStatusBar* status = StatusPanels();
  for (QLabel* label : status->findChildren<QLabel*>()) label->setAlignment(Qt::AlignCenter);
  root->addWidget(status);

  auto add = [](QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(foundation::U(caption));
    action->setObjectName(name);
    return action;
  };
  QMenu* file = MainMenu1->addMenu(foundation::U("&Файл"));
  mClose = add(file, "mClose", "Закрыть");
  connect(mClose, &QAction::triggered, this, &QWidget::close);
  QMenu* setup = MainMenu1->addMenu(foundation::U("Установки"));
  setup->setObjectName("mSetup");
  QMenu* pause = setup->addMenu(foundation::U("Пауза при ответе"));
  pause->setObjectName("mPause");
  // An action group is exclusive by default, so checking one pause unchecks the others.
  auto* pauses = new QActionGroup(this);
  const char* const pause_names[3][2] = {{"mPause025c", "0.25 c"}, {"mPause05c", "0.5 c"}, {"mPause1c", "1.0 c"}};
  for (int i = 0; i < 3; ++i) {
    QAction* item = add(pause, pause_names[i][0], pause_names[i][1]);
    item->setCheckable(true);
    pauses->addAction(item);
    // The lambda captures the pause itself and not its index: "0.5 c" calls mPause025cClick(500).
    const int tag = kEe800xPauses[i];
    connect(item, &QAction::triggered, this, [this, tag] { mPause025cClick(tag); });
    PauseItems[static_cast<size_t>(i)] = item;
  }
  QMenu* baud = setup->addMenu(foundation::U("Скорость RS-232(порт А)"));
  baud->setObjectName("mBaud");
  auto* bauds = new QActionGroup(this);
  for (int i = 0; i < 7; ++i) {
    // The caption doubles as part of the object name, giving names such as "b9600".
    const std::string name = std::string("b") + kEe800xBaudTexts[i];
    QAction* item = add(baud, name.c_str(), kEe800xBaudTexts[i]);
    item->setCheckable(true);
    bauds->addAction(item);
    connect(item, &QAction::triggered, this, [this, i] { b1200Click(i); });
    BaudItems[static_cast<size_t>(i)] = item;
  }
  mDevAddress = add(setup, "mDevAddress", "Адрес устройства");
  connect(mDevAddress, &QAction::triggered, this, [this] { mDevAddressClick(); });
  mTestInfo = add(setup, "mTestInfo", "Вывод тестовой информации");
  mTestInfo->setCheckable(true);
  QMenu* run = MainMenu1->addMenu(foundation::U("Выполнить"));
  run->setObjectName("mRun");
  mReadParams = add(run, "mReadParams", "Считать параметры");
  mClearTest = add(run, "mClearTest", "Очистить тестовое окно");
  QMenu* find = MainMenu1->addMenu(foundation::U("&Поиск"));
  find->setObjectName("mFindMenu");
  mByAdr = add(find, "mByAdr", "По адресу");
  mByAdr->setShortcut(Qt::Key_F7);
  mFind = add(find, "mFind", "Поиск");
  mFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  const devkit::JournalMenu journal = AddJournalMenu(MainMenu1, log_.get(), "Вести журнал обмена (\"EE800x.log\")",
                                                     "Журнал обмена с электросчетчиком ЭЭ800x");
  mLog = journal.keep;
  // This window's journal menu has no "clear on refresh" item.
  if (journal.clear_on_renew) journal.clear_on_renew->setVisible(false);

  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kEe800xSection, this);
    foundation::LoadGrid(*ParamsIni, kEe800xSection, StringGrid1);
    mLog->setChecked(ParamsIni->ReadBool(kEe800xSection, "Log", false));
    // Only values that have a menu item are accepted: a stored 300 becomes 500, so the loop below
    // finds exactly one item to check. Without ParamsIni the member's initial 500 serves the same
    // end.
    const int stored = ParamsIni->ReadInteger(kEe800xSection, "Pause", 500);
    Pause = stored == 250 || stored == 1000 ? stored : 500;
  }
  for (int i = 0; i < 3; ++i) PauseItems[static_cast<size_t>(i)]->setChecked(kEe800xPauses[i] == Pause);
  if (!IsServiceCopy()) HideJournalMenu();
  ChannelOpen = false;
  // Index 5 is 57600, the same entry UpdateStatus falls back on. No speed item is checked and no
  // channel opened until the user picks one.
  BaudIndex = 5;
  if (mLog->isChecked()) log_->enable(true);
}

// FormClose clears connection_, so a window that was closed first does not end its use twice; one
// destroyed without closing ends it here. The global is cleared only if it still points to this
// window, as a newer one may have taken its place.
TFormEE800x::~TFormEE800x() {
  if (connection_) connection_->EndUse();
  if (FormEE800x == this) FormEE800x = nullptr;
}

// The connection is given back before the ParamsIni check, so that it is released even when there
// is nowhere to store the settings.
void TFormEE800x::FormClose() {
  if (connection_) connection_->EndUse();
  connection_ = nullptr;
  if (!ParamsIni) return;
  foundation::StoreForm(*ParamsIni, kEe800xSection, this);
  foundation::StoreGrid(*ParamsIni, kEe800xSection, StringGrid1);
  ParamsIni->WriteBool(kEe800xSection, "Log", mLog->isChecked());
  ParamsIni->WriteInteger(kEe800xSection, "Pause", Pause);
}

void TFormEE800x::UpdateStatus() {
  char text[128];
  // Guards the table lookup, because BaudIndex is a public member and can be set to anything.
  const int index = BaudIndex >= 0 && BaudIndex < 7 ? BaudIndex : 5;
  // With the initial values this gives "Чтение  0   COM 57600   Пауза 500 мс".
  std::snprintf(text, sizeof text, "Чтение %2d   COM %s   Пауза %2d мс", ReadCount, kEe800xBaudTexts[index], Pause);
  SetPanel(0, text);
  if (mTestInfo->isChecked()) ListBox1->addItem(foundation::U(text));
}

// Unlike the status text, an error goes to the test list whether or not mTestInfo is checked.
void TFormEE800x::ShowError(const std::string& text) {
  SetPanel(1, text);
  ListBox1->addItem(foundation::U(text));
}

void TFormEE800x::b1200Click(int index) {
  if (index < 0 || index > 6) return;
  // setChecked does not emit triggered, so this cannot call the handler again; it matters when the
  // method is called from code and not from the menu.
  BaudItems[static_cast<size_t>(index)]->setChecked(true);
  ListBox1->addItem(foundation::U("TAG: " + std::to_string(index) + " "));
  BaudIndex = index;
  // Cleared before the attempt, so that each way out except a successful AdapterOpen leaves it
  // false.
  ChannelOpen = false;
  UpdateStatus();
  TZVDConnection* connection = CurrentConnection;
  if (connection && connection->AdapterOpen(Channel, kEe800xSpeedCodes[index], 0, 0, 0)) {
    ChannelOpen = true;
    return;
  }
  // With no connection the message ends after its prefix, as there is no object to ask for an
  // error text.
  ShowError(devkit::NamingPort(std::string("Не удалось инициализировать последовательный порт: ") + (connection ? connection->GetLastErrorText() : std::string()), connection));
}

// Changes the value in memory and the status line; ParamsIni gets it in FormClose.
void TFormEE800x::mPause025cClick(int pause) {
  Pause = pause;
  UpdateStatus();
}

void TFormEE800x::mDevAddressClick() {
  // to_string promotes the byte to int, so the prompt starts with digits and not with a character
  // of that code.
  std::string value = std::to_string(DeviceAddress);
  if (InputString("Адрес прибора", value, 30, false, false) != IDOK) return;
  // A whole number; 32 or more is taken as the last address 31, never by
  // its low byte (260 is 31, not 4).
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(value, 0, INT32_MAX);
  // A refused text leaves DeviceAddress as it was.
  if (!typed) {
    foundation::MessageBoxCaption("Адрес прибора", foundation::FieldRangeMessage(value, 0, 31), MB_OK | MB_ICONWARNING);
    return;
  }
  DeviceAddress = static_cast<uint8_t>(std::min<int64_t>(*typed, 31));
}
