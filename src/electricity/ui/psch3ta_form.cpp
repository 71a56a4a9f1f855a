/*
 * Runs the window of a PSCh-3TA meter: menus and buttons start exchanges, a session object carries
 * them out, and the grid shows the session's names and values. Work comes either from the timer,
 * whose tick polls the meter or probes one step of an address search, or from a single command of
 * the operator. Events are still handled while a meter is awaited, so the two sides share busy_:
 * the tick and the commands that exchange with the meter return at once while it is set. Commands
 * also stand back during a search and make sure of an open channel before they send.
 */
#include "electricity/ui/psch3ta_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "devkit/device_write.h"
#include "electricity/set4tm_texts.h"
#include "electricity/stored_choices.h"
#include "electricity/ui/merc_find_form.h"
#include "electricity/ui/psch_set_form.h"
#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "services/current_connection.h"
#include "services/progress_seam.h"

namespace {
DEVKIT_WRITE_ACTION(kPschClock, "electricity", "psch_clock", "Электросчетчик ПСЧ-3ТА", "Установить время");
}  // namespace

// Points to the window without owning it; the destructor clears it if it still names that window.
TFPsch3ta* FPsch3ta = nullptr;

namespace {

constexpr const char* kPsch3taSection = "FPsch3ta";

electricity::MeterWindowSetup Psch3taSetup() {
  electricity::MeterWindowSetup setup;
  setup.section = kPsch3taSection;
  setup.log_file = "Psch3ta.log";
  setup.log_item = "Вести журнал обмена с электросчетчиком ПСЧ-3ТА.04.1 (\"Psch3ta.log\")";
  setup.log_view_caption = "Журнал обмена с электросчетчиком ПСЧ-3ТА.04.1";
  setup.log_menu_caption = "&Журнал обмена";
  // This window's grid menu names its CSV export so.
  setup.csv_caption = "Экспорт в Microsoft Excel";
  setup.timeout_key = "ExchangeTimeOut";
  setup.default_timeout = 500;
  setup.sheet_name = "Электросчетчик ПСЧ-xТА";
  // Timer1Timer and mChangeAdrClick write the address into panel 2, so the list must keep three
  // entries.
  setup.panel_widths = {300, 400, 50};
  setup.message_panel = 1;
  setup.grid_columns = 2;
  setup.grid_rows = electricity::kPsch3taGridRows;
  setup.column_widths = {330, 200};
  setup.heads = {" Параметр", " Значение"};
  setup.journal_always_shown = true;
  return setup;
}

// The address typed into an input box: one whole number 0..999 (false for
// anything else).
bool Psch3taTypedNumber(const std::string& text, int* value) {
  // The range is checked on the 64-bit number, so the cast to int below loses nothing. On a
  // refusal the caller's value stays untouched.
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(text, 0, electricity::kPsch3taLastAddress);
  if (!typed) return false;
  *value = static_cast<int>(*typed);
  return true;
}

}  // namespace

TFPsch3ta::TFPsch3ta(QWidget* owner, uint8_t channel, const std::string& connection_text)
    : TMeterViewWindow(owner, Psch3taSetup()) {
  // A text that is no address, or whose password is not five characters,
  // opens no window (MakePsch3taWindow shows the refusal).
  std::string refusal;
  const std::optional<electricity::Psch3taAddress> address =
      electricity::ReadPsch3taAddressText(connection_text, &refusal);
  // An exception from a constructor skips this class's destructor. The connection is therefore
  // held only after this check, otherwise the hold would have no ReleaseConnection to match it.
  if (!address) throw std::invalid_argument(refusal);
  HoldCurrentConnection();
  session_ = std::make_unique<electricity::Psch3taSession>(CurrentConnection, Log(), this, channel);
  session_->Record.address = address->address;
  // The password is copied without adding a terminating zero, so code that reads it back has to
  // limit the length, as mChangeParolClick does with strnlen.
  std::copy(address->password.begin(), address->password.end(), session_->Record.password);
  session_->DecimalSeparator = foundation::SystemDecimalSeparator();
  Log()->show_characters = true;
  setWindowTitle("Электросчетчик ПСЧ-3ТА.04.1");
  resize(669 + 169, 694);


  SpeedButtonRenew = AddSpeedButton("SpeedButtonRenew", "Обновить", QStyle::SP_BrowserReload);
  SpeedButtonSetup = AddSpeedButton("SpeedButtonSetup", "Настройка", QStyle::SP_FileDialogDetailedView);
  SpeedButtonSetTime = AddSpeedButton("SpeedButtonSetTime", "Установить время", QStyle::SP_DialogApplyButton);
  SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть окно", QStyle::SP_DialogCloseButton);
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { Renew(); });
  connect(SpeedButtonSetup, &QToolButton::clicked, this, [this] { SpeedButtonSetupClick(); });
  connect(SpeedButtonSetTime, &QToolButton::clicked, this, [this] { SpeedButtonSetTimeClick(); });
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QWidget::close);
  // A silent meter is awaited up to ten time-outs a request: the window
  // keeps taking its events meanwhile, and Esc or a close ends the exchange.
  session_->SetExchangePump(ExchangePump(), ClosingFlag());
  // The close button has to work while a request is awaited, since closing is one of the ways to
  // end the exchange.
  AllowDuringExchange(SpeedButtonClose);

  const auto add = &electricity::TMeterWindow::AddMenuItem;
  QMenu* file = MainMenu1->addMenu("&Файл");
  file->setObjectName("mFile");
  mClose = add(file, "mClose", "&Закрыть");
  connect(mClose, &QAction::triggered, this, &QWidget::close);

  QMenu* meter = MainMenu1->addMenu("&Электросчетчик");
  meter->setObjectName("mMeter");
  // Each entry names the member that receives the action, so one loop creates, stores and connects
  // all the table commands. A new table needs its member and a line here.
  const struct {
    QAction** item;
    const char* name;
    const char* caption;
    electricity::Psch3taTable table;
  } tables[] = {
      {&mReadMainTarif, "mReadMainTarif", "Прочитать начало &основного тарифа",
       electricity::Psch3taTable::kMainTariffStarts},
      {&mReadLTarif, "mReadLTarif", "Прочитать начало &льготного тарифа",
       electricity::Psch3taTable::kReducedTariffStarts},
      {&mPik, "mPik", "Чтение &пикового расписания", electricity::Psch3taTable::kPeakSchedule},
      {&mMainMonth, "mMainMonth", "Показания основного тарифа по месяцам", electricity::Psch3taTable::kMainMonths},
      {&mLMonth, "mLMonth", "Показания льготного тарифа по месяцам", electricity::Psch3taTable::kReducedMonths},
      {&mPikMonth, "mPikMonth", "Показания пикового тарифа по месяцам", electricity::Psch3taTable::kPeakMonths},
      {&mShtrMonth, "mShtrMonth", "Показания штрафного тарифа по месяцам",
       electricity::Psch3taTable::kPenaltyMonths},
      {&mHolidays, "mHolidays", "Таблица п&раздничных дней", electricity::Psch3taTable::kHolidays},
  };
  for (const auto& t : tables) {
    *t.item = add(meter, t.name, t.caption);
    // The table is copied because the handler outlives this constructor, while the array and the
    // loop's reference do not.
    const electricity::Psch3taTable table = t.table;
    connect(*t.item, &QAction::triggered, this, [this, table] { ReadTableClick(table); });
    // The entries are told apart by the address of their member, so the separators stay in place
    // when captions change or entries are added elsewhere.
    if (t.item == &mPik || t.item == &mShtrMonth) meter->addSeparator();
  }
  meter->addSeparator();
  mChangeAdr = add(meter, "mChangeAdr", "Изменить &адрес");
  mChangeParol = add(meter, "mChangeParol", "Изменить пароль");
  connect(mChangeAdr, &QAction::triggered, this, [this] { mChangeAdrClick(); });
  connect(mChangeParol, &QAction::triggered, this, [this] { mChangeParolClick(); });
  meter->addSeparator();
  mNewSpeed = meter->addMenu("Изменить скорость обмена (групповая команда)");
  mNewSpeed->setObjectName("mNewSpeed");
  for (int i = 0; i < kBaudCount; ++i) {
    const int baud = kBauds[static_cast<size_t>(i)];
    const std::string name = std::string("mNew").append(std::to_string(baud));
    NewBaudItems[static_cast<size_t>(i)] = add(mNewSpeed, name.c_str(), (std::to_string(baud) + " бод").c_str());
    // This menu sends a new speed to the meter. The speed menu under the parameters, built further
    // down, changes just the speed this window talks at.
    connect(NewBaudItems[static_cast<size_t>(i)], &QAction::triggered, this, [this, baud] { mNew300Click(baud); });
  }

  QMenu* find = MainMenu1->addMenu("&Поиск");
  find->setObjectName("mFind");
  mByAdr = add(find, "mByAdr", "По адресу");
  find->addSeparator();
  mFindAll = add(find, "mFindAll", "По всем &адресам");
  mStartAdr = add(find, "mStartAdr", "Начать поиск с адреса...");
  connect(mByAdr, &QAction::triggered, this, [this] { mByAdrClick(); });
  connect(mFindAll, &QAction::triggered, this, [this] { mFindAllClick(); });
  connect(mStartAdr, &QAction::triggered, this, [this] { mStartAdrClick(); });

  QMenu* params = MainMenu1->addMenu("П&араметры");
  params->setObjectName("mParams");
  QMenu* speed = params->addMenu("Скорость");
  speed->setObjectName("mSpeed");
  // An action group is exclusive by default, so checking one speed unchecks the previous one.
  auto* speeds = new QActionGroup(this);
  for (int i = 0; i < kBaudCount; ++i) {
    const int baud = kBauds[static_cast<size_t>(i)];
    std::string name = std::to_string(baud);
    name.insert(name.begin(), 'm');
    QAction* item = add(speed, name.c_str(), (std::to_string(baud) + " бод").c_str());
    item->setCheckable(true);
    item->setData(baud);
    speeds->addAction(item);
    connect(item, &QAction::triggered, this, [this, baud] { m300Click(baud); });
    BaudItems[static_cast<size_t>(i)] = item;
  }
  mTimeOut = add(params, "mTimeOut", "Таймаут...");
  connect(mTimeOut, &QAction::triggered, this, [this] { mTimeOutClick(); });

  AddLogMenu();

  LoadSettings();
  // Without a settings file the session keeps the speed it was created with. The menu is marked
  // from the session's value, so CheckBaudItem has to come after this.
  if (ParamsIni) session_->BaudRate = electricity::ReadMeterChoice(*ParamsIni, electricity::kPsch3taBaud);
  // "Очищать журнал..." takes effect at once when the journal is kept.
  if (mLog && mLog->isChecked() && mClearOnRenew && mClearOnRenew->isChecked()) Log()->clear();
  // A time-out below 50 is raised to 50: 20 becomes 50, while 500 stays. The session gets its copy
  // after this limit, because the exchanges go by the session's value.
  ExchangeTimeOut = std::max(50, ExchangeTimeOut);
  session_->ExchangeTimeOut = ExchangeTimeOut;
  CheckBaudItem();
}

TFPsch3ta::~TFPsch3ta() {
  ReleaseConnection();
  // A search still running has its progress dialog open, and the dialog must not outlast the
  // window that drives it. The session can still be asked here, since members are destroyed after
  // the destructor's body.
  if (session_->Searching) electricity::DeleteMercFind();
  if (FPsch3ta == this) FPsch3ta = nullptr;
}

void TFPsch3ta::FormClose() {
  // The speed is handed over from the session because m300Click keeps it nowhere else.
  CloseSessionWindow(session_->ExchangeTimeOut, &session_->Searching,
                     {{"Col0", StringGrid1->columnWidth(0)},
                      {"Col1", StringGrid1->columnWidth(1)},
                      {"BaudRate", session_->BaudRate}});
}

void TFPsch3ta::CheckBaudItem() {
  // All the items are gone through, so a speed that is not in kBauds leaves none of them checked.
  for (int i = 0; i < kBaudCount; ++i)
    BaudItems[static_cast<size_t>(i)]->setChecked(kBauds[static_cast<size_t>(i)] == session_->BaudRate);
}

void TFPsch3ta::ShowRows() { ShowNamesValues(session_->Names, session_->Values); }

void TFPsch3ta::Timer1Timer() {
  // The timer can fire while an exchange is handling events. Without this test a second request
  // would start in the middle of the first.
  if (busy_) return;
  busy_ = true;
  SetPanel(2, "Адрес: " + std::to_string(session_->Record.address));
  // A port that is already held is just purged, and otherwise it is opened anew. If that fails,
  // the tick ends before the search or the poll, so a search does not move on and a later tick
  // tries again.
  if (link_layer::AdapterPortHeld(session_->ChannelOpen, session_->connection())) {
    session_->connection()->AdapterPurge();
  } else if (!session_->InitPort()) {
    busy_ = false;
    return;
  }
  // A tick does one probe or one poll, never both, so a search suspends the polling.
  if (session_->Searching) {
    SearchTick();
    busy_ = false;
    return;
  }
  RunPollPass([this] { return session_->PollPass(); });
  busy_ = false;
}

void TFPsch3ta::ClearGrid() {
  // Automatic reading is switched off and the timer stopped before the rows are cleared, otherwise
  // the next poll would fill the grid again.
  CheckBoxAuto->setChecked(false);
  Timer1->stop();
  session_->ClearRows();
  ShowRows();
  QCoreApplication::processEvents();
}

void TFPsch3ta::ReadTableClick(electricity::Psch3taTable table) {
  if (session_->Searching || busy_) return;
  ClearGrid();
  // The grid has been cleared by now, so a channel that cannot be opened leaves it empty.
  if (!EnsureChannel()) return;
  busy_ = true;
  {
    TWaitCursor wait;
    const bool done = session_->ReadTable(table);
    // The rows are shown whatever the result, so a read that broke off still shows what the
    // session holds. Only a complete read moves the selection.
    ShowRows();
    if (done) StringGrid1->selectRow(2);
  }
  busy_ = false;
}

// An open channel is used as it is. m300Click clears the flag, so the next command opens the port
// again through InitPort.
bool TFPsch3ta::EnsureChannel() { return session_->ChannelOpen || session_->InitPort(); }

// MercFind is a global and not a member of this window, so a search dialog opened elsewhere also
// blocks a new search.
bool TFPsch3ta::CanStartSearch() const { return !session_->Searching && !busy_ && MercFind == nullptr; }

void TFPsch3ta::StartSearch(int before_first) {
  MercFind = new TMercFind(this);
  MercFind->Label1->setText("Выполняется поиск электросчетчиков ПСЧ-3ТА...");
  MercFind->CGauge1->setRange(0, electricity::kPsch3taLastAddress);
  // The argument is the address before the first one to probe: -1 starts at 0, and a start typed
  // as 500 comes in as 499 and shows 500.
  MercFind->CurrentAddress = std::max(0, before_first + 1);
  MercFind->show();
  // The search's break is taken during a probe too.
  AllowDuringExchange(MercFind->BitBtnBreak);
  session_->StartSearch(before_first);
  // The timer starts last, because its tick hands the dialog to the session and expects the search
  // to be set up.
  Timer1->start();
}

void TFPsch3ta::SearchTick() {
  std::string report;
  // The session does one step and says what became of the search. A broken search closes the
  // dialog without a word, a finished one closes it and reports, and a probe just refreshes the
  // rows.
  switch (session_->SearchStep(MercFind, &report)) {
    case electricity::Psch3taSearchResult::kNoDialog:
      break;
    case electricity::Psch3taSearchResult::kBroken:
      electricity::DeleteMercFind();
      break;
    case electricity::Psch3taSearchResult::kFinished:
      electricity::DeleteMercFind();
      // The box is shown while Timer1Timer still has busy_ set, so ticks that arrive before the
      // operator answers do nothing.
      electricity::AttentionBox(report, MB_OK | MB_ICONWARNING);
      break;
    case electricity::Psch3taSearchResult::kProbed:
      ShowRows();
      break;
  }
}

void TFPsch3ta::mFindAllClick() {
  if (!CanStartSearch()) return;
  StartSearch(-1);
}

bool TFPsch3ta::AskAddress(const char* caption, int* address) {
  std::string value = std::to_string(session_->Record.address);
  // Cancelling ends quietly, while an unusable number gets a box. The caller's address is written
  // only on success.
  if (!electricity::AskValue(caption, "Задайте адрес 0..999", value)) return false;
  int typed = 0;
  if (!Psch3taTypedNumber(value, &typed)) {
    electricity::AttentionBox("Задайте адрес 0..999", MB_OK | MB_ICONWARNING);
    return false;
  }
  *address = typed;
  return true;
}

void TFPsch3ta::mStartAdrClick() {
  if (!CanStartSearch()) return;
  int address = 0;
  if (!AskAddress("Ввод начального адреса", &address)) return;
  // A typed 0 becomes -1, which is the same as searching all the addresses.
  StartSearch(address - 1);
}

void TFPsch3ta::mByAdrClick() {
  if (session_->Searching || busy_) return;
  int address = 0;
  if (!AskAddress("Ввод адреса", &address)) return;
  // Nothing is sent here: the session just turns to another meter, and the next tick polls it and
  // shows its address. mChangeAdrClick, in contrast, gives the meter itself a new address.
  session_->Record.address = address;
  Timer1->start();
}

void TFPsch3ta::mChangeAdrClick() {
  if (session_->Searching || busy_) return;
  // Polling stops before the input box opens, so no tick sends a request while the operator types.
  // It is not started again here, not even after a cancel.
  Timer1->stop();
  int address = 0;
  // The channel is tried only after a valid address, so a cancelled box opens no port.
  if (!AskAddress("Ввод нового адреса", &address) || !EnsureChannel()) return;
  busy_ = true;
  std::string report;
  bool answered = false;
  {
    TWaitCursor wait;
    answered = session_->ChangeAddress(address, &report);
  }
  busy_ = false;
  // The report is shown only when the session says the meter answered. The panel below is
  // refreshed in either case, from the address the session now holds.
  if (answered) electricity::AttentionBox(report, MB_OK | MB_ICONWARNING);
  SetPanel(2, "Адрес: " + std::to_string(session_->Record.address));
}

void TFPsch3ta::mChangeParolClick() {
  if (session_->Searching || busy_) return;
  Timer1->stop();
  // The stored password need not end with a zero, so at most five characters are taken.
  std::string value(session_->Record.password, strnlen(session_->Record.password, 5));
  if (!electricity::AskValue("Ввод нового пароля", "Задайте 5 символов 0..9 A..Z", value)) return;
  // The new password is checked before the port is opened, so a refused one causes no exchange.
  if (!electricity::Psch3taPasswordFromText(value)) {
    electricity::AttentionBox("Пароль: " + electricity::Psch3taPasswordRefusal(value), MB_OK | MB_ICONWARNING);
    return;
  }
  if (!EnsureChannel()) return;
  busy_ = true;
  std::string report;
  bool answered = false;
  {
    TWaitCursor wait;
    answered = session_->ChangePassword(value, &report);
  }
  busy_ = false;
  if (answered) electricity::AttentionBox(report, MB_OK | MB_ICONWARNING);
}

void TFPsch3ta::SpeedButtonSetTimeClick() {
  if (session_->Searching || busy_ || !EnsureChannel()) return;
  busy_ = true;
  // The clock is read after the channel is open, so the time spent opening the port does not make
  // it late. It is converted to the computer's local time.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  bool sent = false;
  {
    TWaitCursor wait;
    // The write runs inside SendWrite under the action declared at the top. If that returns false,
    // no success box follows.
    sent = devkit::SendWrite(kPschClock, [&] { return session_->SetClock(local); });
  }
  busy_ = false;
  if (!sent) return;
  foundation::MessageBoxCaption("ОК", "Время и дата установлены групповой командой...", MB_OK | MB_ICONINFORMATION);
}

void TFPsch3ta::mNew300Click(int baud) {
  if (session_->Searching || busy_ || !EnsureChannel()) return;
  busy_ = true;
  session_->SetMeterBaud(baud);
  busy_ = false;
}

void TFPsch3ta::m300Click(int baud) {
  session_->BaudRate = baud;
  // The port still runs at the old speed. Clearing the flag makes the next command or tick open it
  // again, unless the tick finds the adapter's port held.
  session_->ChannelOpen = false;
  CheckBaudItem();
}

void TFPsch3ta::mTimeOutClick() {
  // AskTimeout takes no arguments and works on the window's own value, so the session's time-out
  // is copied in before it and back after it.
  ExchangeTimeOut = session_->ExchangeTimeOut;
  AskTimeout();
  session_->ExchangeTimeOut = ExchangeTimeOut;
}

void TFPsch3ta::SpeedButtonSetupClick() {
  if (session_->Searching || busy_ || !EnsureChannel()) return;
  busy_ = true;
  bool read = false;
  {
    TWaitCursor wait;
    // The dialog is filled from the meter's present settings, so a failed read opens no dialog.
    // Each early return has to clear busy_ by hand, or the window would refuse further commands.
    read = session_->ReadSettings();
  }
  if (!read) {
    busy_ = false;
    return;
  }
  auto dialog = std::make_unique<TFPSCHSet>(this, this);
  FPSCHSet = dialog.get();
  dialog->SetSettings(session_->Settings);
  // busy_ stays set while the dialog is open, so no tick or command comes between the reading of
  // the settings and their writing. Anything but acceptance leaves the meter unchanged.
  if (foundation::ExecModal(*dialog) == QDialog::Accepted) {
    const electricity::Psch3taSettings edited = dialog->GetSettings();
    TWaitCursor wait;
    session_->WriteSettings(edited);
  }
  // The dialog was given this window, so it is destroyed before other commands are let in again.
  dialog.reset();
  busy_ = false;
}
