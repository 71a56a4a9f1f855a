/*
 * Polls a meter through a Merc203Session, shows its Values in a grid and offers relay and address
 * commands from the menu. Timer ticks and commands use the same session and exclude each other
 * through busy_. Changing the speed or the address only marks the channel closed, and the commands
 * reopen it before they write. Settings are loaded in the constructor and copied into the session;
 * SaveAll copies the time-out back and stores everything together, both on closing and when a font
 * is chosen.
 */
#include "electricity/ui/merc203_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "electricity/merc200_session.h"
#include "electricity/merc230_texts.h"
#include "electricity/set4tm_texts.h"
#include "electricity/stored_choices.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "link/serial_log.h"
#include "services/current_connection.h"

TFMerc203* FMerc203 = nullptr;

namespace {

constexpr const char* kMerc203Section = "FMerc203";

electricity::MeterWindowSetup Merc203Setup() {
  electricity::MeterWindowSetup setup;
  setup.section = kMerc203Section;
  setup.log_file = "Merc203.log";
  setup.log_item = "Вести журнал обмена (\"Merc203.log\")";
  setup.log_view_caption = "Журнал обмена с электросчётчиком \"Меркурий-203\"";
  setup.timeout_key = "TimeOut";
  setup.default_timeout = 300;
  // The same floor as in mTimeOutClick; change the two together.
  setup.min_timeout = 10;
  setup.sheet_name = "Меркурий 203";
  setup.csv_caption = "Экспорт в CSV - файл для Microsoft Excel и Open Office";
  setup.panel_widths = {300, 400, 50};
  setup.message_panel = 1;
  setup.grid_columns = 2;
  setup.grid_rows = electricity::kMerc203GridRows;
  setup.column_widths = {224, 291};
  return setup;
}

void Merc203Box(const std::string& text, unsigned icon) {
  electricity::AttentionBox(text, MB_OK | icon);
}

}  // namespace

TFMerc203::TFMerc203(QWidget* owner, uint8_t channel, const std::string& address_text)
    : TMeterViewWindow(owner, Merc203Setup()) {
  // Comes before the session, which is built on the same CurrentConnection. The session in turn
  // must exist before the menus and settings below, which write into it.
  HoldCurrentConnection();
  session_ = std::make_unique<electricity::Merc203Session>(CurrentConnection, Log(), this, channel, address_text);
  session_->DecimalSeparator = foundation::SystemDecimalSeparator();
  Log()->show_characters = true;
  setWindowTitle("Электросчетчик Меркурий-203");
  resize(129 + 560, 600);

  SpeedButtonRenew = AddSpeedButton("SpeedButtonRenew", "Обновить", QStyle::SP_BrowserReload);
  SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть", QStyle::SP_DialogCloseButton);
  SpeedButtonFind = AddSpeedButton("SpeedButtonFind", "Поиск", QStyle::SP_FileDialogContentsView);
  SpeedButtonFind->hide();
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { Renew(); });
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QWidget::close);

  const electricity::SpeedMenus menus = AddSpeedMenus(
      {electricity::Merc203Session::kBauds.begin(), electricity::Merc203Session::kBauds.end()}, BaudItems,
      [this] { mTimeOutClick(); }, [this](int i) { m300Click(i); });
  menus.file->setObjectName("mFile");
  mClose = menus.close;
  mTimeOut = menus.timeout;
  mBaud = menus.baud;
  QMenu* setup = menus.setup;
  mEcho = AddMenuItem(setup, "mEcho", "Эхо");
  mEcho->setCheckable(true);
  // toggled also fires when a stored check mark is restored, which triggered would not do.
  connect(mEcho, &QAction::toggled, this, [this](bool on) { session_->Link.Echo = on; });
  mStatusOnly = AddMenuItem(setup, "mStatusOnly", "Сообщения только в статусной строке");
  mStatusOnly->setCheckable(true);

  QMenu* run = MainMenu1->addMenu("Выполнить");
  run->setObjectName("mDo");
  mRenew = AddMenuItem(run, "mRenew", "Обновить");
  mReleOff = AddMenuItem(run, "mReleOff", "Выключить реле");
  mReleOn = AddMenuItem(run, "mReleOn", "Включить реле");
  mAdr = AddMenuItem(run, "mAdr", "Установить адрес");
  pmWriteGroupAdr = AddMenuItem(run, "pmWriteGroupAdr", "Установить групповой адрес");
  connect(mRenew, &QAction::triggered, this, [this] { Renew(); });
  connect(mReleOff, &QAction::triggered, this, [this] { mReleClick(false); });
  connect(mReleOn, &QAction::triggered, this, [this] { mReleClick(true); });
  connect(mAdr, &QAction::triggered, this, [this] { mAdrClick(false); });
  connect(pmWriteGroupAdr, &QAction::triggered, this, [this] { mAdrClick(true); });

  QMenu* find = MainMenu1->addMenu("&Поиск");
  find->setObjectName("mFind");
  mByAdr = AddMenuItem(find, "mByAdr", "По адресу");
  mByAdr->setShortcut(Qt::Key_F7);
  mBroadCast = AddMenuItem(find, "mBroadCast", "Широковещательный адрес");
  mBroadCast->setShortcut(Qt::Key_F8);
  mBroadCast->setVisible(false);
  connect(mByAdr, &QAction::triggered, this, [this] { mByAdrClick(); });
  AddLogMenu();

  PopupMenu1->addSeparator();
  AddFontAndCopyRowItems("Шрифт");

  SetHeader({"Параметр[, ед]", "Значение"});
  LoadSettings();
  if (ParamsIni) {
    mEcho->setChecked(ParamsIni->ReadBool(kMerc203Section, "Echo", false));
    mStatusOnly->setChecked(ParamsIni->ReadBool(kMerc203Section, "StatusOnly", false));
    // Read before CheckBaudItem runs below, so that the menu marks the stored speed.
    session_->BaudIndex = electricity::ReadMeterChoice(*ParamsIni, electricity::kMerc203Baud);
    LoadGridFont();
  }
  // Needed although the item is connected: restoring a false emits no toggled, and without
  // ParamsIni nothing is restored.
  session_->Link.Echo = mEcho->isChecked();
  session_->Link.TimeOut = ExchangeTimeOut;
  CheckBaudItem();
  ShowRows();
}

TFMerc203::~TFMerc203() {
  ReleaseConnection();
  if (FMerc203 == this) FMerc203 = nullptr;
}

// The connection is released first, so this does not depend on whether there is a ParamsIni to
// save to.
void TFMerc203::FormClose() {
  ReleaseConnection();
  SaveAll();
}


void TFMerc203::SaveAll() {
  if (!ParamsIni) return;
  // The link holds the time-out in force, so it is taken back into the window's field before
  // SaveSettings runs. The constructor copies the other way.
  ExchangeTimeOut = session_->Link.TimeOut;
  // The font record replaces the section it is written to: first the font,
  // then the rest.
  SaveGridFont();
  SaveSettings();
  // Each key of this window has to be written again after the font, or it is lost with the
  // replaced section. A new setting belongs here too.
  ParamsIni->WriteBool(kMerc203Section, "Echo", mEcho->isChecked());
  ParamsIni->WriteBool(kMerc203Section, "StatusOnly", mStatusOnly->isChecked());
  ParamsIni->WriteInteger(kMerc203Section, "Baud", session_->BaudIndex);
}

// Marks the item whose index equals BaudIndex; a value outside 0..5 would leave all six unmarked.
void TFMerc203::CheckBaudItem() {
  for (int i = 0; i < 6; ++i) BaudItems[static_cast<size_t>(i)]->setChecked(i == session_->BaudIndex);
}

// Names are gathered by row first, because one read may fill two rows; a second_row of 0 means
// there is no second one. Index 0 of the array belongs to the heading row and is not shown.
void TFMerc203::ShowRows() {
  std::array<std::string, electricity::kMerc203Rows + 1> names;
  for (const electricity::Merc203Read& read : electricity::Merc203Reads()) {
    names[static_cast<size_t>(read.row)] = read.name;
    if (read.second_row) names[static_cast<size_t>(read.second_row)] = read.second_name;
  }
  for (int row = 1; row <= electricity::kMerc203Rows; ++row) {
    const size_t r = static_cast<size_t>(row);
    StringGrid1->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(names[r])));
    StringGrid1->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(session_->Values[r])));
  }
  StringGrid1->viewport()->update();
}

// Rows are redrawn first, so the grid shows the session's current values beside the message. With
// mStatusOnly checked the text goes to panel 1, the message_panel of the setup, and polling stops
// until something starts the timer again.
void TFMerc203::ReportError(const std::string& text) {
  ShowRows();
  if (mStatusOnly->isChecked()) {
    Timer1->stop();
    SetPanel(1, text);
    return;
  }
  ShowErrorBox(text);
}

void TFMerc203::Timer1Timer() {
  // Skips the tick while a pass or a menu command holds the session.
  if (busy_) return;
  busy_ = true;
  RunPollPass([this] { return session_->PollPass(); });
  busy_ = false;
}

// The channel still runs at the old speed, so it is marked closed and has to be reopened at the
// new one. The index is stored later, by SaveAll.
void TFMerc203::m300Click(int index) {
  session_->BaudIndex = index;
  session_->ChannelOpen = false;
  CheckBaudItem();
}

void TFMerc203::mTimeOutClick() {
  std::string value = std::to_string(session_->Link.TimeOut);
  if (InputString("Введите таймаут в мс", value, 10, false, false) != IDOK) return;
  std::string refusal;
  const std::optional<uint32_t> typed = electricity::ReadMeterField(value, 0, INT32_MAX, &refusal);
  if (!typed) {
    ShowErrorMessage("%s", refusal.c_str());
    return;
  }
  // Small values are raised, not refused: 3 becomes 10, while 250 stays 250. The upper limit
  // INT32_MAX in the read keeps the cast to int within range.
  session_->Link.TimeOut = std::max<int>(10, static_cast<int>(*typed));
  ExchangeTimeOut = session_->Link.TimeOut;
}

void TFMerc203::mByAdrClick() {
  std::string value = session_->AddressText;
  if (InputString("Адрес счетчика", value, 10, false, false) != IDOK) return;
  std::string refusal;
  // The text is checked before anything changes, so a refused address leaves the old one, the
  // channel and the timer as they were.
  if (!electricity::Merc200AddressFromText(value, false, &refusal)) {
    ShowErrorMessage("%s", refusal.c_str());
    return;
  }
  session_->AddressText = value;
  // The channel was opened for the previous address, so it is marked closed before polling
  // restarts at one pass a second.
  session_->ChannelOpen = false;
  Timer1->setInterval(1000);
  Timer1->start();
}

// Does nothing while another exchange runs. The inner block ends before the result box, so the
// wait cursor's object is gone by the time the user has to answer.
void TFMerc203::mReleClick(bool on) {
  if (busy_) return;
  busy_ = true;
  bool done = false;
  {
    TWaitCursor wait;
    // An open channel is reused; if opening fails, WriteRelay is not called and the failure box
    // appears.
    done = (session_->ChannelOpen || session_->OpenChannelAtBaud()) && session_->WriteRelay(on);
  }
  // Cleared before the box, so that polling can go on while it is open.
  busy_ = false;
  if (done) {
    Merc203Box(on ? "Реле успешно включено..." : "Реле успешно выключено...", MB_ICONINFORMATION);
  } else {
    Merc203Box(on ? "Не удалось включить реле " : "Не удалось выключить реле ", MB_ICONERROR);
  }
}

// One method serves both addresses: group picks the captions, the messages and the kind of address
// WriteAddress sets. A cancelled question returns before busy_ is set, so polling is not blocked.
void TFMerc203::mAdrClick(bool group) {
  if (busy_) return;
  std::string value = "1";
  if (!electricity::AskValue(group ? "Групповой адрес" : "Сетевой адрес", "Введите адрес счётчика", value)) return;
  busy_ = true;
  bool done = false;
  {
    TWaitCursor wait;
    done = (session_->ChannelOpen || session_->OpenChannelAtBaud()) && session_->WriteAddress(group, value);
  }
  busy_ = false;
  if (done) {
    Merc203Box(group ? "Новый групповой адрес успешно установлен..." : "Новый сетевой адрес успешно установлен...",
               MB_ICONINFORMATION);
  } else {
    Merc203Box(group ? "Не удалось установить групповой адрес !" : "Не удалось установить сетевой адрес !",
               MB_ICONERROR);
  }
}

// Saving the font alone would drop the section's other keys, so the whole set is written.
void TFMerc203::FontChosen() { SaveAll(); }
