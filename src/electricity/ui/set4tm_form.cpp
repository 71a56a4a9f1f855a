/*
 * Polls one electricity meter from a timer and, through the same session, lets the operator read
 * tables and journals, write settings and search for meters. A timer tick enters Timer1Timer,
 * which makes either one search probe or one poll pass, depending on session_->Searching. busy_
 * marks an exchange in progress, so that a tick or click delivered while events are being
 * processed does not start a second one on the same channel. A search needs its start address,
 * speed and parity settings in the session before Searching is set, and reports through the global
 * MercFind dialog. BaudIndex and ParityIndex live in the session, and CheckBaudItem copies them to
 * the menus.
 */
#include "electricity/ui/set4tm_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>

#include "devkit/device_write.h"
#include "electricity/merc230_texts.h"
#include "electricity/meter_fields.h"
#include "electricity/stored_choices.h"
#include "electricity/ui/merc_find_form.h"
#include "electricity/ui/par_table_form.h"
#include "electricity/ui/set4tm_dialogs.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "ui_set4_find_par_form.h"
#include "ui_set4_par_form.h"

namespace {
// Describes the clock write that SpeedButtonSetTimeClick hands to devkit::SendWrite; the other
// writes in this window call the session directly.
DEVKIT_WRITE_ACTION(kSet4Clock, "electricity", "set4_clock", "СЭТ-4ТМ", "Установить время");
}  // namespace

// The constructor does not set this; whoever creates the window does. The destructor clears it
// only while it still points at the window being destroyed.
TFSet4Tm2* FSet4Tm2 = nullptr;

namespace {

using electricity::AskValue;
using electricity::AttentionBox;

constexpr const char* kSection = "FSet4Tm2";

// Built by a function because the base class needs these values in the initialiser list, before
// the constructor body runs. min_timeout must agree with the 10 that mTimeOutClick passes to
// AskTimeoutMs.
electricity::MeterWindowSetup Set4Setup() {
  electricity::MeterWindowSetup setup;
  setup.section = kSection;
  setup.log_file = "Set4tm2.log";
  setup.log_item = "Вести журнал обмена с электросчетчиком СЭТ-4ТМ2 (\"Set4tm2.log\")";
  setup.log_view_caption = "Журнал обмена с электросчетчиком СЭТ-4ТМ2";
  setup.timeout_key = "TimeOut";
  setup.default_timeout = 150;
  setup.min_timeout = 10;
  setup.sheet_name = "Электросчетчик СЭТ-4ТМ02.2";
  setup.csv_caption = "Экспорт в CSV - файл для Microsoft Excel и Open Office";
  setup.panel_widths = {300, 400, 50};
  setup.message_panel = 1;
  setup.grid_columns = 2;
  setup.grid_rows = 45;
  setup.column_widths = {330, 200};
  setup.heads = {" Параметр", " Значение"};
  return setup;
}

}  // namespace

TFSet4Tm2::TFSet4Tm2(QWidget* owner, uint8_t channel, const electricity::Set4Tm2Address& address)
    : TMeterViewWindow(owner, Set4Setup()) {
  // Comes before the session is made, because the session is given CurrentConnection as it stands
  // at that moment. ReleaseConnection in the destructor is the counterpart.
  HoldCurrentConnection();
  session_ = std::make_unique<electricity::Set4Tm2Session>(CurrentConnection, Log(), this, channel);
  session_->Request.Address = address.address;
  // Copies as many characters as the address holds, with no check here, so Request.Password must
  // have room for all of them.
  std::copy(address.password.begin(), address.password.end(), session_->Request.Password);
  session_->DecimalSeparator = foundation::SystemDecimalSeparator();
  setWindowTitle("Электросчетчик СЭТ-4ТМ02.2");
  resize(669 + 169, 694);

  SpeedButtonRenew = AddSpeedButton("SpeedButtonRenew", "Обновить", QStyle::SP_BrowserReload);
  SpeedButtonEnergy = AddSpeedButton("SpeedButtonEnergy", "Накопленная энергия", QStyle::SP_FileDialogDetailedView);
  SpeedButtonSetTime = AddSpeedButton("SpeedButtonSetTime", "Установить время", QStyle::SP_DialogApplyButton);
  SpeedButton1 = AddSpeedButton("SpeedButton1", "Смена адреса", QStyle::SP_ArrowRight);
  SpeedButtonFind = AddSpeedButton("SpeedButtonFind", "Поиск", QStyle::SP_FileDialogContentsView);
  SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть окно", QStyle::SP_DialogCloseButton);
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { Renew(); });
  connect(SpeedButtonEnergy, &QToolButton::clicked, this, [this] { SpeedButtonEnergyClick(); });
  connect(SpeedButtonSetTime, &QToolButton::clicked, this, [this] { SpeedButtonSetTimeClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { mChangeAddrClick(); });
  connect(SpeedButtonFind, &QToolButton::clicked, this, [this] { AskSearchParams(true, true); });
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QWidget::close);

  const auto add = &electricity::TMeterWindow::AddMenuItem;
  QMenu* file = MainMenu1->addMenu("&Файл");
  file->setObjectName("mFile");
  mClose = add(file, "mClose", "Закрыть");
  connect(mClose, &QAction::triggered, this, &QWidget::close);

  QMenu* setup = MainMenu1->addMenu("Установки");
  setup->setObjectName("mSetup");
  mTimeOut = add(setup, "mTimeOut", "Таймаут");
  connect(mTimeOut, &QAction::triggered, this, [this] { mTimeOutClick(); });
  setup->addSeparator();
  QMenu* speed = setup->addMenu("Скорость");
  auto* speeds = new QActionGroup(this);
  // The object names run parallel to the index that Set4Baud takes, while the loop is bounded by
  // kSet4BaudCount: another speed needs a name here, in the same position.
  static const char* const kBaudNames[6] = {"m300", "m600", "m1200", "m2400", "m4800", "m9600"};
  for (int i = 0; i < electricity::kSet4BaudCount; ++i) {
    QAction* item = add(speed, kBaudNames[i], std::to_string(electricity::Set4Baud(i)).c_str());
    item->setCheckable(true);
    speeds->addAction(item);
    // Captures i by value, since the click comes long after the loop has ended. The choice goes to
    // the session first, and CheckBaudItem then draws the ticks from it.
    connect(item, &QAction::triggered, this, [this, i] {
      session_->BaudIndex = i;
      CheckBaudItem();
    });
    BaudItems[static_cast<size_t>(i)] = item;
  }
  QMenu* parity = setup->addMenu("Чётность");
  auto* parities = new QActionGroup(this);
  // Each pair is an object name and a caption, in the order of ParityIndex; a changed order would
  // make the menu select a different parity from the one it shows.
  static const char* const kParityItems[4][2] = {
      {"mParityNo", "None"}, {"mParityEven", "Even"}, {"mParityOdd", "Odd"}, {"mParityMark", "Mark"}};
  for (int i = 0; i < electricity::kSet4ParityCount; ++i) {
    QAction* item = add(parity, kParityItems[i][0], kParityItems[i][1]);
    item->setCheckable(true);
    parities->addAction(item);
    connect(item, &QAction::triggered, this, [this, i] {
      session_->ParityIndex = i;
      CheckBaudItem();
    });
    ParityItems[static_cast<size_t>(i)] = item;
  }

  QMenu* find = MainMenu1->addMenu("&Поиск");
  find->setObjectName("mFind");
  mByAdr = add(find, "mByAdr", "По адресу");
  find->addSeparator();
  mBroadcastFind = add(find, "mBroadcastFind", "По &широковещательному адресу");
  find->addSeparator();
  mFindAll = add(find, "mFindAll", "По всем &адресам");
  mStartAdr = add(find, "mStartAdr", "Начать поиск с адреса...");
  find->addSeparator();
  pmFindBaudParity = add(find, "pmFindBaudParity", "Подбор скорости и четности по адресу");
  mFindAllBaud = add(find, "mFindAllBaud", "Подбор скорости по всем адресам");
  mFindAllParity = add(find, "mFindAllParity", "Подбор четности по всем адресам");
  mFindAllBaudParity = add(find, "mFindAllBaudParity", "Подбор скорости и четности по всем адресам");
  connect(mByAdr, &QAction::triggered, this, [this] { mByAdrClick(); });
  connect(mBroadcastFind, &QAction::triggered, this, [this] { mBroadcastFindClick(); });
  connect(mFindAll, &QAction::triggered, this, [this] { mFindAllClick(); });
  connect(mStartAdr, &QAction::triggered, this, [this] { mStartAdrClick(); });
  connect(pmFindBaudParity, &QAction::triggered, this, [this] { pmFindBaudParityClick(); });
  connect(mFindAllBaud, &QAction::triggered, this, [this] { AskSearchParams(true, false); });
  connect(mFindAllParity, &QAction::triggered, this, [this] { AskSearchParams(false, true); });
  connect(mFindAllBaudParity, &QAction::triggered, this, [this] { AskSearchParams(true, true); });

  QMenu* write = MainMenu1->addMenu("Записать");
  mRS = add(write, "mRS", "Настройки последовательного интерфейса...");
  mChangeAddr = add(write, "mChangeAddr", "Смена адреса...");
  write->addSeparator();
  mKu = add(write, "mKu", "Коэффициент трансформации по напряжению");
  mKi = add(write, "mKi", "Коэффициент трансформации по току");
  connect(mRS, &QAction::triggered, this, [this] { mRSClick(); });
  connect(mChangeAddr, &QAction::triggered, this, [this] { mChangeAddrClick(); });
  connect(mKu, &QAction::triggered, this, [this] { mKuClick(); });
  connect(mKi, &QAction::triggered, this, [this] { mKiClick(); });

  mLogES = MainMenu1->addMenu("&Журнал прибора");
  mLogES->setObjectName("mLogES");
  for (int i = 0; i < electricity::kSet4JournalCount; ++i) {
    const electricity::Set4Journal& journal = electricity::kSet4Journals[i];
    JournalItems[static_cast<size_t>(i)] = add(mLogES, journal.action, journal.caption);
    // One handler serves all the journals: the captured i is the index into kSet4Journals, from
    // which ReadJournalItem takes the number, length, title and heading.
    connect(JournalItems[static_cast<size_t>(i)], &QAction::triggered, this, [this, i] { ReadJournalItem(i); });
    if (journal.separator_after) mLogES->addSeparator();
  }
  AddLogMenu();

  LoadSettings();
  // Without an ini file the session keeps the speed, parity and masks it was created with.
  // FormClose hands over the same four choices, so a new one has to be added in both places.
  if (ParamsIni) {
    session_->BaudIndex = electricity::ReadMeterChoice(*ParamsIni, electricity::kSet4Baud);
    session_->ParityIndex = electricity::ReadMeterChoice(*ParamsIni, electricity::kSet4Parity);
    session_->ParityMask = static_cast<uint8_t>(electricity::ReadMeterChoice(*ParamsIni, electricity::kSet4ParityMask));
    session_->BaudMask = static_cast<uint8_t>(electricity::ReadMeterChoice(*ParamsIni, electricity::kSet4BaudMask));
  }
  // The window and the session each hold a time-out. This copies the window's to the session after
  // LoadSettings; mTimeOutClick and AskSearchParams copy a changed one the other way.
  session_->ExchangeTimeOut = ExchangeTimeOut;
  // Needs both the menu items created above and the indexes just loaded, so it stands last.
  CheckBaudItem();
}

TFSet4Tm2::~TFSet4Tm2() {
  ReleaseConnection();
  // A search still running owns a progress dialog reached through a global pointer, so it is
  // removed together with the window that drives it.
  if (session_->Searching) electricity::DeleteMercFind();
  if (FSet4Tm2 == this) FSet4Tm2 = nullptr;
}

void TFSet4Tm2::FormClose() {
  CloseSessionWindow(session_->ExchangeTimeOut, &session_->Searching,
                     {{"Baud", session_->BaudIndex},
                      {"Parity", session_->ParityIndex},
                      {"ParityMask", session_->ParityMask},
                      {"BaudMask", session_->BaudMask}});
}

// Called wherever a menu click, loaded settings or a search may have changed the indexes, because
// the menus do not follow the session by themselves.
void TFSet4Tm2::CheckBaudItem() {
  for (int i = 0; i < electricity::kSet4BaudCount; ++i)
    BaudItems[static_cast<size_t>(i)]->setChecked(i == session_->BaudIndex);
  for (int i = 0; i < electricity::kSet4ParityCount; ++i)
    ParityItems[static_cast<size_t>(i)]->setChecked(i == session_->ParityIndex);
}

void TFSet4Tm2::ShowRows() { ShowNamesValues(session_->Names, session_->Values); }

void TFSet4Tm2::HideSetTimeButton() { SpeedButtonSetTime->hide(); }

// Does the work of one tick. busy_ stays set through the whole of it, including a message box
// opened by SearchTick, so the handlers that test busy_ refuse to start until it is over.
void TFSet4Tm2::Timer1Timer() {
  if (busy_) return;
  busy_ = true;
  // Keeps the time-out positive, since it is also used as a timer interval: 0 or a negative value
  // becomes 1 ms.
  session_->ExchangeTimeOut = std::max(session_->ExchangeTimeOut, 1);
  session_->BeginTick();
  // A search takes the whole tick, so the ordinary poll does not use the channel between two
  // probes.
  if (session_->Searching) {
    SearchTick();
    busy_ = false;
    return;
  }
  RunPollPass([this] { return session_->PollPass(); });
  busy_ = false;
}

// Ends a search that broke off, without a report. The timer is left running, but at 1000 ms in
// place of the short interval used between probes.
void TFSet4Tm2::EndSearchDialog() {
  electricity::DeleteMercFind();
  Timer1->setInterval(1000);
}

// Makes one probe per tick and leaves the next to the timer, so the window goes on handling events
// during a long search. The session decides what to try; this method only turns its answer into
// timer and dialog changes.
void TFSet4Tm2::SearchTick() {
  std::string report;
  bool settings_changed = false;
  switch (session_->SearchProbe(MercFind, &report, &settings_changed)) {
    case electricity::Set4ProbeResult::kNoDialog:
      Timer1->setInterval(1000);
      break;
    case electricity::Set4ProbeResult::kBroken:
    case electricity::Set4ProbeResult::kSetupFailed:
      EndSearchDialog();
      break;
    case electricity::Set4ProbeResult::kFinished: {
      // The message box below runs its own event loop, so the timer is stopped before it and
      // started again only after the operator has closed it.
      Timer1->stop();
      Timer1->setInterval(1000);
      // The found addresses are held by the dialog, so they must be copied before DeleteMercFind.
      // The report is a local string and outlives the dialog.
      if (MercFind) CopyTextToClipboard(MercFind->FoundAddresses);
      electricity::DeleteMercFind();
      AttentionBox(report, MB_OK);
      Timer1->start();
      break;
    }
    case electricity::Set4ProbeResult::kProbed:
      // Set anew after each probe, so a changed time-out takes effect at once. A time-out of 150
      // ms puts the next tick 200 ms later.
      Timer1->setInterval(session_->ExchangeTimeOut + 50);
      if (MercFind && !MercFind->BaudText.empty()) {
        MercFind->LabelBaud->setText(QString::fromStdString(MercFind->BaudText));
        MercFind->LabelBaud->show();
      }
      // The probe may have moved the session to another speed or parity, and the menu ticks must
      // follow.
      if (settings_changed) CheckBaudItem();
      break;
  }
  StringGrid1->viewport()->update();
}

// MercFind is a single global pointer, so a progress dialog that still exists blocks a new search
// even when this session is not searching; starting anyway would overwrite the pointer to it.
bool TFSet4Tm2::CanStartSearch() const { return !session_->Searching && !busy_ && MercFind == nullptr; }

// Expects the caller to have set SearchAddress, SearchBaud and SearchParity. SearchAddress is one
// below the first address to try: for a start at 17 it holds 16, and the dialog shows 17.
void TFSet4Tm2::StartSearch() {
  session_->DataFresh = false;
  StringGrid1->viewport()->update();
  session_->SavedAddress = session_->Request.Address;
  MercFind = new TMercFind(this);
  MercFind->Label1->setText("Выполняется поиск электросчетчиков СЭТ-4ТМ");
  MercFind->CurrentAddress = session_->SearchAddress + 1;
  MercFind->show();
  session_->FoundCount = 0;
  // Set after the dialog has been created and shown, because from here on a tick goes to
  // SearchTick, which passes MercFind to the probe.
  session_->Searching = true;
  Timer1->setInterval(session_->ExchangeTimeOut);
  Timer1->start();
}

// Searches from address 1 at the present speed and parity, without asking anything. Unlike
// StartSearch it leaves the timer interval alone, so the first probe comes at the pace already
// set.
void TFSet4Tm2::mFindAllClick() {
  if (!CanStartSearch()) return;
  // -1 means that the speed, or the parity, is not varied; AskSearchParams uses the same value for
  // an unticked box.
  session_->SearchBaud = -1;
  session_->SearchParity = -1;
  session_->SearchAddress = 0;
  session_->DataFresh = false;
  StringGrid1->viewport()->update();
  session_->SavedAddress = session_->Request.Address;
  MercFind = new TMercFind(this);
  MercFind->Label1->setText("Выполняется поиск электросчетчиков СЭТ-4ТМ");
  MercFind->CurrentAddress = 1;
  MercFind->show();
  session_->FoundCount = 0;
  session_->Searching = true;
  Timer1->start();
}

void TFSet4Tm2::mStartAdrClick() {
  if (!CanStartSearch()) return;
  session_->SearchBaud = -1;
  session_->SearchParity = -1;
  // Offers the address in use before the last search or address change. 0 lies outside the
  // accepted range 1..240, so 1 is offered for it.
  uint32_t first = session_->SavedAddress == 0 ? 1 : session_->SavedAddress;
  if (!electricity::AskMeterNumber("Ввод начального адреса", "Задайте адрес 1..240", 1, 240, &first)) return;
  // One below the entered address, as StartSearch expects: 1 becomes 0 and 240 becomes 239, so the
  // result fits a byte.
  session_->SearchAddress = static_cast<uint8_t>(first - 1);
  StartSearch();
}

// The two flags only preset the check boxes; what the operator leaves ticked decides. A cancelled
// dialog or a refused time-out returns before anything in the session has changed.
void TFSet4Tm2::AskSearchParams(bool speeds, bool parities) {
  if (!CanStartSearch()) return;
  auto dialog = std::make_unique<TSet4FindPar>(this);
  Set4FindPar = dialog.get();
  Ui::TSet4FindPar& ui = dialog->ui();
  ui.EditTimeOut->setText(QString::number(session_->ExchangeTimeOut));
  ui.CheckBoxBaud->setChecked(speeds);
  ui.CheckBoxParity->setChecked(parities);
  dialog->SetBaudMask(session_->BaudMask);
  dialog->SetParityMask(session_->ParityMask);
  if (foundation::ExecModal(*dialog) != QDialog::Accepted) return;
  // The search's time-out, at least 100 ms; a refused one starts nothing.
  std::string refusal;
  const std::optional<int> timeout = electricity::ReadMeterTimeout(ui.EditTimeOut->text().toStdString(), 100, &refusal);
  if (!timeout) {
    ShowErrorMessage("%s", refusal.c_str());
    return;
  }
  // 6 and 4 are the numbers of speeds and parities in the menus. The test at the end relies on a
  // ticked box giving a value above 0.
  session_->SearchBaud = ui.CheckBoxBaud->isChecked() ? 6 : -1;
  session_->SearchParity = ui.CheckBoxParity->isChecked() ? 4 : -1;
  session_->BaudMask = dialog->GetBaudMask();
  session_->ParityMask = dialog->GetParityMask();
  session_->SearchAddress = static_cast<uint8_t>(ui.UpDownAdr->value() - 1);
  session_->ExchangeTimeOut = *timeout;
  ExchangeTimeOut = session_->ExchangeTimeOut;
  // ui refers into the dialog, so every field must have been read before this point. The dialog is
  // gone before the progress dialog appears.
  dialog.reset();
  // With neither box ticked no search starts, yet the new masks, start address and time-out stay
  // in the session.
  if (session_->SearchBaud > 0 || session_->SearchParity > 0) StartSearch();
}

// Opens no progress dialog: the ordinary poll goes on with address 0. While that address stands,
// the clock, address and ratio writes are refused.
void TFSet4Tm2::mBroadcastFindClick() {
  if (session_->Searching || busy_) return;
  session_->SavedAddress = session_->Request.Address;
  session_->Request.Address = 0;
  Timer1->start();
}

void TFSet4Tm2::mByAdrClick() {
  if (session_->Searching || busy_) return;
  // Saved before the question, so mStartAdrClick can offer this address later even if the operator
  // cancels here. Request.Address itself changes only on OK.
  session_->SavedAddress = session_->Request.Address;
  uint32_t address = session_->Request.Address;
  if (!electricity::AskMeterNumber("Ввод адреса", "Задайте адрес 1..240", 1, 240, &address)) return;
  session_->Request.Address = static_cast<uint8_t>(address);
  Timer1->start();
}

// Tries speeds and parities for one address in a single blocking call, not tick by tick. Address 0
// is accepted here, unlike in mByAdrClick.
void TFSet4Tm2::pmFindBaudParityClick() {
  if (session_->Searching || busy_) return;
  session_->SavedAddress = session_->Request.Address;
  uint32_t address = session_->Request.Address;
  if (!electricity::AskMeterNumber("Ввод адреса", "Задайте адрес подбора 0..240", 0, 240, &address)) return;
  session_->Request.Address = static_cast<uint8_t>(address);
  // Busy before the repaint: a poll tick that fell due while the address
  // was asked must not exchange (and report) ahead of the search.
  busy_ = true;
  QCoreApplication::processEvents();
  std::string text;
  bool found = false;
  {
    // The inner block ends the wait cursor before a message is shown, while found and text outlive
    // it.
    TWaitCursor wait;
    found = session_->SelectBaudParity(&text);
  }
  busy_ = false;
  // On success the session's speed and parity are shown in the menus, and polling resumes at 1000
  // ms. On failure the timer is not touched, and an empty text means there is nothing to tell.
  if (found) {
    CheckBaudItem();
    ShowInfoMessage("%s", text.c_str());
    Timer1->setInterval(1000);
    Timer1->start();
  } else if (!text.empty()) {
    ShowInfoMessage("%s", text.c_str());
  }
}

void TFSet4Tm2::mTimeOutClick() {
  if (!electricity::AskTimeoutMs(10, &session_->ExchangeTimeOut)) return;
  ExchangeTimeOut = session_->ExchangeTimeOut;
}

// Stops automatic polling before emptying the rows, since a poll pass would fill them again. It
// processes events at the end, so a caller about to exchange must set busy_ first, as
// ReadJournalItem does.
void TFSet4Tm2::ClearGrid() {
  CheckBoxAuto->setChecked(false);
  Timer1->stop();
  session_->ClearRows();
  // Starts at 1 to keep the heading row. setItem takes ownership of the new item and deletes the
  // one it replaces.
  for (int row = 1; row < StringGrid1->rowCount(); ++row) {
    StringGrid1->setItem(row, 0, new QTableWidgetItem());
    StringGrid1->setItem(row, 1, new QTableWidgetItem());
  }
  QCoreApplication::processEvents();
}

void TFSet4Tm2::SpeedButtonEnergyClick() {
  if (session_->Searching || busy_) return;
  busy_ = true;
  // busy_ goes along by address and is not cleared in this method, so releasing it is left to
  // FillParTable. An early return added between the two would leave the window locked.
  FillParTable(NewParTable(this, "Накопленная энергия: "), &busy_,
               [this](electricity::EnergyTableView* table) { return session_->ReadEnergyTable(table); });
}

void TFSet4Tm2::ReadJournalItem(int index) {
  if (session_->Searching || busy_ || index < 0 || index >= electricity::kSet4JournalCount) return;
  busy_ = true;
  const electricity::Set4Journal& journal = electricity::kSet4Journals[index];
  // The timer stays stopped afterwards: nothing in this method restarts it, so the next poll tick
  // does not replace the journal on the screen.
  ClearGrid();
  {
    TWaitCursor wait;
    // ReadJournal is an argument, so the exchange is finished before ShowJournalRows starts. Names
    // and Values are the same rows the poll shows, which is why they were cleared first.
    ShowJournalRows(session_->ReadJournal(journal.number, journal.length), journal.title, journal.heading,
                    session_->Names, session_->Values);
  }
  busy_ = false;
}

void TFSet4Tm2::SpeedButtonSetTimeClick() {
  if (session_->Searching || busy_) return;
  // Address 0 does not name one meter, so the write is refused before the operator is even asked
  // to confirm.
  if (session_->Request.Address == 0) {
    ShowInfoMessage("%s", "Установка времени по нулевому адресе не допускается. Задайте действительный адрес от 1 "
                          "до 240...");
    return;
  }
  if (!electricity::ConfirmClockSet()) return;
  busy_ = true;
  TWaitCursor wait;
  devkit::SendWrite(kSet4Clock, [&] { return session_->SetClock(); });
  busy_ = false;
}

void TFSet4Tm2::mChangeAddrClick() {
  if (busy_) return;
  // Kept in a variable because the final message names both addresses.
  const uint8_t old_address = session_->Request.Address;
  if (old_address == 0) {
    ShowInfoMessage("%s", "Установка адреса по нулевому адресе не допускается. Задайте действительный адрес от 1 "
                          "до 240...");
    return;
  }
  uint8_t new_address = 0;
  if (!electricity::AskNewMeterAddress(old_address, &new_address)) return;
  busy_ = true;
  const bool changed = session_->ChangeAddress(new_address);
  busy_ = false;
  if (!changed) return;
  AttentionBox("Адрес упешно изменен с " + std::to_string(old_address) + " на " + std::to_string(new_address),
               MB_OK);
  // Only after the write has succeeded: until then the exchange must go to the old address, and
  // after a failure the window must keep polling it.
  session_->Request.Address = new_address;
  Timer1->start();
}

void TFSet4Tm2::mRSClick() {
  if (session_->Searching || busy_) return;
  auto dialog = std::make_unique<TSet4Par>(this);
  Set4Par = dialog.get();
  if (foundation::ExecModal(*dialog) != QDialog::Accepted) return;
  // The dialog's three choices are packed into one byte before the dialog is destroyed; the
  // exchange then runs with no dialog open.
  const uint8_t byte =
      electricity::Set4InterfaceByte(dialog->ChannelIndex(), dialog->ParityIndex(), dialog->BaudIndex());
  dialog.reset();
  busy_ = true;
  TWaitCursor wait;
  session_->WriteInterface(byte);
  busy_ = false;
}

// Returns true only when the operator has entered a ratio to be written. The order is refusal
// while busy or at address 0, confirmation, a fresh read, then the input box. ratio points at the
// session's own Kn or Kt, so ReadRatios updates the value the box starts from.
bool TFSet4Tm2::AskRatio(const char* caption, const char* prompt, uint16_t* ratio) {
  if (session_->Searching || busy_) return false;
  if (session_->Request.Address == 0) {
    ShowInfoMessage("%s", "Запись в счетчик по нулевому адресе не допускается. Задайте действительный адрес от 1 "
                          "до 240...");
    return false;
  }
  if (AttentionBox("Вы уверены, что нужно записать коэффициент трансформации в электросчетчик?..",
                   MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return false;
  }
  // The box offers the ratio the meter holds now, not that of an older poll.
  bool read = false;
  busy_ = true;
  {
    TWaitCursor wait;
    read = session_->ReadRatios();
  }
  busy_ = false;
  // A failed read ends the whole operation, as the box would otherwise offer an outdated ratio.
  if (!read) return false;
  return electricity::AskMeterRatio(caption, prompt, ratio);
}

void TFSet4Tm2::mKuClick() {
  if (!AskRatio("Коэффициент напряжения", "Введите значение коэффициента напряжения", &session_->Kn)) return;
  busy_ = true;
  TWaitCursor wait;
  // The code 0x1B belongs with Kn, as 0x1C does with Kt in mKiClick. Code and field must stay
  // paired, or one ratio would be written in the place of the other.
  session_->WriteRatio(0x1B, session_->Kn, "Запись Кн...");
  busy_ = false;
}

void TFSet4Tm2::mKiClick() {
  if (!AskRatio("Коэффициент тока", "Введите значение коэффициента тока", &session_->Kt)) return;
  busy_ = true;
  TWaitCursor wait;
  session_->WriteRatio(0x1C, session_->Kt, "Запись Кi...");
  busy_ = false;
}
