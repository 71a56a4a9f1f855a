/*
 * Builds the Mercury 230 window and turns its buttons, menu items and timer ticks into calls on
 * one Merc230Session, which carries out the exchanges with the meter. A tick either advances the
 * running address search by one step or makes one poll pass, and ShowRows puts the session's Names
 * and Values into the grid. Handlers that exchange with the meter set busy_ meanwhile, so a tick
 * delivered by a nested event loop returns at once. Search progress goes through the global
 * MercFind dialog, which is created when a search starts and deleted when it finishes, is broken
 * off or the window is destroyed.
 */
#include "electricity/ui/merc230_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <optional>
#include <stdexcept>

#include "devkit/device_write.h"
#include "electricity/merc230_texts.h"
#include "electricity/ui/m230_ind_params_form.h"
#include "electricity/ui/merc_find_form.h"
#include "electricity/ui/par_table_form.h"
#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"

namespace {
DEVKIT_WRITE_ACTION(kMerc230Clock, "electricity", "merc230_clock", "Меркурий-230", "Установить время");
}  // namespace

TMerc230* Merc230 = nullptr;

namespace {

using electricity::AskValue;
using electricity::AttentionBox;

// Describes this meter to the shared window frame. The two columns have to agree with the two
// entries in column_widths and heads.
electricity::MeterWindowSetup Merc230Setup() {
  electricity::MeterWindowSetup setup;
  setup.section = "Merc230";
  setup.log_file = "Merc230.log";
  setup.log_item = "Вести журнал обмена с электросчетчиком Меркурий-230 (\"Merc230.log\")";
  setup.log_view_caption = "Журнал обмена с электросчетчиком МЕРКУРИЙ-230";
  setup.timeout_key = "ExchangeTimeOut";
  setup.sheet_name = "Электросчетчик Меркурий-230";
  setup.panel_widths = {300, 400, 50};
  setup.message_panel = 1;
  setup.grid_columns = 2;
  setup.grid_rows = electricity::kMerc230Rows + 1;
  setup.column_widths = {330, 200};
  setup.heads = {" Параметр", " Значение"};
  return setup;
}

}  // namespace

TMerc230::TMerc230(QWidget* owner, uint8_t channel, const std::string& address_text)
    : TMeterViewWindow(owner, Merc230Setup()) {
  // A text that is no address, or whose password is not six bytes, opens no
  // window (MakeMerc230Window shows the refusal): nothing is sent to a
  // meter the operator did not name.
  std::string refusal;
  const std::optional<electricity::SMerc230Address> address =
      electricity::ReadMerc230AddressText(address_text, &refusal);
  // Thrown before HoldCurrentConnection, so a refused address leaves no connection held. The order
  // matters because ~TMerc230 does not run for an object whose constructor throws, and so could
  // not release it.
  if (!address) throw std::invalid_argument(refusal);
  HoldCurrentConnection();
  // The window passes itself as the session's Merc230View, so the session can call back into it,
  // for example through HideSetTimeButton. The session is owned here and dies with the window.
  session_ = std::make_unique<electricity::Merc230Session>(CurrentConnection, Log(), this, channel);
  session_->Request.Address = address->address;
  // Copied by count: the password is a field of exactly six bytes, and a zero among them must not
  // end the copy.
  std::memcpy(session_->Request.Password, address->password, 6);
  resize(799, 652);

  SpeedButtonRenew = AddSpeedButton("SpeedButtonRenew", "Обновить", QStyle::SP_BrowserReload);
  SpeedButtonEnergy = AddSpeedButton("SpeedButtonEnergy", "Накопленная энергия", QStyle::SP_FileDialogDetailedView);
  SpeedButtonSetTime = AddSpeedButton("SpeedButtonSetTime", "Установить время", QStyle::SP_DialogApplyButton);
  SpeedButton1 = AddSpeedButton("SpeedButton1", "Смена адреса", QStyle::SP_ArrowRight);
  SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть окно", QStyle::SP_DialogCloseButton);
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { Renew(); });
  connect(SpeedButtonEnergy, &QToolButton::clicked, this, [this] { SpeedButtonEnergyClick(); });
  connect(SpeedButtonSetTime, &QToolButton::clicked, this, [this] { SpeedButtonSetTimeClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { mChangeAddrClick(); });
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QWidget::close);

  QMenu* file = MainMenu1->addMenu("&Файл");
  mChangeAddr = file->addAction("Смена адреса...");
  mChangeAddr->setObjectName("mChangeAddr");
  mTimeout = file->addAction("Таймаут обмена...");
  mTimeout->setObjectName("mTimeout");
  file->addSeparator();
  mClose = file->addAction("Закрыть");
  mClose->setObjectName("mClose");
  connect(mChangeAddr, &QAction::triggered, this, [this] { mChangeAddrClick(); });
  connect(mTimeout, &QAction::triggered, this, [this] {
    // The session keeps its own copy of the timeout. Handing it over at once lets a command sent
    // before the next poll pass already use the new value.
    AskTimeout();
    session_->ExchangeTimeOut = ExchangeTimeOut;
  });
  connect(mClose, &QAction::triggered, this, &QWidget::close);

  QMenu* search = MainMenu1->addMenu("&Поиск");
  mByAdr = search->addAction("По адресу");
  mByAdr->setObjectName("mByAdr");
  search->addSeparator();
  mBroadcastFind = search->addAction("По &широковещательному адресу");
  mBroadcastFind->setObjectName("mBroadcastFind");
  search->addSeparator();
  mFindAll = search->addAction("По всем &адресам");
  mFindAll->setObjectName("mFindAll");
  search->addSeparator();
  mStartAdr = search->addAction("Начать поиск с адреса...");
  mStartAdr->setObjectName("mStartAdr");
  connect(mByAdr, &QAction::triggered, this, [this] { mByAdrClick(); });
  connect(mBroadcastFind, &QAction::triggered, this, [this] { mBroadcastFindClick(); });
  connect(mFindAll, &QAction::triggered, this, [this] { mFindAllClick(); });
  connect(mStartAdr, &QAction::triggered, this, [this] { mStartAdrClick(); });

  QMenu* write = MainMenu1->addMenu("Записать");
  pmKoefTrI = write->addAction("Коэффициенты трансформации");
  pmKoefTrI->setObjectName("pmKoefTrI");
  pmIndParams = write->addAction("Параметры индикации ");
  pmIndParams->setObjectName("pmIndParams");
  write->addSeparator();
  mM230Reset = write->addAction("Перезапустить счетчик");
  mM230Reset->setObjectName("mM230Reset");
  connect(pmKoefTrI, &QAction::triggered, this, [this] { pmKoefTrIClick(); });
  connect(pmIndParams, &QAction::triggered, this, [this] { pmIndParamsClick(); });
  connect(mM230Reset, &QAction::triggered, this, [this] { mM230ResetClick(); });

  mLogES = MainMenu1->addMenu("&Журнал прибора");
  mLogES->setObjectName("mLogES");
  // The same index addresses kMerc230Journals and JournalItems. The lambda captures i by value
  // because it runs long after the loop has ended.
  for (int i = 0; i < electricity::kMerc230JournalCount; ++i) {
    const electricity::Merc230Journal& journal = electricity::kMerc230Journals[i];
    if (journal.separator_before) mLogES->addSeparator();
    JournalItems[i] = mLogES->addAction(QString::fromUtf8(journal.title).trimmed());
    JournalItems[i]->setObjectName(journal.action);
    connect(JournalItems[i], &QAction::triggered, this, [this, i] { ReadJournalItem(i); });
  }
  AddLogMenu();

  LoadSettings();
  // Done after LoadSettings, so the session starts with the timeout the frame holds once its
  // settings are loaded.
  session_->ExchangeTimeOut = ExchangeTimeOut;
}

TMerc230::~TMerc230() {
  // A window deleted without being closed still gives the connection back.
  ReleaseConnection();
  // DeleteMercFind also nulls MercFind. A pointer left behind would make CanStartSearch refuse in
  // every window opened later.
  electricity::DeleteMercFind();
  // Cleared only while it still names this window, so destroying an older window does not lose the
  // pointer to a newer one.
  if (Merc230 == this) Merc230 = nullptr;
}

// The destructor calls ReleaseConnection as well, so for a window that is closed and then deleted
// it runs twice and has to tolerate that.
void TMerc230::FormClose() {
  ReleaseConnection();
  TMeterWindow::FormClose();
}

void TMerc230::ShowRows() { ShowNamesValues(session_->Names, session_->Values); }

void TMerc230::HideSetTimeButton() { SpeedButtonSetTime->hide(); }

void TMerc230::Timer1Timer() {
  if (busy_) return;
  busy_ = true;
  // Called before Searching is read, so the branch below acts on the state BeginTick leaves.
  session_->BeginTick();
  if (session_->Searching) {
    std::string report;
    // One call is one step, which spreads a search over many ticks and leaves the window
    // responsive between them. kNoDialog and kProbed need nothing more here; the next tick carries
    // on.
    switch (session_->SearchStep(MercFind, &report)) {
      case electricity::SearchStepResult::kBroken:
        electricity::DeleteMercFind();
        break;
      case electricity::SearchStepResult::kFinished:
        // The progress dialog stays on top of other windows, so it goes before the report box
        // opens. busy_ is still set while the box waits, and ticks arriving then do nothing.
        electricity::DeleteMercFind();
        AttentionBox(report, MB_OK | MB_ICONWARNING);
        break;
      case electricity::SearchStepResult::kNoDialog:
      case electricity::SearchStepResult::kProbed:
        break;
    }
    busy_ = false;
    return;
  }
  session_->ExchangeTimeOut = ExchangeTimeOut;
  RunPollPass([this] { return session_->PollPass(); });
  busy_ = false;
}

void TMerc230::SpeedButtonEnergyClick() {
  if (session_->Searching || busy_) return;
  // Nothing in this method clears busy_ again. Its address goes to FillParTable, which has to
  // reset it, or every later tick would return at once.
  busy_ = true;
  FillParTable(NewParTable(this, "Накопленная энергия: "), &busy_,
               [this](electricity::EnergyTableView* table) { return session_->ReadEnergyTable(table); });
}

void TMerc230::SpeedButtonSetTimeClick() {
  // Address 0 is what mBroadcastFindClick polls with, so it names no particular meter to write to.
  if (session_->Request.Address == 0) {
    ShowInfoMessage("Установить время прибору на нулевом адресе нельзя. Задайте реальный адрес от 1 до 240 и "
                    "выполните смену !");
    return;
  }
  if (session_->Searching || busy_) return;
  if (!electricity::ConfirmClockSet()) return;
  busy_ = true;
  TWaitCursor wait;
  devkit::SendWrite(kMerc230Clock, [&] { return session_->SetClock(); });
  busy_ = false;
}

void TMerc230::ClearGrid() {
  CheckBoxAuto->setChecked(false);
  // With the timer running, the next poll pass would fill the rows again.
  Timer1->stop();
  session_->ClearRows();
  ShowRows();
  // Lets the emptied grid be painted before a long exchange blocks the thread. This can also
  // deliver clicks and ticks, which is why ReadJournalItem sets busy_ before it calls ClearGrid.
  QCoreApplication::processEvents();
}

// An index outside 0..kMerc230JournalCount - 1 is ignored. ClearGrid has stopped the timer, so no
// poll pass replaces the journal until the timer is started again.
void TMerc230::ReadJournalItem(int index) {
  if (session_->Searching || busy_ || index < 0 || index >= electricity::kMerc230JournalCount) return;
  busy_ = true;
  const electricity::Merc230Journal& journal = electricity::kMerc230Journals[index];
  ClearGrid();
  {
    TWaitCursor wait;
    ShowJournalRows(session_->ReadJournal(journal.number, journal.record_size), journal.title, journal.heading,
                    session_->Names, session_->Values);
  }
  busy_ = false;
}

void TMerc230::mChangeAddrClick() {
  if (busy_) return;
  const uint8_t old_address = session_->Request.Address;
  if (old_address == 0) {
    ShowInfoMessage("Адрес с нулевого сменить нельзя. Задайте реальный адрес от 1 до 240 и выполните смену !");
    return;
  }
  uint8_t new_address = 0;
  if (!electricity::AskNewMeterAddress(old_address, &new_address)) return;
  busy_ = true;
  const bool changed = session_->ChangeAddress(new_address);
  busy_ = false;
  if (!changed) {
    ShowErrorMessage("Ошибка смены адреса !");
    return;
  }
  AttentionBox("Адрес упешно изменен с " + std::to_string(old_address) + " на " + std::to_string(new_address),
               MB_OK);
  // The session moves to the new address only after ChangeAddress succeeded; a failure leaves it
  // on the old one. Changing 5 to 17, the command runs while Request.Address is 5, then the
  // address becomes 17. ChannelOpen is cleared because the channel was opened under the old
  // address.
  session_->Request.Address = new_address;
  session_->ChannelOpen = false;
  Timer1->start();
}

void TMerc230::pmKoefTrIClick() {
  if (session_->Request.Address == 0) {
    ShowInfoMessage("Запись в прибор на нулевом адресе не допускается. Задайте реальный адрес от 1 до 240...");
    return;
  }
  if (session_->Searching || busy_) return;
  if (AttentionBox("Вы уверены, что нужно записать коэффициенты трансформации в электросчетчик?..",
                   MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  // The boxes offer the ratios the meter holds now, not those of an older
  // poll: the one not retyped goes back as the meter has it.
  bool read = false;
  busy_ = true;
  {
    // The block ends the wait cursor before the input boxes open.
    TWaitCursor wait;
    read = session_->ReadRatios();
  }
  busy_ = false;
  if (!read) return;
  using electricity::AskMeterRatio;
  // The answers go straight into the session's Kt and Kn, from which WriteRatios works. Cancelling
  // either box returns before it, so no write starts with only one ratio confirmed.
  if (!AskMeterRatio("Коэффициент тока", "Введите значение коэффициента тока", &session_->Kt)) return;
  if (!AskMeterRatio("Коэффициент напряжения", "Введите значение коэффициента напряжения", &session_->Kn)) return;
  busy_ = true;
  TWaitCursor wait;
  session_->WriteRatios();
  busy_ = false;
}

void TMerc230::mM230ResetClick() {
  if (busy_) return;
  busy_ = true;
  TWaitCursor wait;
  session_->Restart();
  busy_ = false;
}

void TMerc230::mByAdrClick() {
  if (session_->Searching || busy_) return;
  session_->SavedAddress = session_->Request.Address;
  uint32_t address = session_->Request.Address;
  if (!electricity::AskMeterNumber("Ввод адреса", "Задайте адрес 1..240", 1, 240, &address)) return;
  // The question works on a uint32_t, but its range of 1..240 makes the narrowing to one byte
  // lossless.
  session_->Request.Address = static_cast<uint8_t>(address);
  Timer1->start();
}

void TMerc230::mBroadcastFindClick() {
  if (session_->Searching || busy_) return;
  session_->SavedAddress = session_->Request.Address;
  // No search is started here: the ordinary poll passes now run with address 0. Until a real
  // address is set, the clock, address, ratio and display parameter handlers refuse to write.
  session_->Request.Address = 0;
  Timer1->start();
}

// MercFind is shared by the whole program, so a search opened from another window also blocks a
// new one here.
bool TMerc230::CanStartSearch() const { return !session_->Searching && !busy_ && MercFind == nullptr; }

// The dialog is created first because each search tick hands MercFind to SearchStep. before_first
// is the address just below the first one to try: 0 starts at 1, and a typed start of 25 arrives
// as 24.
void TMerc230::StartSearch(uint8_t before_first) {
  MercFind = new TMercFind(this);
  MercFind->show();
  session_->StartSearch(before_first);
  Timer1->start();
}

void TMerc230::mFindAllClick() {
  if (!CanStartSearch()) return;
  StartSearch(0);
}

void TMerc230::mStartAdrClick() {
  if (!CanStartSearch()) return;
  session_->SavedAddress = session_->Request.Address;
  uint32_t first = session_->Request.Address;
  if (!electricity::AskMeterNumber("Ввод начального адреса", "Задайте адрес 1..240", 1, 240, &first)) return;
  // The typed address is at least 1, so the subtraction gives 0..239 and cannot wrap.
  StartSearch(static_cast<uint8_t>(first - 1));
}

void TMerc230::pmIndParamsClick() {
  if (session_->Request.Address == 0) {
    ShowInfoMessage("%s", "Запись в прибор на нулевом адресе не допускается. Задайте реальный адрес от 1 до 240...");
    return;
  }
  if (session_->Searching || busy_) return;
  electricity::Merc230DisplayParams read;
  busy_ = true;
  bool got = false;
  {
    TWaitCursor wait;
    got = session_->ReadDisplayParams(&read);
  }
  busy_ = false;
  if (!got) return;
  auto dialog = std::make_unique<TM230IParams>(this);
  M230IParams = dialog.get();
  const std::array<TFrameM230pi*, 4> frames = dialog->Frames();
  // The record holds two masks for each frame and the dialog edits the even ones: frames 0 to 3
  // show masks[0], masks[2], masks[4] and masks[6]. The odd ones reach EditDisplayParams inside
  // read.
  for (size_t i = 0; i < 4; ++i) frames[i]->SetMask(read.masks[2 * i]);
  dialog->SetPositions(read.times);
  if (foundation::ExecModal(*dialog) != QDialog::Accepted) return;
  std::array<uint8_t, 4> masks{};
  for (size_t i = 0; i < 4; ++i) masks[i] = frames[i]->GetMask();
  // Worked out before dialog.reset(), because the frames and positions belong to the dialog. The
  // comparison base is read, the values fetched just before the dialog opened.
  const electricity::Merc230DisplayEdit edit = electricity::EditDisplayParams(read, masks, dialog->Positions());
  dialog.reset();
  // Accepting the dialog without a change sends nothing to the meter.
  if (!edit.masks_changed && !edit.times_changed) return;
  busy_ = true;
  TWaitCursor wait;
  session_->WriteDisplayParams(edit);
  busy_ = false;
}
