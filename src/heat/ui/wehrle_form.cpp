/*
 * Runs the window that polls, edits and writes a Wehrle meter, the dialog that searches for meter
 * addresses, and the input and setup helpers around them. A timer tick passes through
 * PollWehrleTick to the session, and Refresh then shows what the session holds. Menu edits change
 * the session's values, and separate menu items send them. The search runs on its own thread,
 * which the dialog follows through shared flags and counters. Poll and search use the same
 * connection, so the poll timer is stopped while a search dialog is open.
 */
#include "heat/ui/wehrle_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "devkit/device_write.h"
#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/wait_cursor.h"
#include "link/serial_log.h"
#include "platform/safe_file.h"
#include "platform/ticks.h"
#include "services/current_connection.h"

namespace {
// Names the clock write that SpeedButtonSetTimeClick passes to devkit::SendWrite.
DEVKIT_WRITE_ACTION(kWehrleClock, "heat", "wehrle1_clock", "Прибор Wehrle", "Установить время");
}  // namespace

namespace {

// The poll runs once at a time in all Wehrle windows.
bool wehrle_polling = false;

}  // namespace

// The name serves as settings section, caption, export sheet and journal name, so windows with
// different names keep these apart. Name "Wehrle" with address "12" gives the caption "Wehrle
// (Адрес = 12)" and the journal "Wehrle.log". Grid rows and panel width are left to the caller, as
// the TWehrle constructor shows.
heat::HeatWindowSetup WehrleWindowSetup(const std::string& name, const std::string& address_text) {
  heat::HeatWindowSetup setup;
  setup.section = name;
  setup.caption = name + "  (Адрес = " + address_text + ")";
  setup.panel_widths = {300, 300, 50};
  setup.speeds = {{"m300", "300", 1},  {"m600", "600", 2},   {"m1200", "1200", 3},
                  {"m2400", "2400", 4}, {"m4800", "4800 ", 5}, {"m9600", "9600", 6}};
  setup.default_baud = 4;
  setup.default_timeout = 1000;
  setup.timeout_key = "FindTimeOut";
  setup.sheet_name = name;
  setup.log_file = name + ".log";
  setup.log_item = "Вести журнал обмена  (\"" + name + ".log\")";
  setup.log_view_caption = "Журнал обмена с прибором " + name;
  return setup;
}

// The timer is stopped before the box opens because a modal box runs its own event loop, in which
// further ticks could fire. It is not restarted here, so polling rests after an error until
// something else starts the timer.
void ReportWehrleError(heat::THeatMeterWindow& window, const std::string& text) {
  window.Timer1->stop();
  window.SetPanel(1, text);
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONERROR);
}

// The number is held in 64 bits until the range check, so 4294967296 is refused instead of
// wrapping to 0 in the cast. On refusal *value is left untouched.
bool WehrleTypedNumber(const std::string& text, uint32_t* value) {
  int64_t number = 0;
  if (!heat::WehrleNumber(text, &number) || number < 0 || number > 0xFFFFFFFFll) {
    // The typed text goes in as an argument to "%s", so a percent sign in it is not read as a
    // format.
    ShowErrorMessage("%s", ("'" + text + "' не является целым числом").c_str());
    return false;
  }
  *value = static_cast<uint32_t>(number);
  return true;
}

bool AskWehrleNumber(const std::string& caption, const char* prompt, uint32_t current, uint32_t* value) {
  std::string text = std::to_string(current);
  if (InputStringWithPrompt(caption, prompt, text, 0, 0, false, false) != IDOK) return false;
  return WehrleTypedNumber(text, value);
}

// The upper limit is tested before the cast, so the number fits an int. Negative input falls under
// 50 and also gives 200: -5 and 49 both become 200, while 50 stays 50.
void AskWehrleTimeOut(int* timeout) {
  std::string value = std::to_string(*timeout);
  if (InputStringWithPrompt("Введите таймаут 10-2000 (млсек)", "Таймаут", value, 0, 0, false, false) != IDOK) return;
  int64_t number = 0;
  if (!heat::WehrleNumber(value, &number) || number > 100000) return;
  *timeout = number < 50 ? 200 : static_cast<int>(number);
}

// The search object is made here but does not get its range yet: WehrleSearchFrom sets that and
// calls Resume() once the dialog is built.
TFWhFind::TFWhFind(QWidget* owner, TZVDConnection* connection)
    : ormix_dialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint),
      search_(std::make_unique<heat::WehrleSearch>(connection)) {
  setObjectName("FWhFind");
  setWindowTitle("Поиск приборов Wehrle");
  setModal(true);
  resize(300, 360);
  auto* root = new QVBoxLayout(this);
  Label1 = new QLabel("Выполняется поиск приборов Wehrle", this);
  Label1->setObjectName("Label1");
  root->addWidget(Label1);
  CGauge1 = new QProgressBar(this);
  CGauge1->setObjectName("CGauge1");
  root->addWidget(CGauge1);
  auto* current = new QHBoxLayout;
  current->addWidget(new QLabel("Текущий  адрес поиска:", this));
  LabelCurAdr = new QLabel("0000", this);
  LabelCurAdr->setObjectName("LabelCurAdr");
  QFont bold("Arial");
  bold.setBold(true);
  LabelCurAdr->setFont(bold);
  current->addWidget(LabelCurAdr, 1);
  root->addLayout(current);
  root->addWidget(new QLabel("Найдены адреса:", this));
  ListBoxFound = new QListWidget(this);
  ListBoxFound->setObjectName("ListBoxFound");
  ListBoxFound->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  pmSave = PopupMenu1->addAction("Сохранить в файл");
  pmSave->setObjectName("pmSave");
  connect(pmSave, &QAction::triggered, this, [this] { pmSaveClick(); });
  connect(ListBoxFound, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(ListBoxFound->mapToGlobal(at)); });
  root->addWidget(ListBoxFound, 1);
  auto* bottom = new QWidget(this);
  bottom->setObjectName("Panel1");
  bottom->setFixedHeight(41);
  BitBtnBreak = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "      Прервать", bottom);
  BitBtnBreak->setObjectName("BitBtnBreak");
  BitBtnBreak->setGeometry(0, 8, 120, 25);
  connect(BitBtnBreak, &QPushButton::clicked, this, [this] { BitBtnBreakClick(); });
  root->addWidget(bottom);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // Ticks arrive only when an event loop runs, by which time WehrleSearchFrom has filled in the
  // search range.
  Timer1->start();
  // A found address reaches the list on the window's thread.
  QPointer<QListWidget> list = ListBoxFound;
  search_->Found = [list](uint32_t address) {
    // Found may be called on the search thread, and widgets may be touched only on the GUI thread,
    // hence the queued call. The QPointer is tested when the call finally runs, as the list may
    // have been destroyed in between.
    QMetaObject::invokeMethod(
        list, [list, address] {
          if (list) list->addItem(QString::number(address));
        },
        Qt::QueuedConnection);
  };
}

// Covers a dialog destroyed without a close event. After a normal close this is the second call,
// so TerminateAndWait must tolerate being repeated. The thread has to end before the search object
// and the list go.
TFWhFind::~TFWhFind() { search_->TerminateAndWait(); }

void TFWhFind::showEvent(QShowEvent* event) {
  // The range is read on showing, not in the constructor, because Start and End are set between
  // the two.
  CGauge1->setRange(static_cast<int>(search_->Start.load()), static_cast<int>(search_->End.load()));
  // QProgressBar ignores a value outside its range, so Current is capped at End to let the gauge
  // reach its full length.
  CGauge1->setValue(static_cast<int>(std::min(search_->Current.load(), search_->End.load())));
  LabelCurAdr->setText(QString::number(search_->Current.load()));
  QDialog::showEvent(event);
}

// Closing takes two steps: BitBtnBreakClick only raises Break, and a later tick closes the dialog
// once Done is set as well. While Break is unset Done is not looked at, so a search that has run
// to its end does not close the dialog here and the found addresses can still be saved.
void TFWhFind::Timer1Timer() {
  if (!search_->Break.load()) {
    CGauge1->setValue(static_cast<int>(std::min(search_->Current.load(), search_->End.load())));
    LabelCurAdr->setText(QString::number(search_->Current.load()));
  } else if (search_->Done.load()) {
    Timer1->stop();
    close();
  }
}

void TFWhFind::BitBtnBreakClick() { search_->SetBreak(); }

// The timer goes first so that no later tick calls close() again. Waiting for the thread here
// keeps it off the connection when the modal call returns and polling resumes; the window does not
// respond during the wait.
void TFWhFind::closeEvent(QCloseEvent* event) {
  Timer1->stop();
  search_->TerminateAndWait();
  QDialog::closeEvent(event);
}

// Keeps the button centred, since its panel has no layout of its own: in a panel 300 wide the
// button of 120 lands at x = 90.
void TFWhFind::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (QWidget* panel = BitBtnBreak->parentWidget())
    BitBtnBreak->move((panel->width() - BitBtnBreak->width()) / 2, BitBtnBreak->y());
}

// Writes one address per line in list order; an empty list gives an empty file. A cancelled dialog
// or an empty file name ends the method without writing.
void TFWhFind::pmSaveClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.caption = "SaveDialog1";
  request.text = "Текстовый файл|*.txt";
  request.value = "txt";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string text;
  for (int i = 0; i < ListBoxFound->count(); ++i) text += ListBoxFound->item(i)->text().toStdString() + "\n";
  if (!sys::WriteFileAtomically(answer.value, text)) ShowErrorMessage("Не удалось записать файл %s", answer.value.c_str());
}

// The base class needs its complete setup before this constructor's body runs, so a lambda called
// on the spot adds the row count and panel width to the shared setup.
TWehrle::TWehrle(QWidget* owner, const std::string& address_text, uint8_t port)
    : heat::THeatMeterWindow(owner, [&] {
        heat::HeatWindowSetup setup = WehrleWindowSetup("Wehrle", address_text);
        setup.grid_rows = heat::kWehrleRows;
        setup.panel_width = 121;
        return setup;
      }()) {
  // Checked before the session is built from the same text, so a refused address never gets a
  // session.
  devkit::RefuseOpeningTextUnless(heat::WehrleAddressFromText(address_text).has_value(),
                                  heat::WehrleAddressRefusal(address_text));
  session_ = std::make_unique<heat::WehrleSession>(CurrentConnection, this, Log(), port, address_text);
  QFont small = font();
  small.setPixelSize(10);
  setFont(small);
  Panel1->setFixedHeight(24);
  CheckBoxAuto->setGeometry(12, 4, 181, 17);
  SpeedButtonRenew->setGeometry(6, 10, 108, 75);
  SpeedButtonSetTime = AddSpeedButton("SpeedButtonSetTime", "Установить время", 88, 74, QStyle::SP_BrowserReload);
  SpeedButtonSetTime->setGeometry(6, 88, 108, 74);
  connect(SpeedButtonSetTime, &QToolButton::clicked, this, [this] { SpeedButtonSetTimeClick(); });
  SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть окно", 166, 75, QStyle::SP_DialogCloseButton);
  SpeedButtonClose->setGeometry(6, 166, 108, 75);
  // The frame's settings menu gives way to "Поиск", "Установить" and
  // "Скорость".
  mSettings->menuAction()->setVisible(false);
  mSearch = MainMenu1->addMenu("Поиск");
  mSearch->setObjectName("mSearch");
  mSearchStart = mSearch->addAction("Начать  поиск с адреса...");
  mSearchStart->setObjectName("mSearchStart");
  mSearchStart->setShortcut(QKeySequence(Qt::Key_F2));
  connect(mSearchStart, &QAction::triggered, this, [this] { mSearchStartClick(); });
  mTo = mSearch->addAction("Таймаут");
  mTo->setObjectName("mTo");
  connect(mTo, &QAction::triggered, this, [this] { mToClick(); });
  mSet = MainMenu1->addMenu("&Установить");
  mSet->setObjectName("mSet");
  mCntClear = mSet->addAction("Обнулить счетчики");
  mCntClear->setObjectName("mCntClear");
  connect(mCntClear, &QAction::triggered, this, [this] { mCntClearClick(); });
  QMenu* readings = mSet->addMenu("Показания");
  readings->setObjectName("mCnt");
  // Tags run from 0 to 7 and index the session's inputs, while captions and object names count
  // from 1: tag 0 is "mCnt1". The lambda copies the tag because the loop variable is gone when the
  // item is chosen.
  for (int tag = 0; tag < 8; ++tag) {
    QAction* item = readings->addAction(QString::fromUtf8("Cчетчика ") + QString::number(tag + 1));
    item->setObjectName(QString("mCnt%1").arg(tag + 1));
    connect(item, &QAction::triggered, this, [this, tag] { EditCounter(tag); });
    CounterItems.push_back(item);
  }
  mSetCnt = mSet->addAction("Записать показания в счетчики");
  mSetCnt->setObjectName("mSetCnt");
  connect(mSetCnt, &QAction::triggered, this, [this] { mSetCntClick(); });
  QMenu* corrections = mSet->addMenu("Коррекция");
  corrections->setObjectName("mCor");
  for (int tag = 0; tag < 8; ++tag) {
    QAction* item = corrections->addAction(QString::fromUtf8("Счетчика ") + QString::number(tag + 1));
    item->setObjectName(QString("mCor%1").arg(tag + 1));
    connect(item, &QAction::triggered, this, [this, tag] { mCor1Click(tag); });
    CorrectionItems.push_back(item);
  }
  mSaveCor = mSet->addAction("Записать коррекцию в счетчики");
  mSaveCor->setObjectName("mSaveCor");
  connect(mSaveCor, &QAction::triggered, this, [this] { mSaveCorClick(); });
  mChClass = mSet->addAction("Изменить класс счетчика");
  mChClass->setObjectName("mChClass");
  connect(mChClass, &QAction::triggered, this, [this] { mChClassClick(); });
  mSaveClass = mSet->addAction("Записать класс счетчика");
  mSaveClass->setObjectName("mSaveClass");
  // Shares its handler with mSaveCor, so either item sends the same WriteCorrections.
  connect(mSaveClass, &QAction::triggered, this, [this] { mSaveCorClick(); });
  mSpeed = MainMenu1->addMenu("&Скорость");
  mSpeed->setObjectName("mSpeed");
  // These are the frame's own actions, not copies, so their checked state is the one the poll
  // reads through CheckedSpeed.
  for (QAction* item : SpeedItems) mSpeed->addAction(item);
  AddLogMenu();
  FormCreate();
  // A short interval for the first tick only; PollWehrleTick then sets 6000 or 1000 ms.
  Timer1->setInterval(50);
}

TWehrle::~TWehrle() = default;

// Row 0 is left out, so the result has kWehrleRows - 1 names and its element 0 belongs to row 1.
std::vector<std::string> TWehrle::RowNames() const {
  std::vector<std::string> names;
  for (int row = 1; row < heat::kWehrleRows; ++row) names.push_back(heat::WehrleRowName(row));
  return names;
}

void TWehrle::ReportError(const std::string& text) { ReportWehrleError(*this, text); }

// Refresh runs twice per poll: first when DataFresh has just been cleared, so old values show as
// stale, then after the exchange. The second runs on failure too, which is why the result is
// ignored. A tick that finds another window polling returns at once and leaves its own timer
// running for another try.
void TWehrle::Tick() {
  PollWehrleTick(
      *this, *session_, &wehrle_polling, "Запрос параметров прибора Wehrle...", [this] { Refresh(); },
      [this](bool) { Refresh(); });
}

void TWehrle::SpeedButtonSetTimeClick() {
  // Date and time come from one reading of the clock, so a click around midnight cannot pair the
  // old date with the new time. Seconds are not passed on: 14:05:40 is sent as 14 and 5.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  // The session keeps its own time-out, which may lag behind a value entered under "Таймаут" since
  // the last poll; each write handler therefore copies it first.
  session_->ExchangeTimeOut = ExchangeTimeOut;
  if (!devkit::SendWrite(kWehrleClock, [&] {
        return session_->SetClock(date.year(), date.month(), date.day(), time.hour(), time.minute());
      }))
    return;
  Refresh();
  foundation::MessageBoxCaption("ВНИМАНИЕ", "Время установлено...", MB_OK);
}

// Expects a tag of 0..7, used unchecked as an index. The typed number goes into the session and
// shows after Refresh; mSetCntClick is the step that writes the counters.
void TWehrle::EditCounter(int tag) {
  uint32_t number = 0;
  if (!AskWehrleNumber("Счетчик " + std::to_string(tag + 1), "Введите значение в импульсах...",
                       session_->Inputs[static_cast<size_t>(tag)].counter, &number))
    return;
  session_->EditCounter(tag, number);
  Refresh();
}

void TWehrle::mCntClearClick() {
  session_->ClearCounters();
  Refresh();
}

void TWehrle::mSetCntClick() {
  session_->ExchangeTimeOut = ExchangeTimeOut;
  session_->WriteCounters();
  Refresh();
}

// The correction's counterpart of EditCounter, with the same tag range; mSaveCorClick does the
// writing.
void TWehrle::mCor1Click(int tag) {
  uint32_t number = 0;
  if (!AskWehrleNumber("Коррекция " + std::to_string(tag + 1), "Введите значение коррекции...",
                       session_->Inputs[static_cast<size_t>(tag)].correction, &number))
    return;
  session_->EditCorrection(tag, number);
  Refresh();
}

void TWehrle::mChClassClick() {
  session_->ToggleClass();
  Refresh();
}

// Only a successful write goes on to the 100 ms pause and the renewal. After a failed one the
// window stays as it was.
void TWehrle::mSaveCorClick() {
  session_->ExchangeTimeOut = ExchangeTimeOut;
  if (!session_->WriteCorrections()) return;
  sys::Sleep(100);
  SpeedButtonRenewClick();
}

void TWehrle::mSearchStartClick() { WehrleSearchFrom(this, session_->Address, &ExchangeTimeOut, Timer1); }

void WehrleSearchFrom(QWidget* owner, uint32_t address, int* timeout, QTimer* poll_timer) {
  // Offers the address after the current one: from 100 the prompt shows 101, and accepting it
  // searches 101 to 5101.
  std::string value = std::to_string(address + 1);
  if (InputStringWithPrompt("Ввод начального адреса", "Задайте начальный адрес поиска", value, 0, 0, false, false) !=
      IDOK)
    return;
  int64_t start = 0;
  // The upper limit leaves room for the 5000 added below: the highest start, 4294962295, gives an
  // End of 4294967295, the largest 32-bit value.
  if (!heat::WehrleNumber(value, &start) || start < 0 || start > 0xFFFFFFFFll - 5000) {
    ShowErrorMessage("%s", ("'" + value + "' не является целым числом").c_str());
    return;
  }
  if (*timeout < 50) *timeout = 200;
  // The search and the poll share the connection: the poll waits until the
  // search window closes.
  const bool polling = poll_timer->isActive();
  // The timer's state has to be read before this stop, or the check at the end would find it idle
  // every time.
  poll_timer->stop();
  {
    // The inner block destroys the dialog, and with it the search, before the poll timer can start
    // again.
    auto find = std::make_unique<TFWhFind>(owner, CurrentConnection);
    // Only a TWehrle owner has this pointer; for other owners the cast gives null and the step is
    // skipped. It is cleared after the modal call, before the dialog is destroyed, so it does not
    // dangle.
    if (auto* wehrle = dynamic_cast<TWehrle*>(owner)) wehrle->FWhFind = find.get();
    heat::WehrleSearch& search = find->Search();
    search.Start = static_cast<uint32_t>(start);
    search.Current = static_cast<uint32_t>(start);
    search.End = static_cast<uint32_t>(start) + 5000;
    search.TimeOut = *timeout;
    // Resume comes after the range and time-out are set, so the thread starts with the final
    // values.
    search.Resume();
    foundation::ExecModal(*find);
    if (auto* wehrle = dynamic_cast<TWehrle*>(owner)) wehrle->FWhFind = nullptr;
  }
  // A timer that was already at rest, for example after an error report, stays at rest.
  if (polling) poll_timer->start();
}

void TWehrle::mToClick() { AskWehrleTimeOut(&ExchangeTimeOut); }
