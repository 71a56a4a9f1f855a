/*
 * Runs a window that polls a gas meter over the current connection into a grid and writes its
 * address, clock, production date, corrections and valve state. An operation first calls OpenPort;
 * Command then builds a request, exchanges it and checks the answer, while EPROM bytes go through
 * WriteEprom. One timer serves both polling and the address search, with Tick choosing by
 * searching_. The link keeps taking window events during an exchange, so the code after one checks
 * again for a closing window or a closed dump. address_, the link's timeout and busy_ are shared
 * state that each operation sets for itself.
 */
#include "gasverify/ui/wired_gas_meter_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cctype>
#include <chrono>
#include <ctime>
#include <thread>

#include "devkit/port_texts.h"
#include "devkit/ui/family_kit.h"
#include "devkit/ui/param_grid.h"
#include "foundation/dialog_seam.h"
#include "electricity/ui/merc_find_form.h"
#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/wait_cursor.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

namespace gasverify_ui {

using gasverify::GazCommand;

namespace {

// The three widths belong to the status panels in the order the window uses them: 0 takes the read
// count, 1 the progress or error text, 2 the address.
devkit::PollWindowSetup GazSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.timer_ms = 1000;
  setup.panel_widths = {300, 400, 50};
  setup.error_panel = 1;
  return setup;
}

// The leading decimal number of the opener's text; 0 when there is none.
uint32_t LeadingAddress(const std::string& text) {
  size_t n = 0;
  while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
  if (n == 0) return 0;
  // The upper bound is the largest 32-bit value, so a longer number gives 0 instead of wrapping
  // round. "12 / 3" gives 12. The result 0 is also the broadcast address, which is therefore what
  // text without leading digits selects.
  const auto value = foundation::ReadFieldInteger(text.substr(0, n), 0, 0xFFFFFFFFLL);
  return value ? static_cast<uint32_t>(*value) : 0;
}

constexpr const char* kGazSection = "Gaz";

QAction* GazMenuItem(QMenu* menu, const char* name, const char* caption) {
  QAction* action = menu->addAction(QString::fromUtf8(caption));
  action->setObjectName(name);
  return action;
}

// A number the operator typed into a prompt, within its range; the refusal
// is shown with the range.
std::optional<int64_t> GazTypedNumber(const std::string& text, int64_t min, int64_t max) {
  const auto value = foundation::ReadFieldInteger(text, min, max);
  if (!value)
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, double(min), double(max)), MB_OK | MB_ICONERROR);
  return value;
}

// Title i stands in grid row i + 1, because row 0 holds the headings. Refresh fills the values by
// fixed row numbers, so inserting or moving a title here means renumbering its SetCell calls:
// "Серийный номер" has index 5 and its value goes to row 6.
const char* const kRowTitles[] = {
    "Текущие показания", "Текущая температура", "Напряжение батареи", "Время работы", "Время саботажа",
    "Серийный номер", "Интерфейсный адрес", "Версия ПО", "Класс счетчика", "Дата выпуска",
    "Канал управления клапаном", "Состояние заслонки клапана", "Контроль цепи управления", "Коррекция",
};

QPushButton* StripButton(QWidget* owner, QVBoxLayout* strip, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), owner);
  button->setObjectName(name);
  button->setFlat(true);
  strip->addWidget(button);
  return button;
}

}  // namespace

// The order of the steps matters: the log exists before the link's journal callback and the
// journal menu use it, and the menu and grid exist before the stored settings are applied to them.
TGaz::TGaz(QWidget* owner, const std::string& address_text, uint8_t port)
    : devkit::TPollWindow(owner, GazSetup()), port_(port), link_(CurrentConnection) {
  setObjectName("Gaz");
  setWindowTitle(QString::fromUtf8("Счетчик газа с интерфейсом M-BUS"));
  address_ = LeadingAddress(address_text);
  link_.set_timeout_ms(gasverify::kGazAnswerTimeoutMs);

  auto* menu_bar = new QMenuBar(this);
  QMenu* file = menu_bar->addMenu(QString::fromUtf8("&Файл"));
  QAction* close_action = file->addAction(QString::fromUtf8("Закрыть"));
  connect(close_action, &QAction::triggered, this, &QWidget::close);
  QMenu* set = menu_bar->addMenu(QString::fromUtf8("&Установить"));
  mDateFactory = GazMenuItem(set, "mDateFactory", "Дату изготовления");
  mSetTime = GazMenuItem(set, "mSetTime", "Текущее время");
  mSetAdr = GazMenuItem(set, "mSetAdr", "Установить адрес...");
  mCorrection = GazMenuItem(set, "mCorrection", "Коррекцию");
  mInit = GazMenuItem(set, "mInit", "Иннициализация");
  connect(mDateFactory, &QAction::triggered, this, [this] { mDateFactoryClick(); });
  connect(mSetTime, &QAction::triggered, this, [this] { SpeedButtonSetTimeClick(); });
  connect(mSetAdr, &QAction::triggered, this, [this] { SetAddressClick(); });
  connect(mCorrection, &QAction::triggered, this, [this] { mCorrectionClick(); });
  connect(mInit, &QAction::triggered, this, [this] { mInitClick(); });
  QMenu* find = menu_bar->addMenu(QString::fromUtf8("&Поиск"));
  mByAdr = GazMenuItem(find, "mByAdr", "По адресу");
  mBroadcastFind = GazMenuItem(find, "mBroadcastFind", "По &широковещательному адресу");
  mFindAll = GazMenuItem(find, "mFindAll", "По всем &адресам");
  mStartAdr = GazMenuItem(find, "mStartAdr", "Начать поиск с адреса...");
  connect(mByAdr, &QAction::triggered, this, [this] { mByAdrClick(); });
  connect(mBroadcastFind, &QAction::triggered, this, [this] { mBroadcastFindClick(); });
  connect(mFindAll, &QAction::triggered, this, [this] { mFindAllClick(); });
  connect(mStartAdr, &QAction::triggered, this, [this] { mStartAdrClick(); });
  log_ = std::make_unique<SERIAL_LOG>(DataFolder + "Gaz.log");
  link_.set_journal([this](const std::string& line) { JournalLine(line); });
  // A silent meter is awaited up to 3 s an exchange: the window keeps
  // taking its events meanwhile, and Esc or a close ends the exchange.
  link_.set_pump(ExchangePump(), ClosingFlag());
  AddJournalMenu(menu_bar, log_.get(), "Вести журнал обмена со счетчиком газа  (\"Gaz.log\")",
                 "Журнал обмена со счетчиком газа");
  // The item applies its check mark: the journal is cleared when it is set,
  // then the meter is polled.
  connect(Journal().clear_on_renew, &QAction::triggered, this, [this] {
    if (Journal().clear_on_renew->isChecked()) log_->clear();
    PollTimer()->start();
  });

  auto* outer = new QVBoxLayout(this);
  outer->setMenuBar(menu_bar);
  auto* body = new QHBoxLayout;
  auto* strip = new QVBoxLayout;
  SpeedButtonRenew = StripButton(this, strip, "SpeedButtonRenew", "Обновить");
  SpeedButtonSetAdr = StripButton(this, strip, "SpeedButtonSetAdr", "Смена адреса");
  SpeedButtonOpen = StripButton(this, strip, "SpeedButtonOpen", "Открыть клапан");
  SpeedButtonClose = StripButton(this, strip, "SpeedButtonClose", "Закрыть клапан");
  SpeedButtonExit = StripButton(this, strip, "SpeedButtonExit", "Закрыть окно");
  strip->addStretch();
  body->addLayout(strip);
  StringGrid1 = new QTableWidget(16, 2, this);
  // The grid receives the validity flag as a callback. Refresh and SearchTick therefore only
  // change data_valid_ and repaint the viewport; they do not empty the cells, which keep their
  // last texts.
  devkit::SetUpParamGrid(StringGrid1, [this] { return data_valid_; });
  StringGrid1->setColumnWidth(0, 330);
  StringGrid1->setColumnWidth(1, 200);
  StringGrid1->setItem(0, 0, new QTableWidgetItem(QString::fromUtf8(" Параметр")));
  StringGrid1->setItem(0, 1, new QTableWidgetItem(QString::fromUtf8(" Значение")));
  for (int row = 1; row <= 14; ++row)
    StringGrid1->setItem(row, 0, new QTableWidgetItem(QString::fromUtf8(kRowTitles[row - 1])));
  body->addWidget(StringGrid1, 1);
  outer->addLayout(body, 1);
  CheckBoxAuto = new QCheckBox(QString::fromUtf8("Автообновление"), this);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  outer->addWidget(CheckBoxAuto);
  outer->addWidget(StatusPanels());
  SetPanel(2, "Адрес: " + std::to_string(address_));

  connect(SpeedButtonRenew, &QPushButton::clicked, this, [this] {
    // The journal is cleared before the poll, so it then starts with this poll's lines. Polls
    // started by the timer do not clear it.
    if (Journal().clear_on_renew->isChecked()) log_->clear();
    Refresh();
  });
  connect(SpeedButtonSetAdr, &QPushButton::clicked, this, [this] { SetAddressClick(); });
  connect(SpeedButtonOpen, &QPushButton::clicked, this, [this] { Valve(false); });
  connect(SpeedButtonClose, &QPushButton::clicked, this, [this] { Valve(true); });
  connect(SpeedButtonExit, &QPushButton::clicked, this, &QWidget::close);
  // Lets the operator leave while a silent meter is still being awaited.
  AllowDuringExchange(SpeedButtonExit);
  connect(CheckBoxAuto, &QCheckBox::toggled, this, [this](bool on) {
    if (on) PollTimer()->start();
    else PollTimer()->stop();
  });
  // The default size comes first, so that a stored placement can replace it below.
  resize(620, 460);
  if (CurrentConnection) CurrentConnection->AdapterSetDTR(true);

  // The placement from the placement file, then the window's own section
  // with its grid's column widths.
  LoadPlacement();
  bool log = false;
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kGazSection, this);
    foundation::LoadGrid(*ParamsIni, kGazSection, StringGrid1);
    log = ParamsIni->ReadBool(kGazSection, "Log", false);
    // setChecked does not emit triggered, so restoring the mark neither clears the journal nor
    // starts the poll timer.
    Journal().clear_on_renew->setChecked(ParamsIni->ReadBool(kGazSection, "ClearOnRenew", false));
  }
  // Outside a service copy the journal menu is hidden and logging stays off, whatever the stored
  // "Log" value says.
  if (!IsServiceCopy()) {
    HideJournalMenu();
    log = false;
  }
  if (log) {
    log_->enable(true);
    // The mark follows the log's real state rather than the setting, so a log that did not turn on
    // leaves the item unchecked.
    Journal().keep->setChecked(log_->on());
  }
}

TGaz::~TGaz() = default;

// Opens the port on first use and returns at once while the connection still holds it, so each
// operation can call this without tracking the port itself. A fresh opening also raises DTR and
// puts the address and the adapter's description into the title and the journal.
bool TGaz::OpenPort() {
  TZVDConnection* connection = CurrentConnection;
  if (link_layer::AdapterPortHeld(port_open_, connection)) return true;
  if (!connection || !connection->AdapterOpen(port_, 1, 2, 0, 0)) {
    // Without any connection object the message is still built, with an empty error text and code
    // 0.
    const int32_t code = connection ? connection->GetLastError() : 0;
    ReportError(devkit::NamingPort("Ошибка подключения: " + (connection ? connection->GetLastErrorText() : std::string()) +
                                       " [" + std::to_string(code) + "]",
                                   connection));
    return false;
  }
  port_open_ = true;
  connection->AdapterSetDTR(true);
  std::string name = connection->AdapterDescribe(100);
  const std::string caption = "Счетчик газа адрес " + std::to_string(address_) + "  [" + name + "]";
  setWindowTitle(QString::fromStdString(caption));
  JournalLine(caption);
  return true;
}

void TGaz::JournalLine(const std::string& line) { log_->write_text(line); }

// The journal gets the text in every case; what the operator sees depends on the state. While
// busy_ or searching_ is set the text goes to panel 1 only, because a box would stop the search or
// come on top of the caller's own message. Otherwise a box is shown.
void TGaz::ReportError(const std::string& text) {
  JournalLine(text);
  // An exchange ended by the window's closing reports nothing.
  if (Closing()) return;
  if (busy_ || searching_) {
    SetPanel(1, text);
    return;
  }
  // Unchecking comes before the box: if automatic polling was on, its toggled handler stops the
  // timer, so no tick polls behind the open box.
  CheckBoxAuto->setChecked(false);
  ShowErrorBox(text);
}

void TGaz::SetCell(int row, const std::string& text) {
  StringGrid1->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(text)));
}

// Sends one command and tells two failures apart: a failed exchange reports the link's own error,
// an answer that does not match the command, address and length reports data_error. After true the
// answer stays in link_.answer(), and the caller must decode it before the next exchange.
bool TGaz::Command(GazCommand command, std::span<const uint8_t> params, const char* data_error) {
  // Block reads pass {start, count}, so the second byte tells how much data to expect: {0, 8}
  // gives 8 and {64, 32} gives 32. With fewer than two parameter bytes the count is 0.
  const uint8_t count = params.size() >= 2 ? params[1] : 0;
  const size_t length = gasverify::GazAnswerLength(command, count);
  const auto request = gasverify::BuildGazRequest(command, address_, params);
  if (!link_.Exchange(request, length, gasverify::GazTries(command))) {
    ReportError(link_.error());
    return false;
  }
  if (!gasverify::CheckGazAnswer(link_.answer(), command, address_, length)) {
    ReportError(data_error);
    return false;
  }
  return true;
}

// Polls in three exchanges: current data, serial number, then the first EPROM bytes. Any failure
// returns false with data_valid_ still false, even though rows filled by the earlier exchanges
// already show new texts.
bool TGaz::Refresh() {
  data_valid_ = false;
  if (!OpenPort()) return false;
  // A search leaves the link at its probe timeout and EndSearch does not restore it, so the normal
  // timeout is set again here.
  link_.set_timeout_ms(gasverify::kGazAnswerTimeoutMs);
  SetPanel(0, "Чтение номер " + std::to_string(++reads_));
  SetPanel(1, "Запрос параметров...");
  StringGrid1->viewport()->update();
  TWaitCursor wait;
  JournalLine("Запрос текущих данных...");
  if (!Command(GazCommand::Current, {}, "Ошибка в данных состояния...")) return false;
  const auto current = gasverify::ReadGazCurrent(link_.answer());
  if (!current) return false;
  const auto rows = gasverify::GazRowsOf(*current, foundation::SystemDecimalSeparator());
  SetCell(1, rows.reading);
  SetCell(2, rows.temperature);
  SetCell(3, rows.battery);
  SetCell(4, rows.run_time);
  SetCell(5, rows.sabotage);
  SetCell(8, rows.version);
  SetCell(14, rows.correction);
  // The corrections are kept together with the address that answered, so that mCorrectionClick can
  // refuse them once address_ has changed. They stay valid for it even if the serial number or
  // EPROM read below fails.
  corrections_ = current->corrections;
  corrections_address_ = address_;
  JournalLine("Запрос серийного номера...");
  if (!Command(GazCommand::Serial, {}, "Ошибка в данных при чтении серийного номера...")) return false;
  const auto record = gasverify::ReadGazSerial(link_.answer());
  if (!record) return false;
  SetCell(6, gasverify::GazSerialText(*record));
  SetCell(7, std::to_string(*record));
  SetCell(9, "1,0");
  const uint8_t eprom[] = {0, 8};
  JournalLine("Запрос данных EPROM[0..7]...");
  if (!Command(GazCommand::EpromRead, eprom, "Ошибка в данных при чтении EPROM...")) return false;
  const auto& a = link_.answer();
  // The data begins at a[8], so a[9] to a[12] are EPROM bytes 1 to 4, lowest byte first. Bytes 00
  // E1 F5 05 give 0x05F5E100, or 100000000 seconds since 1970, which is 09:46:40 on 3 March 1973
  // in UTC. The cast keeps a top byte of 128 or more from shifting into the sign bit of an int.
  const uint32_t made = a[9] | (a[10] << 8) | (a[11] << 16) | (static_cast<uint32_t>(a[12]) << 24);
  // Four bytes of 0xFF count as no date and must be caught before the conversion, which would
  // print them as a moment in 2106.
  if (made == 0xFFFFFFFFu) {
    SetCell(10, "Не задана");
  } else {
    const std::time_t t = made;
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    // tm_mon counts from 0 and tm_year from 1900, so 2 and 73 are printed as 03 and 1973.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d   %d/%02d/%04d", local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    SetCell(10, text);
  }
  SetCell(11, "Включен");
  SetCell(12, "Газ подается");
  SetCell(13, "Цепь управления в норме");
  // Set only after all three exchanges have succeeded; the repaint below then lets the grid see
  // it.
  data_valid_ = true;
  SetPanel(0, "ОК");
  SetPanel(1, "Данные получены...");
  JournalLine("Данные получены...");
  StringGrid1->viewport()->update();
  return true;
}

// GazAddressWrites turns the typed serial number into a list of EPROM bytes, and text it cannot
// turn is refused before the port is touched. Initialisation follows only when all bytes were
// confirmed. It is still sent to address_, which this method leaves unchanged.
void TGaz::SetAddressClick() {
  DialogRequest request;
  request.kind = "input";
  request.caption = "Серийный номер";
  request.text = "Введите номер";
  request.value = "00-0000";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  const auto writes = gasverify::GazAddressWrites(answer.value);
  if (!writes) {
    foundation::MessageBoxText("Ошибка в серийном номере...", MB_OK | MB_ICONERROR);
    return;
  }
  TWaitCursor wait;
  if (!WriteEprom(*writes)) return;
  SetPanel(1, "Установлен новый адрес...");
  mInitClick();
}

// The single parameter byte is kGazValveClose to close and 0 to open. busy_ is not set here, so
// outside a search a failure is shown in ReportError's box. The panel reports the new state only
// after the answer has passed its check.
void TGaz::Valve(bool close) {
  if (!OpenPort()) return;
  TWaitCursor wait;
  JournalLine(close ? "Закрыть клапан..." : "Открыть клапан...");
  const uint8_t param[] = {close ? gasverify::kGazValveClose : uint8_t{0}};
  if (Command(GazCommand::Valve, param, "Ошибка в данных ...")) SetPanel(1, close ? "Клапан закрыт..." : "Клапан открыт...");
}

void TGaz::Tick() {
  if (searching_) {
    SearchTick();
    return;
  }
  // One poll a tick; a failed poll leaves the timer off, a good one re-arms
  // it at 10 s when "Автообновление" is checked.
  PollTimer()->stop();
  // With the timer stopped, none of its ticks can fall into this poll, although the window keeps
  // taking events during the exchanges.
  const bool ok = Refresh();
  PollTimer()->setInterval(ok && CheckBoxAuto->isChecked() ? 10000 : 1000);
  if (ok && CheckBoxAuto->isChecked()) PollTimer()->start();
}

// Writes the bytes one at a time in list order and stops at the first one the meter does not
// confirm. `confirmed` is thus both the next index and the number already written: a failure on
// the third byte leaves 2, and those two stay in the meter. The optional callback turns that
// number into extra text for the message. An empty list succeeds once the port is open.
bool TGaz::WriteEprom(const std::vector<gasverify::GazEpromWrite>& writes,
                      const std::function<std::string(size_t confirmed)>& failure) {
  if (!OpenPort()) return false;
  busy_ = true;
  size_t confirmed = 0;
  while (confirmed < writes.size() &&
         link_.WriteEpromByte(address_, writes[confirmed].address, writes[confirmed].value))
    ++confirmed;
  // Cleared before the report below, since ReportError would otherwise put the failure in panel 1
  // instead of a box.
  busy_ = false;
  if (confirmed == writes.size()) return true;
  ReportError(failure ? "Не удалось записать в EPROM...\n" + failure(confirmed) : "Не удалось записать в EPROM...");
  return false;
}

// Also serves as the last step after an address or correction write. busy_ is held during the
// command so that its detailed error goes to panel 1, while the operator gets the one box shown
// here.
bool TGaz::mInitClick() {
  if (!OpenPort()) return false;
  TWaitCursor wait;
  link_.set_timeout_ms(gasverify::kGazAnswerTimeoutMs);
  JournalLine("Инициализация ...");
  busy_ = true;
  const bool ok = Command(GazCommand::Initialise, {}, "Ошибка в данных ...");
  busy_ = false;
  if (!ok) {
    // A closing window ends the exchange as a failure too; no box may open then.
    if (Closing()) return false;
    foundation::RunDialog(DialogRequest{"message", "ВНИМАНИЕ", "Не удалось выполнить инициализацию...",
                                        MB_OK | MB_ICONERROR, {}});
    return false;
  }
  SetPanel(1, "Выполнена инициализация...");
  return true;
}

// Sends the computer's clock as whole seconds since 1970 in UTC. The clock is read after OpenPort,
// so the time spent opening the port does not make the value late. Errors are split between panel
// and box as in mInitClick.
void TGaz::SpeedButtonSetTimeClick() {
  if (!OpenPort()) return;
  TWaitCursor wait;
  link_.set_timeout_ms(gasverify::kGazAnswerTimeoutMs);
  JournalLine("Установка текущего времени...");
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  const auto params = gasverify::GazClockParams(static_cast<uint64_t>(now));
  busy_ = true;
  const bool ok = Command(GazCommand::SetClock, params, "Ошибка в данных ...");
  busy_ = false;
  if (!ok) {
    if (Closing()) return;
    foundation::RunDialog(DialogRequest{"message", "ВНИМАНИЕ", "Не удалось установить время...", MB_OK | MB_ICONERROR, {}});
    return;
  }
  SetPanel(1, "Время установлено...");
}

// Stores the present moment as the production date, in seconds since 1970 cut to 32 bits. OpenPort
// is not called here because WriteEprom does it and also reports its failures.
void TGaz::mDateFactoryClick() {
  TWaitCursor wait;
  link_.set_timeout_ms(gasverify::kGazAnswerTimeoutMs);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  if (WriteEprom(gasverify::GazProductionDateWrites(static_cast<uint32_t>(now))))
    SetPanel(1, "Установлена дата производства...");
}

// Works in a fixed order: check that this meter's corrections are known, ask, validate all three
// boxes, read the meter again, write, initialise. Nothing is sent to the meter until every box has
// passed its range check.
void TGaz::mCorrectionClick() {
  // The dialog offers, and OK writes back, what the meter at this address
  // answered in this visit: never zeros nobody read, nor another meter's.
  if (address_ == 0) {
    // Every meter on the bus takes a broadcast write, each with its own
    // corrections unread.
    foundation::MessageBoxText("Коррекция не записывается по широковещательному адресу: задайте адрес счетчика...",
                               MB_OK | MB_ICONERROR);
    return;
  }
  if (!corrections_ || corrections_address_ != address_) {
    foundation::MessageBoxText("Коррекция счетчика по адресу " + std::to_string(address_) +
                                   " не прочитана: нажмите \"Обновить\"...",
                               MB_OK | MB_ICONERROR);
    return;
  }
  const std::array<int8_t, 3> read = *corrections_;
  TFGazCor dialog(this);
  QLineEdit* edits[] = {dialog.EditMin, dialog.EditMid, dialog.EditMax};
  std::array<std::string, 3> shown;
  for (int i = 0; i < 3; ++i) {
    std::string text = foundation::FormatFixedPoint(gasverify::CorrectionToPercent(read[static_cast<size_t>(i)], 2), 2);
    for (char& c : text)
      if (c == '.') c = foundation::SystemDecimalSeparator();
    edits[i]->setText(QString::fromStdString(text));
    // The exact text put in the box is kept, separator included, as the reference for finding out
    // which boxes were edited.
    shown[static_cast<size_t>(i)] = text;
  }
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  std::array<int8_t, 3> values{};
  std::array<bool, 3> changed{};
  for (int i = 0; i < 3; ++i) {
    const std::string text = edits[i]->text().toStdString();
    // The comparison is by text, not by value: with "1,50" shown, "1,5" counts as an edit and is
    // written as typed.
    changed[static_cast<size_t>(i)] = text != shown[static_cast<size_t>(i)];
    const auto percent =
        foundation::ReadFieldDecimal(text, gasverify::kGazCorrectionMinPercent, gasverify::kGazCorrectionMaxPercent);
    const auto value = percent ? gasverify::PercentToGazCorrection(*percent) : std::nullopt;
    // A correction the meter's byte cannot carry is refused with its range;
    // nothing is written.
    if (!value) {
      foundation::MessageBoxText(foundation::FieldRangeMessage(text, gasverify::kGazCorrectionMinPercent,
                                                               gasverify::kGazCorrectionMaxPercent, 2),
                                 MB_OK | MB_ICONERROR);
      return;
    }
    values[i] = *value;
  }
  TWaitCursor wait;
  link_.set_timeout_ms(gasverify::kGazAnswerTimeoutMs);
  // The corrections as the meter holds them now (read again just before the
  // write): a box the operator left as shown keeps the meter's present
  // value, not the one of the read the dialog was filled from. No answer,
  // nothing written.
  if (!OpenPort()) return;
  JournalLine("Запрос текущих данных...");
  const bool present_read = Command(GazCommand::Current, {}, "Ошибка в данных состояния...");
  const auto present = present_read ? gasverify::ReadGazCurrent(link_.answer()) : std::nullopt;
  if (!present) {
    // Command has already reported a failed exchange, so only an answer that passed its check but
    // could not be decoded is reported here.
    if (present_read) ReportError("Ошибка в данных состояния...");
    return;
  }
  corrections_ = present->corrections;
  // Suppose the dialog was filled from 5, 0, -3, the operator changes only the first to 8, and the
  // meter by now holds 5, 1, -3. Then 8, 1, -3 is written and the meter's newer middle value
  // survives.
  for (size_t i = 0; i < 3; ++i)
    if (!changed[i]) values[i] = present->corrections[i];
  const std::vector<gasverify::GazEpromWrite> writes = gasverify::GazCorrectionWrites(values);
  // A write that stops part-way says which bytes the meter confirmed.
  if (!WriteEprom(writes, [&writes](size_t confirmed) { return gasverify::GazCorrectionPartText(writes, confirmed); }))
    return;
  // Reached only when every byte was confirmed, so the remembered corrections are what the meter
  // now holds.
  corrections_ = values;
  SetPanel(1, "Коррекция записана успешно...");
  mInitClick();
}

// Accepts the full 32-bit range, unlike the search, which goes through one-byte addresses. A
// cancelled or refused entry leaves address_ as it was; a valid one is polled at the timer's next
// tick.
void TGaz::mByAdrClick() {
  if (searching_) return;
  saved_address_ = address_;
  DialogRequest ask;
  ask.kind = "input";
  ask.caption = "Ввод адреса";
  ask.text = "Задайте адрес";
  ask.value = std::to_string(address_);
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK) return;
  const auto value = GazTypedNumber(answer.value, 0, 0xFFFFFFFFLL);
  if (!value) return;
  address_ = static_cast<uint32_t>(*value);
  SetPanel(2, "Адрес: " + std::to_string(address_));
  PollTimer()->start();
}

// address_ stays 0 after the poll, so later commands are broadcast too, and mCorrectionClick
// refuses to write until another address is given.
void TGaz::mBroadcastFindClick() {
  if (searching_) return;
  saved_address_ = address_;
  address_ = 0;
  SetPanel(2, "Адрес: 0");
  PollTimer()->start();
}

// Prepares a search and leaves the probing to the timer. It does nothing while a search runs,
// while a MercFind window exists, or when the port cannot be opened. A cancelled or invalid start
// address returns before searching_ is set, so ordinary polling goes on.
void TGaz::StartSearch(bool from_address) {
  if (searching_ || MercFind || !OpenPort()) return;
  if (from_address) {
    link_.set_timeout_ms(gasverify::kGazFirstProbeTimeoutMs);
    DialogRequest ask;
    ask.kind = "input";
    ask.caption = "Ввод начального адреса";
    ask.text = "Задайте адрес";
    ask.value = std::to_string(address_);
    const DialogAnswer answer = foundation::RunDialog(ask);
    if (answer.button != IDOK) return;
    const auto first = GazTypedNumber(answer.value, 0, 255);
    if (!first) return;
    saved_address_ = address_;
    search_ = gasverify::GazSearch::From(static_cast<uint8_t>(*first));
  } else {
    saved_address_ = address_;
    search_ = gasverify::GazSearch::AllAddresses();
  }
  MercFind = new TMercFind(this);
  MercFind->setWindowTitle(QStringLiteral("Поиск"));
  MercFind->Label1->setText(from_address ? QStringLiteral("Выполняется поиск газовых счетчиков...")
                                         : QStringLiteral("Выполняется поиск счетчиков ИРБАС-УВ..."));
  MercFind->CGauge1->setMaximum(255);
  MercFind->show();
  // The search's break is taken during a probe too.
  AllowDuringExchange(MercFind->BitBtnBreak);
  searching_ = true;
  // This timeout is for the first probe only; SearchTick changes it after that probe. The other
  // branch has set it already, before its prompt.
  if (!from_address) link_.set_timeout_ms(gasverify::kGazFirstProbeTimeoutMs);
  // A short interval with one probe a tick returns to the event loop between addresses, so the
  // progress window stays alive.
  PollTimer()->setInterval(50);
  PollTimer()->start();
}

// Puts back the address used before the search; the addresses found are only listed, none is
// adopted. Clearing searching_ makes the next tick an ordinary poll.
void TGaz::EndSearch() {
  searching_ = false;
  electricity::DeleteMercFind();
  address_ = saved_address_;
  SetPanel(2, "Адрес: " + std::to_string(address_));
  // The timer stays on: its next tick polls the address again.
  PollTimer()->setInterval(1000);
}

// Does one step of the search per tick: stop on a break or a missing progress window, finish when
// search_ has no further address, otherwise probe one. The probed address goes only into the
// request, so address_ keeps its value throughout.
void TGaz::SearchTick() {
  if (!MercFind || MercFind->BreakRequested) {
    EndSearch();
    return;
  }
  const std::optional<uint8_t> next = search_.Next();
  if (!next) {
    const std::string text = search_.ResultText();
    // The search ends before the box opens, so a tick that arrives while the box is up cannot come
    // back here and finish the search a second time.
    EndSearch();
    JournalLine(text);
    foundation::RunDialog(DialogRequest{"message", "ВНИМАНИЕ", text, MB_OK | MB_ICONWARNING, {}});
    return;
  }
  const uint8_t probe = *next;
  MercFind->CurrentAddress = probe;
  SetPanel(0, "Чтение номер " + std::to_string(++reads_));
  SetPanel(1, "Запрос параметров счетчика " + std::to_string(probe));
  JournalLine("Поиск: Запрос параметров счетчика " + std::to_string(probe));
  data_valid_ = false;
  StringGrid1->viewport()->update();
  const auto request = gasverify::BuildGazProbe(probe);
  // One expected byte and one try: a silent address costs a single timeout, and getting an answer
  // is enough to count the address as found.
  const bool answered = link_.Exchange(request, 1, 1);
  link_.set_timeout_ms(gasverify::kGazProbeTimeoutMs);
  if (answered) {
    search_.Answered(probe);
    // The comma is added only when the list already has an entry: 3 and then 17 give "3,17".
    MercFind->FoundAddresses += (MercFind->FoundAddresses.empty() ? "" : ",") + std::to_string(probe);
  }
}

// Reads 256 bytes as 8 blocks of 32 and shows each block as it arrives. For i = 3 the parameters
// are {96, 32}, and answer bytes 8 to 39 fill positions 96 to 127. The last start, 224, still fits
// the one-byte parameter. `dump` is a QPointer, which becomes null when the window is deleted, so
// it must be tested after each exchange and before it is used.
bool TGaz::ReadDumpBlocks(QPointer<TFormEprom> dump, GazCommand command, const char* journal_text, const char* data_error) {
  for (int i = 0; i < 8; ++i) {
    const uint8_t params[] = {static_cast<uint8_t>(32 * i), 32};
    JournalLine(std::string(journal_text) + std::to_string(32 * i));
    if (!Command(command, params, data_error)) return false;
    // The operator may close the dump window while it fills.
    if (!dump) return false;
    const auto& answer = link_.answer();
    for (int k = 0; k < 32; ++k) dump->SetByte(32 * i + k, answer[8 + k]);
    dump->repaint();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A close handled here is noticed by the `dump` test after the next block's exchange.
    QApplication::processEvents();
  }
  return true;
}

// The port is opened before the window is made, so a failed opening leaves no empty window behind.
// A block that fails later leaves the window open with the bytes read so far.
void TGaz::EpromDump() {
  TWaitCursor wait;
  if (!OpenPort()) return;
  last_dump_ = new TFormEprom(this);
  last_dump_->show();
  ReadDumpBlocks(last_dump_, GazCommand::EpromRead, "Запрос данных EPROM...Адрес=", "Ошибка в данных при чтении EPROM...");
}

// Selects the bank with its own command first, because the block reads carry only a one-byte
// offset within it. For bank 3 the title and the base address are 768, so the dump covers 768 to
// 1023. The window is created only after the meter has accepted the bank.
void TGaz::RamDump() {
  DialogRequest ask;
  ask.kind = "input";
  ask.caption = "RAM";
  ask.text = "Введите номер банка";
  ask.value = "0";
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK) return;
  const auto bank = GazTypedNumber(answer.value, 0, 255);
  if (!bank) return;
  TWaitCursor wait;
  if (!OpenPort()) return;
  JournalLine("Установка банка Bank=" + std::to_string(*bank));
  const uint8_t param[] = {static_cast<uint8_t>(*bank)};
  if (!Command(GazCommand::RamBank, param, "Ошибка в данных при установка банка...")) return;
  last_dump_ = new TFormEprom(this);
  last_dump_->setWindowTitle(QString("Содержимое RAM [%1]").arg(256 * *bank));
  last_dump_->SetBaseAddress(static_cast<uint32_t>(256 * *bank));
  last_dump_->show();
  ReadDumpBlocks(last_dump_, GazCommand::RamRead, "Запрос данных RAM...Адрес=", "Ошибка в данных при чтении RAM...");
}

void TGaz::keyPressEvent(QKeyEvent* event) {
  // Only Ctrl and Shift are compared, so Ctrl+Shift+E is passed on to the base class, while Alt or
  // keypad modifiers make no difference.
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  if (mods == Qt::ControlModifier && event->key() == Qt::Key_E) return EpromDump();
  if (mods == Qt::ControlModifier && event->key() == Qt::Key_R) return RamDump();
  devkit::TPollWindow::keyPressEvent(event);
}

// A running search is dropped here without EndSearch, which would prepare the timer for another
// poll. The settings are stored after the base class has closed, under the section the constructor
// reads; without ParamsIni nothing is stored.
void TGaz::FormClose() {
  if (searching_) {
    searching_ = false;
    electricity::DeleteMercFind();
  }
  devkit::TPollWindow::FormClose();
  if (!ParamsIni) return;
  foundation::StoreForm(*ParamsIni, kGazSection, this);
  foundation::StoreGrid(*ParamsIni, kGazSection, StringGrid1);
  ParamsIni->WriteBool(kGazSection, "Log", log_->on());
  ParamsIni->WriteBool(kGazSection, "ClearOnRenew", Journal().clear_on_renew->isChecked());
  ParamsIni->WriteInteger(kGazSection, "Col0", StringGrid1->columnWidth(0));
  ParamsIni->WriteInteger(kGazSection, "Col1", StringGrid1->columnWidth(1));
}

// Passes the opener's text on unparsed; the TGaz constructor takes the leading number from it.
std::unique_ptr<QDialog> MakeGazWindow(QWidget* owner, const std::string& address, uint8_t port) {
  return std::make_unique<TGaz>(owner, address, port);
}

// Adds the meter to the gas meter submenu of the devices menu. The entry asks for an address of up
// to 30 characters and offers "0", the broadcast address; MakeGazWindow then builds the window
// from the text and the port.
void RegisterWiredGasMeter() {
  devkit::MenuPath menu(devkit::kDevicesMenu);
  menu.submenu_name = "GasMetersMenu";
  menu.submenu_caption = "Счетчики газа";
  devkit::DirectToolEntry gaz;
  gaz.prompt = "Сетевой адрес счетчика";
  gaz.max_length = 30;
  gaz.data_key = "GazG4";
  gaz.default_address = "0";
  gaz.status = "Работа со счетчиком газа G4 ...";
  gaz.make_window = &MakeGazWindow;
  devkit::AddDirectToolEntry(menu, "aGazG4", QString::fromUtf8("Счетчик газа ИРБАС-УВ G4 ..."), gaz);
}

}  // namespace gasverify_ui
