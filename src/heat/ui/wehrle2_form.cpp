/*
 * A window that polls a radio recorder of eight transmitters with two counters each, shows them as
 * sixteen grid rows and writes addresses, counters, the clock and the scan mode back. The window,
 * the scan list and the monthly table share one Wehrle2Session, which holds both the last data
 * read and the exchange itself. Timer ticks poll through the session, and a good poll ends in
 * Refresh, which copies the session into the grid and the top labels. An edit of an address, a
 * counter or the clock first passes the password check; address and counter edits then end in a
 * renewed read. The scan list does not write by itself but hands the chosen address back to the
 * window.
 */
#include "heat/ui/wehrle2_form.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "devkit/device_write.h"
#include "devkit/ui/family_kit.h"
#include "foundation/secret_store.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/wait_cursor.h"
#include "heat/ui/wehrle_form.h"
#include "services/current_connection.h"

namespace {
// Declares the write action that mSetTimeClick passes to SendWrite together with the actual clock
// command.
DEVKIT_WRITE_ACTION(kWehrle2Clock, "heat", "wehrle2_clock", "Прибор Wehrle (Энергоучет-2)", "Установить время");
}  // namespace

// Kept outside the window class, so one correct entry serves every TWehrle2 window and not just
// the one where it was typed.
bool Wehrle2PasswordAccepted = false;

namespace {

// One flag for all windows of this kind, handed by address to PollWehrleTick on each tick.
bool wehrle2_polling = false;

// Returns the pressed button. Callers go on only with IDYES, so any other way of leaving the box
// counts as a refusal.
int Wehrle2Ask(const std::string& text) {
  DialogRequest box;
  box.caption = "Сообщение";
  box.text = text;
  box.flags = MB_YESNO | MB_ICONWARNING;
  return foundation::RunDialog(box).button;
}

// The format must match the text: a single %d when the text is empty, %d followed by %s when it is
// not. The buffer counts bytes, and a Cyrillic letter takes two in UTF-8, so about 127 letters
// fill it and snprintf cuts off the rest.
std::string Wehrle2Format(const char* format, int number, const std::string& text = std::string()) {
  char line[256];
  if (text.empty())
    std::snprintf(line, sizeof line, format, number);
  else
    std::snprintf(line, sizeof line, format, number, text.c_str());
  return line;
}

}  // namespace

TScanResult::TScanResult(TWehrle2* owner) : QDialog(owner), owner_(owner) {
  setObjectName("ScanResult");
  setWindowTitle("Найденные передатчики");
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  resize(420, 320);
  auto* root = new QVBoxLayout(this);
  ListTrans = new QTreeWidget(this);
  ListTrans->setObjectName("ListTrans");
  ListTrans->setRootIsDecorated(false);
  ListTrans->setHeaderLabels({"Адрес передатчика", "Связь в %", "Кол-во откликов"});
  ListTrans->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListTrans->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListTrans->setContextMenuPolicy(Qt::CustomContextMenu);
  root->addWidget(ListTrans, 1);
  ButtonRefresh = new QPushButton("Обновить список", this);
  ButtonRefresh->setObjectName("ButtonRefresh");
  connect(ButtonRefresh, &QPushButton::clicked, this, [this] { ButtonRefreshClick(); });
  root->addWidget(ButtonRefresh);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  for (int tag = 0; tag < 8; ++tag) {
    // Tags run from 0 to 7 while the captions and object names run from 1 to 8. Tag 5 also gets a
    // trailing blank in its caption.
    QAction* item = PopupMenu1->addAction(QString("Записать в передатчик %1%2").arg(tag + 1).arg(tag == 5 ? " " : ""));
    item->setObjectName(QString("mWrite%1").arg(tag + 1));
    connect(item, &QAction::triggered, this, [this, tag] { WriteToTransmitter(tag); });
    WriteItems.push_back(item);
  }
  // The menu opens only over a selected current row, because its items act on that row's address.
  connect(ListTrans, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (ListTrans->currentItem() && ListTrans->currentItem()->isSelected())
      PopupMenu1->popup(ListTrans->viewport()->mapToGlobal(at));
  });
  // The saved state is loaded after the columns are set up, since it is applied to ListTrans as it
  // stands. Without ParamsIni the sizes set above remain.
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, "ScanResult", this);
    foundation::LoadListView(*ParamsIni, "ScanResult", ListTrans);
  }
  foundation::KeepGridColumnsFitted(this);
}

TScanResult::~TScanResult() {
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, "ScanResult", this);
    foundation::StoreListView(*ParamsIni, "ScanResult", ListTrans);
  }
}

// Replaces the whole list with the records decoded from the answer; an answer without records
// leaves it empty. Column 0 must stay the plain decimal address, because WriteToTransmitter takes
// its text back as the number to write.
void TScanResult::FillList(std::span<const uint8_t> answer) {
  TWaitCursor wait;
  ListTrans->clear();
  for (const heat::WehrleScanRecord& record : heat::WehrleScanList(answer)) {
    auto* item = new QTreeWidgetItem(ListTrans);
    item->setText(0, QString::number(record.address));
    item->setText(1, QString::number(record.quality));
    item->setText(2, QString::number(record.responses));
  }
  foundation::FitColumnsNow(ListTrans);
}

void TScanResult::ButtonRefreshClick() {
  owner_->session().QueryScanResult();
  FillList(owner_->session().ScanAnswer);
}

// Turns the zero-based tag into the window's transmitter number: tag 2 writes to transmitter 3.
// The question, the password and the write itself all belong to the owner window.
void TScanResult::WriteToTransmitter(int tag) {
  QTreeWidgetItem* item = ListTrans->currentItem();
  if (!item) return;
  owner_->SetTransmitterFromScan(tag + 1, item->text(0).toStdString());
}

TfMonValues::TfMonValues(QWidget* owner) : QDialog(owner) {
  setObjectName("fMonValues");
  setWindowTitle("Месячные значения");
  resize(900, 460);
  auto* root = new QVBoxLayout(this);
  // Row 0 holds the month names and column 0 the channel names, which leaves 16 by 12 cells for
  // values.
  StringGrid1 = new QTableWidget(17, 13, this);
  StringGrid1->setObjectName("StringGrid1");
  QFont bold = StringGrid1->font();
  bold.setBold(true);
  StringGrid1->setFont(bold);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->horizontalHeader()->setDefaultSectionSize(100);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  static const char* const kWehrleMonths[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                                "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  for (int m = 0; m < 12; ++m) StringGrid1->setItem(0, m + 1, new QTableWidgetItem(QString::fromUtf8(kWehrleMonths[m])));
  for (int c = 1; c <= 16; ++c) StringGrid1->setItem(c, 0, new QTableWidgetItem(QString("Канал №%1").arg(c)));
  root->addWidget(StringGrid1);
  // Twelve months of 16 channels' counters beside the channel names: wider
  // than the window, the months scroll sideways.
  foundation::MarkColumnsScrollSideways(StringGrid1);
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, "fMonValues", this);
    foundation::LoadGrid(*ParamsIni, "fMonValues", StringGrid1);
  }
  foundation::KeepGridColumnsFitted(this);
}

TfMonValues::~TfMonValues() {
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, "fMonValues", this);
    foundation::StoreGrid(*ParamsIni, "fMonValues", StringGrid1);
  }
}

// Copies the session's monthly counters into the grid, moved by one row and one column past the
// names: Monthly[2][0] lands in row 3, column 1, which is channel 3 for January. Channels 1 to 8
// are converted with the first pulse factor and 9 to 16 with the second. setItem deletes the item
// it replaces, so the grid can be filled again.
void TfMonValues::FillGrid(const heat::Wehrle2Session& session) {
  for (size_t c = 0; c < 16; ++c)
    for (size_t m = 0; m < 12; ++m)
      StringGrid1->setItem(static_cast<int>(c) + 1, static_cast<int>(m) + 1,
                           new QTableWidgetItem(QString::fromStdString(
                               heat::WehrleCounterText(session.Monthly[c][m], session.PulseFactors[c < 8 ? 0 : 1]))));
  foundation::FitColumnsNow(StringGrid1);
}

TWehrle2::TWehrle2(QWidget* owner, const std::string& address_text, uint8_t port)
    : heat::THeatMeterWindow(owner, [&] {
        // The base window is built from this setup, so the lambda runs before any member of
        // TWehrle2 exists and may use only the constructor's arguments.
        heat::HeatWindowSetup setup = WehrleWindowSetup("Wehrle2", address_text);
        setup.heads = {"№ Передатчика", "Адрес передатчика", "Связь в %", "Значение счетчиков", "Код ошибки"};
        setup.panel_width = 0;
        return setup;
      }()) {
  // The address text is checked before the session is made from it.
  devkit::RefuseOpeningTextUnless(heat::WehrleAddressFromText(address_text).has_value(),
                                  heat::WehrleAddressRefusal(address_text));
  session_ = std::make_unique<heat::Wehrle2Session>(CurrentConnection, this, Log(), port, address_text);
  Panel2->hide();
  resize(700, 520);
  // The bold top panel with the clock, scan mode and battery.
  auto* top = new QWidget(this);
  top->setObjectName("Panel3");
  QFont bold = font();
  bold.setBold(true);
  top->setFont(bold);
  auto* labels = new QHBoxLayout(top);
  labels->addWidget(new QLabel("Текущая дата и время регистратора:  ", top));
  lDate = new QLabel(top);
  lDate->setObjectName("lDate");
  labels->addWidget(lDate);
  labels->addSpacing(16);
  labels->addWidget(new QLabel("Режим сканирования: ", top));
  lModeScan = new QLabel("Откл", top);
  lModeScan->setObjectName("lModeScan");
  labels->addWidget(lModeScan);
  labels->addSpacing(16);
  labels->addWidget(new QLabel("Состояние элемента питания:", top));
  lBatt = new QLabel(top);
  lBatt->setObjectName("lBatt");
  labels->addWidget(lBatt);
  labels->addStretch(1);
  // Position 0 puts the panel above everything the base window has already laid out.
  if (auto* root = qobject_cast<QVBoxLayout*>(layout())) root->insertWidget(0, top);
  StringGrid1->horizontalHeader()->setDefaultSectionSize(130);
  for (int column = 0; column < 5; ++column) StringGrid1->setColumnWidth(column, 130);

  // "Файл": exit, renew and the three exports.
  mRenew = new QAction("Обновить", this);
  mRenew->setObjectName("mRenew");
  mRenew->setShortcut(QKeySequence(Qt::Key_F5));
  connect(mRenew, &QAction::triggered, this, [this] { SpeedButtonRenewClick(); });
  mFile->addAction(mRenew);
  pmToText->setText("Экспорт в текстовый файл");
  pmToExcel->setText("Экспорт в CVS-файл для Microsoft Excel");
  pmMicrosoftEcxel->setText("Экспорт в Microsoft Excel");
  mFile->addAction(pmToText);
  mFile->addAction(pmToExcel);
  mFile->addAction(pmMicrosoftEcxel);
  mSettings->menuAction()->setVisible(false);
  mSearch = MainMenu1->addMenu("Поиск");
  mSearch->setObjectName("mSearch");
  mSearch->menuAction()->setVisible(false);
  mSearchStart = mSearch->addAction("Начать  поиск с адреса...");
  mSearchStart->setObjectName("mSearchStart");
  connect(mSearchStart, &QAction::triggered, this,
          [this] { WehrleSearchFrom(this, session_->Address, &ExchangeTimeOut, Timer1); });
  mTo = mSearch->addAction("Таймаут");
  mTo->setObjectName("mTo");
  // One handler for both timeout items. It changes the window's ExchangeTimeOut only; the commands
  // below copy that value into the session just before they use it.
  const auto time_out = [this] { AskWehrleTimeOut(&ExchangeTimeOut); };
  connect(mTo, &QAction::triggered, this, time_out);
  mSet = MainMenu1->addMenu("&Установки");
  mSet->setObjectName("mSet");
  // Sized in advance because the items are stored by index: transmitter j owns counters 2j-1
  // (cold) and 2j (hot). Transmitter 3, for example, has counters 5 and 6, kept in slots 4 and 5.
  CounterItems.resize(16);
  for (int j = 1; j <= 8; ++j) {
    QMenu* sub = mSet->addMenu(QString("Передатчик %1").arg(j));
    sub->setObjectName(QString("mTransmitter%1").arg(j));
    QAction* address = sub->addAction("Установить адрес");
    address->setObjectName(QString("mTrans%1").arg(j));
    connect(address, &QAction::triggered, this, [this, j] { EditTransmitter(j); });
    TransItems.push_back(address);
    QAction* cold = sub->addAction("Установить счетчик ХВ");
    cold->setObjectName(QString("mCnt%1").arg(2 * j - 1));
    connect(cold, &QAction::triggered, this, [this, j] { EditCounter(2 * j - 1); });
    CounterItems[static_cast<size_t>(2 * j - 2)] = cold;
    QAction* hot = sub->addAction("Установить счетчик ГВ");
    hot->setObjectName(QString("mCnt%1").arg(2 * j));
    connect(hot, &QAction::triggered, this, [this, j] { EditCounter(2 * j); });
    CounterItems[static_cast<size_t>(2 * j - 1)] = hot;
  }
  mSet->addSeparator();
  mCntClear = mSet->addAction("Обнулить счетчики");
  mCntClear->setObjectName("mCntClear");
  connect(mCntClear, &QAction::triggered, this, [this] { mCntClearClick(); });
  QAction* set_time_out = mSet->addAction("Таймаут");
  set_time_out->setObjectName("mTimeOut2");
  connect(set_time_out, &QAction::triggered, this, time_out);
  mSetTime = mSet->addAction("Установить дату и время устройства с компьютера");
  mSetTime->setObjectName("mSetTime");
  connect(mSetTime, &QAction::triggered, this, [this] { mSetTimeClick(); });
  QMenu* scan = mSet->addMenu("Сканирование");
  scan->setObjectName("mScan");
  mScanOn = scan->addAction("Включить сканирование");
  mScanOn->setObjectName("mScanOn");
  connect(mScanOn, &QAction::triggered, this, [this] { mScanClick(true); });
  mScanOff = scan->addAction("Отключить сканирование");
  mScanOff->setObjectName("mScanOff");
  connect(mScanOff, &QAction::triggered, this, [this] { mScanClick(false); });
  mScanResult = scan->addAction("Опрос результатов сканирования");
  mScanResult->setObjectName("mScanResult");
  connect(mScanResult, &QAction::triggered, this, [this] { mScanResultClick(); });
  QMenu* speed = MainMenu1->addMenu("&Скорость");
  speed->setObjectName("mSpeed");
  for (QAction* item : SpeedItems) speed->addAction(item);
  speed->menuAction()->setVisible(false);
  QMenu* archive = MainMenu1->addMenu("Архив");
  archive->setObjectName("mArchive");
  mMonValues = archive->addAction("Месячные значения");
  mMonValues->setObjectName("mMonValues");
  connect(mMonValues, &QAction::triggered, this, [this] { mMonValuesClick(); });
  AddLogMenu();

  // The grid's own pop-up in place of the exports.
  StringGrid1->disconnect(SIGNAL(customContextMenuRequested(QPoint)));
  GridMenu = new QMenu(this);
  GridMenu->setObjectName("PopupMenu2");
  pmEditAdr = GridMenu->addAction("Изменить адрес передатчика");
  pmEditAdr->setObjectName("pmEditAdr");
  connect(pmEditAdr, &QAction::triggered, this, [this] {
    const int row = StringGrid1->currentRow();
    // Two grid rows belong to one transmitter, so rows 5 and 6 both give (5+1)/2 = (6+1)/2 = 3 in
    // whole numbers. The heading row and a missing current row (-1) are left out.
    if (row >= 1 && row <= 16) EditTransmitter((row + 1) / 2);
  });
  pmEditCount = GridMenu->addAction("Изменить значение счетчика");
  pmEditCount->setObjectName("pmEditCount");
  connect(pmEditCount, &QAction::triggered, this, [this] {
    const int row = StringGrid1->currentRow();
    if (row >= 1 && row <= 16) EditCounter(row);
  });
  // The base window's handler of this signal was disconnected above; otherwise a right click would
  // reach both handlers.
  connect(StringGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { GridMenu->popup(StringGrid1->viewport()->mapToGlobal(at)); });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { StringGrid1DblClick(); });
  FormCreate();
  // Starts on the first data row, so the pop-up's edit items have a valid row before the operator
  // clicks anywhere.
  StringGrid1->setCurrentCell(1, 0);
  Timer1->setInterval(50);
  foundation::KeepGridColumnsFitted(this);
}

TWehrle2::~TWehrle2() = default;

// Gives sixteen names, two for each transmitter: the name on the odd row and a blank on the even
// one. The digit is made from a single character, which works only for numbers up to 9.
std::vector<std::string> TWehrle2::RowNames() const {
  std::vector<std::string> names;
  for (int j = 1; j <= 8; ++j) {
    std::string name = "Передатчик ";
    name += static_cast<char>('0' + j);
    names.push_back(name);
    names.push_back(" ");
  }
  return names;
}

void TWehrle2::ReportError(const std::string& text) { ReportWehrleError(*this, text); }

// Shows the session's present state without any exchange. A cell is rewritten only if its text
// differs, which spares the grid needless updates on each poll.
void TWehrle2::Refresh() {
  const heat::Wehrle2Session& s = *session_;
  for (int row = 1; row <= 16; ++row)
    for (int column = 1; column <= 4; ++column) {
      const QString text = QString::fromStdString(s.Cell(row, column));
      QTableWidgetItem* item = StringGrid1->item(row, column);
      if (!item)
        StringGrid1->setItem(row, column, new QTableWidgetItem(text));
      else if (item->text() != text)
        item->setText(text);
    }
  lDate->setText(QString::fromStdString(s.ClockText));
  // Until the scan mode is known the label keeps its present text, at first the one set in the
  // constructor.
  if (s.ScanKnown) lModeScan->setText(s.ScanOn ? "Вкл" : "Выкл");
  lBatt->setText(s.BatteryLow ? "Разряжен" : "ОК");
  lBatt->setStyleSheet(s.BatteryLow ? "color: red;" : "");
  StringGrid1->viewport()->update();
  // Handles waiting events at once, so the new values are painted without delay. Clicks and timers
  // may also run here, before Refresh returns.
  QCoreApplication::processEvents();
}

// Hands the poll two callbacks: one keeps the grid painted and the events flowing, the other
// receives the result. Only a good result leads to Refresh, so after a failed poll this method
// leaves the shown values alone.
void TWehrle2::Tick() {
  PollWehrleTick(
      *this, *session_, &wehrle2_polling, "Запрос параметров прибора Wehrle (Энергоучет-2)...",
      [this] {
        StringGrid1->viewport()->update();
        QCoreApplication::processEvents();
      },
      [this](bool ok) {
        if (ok) Refresh();
      });
}

// Returns true at once if the password was accepted earlier. Otherwise it asks until the entry
// matches or the operator cancels; a cancel returns false, and the callers then drop their action
// without sending anything.
bool TWehrle2::CheckPassword() {
  if (Wehrle2PasswordAccepted) return true;
  // Read once before the loop, so every attempt is compared with the same value. Without ParamsIni
  // the built-in default applies.
  const std::string expected = ParamsIni ? foundation::ReadSettingSecret(*ParamsIni, "Wehrle2", "Password", "wehrle2/settings", "Galvek") : "Galvek";
  for (;;) {
    std::string typed;
    if (!AskPassword(typed)) return false;
    if (typed == expected) {
      Wehrle2PasswordAccepted = true;
      return true;
    }
    foundation::MessageBoxCaption("Ошибка", "Неверный пароль", MB_OK | MB_ICONERROR);
  }
}

void TWehrle2::mSetTimeClick() {
  if (!CheckPassword()) return;
  // Taken once and after the password prompt: the time typing takes does not make it stale, and
  // the date and the time come from the same moment even around midnight. SetClock gets hours and
  // minutes but no seconds.
  const QDateTime now = QDateTime::currentDateTime();
  session_->ExchangeTimeOut = ExchangeTimeOut;
  // A false result skips the success message below.
  if (!devkit::SendWrite(kWehrle2Clock, [&] {
        return session_->SetClock(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                                  now.time().minute());
      }))
    return;
  foundation::MessageBoxCaption("ВНИМАНИЕ", "Время установлено...", MB_OK);
}

// Counters are numbered from 1 here and from 0 in the session, so counter 16 is Inputs[15]. The
// range is tested first, which means a wrong number never brings up the password prompt. The
// present value, in pulses, is offered as the starting one, and the closing renew reads the
// recorder again.
void TWehrle2::EditCounter(int k) {
  if (k < 1 || k > 16 || !CheckPassword()) return;
  uint32_t number = 0;
  if (!AskWehrleNumber("Счетчик " + std::to_string(k), "Введите значение в импульсах...",
                       session_->Inputs[static_cast<size_t>(k - 1)].counter, &number))
    return;
  session_->ExchangeTimeOut = ExchangeTimeOut;
  session_->WriteCounter(k - 1, number);
  SpeedButtonRenewClick();
}

void TWehrle2::mCntClearClick() {
  if (!CheckPassword()) return;
  session_->ExchangeTimeOut = ExchangeTimeOut;
  // The braces value-initialize the array, so all sixteen counters are sent as zero.
  session_->WriteCounters(std::array<uint32_t, 16>{});
  SpeedButtonRenewClick();
}

// Asks about each transmitter that already has this address, putting its number into the question,
// and the first refusal ends the check. Address 0 is exempt, so several transmitters may hold it.
// The transmitter being edited is compared too: entering its own present address again also brings
// up the question.
bool TWehrle2::DuplicateAllowed(uint32_t v, const char* question) {
  const uint16_t low = static_cast<uint16_t>(v);
  for (int i = 1; i <= 8; ++i) {
    if (low == 0 || session_->Transmitters[static_cast<size_t>(i - 1)].address != low) continue;
    if (Wehrle2Ask(Wehrle2Format(question, i)) != IDYES) return false;
  }
  return true;
}

// The common last step of both ways to set an address. It takes j from 1 to 8, passes j-1 to the
// session and then renews the window.
void TWehrle2::WriteTransmitterAddress(int j, uint32_t v) {
  session_->ExchangeTimeOut = ExchangeTimeOut;
  session_->WriteTransmitter(j - 1, static_cast<uint16_t>(v));
  SpeedButtonRenewClick();
}

void TWehrle2::EditTransmitter(int j) {
  if (j < 1 || j > 8 || !CheckPassword()) return;
  uint32_t number = 0;
  if (!AskWehrleNumber("Передатчик " + std::to_string(j), "Введите адрес передатчика...",
                       session_->Transmitters[static_cast<size_t>(j - 1)].address, &number))
    return;
  // A transmitter address is 16 bits: a larger number is refused with the
  // range, never sent as its low half (70000 is not transmitter 4464).
  if (number > 0xFFFF) {
    foundation::MessageBoxText("Адрес передатчика: " + foundation::FieldRangeMessage(std::to_string(number), 0, 65535),
                               MB_OK | MB_ICONERROR);
    return;
  }
  if (!DuplicateAllowed(number,
                        "Внимание! Значение введенного адреса совпадает с адресом передатчика %d. Продолжить установку?"))
    return;
  WriteTransmitterAddress(j, number);
}

// The address comes as text from the scan list. The overwrite is confirmed first, then the text is
// converted, and text that is not a number ends the call with nothing written. The duplicate check
// comes last, so the operator may have to answer two questions or more.
void TWehrle2::SetTransmitterFromScan(int j, const std::string& address_text) {
  if (j < 1 || j > 8 || !CheckPassword()) return;
  if (Wehrle2Ask(Wehrle2Format("Внимание! Адрес передатчика %d запипишется значением %s. Продолжить?", j,
                               address_text)) != IDYES)
    return;
  uint32_t number = 0;
  if (!WehrleTypedNumber(address_text, &number)) return;
  if (!DuplicateAllowed(number,
                        "Внимание! Значение выбранного адреса совпадает с адресом передатчика %d. Продолжить установку?"))
    return;
  WriteTransmitterAddress(j, number);
}

void TWehrle2::mScanClick(bool on) {
  session_->ExchangeTimeOut = ExchangeTimeOut;
  // The label follows the session's ScanOn and changes only after a successful command, so a
  // failed one leaves the last shown mode.
  if (session_->SetScan(on)) lModeScan->setText(session_->ScanOn ? "Вкл" : "Выкл");
}

void TWehrle2::mScanResultClick() {
  session_->ExchangeTimeOut = ExchangeTimeOut;
  // Without an answer no dialog opens. With one, the dialog gets this window as its owner and so
  // refreshes through the same session.
  if (!session_->QueryScanResult()) return;
  TScanResult dialog(this);
  dialog.FillList(session_->ScanAnswer);
  foundation::ExecModal(dialog);
}

void TWehrle2::mMonValuesClick() {
  // Declared outside the block so that the result outlives the wait cursor, which is gone before
  // the table is shown or the method returns.
  bool read = false;
  {
    TWaitCursor wait;
    session_->ExchangeTimeOut = ExchangeTimeOut;
    read = session_->ReadMonthly();
  }
  if (!read) return;
  TfMonValues dialog(this);
  dialog.FillGrid(*session_);
  foundation::ExecModal(dialog);
}

void TWehrle2::StringGrid1DblClick() {
  const int row = StringGrid1->currentRow();
  const int column = StringGrid1->currentColumn();
  // Addresses stand on the odd rows only, so a double click on row 7 in column 1 edits transmitter
  // 4, and on row 8 it does nothing. In column 3 each row is its own counter: row 7 edits counter
  // 7, the cold one of transmitter 4.
  if (column == 1 && row >= 1 && row <= 15 && row % 2 == 1) EditTransmitter((row + 1) / 2);
  if (column == 3 && row >= 1 && row <= 16) EditCounter(row);
}
