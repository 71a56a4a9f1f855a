/*
 * Polls a CC101 electricity meter into a two-column grid and searches for meters by address, in
 * steps driven by one timer. A tick goes either to a poll, which sends the chosen requests in turn
 * and writes the decoded answers to the grid, or to one step of the search. Both use the session's
 * MeterAddress: the search walks it, so the menu items that set an address are refused meanwhile.
 * The session hands its errors back through a callback into the window. The step texts and the
 * read flags share one index, the step number minus one, and must be changed together.
 */
#include "electricity/ui/cc101_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "link/serial_log.h"
#include "services/current_connection.h"

TFCC101* FCC101 = nullptr;

namespace {

constexpr const char* kCc101Section = "FCC101";
constexpr int kCc101Rows = 25;

// Indexed by grid row minus one, not by step: there are 25 rows for 20 steps, because one step's
// answer may fill several rows.
const char* const kCc101RowCaptions[kCc101Rows] = {
    "Тип прибора", "Заводской номер", "Дата выпуска", "Версия программы", "Сетевой адрес",
    "Идентификатор пользователя", "Конфигурация порта связи", "Коэф. телеметрии", "Коэффициент KI",
    "Коэффициент KU", "Идентификационный номер устройства", "Суммарная накопленная энергия",
    "Мгновенная активная мощность", "Мгновенная реактивная мощность", "Напряжение", "Ток",
    "Коэффициент мощности", "Частота сети", "Конфигурация электросчетчика", "Разрешенные тарифы",
    "Разрешенные направления", "Квадрант", "Тариф", "Сезон", "Батарея"};

// Indexed by step number minus one, in the order BuildRequest numbers the steps. Step 5, the
// network address, is entry 4.
const char* const kCc101StepJournal[electricity::kCc101Steps] = {
    "Чтение типа прибора...", "Чтение заводского номера счетчика...", "Чтение даты выпуска...",
    "Чтение версии программы...", "Чтение сетевого адреса...", "Чтение идентификатора пользователя...",
    "Чтение конфигурации порта связи...", "Чтение Кпр. телеметрии (имп/кВт*ч)...", "Чтение коэффициента KI...",
    "Чтение коэффициента KU...", "Чтение Идентификационного номера устройства...",
    "Чтение суммарной накопленной энергии...", "Чтение мгновенной активной мощности...",
    "Чтение мгновенной реактивной мощности...", "Чтение напряжения...", "Чтение тока...",
    "Чтение коэффициента мощности...", "Чтение частоты сети...", "Чтение конфигурации...",
    "Чтение текущих параметров..."};

// Same index as ReadFlags: item i of the dialog's list switches step i + 1, so a caption moved
// here alone would switch the wrong step.
const char* const kCc101CmdItems[electricity::kCc101Steps] = {
    "Тип прибора", "Заводской номер", "Дата выпуска", "Версия программы", "Сетевой адрес",
    "Идентификатор пользователя", "Конфигурация порта связи", "Коэф. телеметрии", "Коэффициент KI",
    "Коэффициент KU", "Идентификационный номер устройства", "Суммарная накопленная энергия",
    "Мгновенная активная мощность", "Мгновенная реактивная мощность", "Напряжение", "Ток",
    "Коэффициент мощности", "Частота сети", "Конфигурация электросчетчика", "Квадрант, тариф, сезон, батарея"};

electricity::MeterWindowSetup Cc101Setup() {
  electricity::MeterWindowSetup setup;
  setup.section = kCc101Section;
  // The journal file has always been named with two Cyrillic letters С.
  setup.log_file = "СС101.log";
  setup.log_item = "Вести журнал обмена с электросчетчиком CC101 (\"CC101.log\")";
  setup.log_view_caption = "Журнал обмена с электросчетчиком CC101";
  setup.log_menu_caption = "&Журнал обмена";
  setup.timeout_key = "ExchangeTimeOut";
  setup.default_timeout = 500;
  // A stored time-out is used as stored (only the dialog raises one below
  // 50), as long as it is a wait at all.
  setup.min_timeout = 1;
  setup.sheet_name = "CC101";
  setup.panel_widths = {300, 200, 150, 50};
  setup.message_panel = 1;
  setup.grid_columns = 2;
  // One row more than the captions: row 0 holds the heads and the values take rows 1 to 25.
  setup.grid_rows = kCc101Rows + 1;
  setup.column_widths = {330, 200};
  setup.heads = {" Параметр", " Значение"};
  return setup;
}

void Cc101Box(const std::string& caption, const std::string& text, unsigned flags) {
  foundation::MessageBoxCaption(caption, text, flags);
}

// The serial number (or network address) typed when the window is opened:
// one whole decimal number of up to 15 digits; any other text is refused
// with the range and no window is made.
constexpr long long kCc101LastSerial = 999999999999999;

long long Cc101SerialNumber(const std::string& text) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, kCc101LastSerial);
  // The constructor calls this before it takes the connection, so a refused text leaves no held
  // connection behind, although ~TFCC101 does not run after a throw there.
  if (!value) throw std::invalid_argument(foundation::FieldRangeMessage(text, 0, kCc101LastSerial));
  return *value;
}

// Cuts blanks and control characters off both ends: " 123\r\n" stops at first = 1 and last = 4 and
// gives "123". A text of blanks alone gives an empty one. The casts to unsigned char matter: where
// char is signed, bytes of Cyrillic letters are negative and would be cut as if they were control
// characters.
std::string Cc101Trim(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

// The number of an input box entry within [min, max]; otherwise the entry
// is refused with its range.
std::optional<uint8_t> Cc101Entry(const std::string& text, int min, int max) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max);
  if (!value) {
    Cc101Box("ВНИМАНИЕ", foundation::FieldRangeMessage(text, min, max), MB_OK | MB_ICONWARNING);
    return std::nullopt;
  }
  // The cast loses nothing as long as callers keep their range within 0..255, as 0..255 and 1..254
  // do.
  return static_cast<uint8_t>(*value);
}

}  // namespace

TCC101Cmd::TCC101Cmd(QWidget* owner) : QDialog(owner) {
  setObjectName("CC101Cmd");
  setWindowTitle(foundation::U("Команды опроса электросчетчика \"CC101\""));
  resize(535, 421);
  auto* layout = new QVBoxLayout(this);
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName("CheckListBox1");
  // The items are added in step order, since SetFlags and GetFlags find a step by its row alone.
  for (const char* caption : kCc101CmdItems) {
    auto* item = new QListWidgetItem(foundation::U(caption), CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  layout->addWidget(CheckListBox1);
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ButtonOK);
  layout->addLayout(row);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TCC101Cmd::SetFlags(const std::array<bool, electricity::kCc101Steps>& flags) {
  for (int i = 0; i < electricity::kCc101Steps; ++i)
    CheckListBox1->item(i)->setCheckState(flags[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
}

// Writes over the whole array, so it is called only after the dialog was accepted; a dialog closed
// any other way leaves the caller's choice as it was.
void TCC101Cmd::GetFlags(std::array<bool, electricity::kCc101Steps>& flags) const {
  for (int i = 0; i < electricity::kCc101Steps; ++i)
    flags[static_cast<size_t>(i)] = CheckListBox1->item(i)->checkState() == Qt::Checked;
}

TFCC101::TFCC101(QWidget* owner, uint8_t channel, const std::string& serial_text)
    : TMeterWindow(owner, Cc101Setup()) {
  SerialText = Cc101Trim(serial_text);
  // Parsed before the connection is taken, because it may throw. As the address below, 255 stays
  // 255, while 256 is already a serial number and gives 56.
  const long long number = Cc101SerialNumber(SerialText);
  HoldCurrentConnection();
  // The callback holds a plain `this`; the session is owned by the window, so it must not be
  // handed to anything that outlives it.
  session_ = std::make_unique<electricity::Cc101Session>(CurrentConnection, channel, Log(),
                                                         [this](const std::string& text) { ReportError(text); });
  // Up to 255 the number is the address; a serial number gives its last
  // two decimal digits.
  session_->MeterAddress = static_cast<uint8_t>(number <= 255 ? number : number % 100);
  // Each new window starts with all the steps chosen.
  ReadFlags.fill(true);
  setWindowTitle(foundation::U("Электросчетчик «ГРАН-ЭЛЕКТРО СС101»"));
  resize(530 + 129 + 40, 26 * 22 + 120);

  SpeedButtonRenew = AddSpeedButton("SpeedButtonRenew", "Обновить", QStyle::SP_BrowserReload);
  SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть окно", QStyle::SP_DialogCloseButton);
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { Renew(); });
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QWidget::close);
  CGauge1 = new QProgressBar(Panel1);
  CGauge1->setObjectName("CGauge1");
  // The gauge shows the address itself, so its range is that of a one-byte address.
  CGauge1->setRange(0, 255);
  CGauge1->hide();
  Edit1 = new QLineEdit(Panel1);
  Edit1->setObjectName("Edit1");
  Edit1->setReadOnly(true);
  Edit1->hide();
  if (auto* box = qobject_cast<QBoxLayout*>(Panel1->layout())) {
    box->addWidget(CGauge1, 1);
    box->addWidget(Edit1, 1);
  }

  const auto add = &electricity::TMeterWindow::AddMenuItem;
  QMenu* file = MainMenu1->addMenu(foundation::U("&Файл"));
  mClose = add(file, "mClose", "Закрыть");
  connect(mClose, &QAction::triggered, this, &QWidget::close);
  QMenu* find = MainMenu1->addMenu(foundation::U("&Поиск"));
  find->setObjectName("mFind");
  mStartAdr = add(find, "mStartAdr", "Начать поиск с адреса...");
  mFullSearch = add(find, "mFullSearch", "Выполнить поиск по всем адресам...");
  mUseAdr0 = add(find, "mUseAdr0", "Обратиться по широковещательному адресу 0...");
  mAdr = add(find, "mAdr", "Обратиться по адресу...");
  connect(mStartAdr, &QAction::triggered, this, [this] { mStartAdrClick(); });
  connect(mFullSearch, &QAction::triggered, this, [this] { mFullSearchClick(); });
  connect(mUseAdr0, &QAction::triggered, this, [this] { mUseAdr0Click(); });
  connect(mAdr, &QAction::triggered, this, [this] { mAdrClick(); });
  QMenu* setup = MainMenu1->addMenu(foundation::U("&Настройка"));
  setup->setObjectName("mSetup");
  mStageCmd = add(setup, "mStageCmd", "Команды");
  mEcho = add(setup, "mEcho", "Ответ содержит байты запроса");
  mEcho->setCheckable(true);
  mTimeOut = add(setup, "mTimeOut", "Таймаут...");
  connect(mStageCmd, &QAction::triggered, this, [this] { mStageCmdClick(); });
  // Connected to toggled, not triggered, so a change of the tick made by code reaches the session
  // too.
  connect(mEcho, &QAction::toggled, this, [this](bool on) { session_->Echo = on; });
  connect(mTimeOut, &QAction::triggered, this, [this] { mTimeOutClick(); });
  AddLogMenu();

  LoadSettings();
  // Copied after LoadSettings, so that the session starts with the loaded time-out and not with
  // the value from before.
  session_->TimeOut = ExchangeTimeOut;
  ClearGrid();
}

// Releases the connection for a window destroyed without being closed. The global pointer is
// cleared only if it still names this window, since a newer one may have taken its place.
TFCC101::~TFCC101() {
  ReleaseConnection();
  if (FCC101 == this) FCC101 = nullptr;
}

// The timer stops first, so no further tick starts an exchange on a released connection. The
// session's time-out is copied back before the base class closes the window.
void TFCC101::FormClose() {
  Timer1->stop();
  ReleaseConnection();
  ExchangeTimeOut = session_->TimeOut;
  TMeterWindow::FormClose();
}

// The session's error callback, also used by Poll. The journal and the panel get the text in
// either mode, but a search stops before the box: silent addresses are normal there, and a box for
// one would hold up the walk.
void TFCC101::ReportError(const std::string& text) {
  if (Log()) Log()->write_text(text);
  SetPanel(1, text);
  if (Searching) return;
  ShowErrorBox(text);
}

// The grid takes ownership of the new item and deletes the one it replaces, so no pointer to an
// item may be kept across calls.
void TFCC101::SetValue(int row, const std::string& text) {
  StringGrid1->setItem(row, 1, new QTableWidgetItem(foundation::U(text)));
}

// Rewrites captions as well as values and marks the data as not fresh, so a poll that breaks off
// leaves DataFresh() false.
void TFCC101::ClearGrid() {
  for (int row = 1; row <= kCc101Rows; ++row) {
    StringGrid1->setItem(row, 0, new QTableWidgetItem(foundation::U(kCc101RowCaptions[row - 1])));
    SetValue(row, "");
  }
  data_fresh_ = false;
  StringGrid1->viewport()->update();
}

void TFCC101::Timer1Timer() {
  if (Searching) {
    SearchStep();
    return;
  }
  // A tick that comes while the timer is stopped starts no poll.
  if (Timer1->isActive()) Poll();
}

// One pass over the chosen steps. The first failed exchange ends it: the rows read so far stay,
// the data is not fresh and the timer stays stopped, because only a complete pass reaches
// RearmAfterPass.
void TFCC101::Poll() {
  electricity::Cc101Session& s = *session_;
  ClearGrid();
  // Stopped before processEvents below, which could otherwise deliver another tick and start a
  // second poll inside this one.
  Timer1->stop();
  SetPanel(0, "Чтение номер " + std::to_string(++ReadCount));
  SetPanel(1, "Запрос параметров счетчика...");
  SetPanel(2, "");
  SetPanel(3, "Адрес " + std::to_string(s.MeterAddress));
  StringGrid1->viewport()->update();
  QCoreApplication::processEvents();
  if (std::none_of(ReadFlags.begin(), ReadFlags.end(), [](bool on) { return on; })) {
    ReportError("Не заданы читаемые параметры...");
    return;
  }
  // Counted anew for each pass, since panel 2 shows the repeats of this pass alone.
  s.RetryCount = 0;
  s.TimeOut = ExchangeTimeOut;
  TWaitCursor wait;
  // Taken before OpenOrPurge, which may open the channel. The title and the journal heading are
  // thus written only by the pass that opened it, not at each repeat.
  const bool was_open = s.ChannelOpen;
  std::string name;
  if (!s.OpenOrPurge(&name)) return;
  if (!was_open) {
    setWindowTitle(foundation::U("Электросчетчик CC101 №" + SerialText + "  [" + name + "]"));
    if (Log()) {
      Log()->write_text("Электросчетчик CC101 №" + SerialText);
      Log()->write_text("Подключение: " + name);
    }
  }
  const char separator = foundation::SystemDecimalSeparator();
  for (int step = 1; step <= electricity::kCc101Steps; ++step) {
    // A step not chosen leaves its rows as ClearGrid made them: a caption with an empty value.
    if (!ReadFlags[static_cast<size_t>(step - 1)]) continue;
    if (Log()) Log()->write_text(kCc101StepJournal[step - 1]);
    s.BuildRequest(step);
    // Emptied before each exchange, so that bytes of the previous step are not decoded as part of
    // this one.
    s.Answer = CC101_ANSWER{};
    const electricity::Cc101Step* info = electricity::Cc101StepOf(step);
    if (!s.Exchange(8, info->length)) return;
    const std::vector<std::string> texts = electricity::Cc101DecodeStep(step, s.Answer, separator);
    // Texts of one step go to consecutive rows: three texts with first_row 19 would fill rows 19,
    // 20 and 21.
    for (size_t k = 0; k < texts.size(); ++k) SetValue(info->first_row + static_cast<int>(k), texts[k]);
  }
  data_fresh_ = true;
  SetPanel(1, "Данные получены...");
  if (Log()) Log()->write_text("Данные получены...");
  SetPanel(2, "Повторов: " + std::to_string(s.RetryCount));
  RearmAfterPass();
  StringGrid1->viewport()->update();
}

// Expects SavedAddress, MeterAddress and FullSearch to be set already. The 50 ms interval is for
// the walk only; whichever way the search ends, SearchStep sets it back to 1000.
void TFCC101::StartSearch() {
  ClearGrid();
  CGauge1->setValue(session_->MeterAddress);
  CGauge1->show();
  Searching = true;
  FoundList.clear();
  Timer1->setInterval(50);
  Timer1->start();
}

// Leaves the timer and the address alone, because the two ends of a search treat them differently.
void TFCC101::StopSearch() {
  Searching = false;
  CGauge1->hide();
}

// Asks one address per tick, so the window stays responsive between addresses. MeterAddress is one
// byte, and 255 + 1 wraps to 0, which marks the end: a walk from 250 asks 250 to 255 in six ticks
// and finishes on the seventh. Address 0 is therefore never asked here.
void TFCC101::SearchStep() {
  electricity::Cc101Session& s = *session_;
  if (s.MeterAddress != 0) {
    const std::string address = std::to_string(s.MeterAddress);
    SetPanel(0, "Поиск по адресу " + address);
    SetPanel(1, "Запрос параметров счетчика...");
    SetPanel(2, "Найдены:" + FoundList);
    SetPanel(3, "Адрес " + address);
    std::string name;
    bool answered = false;
    // A channel that does not open counts as no answer, and the walk goes on to the next address.
    if (s.OpenOrPurge(&name)) {
      if (Log()) Log()->write_text("Чтение сетевого адреса...");
      // Step 5 reads the network address, which the check below compares with the address asked.
      s.BuildRequest(5);
      s.Answer = CC101_ANSWER{};
      // Only the meter asked counts: a late answer of the address before,
      // come in while this one was waited for, carries its own address.
      answered = s.Exchange(8, 7) && s.Answer.buffer[0] == s.MeterAddress;
    }
    // The first meter found ends this kind of search. MeterAddress stays on it and the timer runs
    // on at 1000 ms, so a following tick polls the found meter; SavedAddress is not put back.
    if (answered && !FullSearch) {
      StopSearch();
      Timer1->setInterval(1000);
      Cc101Box("ВНИМАНИЕ", "Найден СС101 по сетевому адресу " + address, MB_OK);
      return;
    }
    // Builds a list such as "17,42", with no comma before the first address.
    if (answered) FoundList += (FoundList.empty() ? "" : ",") + address;
    ++s.MeterAddress;
    // Skipped after the wrap, so the gauge does not jump back to 0 at the end.
    if (s.MeterAddress != 0) CGauge1->setValue(s.MeterAddress);
    return;
  }
  StopSearch();
  Timer1->stop();
  Timer1->setInterval(1000);
  // The walk has passed 255: the address from before the search returns, and with the timer
  // stopped no poll follows.
  s.MeterAddress = SavedAddress;
  // A search for the first meter that reaches this point has found none and ends without a box.
  if (!FullSearch) return;
  if (!FoundList.empty()) {
    Edit1->setText(foundation::U(FoundList));
    Edit1->show();
    Cc101Box("Найдены адреса", FoundList, MB_OK);
  } else {
    // Hides the list an earlier full search may have left on show.
    Edit1->hide();
    Cc101Box("ВНИМАНИЕ", "Электросчетчики CC101 не обнаружены", MB_OK | MB_ICONWARNING);
  }
}

bool TFCC101::RefusedDuringSearch() {
  // The search walks the addresses with the meter address itself: another
  // address or search now would take its place mid-way.
  if (!Searching) return false;
  Cc101Box("ВНИМАНИЕ", "Идёт поиск электросчетчиков: дождитесь его окончания", MB_OK | MB_ICONWARNING);
  return true;
}

// A cancelled or refused entry changes nothing. An accepted one is polled by the next tick, a
// second later.
void TFCC101::mAdrClick() {
  if (RefusedDuringSearch()) return;
  std::string value = std::to_string(session_->MeterAddress);
  if (!electricity::AskValue("Ввод адреса", "Задайте адрес 0..255", value)) return;
  const std::optional<uint8_t> address = Cc101Entry(value, 0, 255);
  if (!address) return;
  session_->MeterAddress = *address;
  Timer1->setInterval(1000);
  Timer1->start();
}

void TFCC101::mUseAdr0Click() {
  if (RefusedDuringSearch()) return;
  session_->MeterAddress = 0;
  Timer1->setInterval(1000);
  Timer1->start();
}

void TFCC101::mStartAdrClick() {
  if (RefusedDuringSearch()) return;
  // Offers the address after the current one, so that a search can go on past a meter already
  // found: after 16 it offers 17.
  std::string value = std::to_string(session_->MeterAddress + 1);
  if (!electricity::AskValue("Ввод адреса", "Задайте адрес 1..254", value)) return;
  const std::optional<uint8_t> start = Cc101Entry(value, 1, 254);
  if (!start) return;
  // Saved only once the entry is accepted, and before the walk overwrites MeterAddress.
  SavedAddress = session_->MeterAddress;
  session_->MeterAddress = *start;
  FullSearch = false;
  StartSearch();
}

void TFCC101::mFullSearchClick() {
  if (RefusedDuringSearch()) return;
  SavedAddress = session_->MeterAddress;
  // Begins at 1, because SearchStep takes 0 for the end of the walk.
  session_->MeterAddress = 1;
  FullSearch = true;
  StartSearch();
}

void TFCC101::mTimeOutClick() {
  AskTimeout();
  session_->TimeOut = ExchangeTimeOut;
}

void TFCC101::mStageCmdClick() {
  TCC101Cmd dialog(this);
  dialog.SetFlags(ReadFlags);
  // A choice with no step at all is accepted here; Poll then reports it instead of reading.
  if (foundation::ExecModal(dialog) == QDialog::Accepted) dialog.GetFlags(ReadFlags);
}
