/*
 * Runs the M-Bus master window: it opens the port, resets or selects a meter, requests its class 2
 * data telegram by telegram and shows the decoded records in the grid. Several menu handlers do
 * not read the meter themselves but set the address or SkipReset and start Timer1, so that Tick
 * does the reading; while a search thread exists Tick looks after that instead. The handlers that
 * use the port return at once while search_ or busy_ is set, since thread and window share one
 * connection. PortOpen set to false makes the next exchange open the port again with the current
 * speed and parity. Settings and the address list are loaded in the constructor and written back
 * by FormClose.
 */
#include "heat/ui/mbus_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <optional>
#include <cstdio>
#include <utility>

#include "devkit/port_texts.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/text_hex.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/find_device_form.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "heat/mbus_records.h"
#include "heat/ui/mbus_dialogs.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "services/current_connection.h"

TFMbus* FMbus = nullptr;

namespace {

constexpr const char* kMbusSection = "FMbus";
// A meter that announces telegram after telegram is read at most this many
// times in one read.
constexpr int kMbusMaxTelegrams = 100;
// The byte counter of F2, one for the whole program.
int g_mbus_f2_counter = 0;

// The third value of each speed is the index used throughout: by SpeedIndex, by the bits of
// BaudMask and by the "Baud" key. default_baud 3 is therefore 2400.
heat::HeatWindowSetup MbusSetup() {
  heat::HeatWindowSetup setup;
  setup.section = kMbusSection;
  setup.caption = "M-BUS";
  setup.width = 774;
  setup.height = 581;
  setup.grid_rows = 45;
  setup.panel_widths = {300, 400, 50};
  setup.settings_menu_name = "N1";
  setup.settings_menu_caption = "Установки";
  setup.speeds = {{"m300", "300", 0},   {"m600", "600", 1},   {"m1200", "1200", 2},
                  {"m2400", "2400", 3}, {"m4800", "4800", 4}, {"m9600", "9600", 5}};
  setup.default_baud = 3;
  setup.default_timeout = 2000;
  setup.min_timeout = 10;
  setup.timeout_key = "TimeOut";
  setup.sheet_name = "M-bus";
  setup.csv_caption = "Экспорт в CSV - файл для Microsoft Excel и Open Office";
  setup.log_file = "Mbus.log";
  setup.log_item = "Вести журнал обмена (\"Mbus.log\")";
  setup.log_view_caption = "Журнал обмена по M-BUS";
  setup.esc_closes = true;
  setup.heads = {"Параметр[, ед]", "Значение", "Примечание DIF", "Примечание VIF"};
  setup.panel_width = 129;
  return setup;
}

// `digits` is a minimum width, not a limit: 10 with 2 digits gives "0A", 300 gives "12C".
std::string MbusHex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Removes spaces only, no tabs; a text of nothing but spaces becomes empty.
std::string MbusTrimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The answer time-out the box takes, in ms: from 10 up to the longest wait
// of a window (the exchange stands the window still while it waits).
constexpr int kMbusShortestTimeOutMs = 10;
// The same range as in the search dialog, whose time-out is taken over into ExchangeTimeOut; keep
// the two in step.
constexpr int kMbusLongestTimeOutMs = 60000;

void MbusBox(const std::string& text, unsigned flags) {
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, flags);
}

}  // namespace

TFMbus::TFMbus(QWidget* owner, const std::string& address_text, uint8_t port)
    : heat::THeatMeterWindow(owner, MbusSetup()), connection_(CurrentConnection), port_(port) {
  QFont font("Tahoma");
  font.setPointSize(10);
  setFont(font);
  // The link gets ReportError to pass its errors to, which is why the callers of an exchange test
  // its result and add no error box of their own.
  link_ = std::make_unique<heat::MbusLink>(connection_, Log(), [this](const std::string& text) { ReportError(text); });

  // "Файл": "Закрыть".
  mExit->setVisible(false);
  mClose = mFile->addAction("Закрыть");
  mClose->setObjectName("mClose");
  connect(mClose, &QAction::triggered, this, &QWidget::close);

  // "Установки": "Таймаут", the speeds, the parities, the reset kind and the
  // status-only switch.
  mSettings->removeAction(mTimeOut);
  // Puts the time-out entry in front of the speed menu.
  mSettings->insertAction(mBaud->menuAction(), mTimeOut);
  mSettings->insertSeparator(mBaud->menuAction());
  mTimeOut->setText("Таймаут");
  // Drops the connections this action already has to the window, so that only mTimeOutClickMbus
  // answers it.
  disconnect(mTimeOut, &QAction::triggered, this, nullptr);
  connect(mTimeOut, &QAction::triggered, this, [this] { mTimeOutClickMbus(); });
  mParity = mSettings->addMenu("Чётность");
  mParity->setObjectName("mParity");
  // The group is exclusive, so checking one parity unchecks the others.
  auto* parities = new QActionGroup(this);
  const char* const parity_items[4][2] = {
      {"mParityNo", "None"}, {"mParityEven", "Even"}, {"mParityOdd", "Odd"}, {"mParityMark", "Mark"}};
  // The position in the table is the value of ParityIndex and the bit number in ParityMask.
  for (int i = 0; i < 4; ++i) {
    QAction* action = mParity->addAction(parity_items[i][1]);
    action->setObjectName(parity_items[i][0]);
    action->setCheckable(true);
    parities->addAction(action);
    // The choice takes effect with the next exchange, when EnsurePort finds the port not open and
    // opens it with the new parity.
    connect(action, &QAction::triggered, this, [this, i] {
      PortOpen = false;
      ParityIndex = i;
    });
    ParityItems.push_back(action);
  }
  mSettings->addSeparator();
  mStart = mSettings->addMenu("Начальный сброс");
  mStart->setObjectName("mStart");
  auto* resets = new QActionGroup(this);
  mSND_NKE = mStart->addAction("SND_NKE C=0x40");
  mSND_NKE->setObjectName("mSND_NKE");
  mApplicationReset = mStart->addAction("SND_UD C=0x73 ApplicationReset");
  mApplicationReset->setObjectName("mApplicationReset");
  mApplicationResetParam = mStart->addAction("SND_UD C=0x73 ApplicationReset с параметром");
  mApplicationResetParam->setObjectName("mApplicationResetParam");
  // The kind of reset is not kept in a variable: SendReset and FormClose read it from these check
  // marks.
  for (QAction* action : {mSND_NKE, mApplicationReset, mApplicationResetParam}) {
    action->setCheckable(true);
    resets->addAction(action);
  }
  mSND_NKE->setChecked(true);
  connect(mApplicationResetParam, &QAction::triggered, this, [this] { mApplicationResetParamClick(); });
  mStatusOnly = mSettings->addAction("Сообщения только в статусной строке");
  mStatusOnly->setObjectName("mStatusOnly");
  mStatusOnly->setCheckable(true);

  // "Выполнить".
  mRun = MainMenu1->addMenu("Выполнить");
  mRun->setObjectName("mRun");
  // Adds an entry with its object name, shortcut and handler; an empty key sequence means no
  // shortcut.
  const auto run_item = [this](QMenu* menu, const char* name, const char* caption, QKeySequence key,
                               void (TFMbus::*handler)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    if (!key.isEmpty()) action->setShortcut(key);
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  N11 = mRun->addAction("Обновить");
  N11->setObjectName("N11");
  connect(N11, &QAction::triggered, this, [this] { SpeedButtonRenewClick(); });
  mRun->addSeparator();
  mComStart = run_item(mRun, "mComStart", "Инициализация посл.порта", Qt::Key_F3, &TFMbus::mComStartClick);
  mReset = run_item(mRun, "mReset", "Начальный сброс", Qt::Key_F4, &TFMbus::mResetClick);
  mReadUD2 = run_item(mRun, "mReadUD2", "Прочитать следующие данные класса 2 (REQ_UD2)", Qt::Key_F5,
                      &TFMbus::mReadUD2Click);
  mRun->addSeparator();
  pmChangeAdr = run_item(mRun, "pmChangeAdr", "Смена магистрального адреса (1-250)", {}, &TFMbus::pmChangeAdrClick);
  mRun->addSeparator();
  mMasterToSlave = run_item(mRun, "mMasterToSlave", "Запрос Master->Slave", Qt::Key_F6, &TFMbus::mMasterToSlaveClick);
  pmAskAdr = run_item(mRun, "pmAskAdr", "Прочитать текущий магистральный адрес", {}, &TFMbus::pmAskAdrClick);
  pmAskAdr->setVisible(false);

  // "&Поиск".
  mSearch = MainMenu1->addMenu("&Поиск");
  mSearch->setObjectName("mSearch");
  mByAdr = run_item(mSearch, "mByAdr", "По адресу", Qt::Key_F7, &TFMbus::mByAdrClick);
  mSearch->addSeparator();
  mBroadcastFind =
      run_item(mSearch, "mBroadcastFind", "По &широковещательному адресу 254", {}, &TFMbus::mBroadcastFindClick);
  mSearch->addSeparator();
  mFindAll = run_item(mSearch, "mFindAll", "Поиск", Qt::Key_F8, &TFMbus::mFindAllClick);

  // "Журнал обмена" with the detailed analysis.
  AddLogMenu();
  // Without a journal menu mParser stays null, so each use of it below is tested.
  if (mLogMenu) {
    mLogMenu->addSeparator();
    mParser = mLogMenu->addAction("Подробный  разбор ответов");
    mParser->setObjectName("mParser");
    mParser->setCheckable(true);
  }

  // The left panel's four buttons, the box under the grid.
  Panel1->setFixedHeight(40);
  CheckBoxAuto->move(40, 9);
  SpeedButtonRenew->setGeometry(8, 13, 113, 100);
  SpeedButton1 = AddSpeedButton("SpeedButton1", "Запрос", 119, 100, QStyle::SP_ArrowRight);
  SpeedButton1->setGeometry(8, 119, 113, 100);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { mMasterToSlaveClick(); });
  SpeedButtonFind = AddSpeedButton("SpeedButtonFind", "Поиск", 225, 100, QStyle::SP_FileDialogContentsView);
  SpeedButtonFind->setGeometry(8, 225, 113, 100);
  connect(SpeedButtonFind, &QToolButton::clicked, this, [this] { mFindAllClick(); });
  SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть", 331, 100, QStyle::SP_DialogCloseButton);
  SpeedButtonClose->setGeometry(8, 331, 113, 100);

  // The grid's pop-up menu after the exports.
  PopupMenu1->addSeparator();
  pmFont = PopupMenu1->addAction("Шрифт");
  pmFont->setObjectName("pmFont");
  connect(pmFont, &QAction::triggered, this, [this] { pmFontClick(); });
  PopupMenu1->addSeparator();
  pmToClipboard = PopupMenu1->addAction("Копировать строку в буфер обмена");
  pmToClipboard->setObjectName("pmToClipboard");
  connect(pmToClipboard, &QAction::triggered, this, [this] { pmToClipboardClick(); });
  pmCopyValue = PopupMenu1->addAction("Копировать значение в буфер обмена");
  pmCopyValue->setObjectName("pmCopyValue");
  connect(pmCopyValue, &QAction::triggered, this, [this] { pmCopyValueClick(); });

  FormCreate();
  const std::vector<int> widths = {224, 145, 143, 200};
  // The designed widths are set only while no column width is stored in the ini file.
  if (!ParamsIni || !ParamsIni->ValueExists(kMbusSection, "Col0"))
    for (int i = 0; i < 4; ++i) StringGrid1->setColumnWidth(i, widths[static_cast<size_t>(i)]);
  // CheckedBaud is negative when no speed is checked; index 3, 2400 baud, is then used.
  SpeedIndex = CheckedBaud() < 0 ? 3 : CheckedBaud();
  if (ParamsIni) {
    const std::string& s = kMbusSection;
    const heat::MbusChoices choices = heat::LoadMbusChoices(*ParamsIni, s);
    ParityIndex = choices.parity;
    ParityMask = choices.parity_mask;
    BaudMask = choices.baud_mask;
    if (mParser) mParser->setChecked(ParamsIni->ReadBool(s, "Parser", false));
    ResetParam = choices.reset_param;
    const int reset = choices.reset;
    (reset == 2 ? mApplicationResetParam : reset == 1 ? mApplicationReset : mSND_NKE)->setChecked(true);
    mStatusOnly->setChecked(ParamsIni->ReadBool(s, "StatusOnly", false));
    // The address list ends at the first empty value, which FormClose writes after the last
    // address.
    for (int i = 1;; ++i) {
      const std::string value = ParamsIni->ReadString(s, "Adr" + std::to_string(i), "");
      if (value.empty()) break;
      Addresses.push_back(value);
    }
    // Sorted as text, not as numbers: "10" and "100" come before "9".
    std::sort(Addresses.begin(), Addresses.end());
    QFont grid_font = StringGrid1->font();
    QColor color;
    // Without a stored font name the grid keeps the font it has.
    if (ParamsIni->ValueExists(s, "Font_Name")) {
      foundation::ReadFont(*ParamsIni, s, "Font", grid_font, color);
      StringGrid1->setFont(grid_font);
    }
  }
  // Has to follow the loading of ResetParam, whose value is part of the caption.
  mApplicationResetParam->setText(foundation::U(ResetParamCaption()));
  CheckPortMenus();
  // An address of the table that is no address is shown and not polled as
  // another one.
  if (!address_text.empty() && !ParseAddress(address_text))
    foundation::MessageBoxText(heat::MbusAddressRangeText(address_text), MB_OK | MB_ICONERROR);
  // One second passes between a menu choice and the read it starts; Read raises this to ten while
  // automatic reading is on.
  Timer1->setInterval(1000);
}

// The search thread's reports refer to this window, so the thread has to end before the members
// are destroyed.
TFMbus::~TFMbus() {
  StopSearch();
  // Cleared only if it points to this window; another one may have taken the variable over.
  if (FMbus == this) FMbus = nullptr;
}

std::string TFMbus::ResetParamCaption() const {
  return "SND_UD C=0x73 ApplicationReset с параметром 0x" + MbusHex(static_cast<unsigned>(ResetParam), 2);
}

// Brings the check marks in line with the indexes after loading or after a search. The speed index
// is tested against the list; the parity index is cut to its two low bits, which fits the four
// entries.
void TFMbus::CheckPortMenus() {
  if (SpeedIndex >= 0 && SpeedIndex < static_cast<int>(SpeedItems.size()))
    SpeedItems[static_cast<size_t>(SpeedIndex)]->setChecked(true);
  ParityItems[static_cast<size_t>(ParityIndex & 3)]->setChecked(true);
}

// Like a change of parity, this makes the next exchange open the port again. No checked speed, a
// negative result, becomes index 0.
void TFMbus::SpeedItemClicked() {
  PortOpen = false;
  SpeedIndex = std::max(0, CheckedBaud());
}

void TFMbus::WriteLog(const std::string& line) {
  if (Log()) Log()->write_text(line);
}

// Writes straight into Address and Identification, so a successful parse already changes the meter
// that the next read polls.
bool TFMbus::ParseAddress(const std::string& text) { return heat::MbusParseAddress(text, &Address, &Identification); }

// Keeps the list free of duplicates by comparing the text, so "5" and "005" would be two entries.
void TFMbus::AddAddress(const std::string& text) {
  if (std::find(Addresses.begin(), Addresses.end(), text) == Addresses.end()) Addresses.push_back(text);
}

void TFMbus::RemoveAddress(const std::string& text) {
  Addresses.erase(std::remove(Addresses.begin(), Addresses.end(), text), Addresses.end());
}

// The journal gets the error in any case. During a search nothing more happens; otherwise the
// timer is stopped first, so that automatic reading does not go on behind the message.
void TFMbus::ReportError(const std::string& text) {
  WriteLog(text);
  if (SearchRunning) return;
  Timer1->stop();
  SetPanel(1, text);
  if (!mStatusOnly->isChecked()) MbusBox(text, MB_OK | MB_ICONERROR);
}

// A speed index outside 0..5 becomes 5, 9600 baud. AdapterOpen counts speeds from 1, hence the +
// 1: index 3 is passed as 4.
bool TFMbus::OpenPort(int speed_index, int parity_index) {
  if (speed_index < 0 || speed_index > 5) speed_index = 5;
  parity_index &= 3;
  WriteLog("Установка посл.интерфейса: скорость=" + std::to_string(heat::MbusBaud(speed_index)) + " Четность: " +
           heat::MbusParityName(parity_index));
  if (connection_ &&
      connection_->AdapterOpen(port_, speed_index + 1, 0, heat::MbusParityCode(parity_index), 0)) {
    PortOpen = true;
    return true;
  }
  // A missing connection gets a text of its own and code 0, so the message below is formed the
  // same way in both cases.
  const std::string error = connection_ ? connection_->GetLastErrorText() : std::string("нет подключения");
  const int code = connection_ ? static_cast<int>(connection_->GetLastError()) : 0;
  ReportError(devkit::NamingPort("Ошибка подключения: " + error + " [" + std::to_string(code) + "]", connection_));
  return false;
}

// Describes the port as the adapter reports it, so it is called after a successful opening.
void TFMbus::ShowCaption() {
  const std::string port = connection_ ? connection_->AdapterDescribe(100) : std::string();
  const std::string caption = "Прибор адрес " + std::to_string(Address) + "  [" + port + "]";
  SetCaption(caption);
  WriteLog(caption);
}

// Does nothing while the port is still held, else opens it with the current settings and renews
// the caption. OpenPort reports a failure itself, so callers simply stop on false.
bool TFMbus::EnsurePort() {
  if (link_layer::AdapterPortHeld(PortOpen, connection_)) return true;
  if (!OpenPort(SpeedIndex, ParityIndex)) return false;
  ShowCaption();
  return true;
}

bool TFMbus::ExchangeRequest(heat::MBUS_FRAME request) {
  // Copied before every exchange, so a time-out changed in the menu applies from the next request
  // on.
  link_->TimeOut = ExchangeTimeOut;
  return link_->Exchange(request);
}

// Sends the kind of reset checked in the menu; with neither application reset checked it is the
// link reset.
bool TFMbus::SendReset(uint8_t address) {
  heat::MBUS_FRAME request;
  if (mApplicationResetParam->isChecked()) {
    request = heat::MbusApplicationResetParam(address, static_cast<uint8_t>(ResetParam));
  } else if (mApplicationReset->isChecked()) {
    request = heat::MbusApplicationReset(address);
  } else {
    request = heat::MbusLinkReset(address);
  }
  // A reset starts the frame count bit anew: the first data request after it goes out with the bit
  // set. This is done before the exchange, so it holds even if no answer comes.
  Fcb = true;
  return ExchangeRequest(request);
}

// A grid cell has no item until something is written to it, so the first text creates one and
// later texts reuse it.
void TFMbus::SetCell(int row, int column, const std::string& text) {
  const QString value = foundation::U(text);
  QTableWidgetItem* item = StringGrid1->item(row, column);
  if (!item) {
    StringGrid1->setItem(row, column, new QTableWidgetItem(value));
  } else {
    item->setText(value);
  }
}

// Row 0 with the headings is left alone, and rows added for a long telegram stay as empty rows.
void TFMbus::ClearGrid() {
  for (int row = 1; row < StringGrid1->rowCount(); ++row)
    for (int column = 0; column < 4; ++column)
      if (QTableWidgetItem* item = StringGrid1->item(row, column)) item->setText(QString());
}

// Moves on to the next row and blanks it, adding a row at the end if needed: from row 44 of 45 it
// goes to 45 and the grid grows to 46.
void TFMbus::NextRow(int* row) {
  ++*row;
  if (*row >= StringGrid1->rowCount()) StringGrid1->setRowCount(*row + 1);
  for (int column = 0; column < 4; ++column) SetCell(*row, column, "");
}

// `row` is both input and result. It ends on a blank row after the last record, so the next
// telegram continues below this one.
void TFMbus::ShowTelegram(int* row) {
  for (const heat::MbusRow& cells : heat::MbusTelegramRows(link_->Answer)) {
    for (int column = 0; column < 4; ++column) SetCell(*row, column, cells.cells[column]);
    NextRow(row);
  }
}

void TFMbus::LogAnalysis() {
  // The analysis needs the journal switched on and the entry "Подробный разбор ответов" checked;
  // an answer of 12 data bytes or fewer is not analysed.
  if (!Log() || !Log()->on() || !mParser || !mParser->isChecked() || link_->Answer.data_length <= 12) return;
  for (const std::string& line : heat::MbusLogAnalysis(link_->Answer, link_->Request.control)) WriteLog(line);
}

void TFMbus::Tick() {
  // A search comes before any reading: as long as search_ exists, a tick does nothing but check on
  // the thread.
  if (search_) {
    FinishSearch();
    return;
  }
  if (busy_) return;
  // Read lets Qt process events while it runs, so another tick can arrive in the middle of it; the
  // flag turns that one away.
  busy_ = true;
  Read();
  busy_ = false;
}

// One complete reading: open the port, reset or select the meter, then request telegrams until
// none is announced. Any failure returns early, with the timer stopped and data_fresh_ still
// false, so the grid does not count as a finished reading.
void TFMbus::Read() {
  SearchRunning = false;
  std::string address = "Адрес: " + std::to_string(Address);
  if (Address == heat::kMbusSecondaryAddress) address += " (" + heat::MbusIdentificationText(Identification) + ")";
  if (link_->EchoDetermined && link_->EchoPresent) address += " (эхо)";
  SetPanel(2, address);
  ClearGrid();
  // Stopped for the length of the reading; it is started again at the end, and only if automatic
  // reading is checked.
  Timer1->stop();
  SetPanel(0, "Чтение номер " + std::to_string(++ReadCount));
  SetPanel(1, "Запрос параметров прибора...");
  data_fresh_ = false;
  StringGrid1->viewport()->update();
  // Lets the cleared grid and the new status texts be painted before the exchanges hold up the
  // window.
  QCoreApplication::processEvents();
  TWaitCursor wait;
  if (!EnsurePort()) return;
  // Discards bytes left from an earlier exchange, which could otherwise be taken for the start of
  // this answer.
  if (connection_) connection_->AdapterPurge();
  if (!SkipReset) {
    // A meter addressed by its identification number is selected instead of reset; the frame count
    // bit starts at true here as well.
    if (Address == heat::kMbusSecondaryAddress) {
      if (!ExchangeRequest(heat::MbusSelection(Identification))) return;
      Fcb = true;
    } else if (!SendReset(Address)) {
      return;
    }
  }
  // The flag holds for one reading. If the port could not be opened it is still set, and the next
  // reading skips the reset.
  SkipReset = false;
  int row = 1;
  for (int telegram = 0; telegram < kMbusMaxTelegrams; ++telegram) {
    if (!ExchangeRequest(heat::MbusReqUd2(Address, Fcb))) return;
    // Flipped only after an answer, so successive telegrams are requested with 1, 0, 1 and so on.
    // By the M-Bus rules an unchanged bit asks for the same telegram again.
    Fcb = !Fcb;
    if (!link_->Acknowledged && link_->Answer.control_information == heat::kMbusVariableData) {
      LogAnalysis();
      ShowTelegram(&row);
    } else {
      // A bare acknowledgement has no CI field, so 0 is shown for it.
      const uint8_t ci = link_->Acknowledged ? 0 : link_->Answer.control_information;
      SetCell(row, 0, "Получен пакет с  CI=0x" + MbusHex(ci, 2));
      NextRow(&row);
    }
    // The reading ends at an acknowledgement or at the first telegram that announces no further
    // records.
    if (link_->Acknowledged || !heat::MbusMoreRecordsFollow(link_->Answer)) break;
  }
  SetPanel(0, "ОК");
  data_fresh_ = true;
  SetPanel(1, "Данные получены...");
  WriteLog("Данные получены...");
  // Automatic reading repeats ten seconds after the end of this one, not after its start.
  // Otherwise the interval goes back to one second for the next menu choice and the timer stays
  // stopped.
  if (CheckBoxAuto->isChecked()) {
    Timer1->setInterval(10000);
    Timer1->start();
  } else {
    Timer1->setInterval(1000);
  }
  StringGrid1->viewport()->update();
}

// Called at every tick while a search exists. It passes on the user's wish to stop, returns until
// the thread is done, and then takes over the result.
void TFMbus::FinishSearch() {
  // A search window that is gone counts as a request to stop, just like its break flag.
  if (!FindDevice || FindDevice->break_requested) search_->Terminate();
  if (!search_->Done()) return;
  // The thread has to be over before its results are read below.
  search_->WaitFor();
  // A found meter brings its speed and parity along. The port is marked as not open so that the
  // next tick, which finds search_ empty, reads the meter with these settings.
  if (search_->FoundAddress > 0) {
    PortOpen = false;
    Address = static_cast<uint8_t>(search_->FoundAddress);
    SpeedIndex = search_->FoundSpeed;
    ParityIndex = search_->FoundParity;
    Identification = search_->FoundIdentification;
    CheckPortMenus();
    Timer1->setInterval(1000);
    Timer1->start();
  } else {
    Timer1->stop();
  }
  search_.reset();
  if (FindDevice) {
    // After a break the search window closes; after a complete run it stays open, with a full
    // gauge, so the list of found meters can be read.
    if (FindDevice->break_requested) {
      FindDevice->close();
    } else {
      FindDevice->SetFinished(true);
      FindDevice->SetHeader("Поиск завершен...");
      FindDevice->LabelHeader->setStyleSheet("color: green; font-size: 18pt;");
      FindDevice->CGauge1->setValue(FindDevice->CGauge1->maximum());
    }
  }
}

// Called from FormClose and again from the destructor; the second call finds no thread and
// returns.
void TFMbus::StopSearch() {
  if (!search_) return;
  search_->Terminate();
  search_.reset();  // waits for the thread
}

void TFMbus::FormClose() {
  StopSearch();
  // The font record replaces the section it is written to: first the font,
  // then the rest, and the search dialog's keys kept across it.
  const std::string& s = kMbusSection;
  // Holds the keys that mFindAllClick stores, as they are written there and not again further
  // down.
  std::vector<std::pair<std::string, std::string>> kept;
  if (ParamsIni) {
    for (const char* key : {"Mode", "QSecondary", "StartAdr"})
      if (ParamsIni->ValueExists(s, key)) kept.emplace_back(key, ParamsIni->ReadString(s, key, ""));
    foundation::WriteFont(*ParamsIni, s, "Font", StringGrid1->font(), QColor(Qt::black));
    for (const auto& [key, value] : kept) ParamsIni->WriteString(s, key, value);
  }
  // The base window writes to the ini file too, so it has to come after the font record.
  heat::THeatMeterWindow::FormClose();
  if (!ParamsIni) return;
  ParamsIni->WriteInteger(s, "Baud", SpeedIndex);
  ParamsIni->WriteInteger(s, "Parity", ParityIndex);
  ParamsIni->WriteInteger(s, "ParityMask", ParityMask);
  ParamsIni->WriteInteger(s, "BaudMask", BaudMask);
  if (mParser) ParamsIni->WriteBool(s, "Parser", mParser->isChecked());
  ParamsIni->WriteInteger(s, "ApplicationResetParam", ResetParam);
  // The numbers the constructor reads back: 2 is the application reset with a parameter, 1 the one
  // without, 0 the link reset.
  ParamsIni->WriteInteger(s, "Reset",
                          mApplicationResetParam->isChecked() ? 2 : mApplicationReset->isChecked() ? 1 : 0);
  ParamsIni->WriteBool(s, "StatusOnly", mStatusOnly->isChecked());
  size_t i = 0;
  for (; i < Addresses.size(); ++i) ParamsIni->WriteString(s, "Adr" + std::to_string(i + 1), Addresses[i]);
  // Marks the end of the list for the constructor: two addresses give Adr1, Adr2 and an empty
  // Adr3.
  ParamsIni->WriteString(s, "Adr" + std::to_string(i + 1), "");
}

// A cancelled or refused entry leaves ExchangeTimeOut as it was.
void TFMbus::mTimeOutClickMbus() {
  std::string value = std::to_string(ExchangeTimeOut);
  if (InputStringWithPrompt("Таймаут", "Введите таймаут в мс", value, 0, 10, false, false) != IDOK) return;
  // A slip ("abc", "300x") or a time outside the range is refused with the
  // range; it once became 10 ms.
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(value, kMbusShortestTimeOutMs, kMbusLongestTimeOutMs);
  if (!typed) {
    MbusBox(foundation::FieldRangeMessage(value, kMbusShortestTimeOutMs, kMbusLongestTimeOutMs), MB_OK | MB_ICONWARNING);
    return;
  }
  ExchangeTimeOut = static_cast<int>(*typed);
}

// The kind of reset stays chosen even if the prompt is cancelled; the parameter and the caption
// change only with a valid HEX number.
void TFMbus::mApplicationResetParamClick() {
  mApplicationResetParam->setChecked(true);
  std::string value = MbusHex(static_cast<unsigned>(ResetParam), 2);
  if (InputStringWithPrompt("Параметр", "Параметр ApplicationReset (HEX число)", value, 0, 10, false, false) != IDOK)
    return;
  const std::optional<uint8_t> parsed = heat::MbusResetParamFromText(value);
  if (!parsed) {
    foundation::MessageBoxText(heat::MbusResetParamRefusal(value), MB_OK | MB_ICONERROR);
    return;
  }
  ResetParam = *parsed;
  mApplicationResetParam->setText(foundation::U(ResetParamCaption()));
}

// Opens the port in any case, also when it is already held, which sets EnsurePort and this command
// apart.
void TFMbus::mComStartClick() {
  if (search_ || busy_) return;
  if (OpenPort(SpeedIndex, ParityIndex)) {
    ShowCaption();
  } else {
    SetPanel(0, "Ошибка инициализации...");
  }
}

void TFMbus::mResetClick() {
  if (search_ || busy_ || !EnsurePort()) return;
  busy_ = true;
  if (connection_) connection_->AdapterPurge();
  // A failure gets no text here because the exchange reports it. After a success F5 continues with
  // the frame count bit set.
  if (SendReset(Address)) SetPanel(1, "Начальный сброс ВЫПОЛНЕН...");
  busy_ = false;
}

// Requests a single telegram without a reset before it, so repeated presses step through a meter's
// telegrams one by one. The frame count bit is carried over from the last exchange and flipped
// only after an answer.
void TFMbus::mReadUD2Click() {
  if (search_ || busy_) return;
  busy_ = true;
  ClearGrid();
  Timer1->stop();
  SetPanel(0, "Чтение UD2 с FCB=" + std::to_string(Fcb ? 1 : 0));
  SetPanel(1, "Запрос данных класса 2...");
  data_fresh_ = false;
  StringGrid1->viewport()->update();
  QCoreApplication::processEvents();
  {
    TWaitCursor wait;
    if (EnsurePort()) {
      if (connection_) connection_->AdapterPurge();
      if (ExchangeRequest(heat::MbusReqUd2(Address, Fcb))) {
        Fcb = !Fcb;
        int row = 1;
        const uint8_t ci = link_->Acknowledged ? 0 : link_->Answer.control_information;
        if (!link_->Acknowledged && ci == heat::kMbusVariableData) {
          LogAnalysis();
          ShowTelegram(&row);
        } else {
          // Anything but variable data is not decoded; the grid shows just its CI.
          SetCell(1, 0, "Получен пакет с  CI=0x" + MbusHex(ci, 2));
        }
        SetPanel(0, "Получен пакет с  CI=0x" + MbusHex(ci, 2));
        data_fresh_ = true;
        StringGrid1->viewport()->update();
      }
    }
  }
  busy_ = false;
}

void TFMbus::pmChangeAdrClick() {
  if (search_ || busy_) return;
  // Proposes the next address, starting over at 1 after the last one: 5 gives 6, while 250, 254
  // and 255 give 1.
  const int proposal = Address == 255 || Address + 1 > 250 ? 1 : Address + 1;
  std::string value = std::to_string(proposal);
  if (InputStringWithPrompt("Адрес", "Введите новый адрес от 1 до 250", value, 0, 3, false, false) != IDOK) return;
  // A number alone; one outside 1..250 is named below with the range.
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(value, INT32_MIN, INT32_MAX);
  if (!typed) {
    MbusBox(foundation::FieldRangeMessage(value, 1, 250), MB_OK | MB_ICONWARNING);
    return;
  }
  const int n = static_cast<int>(*typed);
  // Tested before the range, so entering the current address gets its own message even if that
  // address lies outside 1..250.
  if (n == Address) {
    ShowErrorMessage("Новый адрес %d должен отличаться от старого %d !", n, static_cast<int>(Address));
    return;
  }
  if (n < 1 || n > 250) {
    ShowErrorMessage("Задан неверный адрес %d. Адрес должен быть от 1 до 250 !", n);
    return;
  }
  busy_ = true;
  WriteLog("Смена адреса на " + std::to_string(n));
  // The request goes to the old address; Address changes only after the meter has answered it.
  if (EnsurePort() && ExchangeRequest(heat::MbusSetPrimaryAddress(Address, static_cast<uint8_t>(n)))) {
    const std::string text = "Адрес упешно изменен с " + std::to_string(Address) + " на " + std::to_string(n);
    SetPanel(0, text);
    MbusBox(text, MB_OK);
    Address = static_cast<uint8_t>(n);
  } else {
    SetPanel(0, "Не удалось сменить адрес...");
  }
  busy_ = false;
  // ShowCaption runs when EnsurePort opens the port, so marking it as not open makes the read that
  // follows show the new address in the caption.
  PortOpen = false;
  Timer1->start();
}

void TFMbus::mMasterToSlaveClick() {
  if (search_ || busy_) return;
  // Keeps automatic reading from running while the dialog is open; cancelling the dialog does not
  // start it again.
  Timer1->stop();
  TFMbusCmd dialog(this);
  dialog.SetAddress(Address);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const auto c = dialog.GetC(), a = dialog.GetA(), ci = dialog.GetCI();
  // The frame is built from exactly the *count bytes that GetData reports, not from the whole
  // zero-filled array.
  std::array<uint8_t, heat::kMbusMaxData> data{};
  const std::optional<size_t> count = dialog.GetData(data);
  if (!c || !a || !ci || !count) return;  // OK refused them already
  busy_ = true;
  const heat::MBUS_FRAME request = heat::MbusLongRequest(*c, *a, *ci,
                                                         std::span<const uint8_t>(data.data(), *count));
  if (EnsurePort() && ExchangeRequest(request)) {
    SetPanel(0, "Запрос успешно выполнен...");
    if (dialog.CheckBoxUD2->isChecked()) {
      // A reset now would come between this request and the data it asked the meter for. The read
      // polls the window's Address, not the A typed in the dialog.
      SkipReset = true;
      Timer1->start();
    }
  } else {
    SetPanel(0, "Нет ответа от прибора M-BUS...");
  }
  busy_ = false;
}

void TFMbus::pmAskAdrClick() {
  if (search_ || busy_) return;
  Timer1->stop();
  busy_ = true;
  if (EnsurePort() && ExchangeRequest(heat::MbusAddressReadout(Address))) {
    SetPanel(0, "Запрос адреса выполнен...");
    // As after a free request, the answer is fetched by the next reading without a reset in
    // between.
    SkipReset = true;
    Timer1->start();
  } else {
    SetPanel(0, "Не удалось сменить адрес...");
  }
  busy_ = false;
}

void TFMbus::mByAdrClick() {
  if (search_ || busy_) return;
  // The dialog works on the window's own list, so addresses removed there are gone even if it is
  // cancelled.
  TSelMbusAdr dialog(this, &Addresses);
  dialog.EditAdr->setText(QString::number(Address));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const std::string text = MbusTrimmed(dialog.EditAdr->text().toStdString());
  if (!ParseAddress(text)) {
    foundation::MessageBoxText(heat::MbusAddressRangeText(text), MB_OK | MB_ICONERROR);
    return;
  }
  // Only a text that parsed is added to the list, without the spaces around it.
  AddAddress(text);
  Timer1->start();
}

// By the M-Bus rules every meter answers address 254, so the answers are readable only with a
// single meter on the line.
void TFMbus::mBroadcastFindClick() {
  if (search_ || busy_) return;
  Address = heat::kMbusBroadcastAddress;
  Timer1->start();
}

void TFMbus::mFindAllClick() {
  // A finished search window that is still open also blocks a new search.
  if (search_ || busy_ || FindDevice) return;
  TMbusParams dialog(this);
  const std::string& s = kMbusSection;
  // Without an ini file the defaults of MbusChoices are used.
  const heat::MbusChoices choices = ParamsIni ? heat::LoadMbusChoices(*ParamsIni, s) : heat::MbusChoices{};
  dialog.SetSearchType(choices.search_mode);
  dialog.SetSearchTimeOut(ExchangeTimeOut);
  dialog.SetDeviceCount(choices.secondary_count);
  dialog.SetStartAddress(choices.start_address);
  dialog.SetParityMask(ParityMask);
  dialog.SetBaudMask(BaudMask);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const int kind = dialog.SearchType();
  const int count = dialog.GetDeviceCount();
  const int start = dialog.GetStartAddress();
  // Search type, device count and start address are stored only if the user pressed the button for
  // it; time-out and masks are taken over by the window either way.
  if (dialog.UseCurrentSettings() && ParamsIni) {
    ParamsIni->WriteInteger(s, "Mode", kind);
    ParamsIni->WriteInteger(s, "QSecondary", count);
    ParamsIni->WriteInteger(s, "StartAdr", start);
  }
  ExchangeTimeOut = std::max(10, dialog.GetSearchTimeOut());
  ParityMask = dialog.GetParityMask();
  BaudMask = dialog.GetBaudMask();
  // With nothing checked the search uses the port's current setting: speed index 3 gives the mask
  // 8, 2400 baud alone.
  if (ParityMask == 0) ParityMask = 1 << (ParityIndex & 3);
  if (BaudMask == 0) BaudMask = 1 << std::clamp(SpeedIndex, 0, 5);
  // A primary search runs from the start address to 250, a secondary one from 0 to the number of
  // devices. The gauge gets the same range.
  const int range_start = kind == 0 ? start : 0;
  const int range_end = kind == 0 ? 250 : count;

  FindDevice = new TFindDevice(this);
  FindDevice->SetHeader("Поиск приборов с интерфейсом M-BUS...");
  FindDevice->CGauge1->setRange(range_start, range_end);
  FindDevice->SetProgress(range_start);
  FindDevice->show();

  // The thread's reports reach the search window on the main thread, and
  // nothing once it or this window is gone.
  const auto to_find = [this](auto change) {
    return [this, change](auto value) {
      // Taken when the report is made and tested when it is delivered, since the user may close
      // the search window in between.
      QPointer<TFindDevice> find = FindDevice;
      QMetaObject::invokeMethod(
          this,
          [find, change, value] {
            if (find) change(*find, value);
          },
          Qt::QueuedConnection);
    };
  };
  heat::MbusSearchReports reports;
  reports.show_params = to_find([](TFindDevice& f, const std::string& text) { f.SetParams(text); });
  reports.show_position = to_find([](TFindDevice& f, int position) { f.SetProgress(position); });
  reports.add_found = to_find([](TFindDevice& f, const std::string& text) { f.AddFound(text); });
  reports.show_address = to_find([](TFindDevice& f, const std::string& text) { f.LabelPos->setText(foundation::U(text)); });
  reports.show_steps = to_find([](TFindDevice& f, int steps) { f.LabelSteps->setText(QString::number(steps)); });
  // The list is changed on the main thread because the address dialog and FormClose use it there.
  reports.add_to_address_list = [this](const std::string& text) {
    QMetaObject::invokeMethod(this, [this, text] { AddAddress(text); }, Qt::QueuedConnection);
  };
  // Keeps ReportError from opening message boxes during the search; Read sets it back.
  SearchRunning = true;
  search_ = std::make_unique<heat::TMBusSearchThread>(connection_, Log(), reports);
  search_->Kind = kind;
  search_->Port = port_;
  search_->SpeedMask = BaudMask;
  search_->ParityMask = ParityMask;
  search_->TimeOut = ExchangeTimeOut;
  search_->RangeStart = range_start;
  search_->RangeEnd = range_end;
  // Hands over what the link has found out about an echo on the line; while that is undetermined
  // the thread is told there is none.
  search_->EchoPresent = link_->EchoDetermined && link_->EchoPresent;
  // The search uses the same port with settings of its own, so the next exchange of this window
  // has to open it again.
  PortOpen = false;
  Timer1->start();
  // Comes after all the fields above are set, because the thread works from them.
  search_->Resume();
}

// Changes the grid only; FormClose stores the font.
void TFMbus::pmFontClick() {
  QFontDialog dialog(StringGrid1->font(), this);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  StringGrid1->setFont(dialog.selectedFont());
}

// Copies parameter and value as "name:value"; a cell without an item counts as empty. The heading
// row can be copied here.
void TFMbus::pmToClipboardClick() {
  const int row = StringGrid1->currentRow();
  if (row < 0) return;
  const QTableWidgetItem* name = StringGrid1->item(row, 0);
  const QTableWidgetItem* value = StringGrid1->item(row, 1);
  CopyTextToClipboard((name ? name->text().toStdString() : std::string()) + ":" +
                      (value ? value->text().toStdString() : std::string()));
}

void TFMbus::pmCopyValueClick() {
  const int row = StringGrid1->currentRow();
  // Unlike the whole-line copy, this leaves the heading row out.
  if (row < 1) return;
  const QTableWidgetItem* value = StringGrid1->item(row, 1);
  CopyTextToClipboard(value ? value->text().toStdString() : std::string());
}

void TFMbus::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // These three keys work on the port directly, so they are swallowed while a search or an
  // exchange is using it.
  if ((key == Qt::Key_F1 || key == Qt::Key_F2 || key == Qt::Key_F9) && (search_ || busy_)) return;
  if (key == Qt::Key_F1) {
    int32_t waiting = 0;
    if (!connection_ || !connection_->AdapterGetInQueue(&waiting)) {
      ReportError(devkit::NamingPort("Не удается определить количество принятых байт...", connection_));
      return;
    }
    SetPanel(1, "В буфере:" + std::to_string(waiting));
    // F1 also starts the numbering of F2 over, so the next byte taken is number 0.
    g_mbus_f2_counter = 0;
    return;
  }
  if (key == Qt::Key_F2) {
    // F2 takes one byte out of the receive buffer, so repeated presses walk through what has
    // arrived.
    uint8_t byte = 0;
    if (!connection_ || !connection_->AdapterRead(&byte, 1)) {
      ReportError("Не удается выбрать байты из буфера...");
      return;
    }
    SetPanel(1, "Байт номер " + std::to_string(g_mbus_f2_counter++) + ": " + MbusHex(byte, 2));
    return;
  }
  if (key == Qt::Key_F9) {
    SetPanel(1, "REQ_UD2");
    if (connection_) connection_->AdapterPurge();
    // Fcb is not flipped here, so pressing F9 again sends the same frame count bit.
    link_->SendReqUd2(Address, Fcb);
    return;
  }
  heat::THeatMeterWindow::keyPressEvent(event);
}
