/*
 * Runs the SPT941 and SPT943 windows, which share a base class for the speed items, the one-second
 * countdown timer and the message box. Each window creates a session that does the exchange and
 * holds names and values, while the window supplies the settings and shows the results. Timer1
 * drives the work: a tick stops it, copies the settings into the session, polls, and then decides
 * from the outcome whether and when the next tick comes. The SPT941 adds archive reading and a
 * network number search, both steered through the same timer and the session's SearchMode flag.
 */
#include "heat/ui/spt_forms.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "heat/meter_channel.h"
#include "heat/spt_rows.h"
#include "heat/spt_session.h"
#include "heat/ui/arch_sel_form.h"
#include "link/serial_log.h"
#include "services/current_connection.h"

TFSpt941* FSpt941 = nullptr;
TFSpt943* FSpt943 = nullptr;

namespace heat {

namespace {

// The wait cursor while a poll runs.
struct SptWaitCursor {
  // Qt keeps override cursors on a stack, so each set needs exactly one restore; tying the pair to
  // a scope keeps them balanced on an early return or an exception too.
  SptWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~SptWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TSptWindow::TSptWindow(QWidget* owner, HeatWindowSetup setup) : THeatMeterWindow(owner, std::move(setup)) {
  // The indexes rely on the order of the speeds in Spt941Setup and Spt943Setup: 2400, 4800, 9600,
  // 19200. Reordering a setup's list without changing these lines would tie the names to the wrong
  // speeds.
  m2400 = SpeedItems[0];
  m4800 = SpeedItems[1];
  m9600 = SpeedItems[2];
  m19200 = SpeedItems[3];
  // Timer2 is only created here. Its handler needs Session(), which is pure virtual at this level,
  // so connecting and starting wait for SetUpSpeedAndCountdown.
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setInterval(1000);
}

// A derived constructor must call this after it has created session_, because Session()
// dereferences that pointer both here and on each Timer2 tick.
void TSptWindow::SetUpSpeedAndCountdown() {
  m2400->setChecked(true);
  CheckSpeedIndex(Session().Channel.CurrentSpeed());
  connect(Timer2, &QTimer::timeout, this, [this] { Session().CountdownTick(); });
  Timer2->start();
}

void TSptWindow::Refresh() {
  FormResize();
  THeatMeterWindow::Refresh();
}

void TSptWindow::MeterMessage(const std::string& caption, const std::string& text) {
  foundation::MessageBoxCaption(caption, text, MB_OK | MB_ICONWARNING);
}

// Codes 0 to 3 stand for 2400, 4800, 9600 and 19200. The 2400 item needs no test, since it shares
// code 0 with the case where nothing is checked; with m9600 checked the result is 2.
int TSptWindow::WantedCode() const {
  if (m4800->isChecked()) return 1;
  if (m9600->isChecked()) return 2;
  if (m19200->isChecked()) return 3;
  return 0;
}

}  // namespace heat

namespace {

heat::HeatWindowSetup Spt941Setup() {
  heat::HeatWindowSetup setup;
  setup.section = "FSpt941";
  setup.caption = "СПТ941";
  setup.width = 700;
  setup.height = 600;
  setup.grid_rows = heat::kSpt941Rows;
  setup.panel_widths = {300, 250, 50};
  setup.settings_menu_name = "mAdd";
  setup.settings_menu_caption = "Настройки";
  setup.speeds = {{"m2400", "2400 (рекомендуется)", heat::kSpeed2400},
                  {"m4800", "4800 ", heat::kSpeed4800},
                  {"m9600", "9600", heat::kSpeed9600},
                  {"m19200", "19200  (Через ДРБФ-RS232)", heat::kSpeed19200}};
  setup.default_baud = 0;
  setup.default_timeout = 2200;
  setup.sheet_name = "Теплосчетчик Логика-СПТ941";
  setup.log_file = "Spt941.log";
  setup.log_item = "Вести журнал обмена с теплосчетчиком (SPT941.log)";
  setup.log_view_caption = "Журнал обмена с теплосчетчиком СПТ-941.1X";
  setup.esc_closes = true;
  return setup;
}

heat::HeatWindowSetup Spt943Setup() {
  heat::HeatWindowSetup setup;
  setup.section = "FSpt943";
  setup.caption = "СПТ943";
  setup.width = 700;
  setup.height = 600;
  setup.grid_rows = heat::kSpt943Rows;
  setup.panel_widths = {300, 300, 50};
  setup.settings_menu_name = "mSetup";
  setup.settings_menu_caption = "Настройка";
  setup.speeds = {{"m2400", "2400", heat::kSpeed2400},
                  {"m4800", "4800 ", heat::kSpeed4800},
                  {"m9600", "9600", heat::kSpeed9600},
                  {"m19200", "19200  (Через ДРБФ-RS232)", heat::kSpeed19200}};
  setup.default_baud = 0;
  setup.default_timeout = 2200;
  setup.sheet_name = "Теплосчетчик Логика-СПТ943";
  setup.log_file = "Spt943.log";
  setup.log_item = "Вести журнал обмена с теплоосчетчиком СПТ-943 (\"Spt943.log\")";
  setup.log_view_caption = "Журнал обмена с теплосчетчиком СПТ-943";
  setup.esc_closes = true;
  return setup;
}

// An InputQuery of a number; false on cancel.
bool SptAskNumber(const char* caption, const char* prompt, int current, int* value) {
  std::string text = std::to_string(current);
  // The output is written only after the range check has passed, so on false the caller's variable
  // still holds what it held before, whether the operator cancelled or typed a bad number.
  if (InputStringWithPrompt(caption, prompt, text, 0, 0, false, false) != IDOK) return false;
  // One whole number 0..100: "24,7" is not 24 and 356 is not its low byte
  // 100; a refusal shows the range and changes nothing.
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(text, 0, 100);
  if (!typed) {
    foundation::MessageBoxCaption(caption, foundation::FieldRangeMessage(text, 0, 100), MB_OK | MB_ICONWARNING);
    return false;
  }
  *value = static_cast<int>(*typed);
  return true;
}

}  // namespace

// ---- SPT941 ----

TFSpt941::TFSpt941(QWidget* owner, const std::string& address_text, uint8_t port)
    : heat::TSptWindow(owner, Spt941Setup()) {
  // The check comes before the session is created. When it throws, the constructor has not
  // finished, so ~TFSpt941 does not run and only the base parts are torn down.
  devkit::RefuseOpeningTextUnless(heat::SptNumberFromText(address_text).has_value(),
                                  heat::SptNumberRefusal(address_text));
  // The session receives this window as its view and keeps the exchange state; the timer set-up
  // and the row methods below depend on it.
  session_ = std::make_unique<heat::Spt941Session>(CurrentConnection, Log(), this, port, address_text);
  SpeedButtonRenew->setGeometry(8, 13, 145, 100);
  SpeedButtonArchiv = AddSpeedButton("SpeedButtonArchiv", "Архив", 125, 100, QStyle::SP_FileDialogDetailedView);
  SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть окно", 237, 100, QStyle::SP_DialogCloseButton);
  connect(SpeedButtonArchiv, &QToolButton::clicked, this, [this] { mSelArchClick(); });

  mPause = new QAction("Паузы при установлении сеанса связи", this);
  mPause->setObjectName("mPause");
  mPause->setCheckable(true);
  // insertAction places the pause item directly before the speed submenu instead of at the end of
  // the settings menu.
  mSettings->insertAction(mBaud->menuAction(), mPause);
  mArch = MainMenu1->addMenu("Архив");
  mArch->setObjectName("mArch");
  mSelArch = mArch->addAction("&Выбрать");
  mSelArch->setObjectName("mSelArch");
  mSelArch->setShortcut(Qt::Key_F9);
  connect(mSelArch, &QAction::triggered, this, [this] { mSelArchClick(); });
  mSearch = MainMenu1->addMenu("Поиск");
  mSearch->setObjectName("mSearch");
  mFind = mSearch->addAction("Начать поиск ");
  mFind->setObjectName("mFind");
  mFind->setShortcut(Qt::Key_F2);
  mFindBreak = mSearch->addAction("Прервать поиск");
  mFindBreak->setObjectName("mFindBreak");
  mFindBreak->setShortcut(Qt::Key_F3);
  mSearch->addSeparator();
  mNT = mSearch->addAction("Задать сетевой номер");
  mNT->setObjectName("mNT");
  mNT->setShortcut(Qt::Key_F5);
  connect(mFind, &QAction::triggered, this, [this] { mFindClick(); });
  connect(mFindBreak, &QAction::triggered, this, [this] { mFindBreakClick(); });
  connect(mNT, &QAction::triggered, this, [this] { mNTClick(); });
  AddLogMenu();
  // Unchecking "Автообновление" stops the poll timer at once.
  connect(CheckBoxAuto, &QCheckBox::clicked, this, [this](bool checked) {
    // The clicked signal comes from the operator's click and not from setChecked, so handlers that
    // uncheck the box in code must stop Timer1 themselves.
    if (!checked) Timer1->stop();
  });
  SetUpSpeedAndCountdown();
  FormCreate();
  // The pause choice is kept apart from the frame's settings: read here with false as the default,
  // and written back in FormClose under the same section and key.
  if (ParamsIni) mPause->setChecked(ParamsIni->ReadBool("FSpt941", "UsePause", false));
}

TFSpt941::~TFSpt941() {
  // Clears the global pointer only if it still refers to this window, so destroying one window
  // cannot wipe the pointer to another.
  if (FSpt941 == this) FSpt941 = nullptr;
}

void TFSpt941::FormClose() {
  if (ParamsIni) ParamsIni->WriteBool("FSpt941", "UsePause", mPause->isChecked());
  heat::TSptWindow::FormClose();
}

std::vector<std::string> TFSpt941::RowNames() const {
  // Entry 0 of Names is skipped, so the first name returned belongs to row 1. Names must never be
  // empty here, or begin() + 1 would pass the end.
  return std::vector<std::string>(session_->Names.begin() + 1, session_->Names.end());
}

void TFSpt941::resizeEvent(QResizeEvent* event) {
  // The archive names stay while the grid shows an archive record; once a
  // poll has begun they give way to the parameter names at the next resize.
  if (session_ && !session_->ArchiveMode) session_->UpdateParamNames();
  heat::TSptWindow::resizeEvent(event);
}

void TFSpt941::ReportError(const std::string& text) {
  // Outside a search an error opens a box. During a search it goes to panel 1 instead and the
  // timer stops; Tick starts the timer again if the poll then ends with kSearchNext.
  if (!session_->SearchMode) {
    ShowErrorBox(text);
    return;
  }
  Timer1->stop();
  SetPanel(1, text);
}

void TFSpt941::Tick() {
  // Stopped first so that no second tick can start while this poll is still running.
  Timer1->stop();
  // The settings are copied before each poll, so a change made in the menu takes effect at the
  // next tick.
  session_->ExchangeTimeOut = ExchangeTimeOut;
  session_->UsePause = mPause->isChecked();
  bool complete = false;
  heat::SptPollEnd end;
  {
    heat::SptWaitCursor wait;
    end = session_->Poll(WantedCode(), &complete);
  }
  // After a channel failure the timer stays stopped, even with automatic refresh checked.
  if (end == heat::SptPollEnd::kChannelFailed) return;
  if (end == heat::SptPollEnd::kSearchNext) {
    // A search goes on every 500 ms whatever the refresh box says, as mFindClick has unchecked
    // that box.
    Timer1->setInterval(500);
    Timer1->start();
    return;
  }
  if (complete && CheckBoxAuto->isChecked()) Timer1->start();
  // Setting the interval of a running timer restarts its count, so a complete poll with refresh on
  // is repeated after 10 s. Otherwise the timer stays idle and 1 s is merely stored for the next
  // start.
  Timer1->setInterval(Timer1->isActive() ? 10000 : 1000);
}

void TFSpt941::mSelArchClick() {
  // The modal dialog runs its own event loop, in which a live timer would start polls behind it.
  Timer1->stop();
  TFArchSel dialog(this);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const QDate date = dialog.Date();
  const uint8_t letter = heat::SptArchiveLetter(dialog.TypeIndex());
  // The hour matters for hourly records only; other archive types pass 0.
  const int hour = letter == heat::kSptHourly ? heat::SptArchiveHour(dialog.HourIndex()) : 0;
  CheckBoxAuto->setChecked(false);
  // Needed beside the unchecking, because setChecked does not emit the clicked signal that stops
  // the timer.
  Timer1->stop();
  StringGrid1->selectRow(1);
  heat::SptWaitCursor wait;
  session_->ReadArchive(date.year(), date.month(), date.day(), hour, letter, WantedCode());
}

void TFSpt941::mFindClick() {
  if (session_->SearchMode) return;
  CheckBoxAuto->setChecked(false);
  Timer1->stop();
  // Proposes the number after the current one and wraps at the end of the range: 7 gives 8, while
  // 100 gives 0.
  const int proposal = session_->Number >= 100 ? 0 : session_->Number + 1;
  int first = 0;
  if (!SptAskNumber("Ввод начального номера поиска", "Задайте номера 0..100", proposal, &first)) return;
  // The cast loses nothing, since SptAskNumber lets through 0 to 100 only. The search itself runs
  // in Tick, one poll per timer shot.
  session_->StartSearch(static_cast<uint8_t>(first));
  Timer1->start();
}

void TFSpt941::mFindBreakClick() {
  if (!session_->SearchMode) return;
  session_->SearchMode = false;
  Timer1->stop();
  SetPanel(0, "Поиск прерван...");
}

void TFSpt941::mNTClick() {
  // A running search ends here even if the operator then cancels the prompt.
  session_->SearchMode = false;
  Timer1->stop();
  int number = 0;
  if (!SptAskNumber("Ввод номера СПТ941", "Задайте номер 0..100", session_->Number, &number)) return;
  // The new number is set before the timer starts, so the poll half a second later already uses
  // it.
  session_->Number = static_cast<uint8_t>(number);
  Timer1->setInterval(500);
  Timer1->start();
}

// ---- SPT943 ----

TFSpt943::TFSpt943(QWidget* owner, const std::string& address_text, uint8_t port)
    : heat::TSptWindow(owner, Spt943Setup()) {
  devkit::RefuseOpeningTextUnless(heat::SptNumberFromText(address_text).has_value(),
                                  heat::SptNumberRefusal(address_text));
  session_ = std::make_unique<heat::Spt943Session>(CurrentConnection, Log(), this, port, address_text);
  SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть окно", 133, 116, QStyle::SP_DialogCloseButton);
  AddLogMenu();
  // Has to follow the creation of session_, which it reads at once for the current speed.
  SetUpSpeedAndCountdown();
  FormCreate();
}

TFSpt943::~TFSpt943() {
  if (FSpt943 == this) FSpt943 = nullptr;
}

std::vector<std::string> TFSpt943::RowNames() const {
  return std::vector<std::string>(session_->Names.begin() + 1, session_->Names.end());
}

void TFSpt943::Tick() {
  Timer1->stop();
  session_->ExchangeTimeOut = ExchangeTimeOut;
  bool complete = false;
  heat::SptPollEnd end;
  {
    heat::SptWaitCursor wait;
    end = session_->Poll(WantedCode(), &complete);
  }
  if (end == heat::SptPollEnd::kChannelFailed) return;
  if (complete && CheckBoxAuto->isChecked()) Timer1->start();
  // Same rule as on the SPT941 but with a shorter cycle: 6 s while refreshing, and 1 s stored for
  // a later start when idle.
  Timer1->setInterval(Timer1->isActive() ? 6000 : 1000);
}
