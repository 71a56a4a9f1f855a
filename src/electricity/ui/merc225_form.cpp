/*
 * Runs the window of a Mercury 225.11 concentrator: it reads the parameters and the table of
 * meters into a two-column grid, and sends settings from the menu. Timer ticks and menu clicks
 * lead to Read or to one of the setting handlers, and the exchanges go through the Merc225Session
 * held in session_. A full read learns the address, network size and configuration byte first,
 * because the meter table and the configuration commands depend on them. Setting handlers go
 * through Command, which accepts an answer only if it matches what was sent. The flag reading_
 * keeps exchanges from overlapping, cancel_ breaks off a table, and clearing PortReady makes the
 * next exchange set the port up again.
 */
#include "electricity/ui/merc225_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QFontDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdlib>
#include <cstring>

#include "electricity/stored_choices.h"
#include "foundation/dialog_seam.h"
#include "electricity/meter_fields.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/codepage.h"
#include "services/current_connection.h"

TFormMerc225* FormMerc225 = nullptr;

namespace {

constexpr const char* kMerc225Section = "FormMerc225";
constexpr const char* kMerc225Caption = "Концентратор PLC-1  Меркурий 225.11";

electricity::MeterWindowSetup Merc225Setup() {
  electricity::MeterWindowSetup setup = electricity::TimeOutKeySetup(
      kMerc225Section, "Merc225.log", "Журнал обмена с электросчётчиком \"Меркурий-225.11\"", "Меркурий 225", 33);
  setup.panel_widths = {200, 300, 50};
  setup.csv_caption = "Экспорт в CSV - файл для Microsoft Excel и Open Office";
  setup.heads = {"Параметр", "Значение"};
  return setup;
}

// Cells of the concentrator's grid: white while empty, lime after a read
// of the parameters, light blue after a read of the last packets; values
// centred.
class Merc225CellDelegate final : public QStyledItemDelegate {
 public:
  Merc225CellDelegate(QTableWidget* grid, const TFormMerc225* form)
      : QStyledItemDelegate(grid), grid_(grid), form_(form) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool empty = index.data().toString().isEmpty();
    // The colours are written blue, green, red: 0xFFDDBB is blue FF, green DD, red BB, hence the
    // light blue. Emptiness is tested first, so cleared rows go white whichever read was shown
    // last.
    const uint32_t colour = empty ? 0xFFFFFFu : form_->LastPacketsShown() ? 0xFFDDBBu : 0x00FF00u;
    DrawGridCell(*painter, grid_, index.column(), index.row(), option.rect,
                 (option.state & QStyle::State_Selected) != 0, colour, index.column() == 1, false);
  }

 private:
  QTableWidget* grid_;
  const TFormMerc225* form_;
};

void Merc225Box(const std::string& caption, const std::string& text, unsigned flags = MB_OK) {
  foundation::MessageBoxCaption(caption, text, flags);
}

// Cuts spaces and control characters from both ends. The cast to unsigned char matters: the bytes
// of UTF-8 Cyrillic are above 0x7F and, as negative chars, would count as blanks. A text of blanks
// alone gives an empty string, which the callers take for the broadcast address.
std::string Merc225Trim(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

}  // namespace

// The order of the steps matters. The session must exist before the menu is built, since the menu
// takes its speeds and its handlers use the session, and the menu must exist before the stored
// settings are put into its check marks.
TFormMerc225::TFormMerc225(QWidget* owner, uint8_t port, const std::string& address_text)
    : TMeterWindow(owner, Merc225Setup()) {
  AddressText = Merc225Trim(address_text);
  HoldCurrentConnection();
  // The error callback ends in ReportError, which looks at mStatusOnly. That item is created
  // further down, so no exchange may be started before the menu is complete.
  session_ = std::make_unique<electricity::Merc225Session>(CurrentConnection, port, Log(),
                                                           [this](const std::string& text) { ReportError(text); });
  // An empty address text reads at the broadcast address; one that is no
  // address is refused below, and nothing is read until an address is
  // chosen.
  const bool address_refused =
      !AddressText.empty() && !electricity::Merc225AddressFromText(AddressText, &session_->Address);
  setWindowTitle(foundation::U(kMerc225Caption));
  resize(224 + 291 + 169 + 40, 33 * 22 / 2 + 200);
  StringGrid1->setItemDelegate(new Merc225CellDelegate(StringGrid1, this));

  AddFontAndCopyRowItems("Шрифт");

  SpeedButtonRenew = AddSpeedButton("SpeedButtonRenew", "Обновить", QStyle::SP_BrowserReload);
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { Renew(); });

  const auto add = &electricity::TMeterWindow::AddMenuItem;
  const electricity::SpeedMenus menus =
      AddSpeedMenus({electricity::Merc225Session::BaudOf(0), electricity::Merc225Session::BaudOf(1),
                     electricity::Merc225Session::BaudOf(2)},
                    BaudItems, [this] { mTimeOutClick(); }, [this](int i) { m9600Click(i); });
  mClose = menus.close;
  mTimeOut = menus.timeout;
  QMenu* setup = menus.setup;
  mEcho = add(setup, "mEcho", "Эхо");
  mEcho->setCheckable(true);
  connect(mEcho, &QAction::toggled, this, [this](bool on) { session_->Echo = on; });
  mStatusOnly = add(setup, "mStatusOnly", "Сообщения только в статусной строке");
  mStatusOnly->setCheckable(true);

  QMenu* run = MainMenu1->addMenu(foundation::U("Выполнить"));
  run->setObjectName("mRun");
  N11 = add(run, "N11", "Обновить");
  connect(N11, &QAction::triggered, this, [this] { Renew(); });
  run->addSeparator();
  mSetTime = add(run, "mSetTime", "Установить время");
  connect(mSetTime, &QAction::triggered, this, [this] { mSetTimeClick(); });
  mSetAdr = add(run, "mSetAdr", "Установить сетеаой HEX адрес...");
  connect(mSetAdr, &QAction::triggered, this, [this] { mSetAdrClick(); });
  mSetNetSize = add(run, "mSetNetSize", "Установить размер сети...");
  connect(mSetNetSize, &QAction::triggered, this, [this] { mSetNetSizeClick(); });
  mSetDay = add(run, "mSetDay", "Установить расчётный день...");
  connect(mSetDay, &QAction::triggered, this, [this] { mSetDayClick(); });
  QMenu* transp = run->addMenu(foundation::U("Установить прозрачный режим"));
  transp->setObjectName("mTransp");
  mTranspOn = add(transp, "mTranspOn", "Включить");
  mTranspOff = add(transp, "mTranspOff", "ВЫКЛЮЧИТЬ");
  connect(mTranspOn, &QAction::triggered, this, [this] { mTranspOnClick(true); });
  connect(mTranspOff, &QAction::triggered, this, [this] { mTranspOnClick(false); });
  QMenu* set_baud = run->addMenu(foundation::U("Установить скорость"));
  set_baud->setObjectName("mSetBaud");
  // The item's tag is the concentrator's speed code.
  const char* const set_names[3] = {"mSet9600", "mSet19200", "mSet38400"};
  // Speed index and speed code run in opposite directions: index 0 (9600) has code 2, index 1
  // (19200) code 1 and index 2 (38400) code 0. The code is captured by value because the loop
  // variable is gone when the item is clicked. mSet38400Click turns the code back into an index.
  for (int i = 0; i < 3; ++i) {
    const int code = 2 - i;
    QAction* item = add(set_baud, set_names[i], std::to_string(electricity::Merc225Session::BaudOf(i)).c_str());
    connect(item, &QAction::triggered, this, [this, code] { mSet38400Click(code); });
    SetBaudItems[static_cast<size_t>(i)] = item;
  }
  mPLCOn = add(run, "mPLCOn", "Включить PLC интерфейс");
  connect(mPLCOn, &QAction::triggered, this, [this] { mPLCOnClick(); });
  QMenu* zero = run->addMenu(foundation::U("Установить нулевой порог"));
  zero->setObjectName("mZeroPorog");
  mZeroPorogOn = add(zero, "mZeroPorogOn", "Включить");
  mZeroPorogOff = add(zero, "mZeroPorogOff", "ВЫКЛЮЧИТЬ");
  connect(mZeroPorogOn, &QAction::triggered, this, [this] { mZeroPorogOnClick(true); });
  connect(mZeroPorogOff, &QAction::triggered, this, [this] { mZeroPorogOnClick(false); });
  run->addSeparator();
  mReadLast = add(run, "mReadLast", "Прочитать буфер последних пакетов");
  connect(mReadLast, &QAction::triggered, this, [this] { mReadLastClick(); });

  QMenu* find = MainMenu1->addMenu(foundation::U("&Поиск"));
  find->setObjectName("mFind");
  mByAdr = add(find, "mByAdr", "По адресу");
  mByAdr->setShortcut(Qt::Key_F7);
  connect(mByAdr, &QAction::triggered, this, [this] { mByAdrClick(); });
  mFindAll = add(find, "mFindAll", "Широковещательный адрес");
  mFindAll->setShortcut(Qt::Key_F8);
  connect(mFindAll, &QAction::triggered, this, [this] { mFindAllClick(); });
  AddLogMenu();

  LoadSettings();
  if (ParamsIni) {
    mEcho->setChecked(ParamsIni->ReadBool(kMerc225Section, "Echo", false));
    session_->SpeedIndex = electricity::ReadMeterChoice(*ParamsIni, electricity::kMerc225Baud);
    mStatusOnly->setChecked(ParamsIni->ReadBool(kMerc225Section, "StatusOnly", false));
    if (LoadGridFont()) ApplyRowHeight();
  }
  // A stored time-out below 10 ms would end every wait before it began.
  ExchangeTimeOut = std::max(10, ExchangeTimeOut);
  session_->TimeOut = static_cast<uint32_t>(ExchangeTimeOut);
  // Set directly because toggled is emitted only when the check mark changes: a stored "off"
  // leaves the new item as it was and the handler never runs.
  session_->Echo = mEcho->isChecked();
  CheckBaudItem();
  if (address_refused) {
    // Stopped before the box is shown, so that no tick starts a read at an address the user did
    // not ask for. mByAdrClick or mFindAllClick starts the timer again.
    Timer1->stop();
    Merc225Box("Ошибка", "Неправильный адрес:" + AddressText);
  }
}

TFormMerc225::~TFormMerc225() {
  ReleaseConnection();
  // The global may already point to a newer window, so it is cleared only when it still means this
  // one.
  if (FormMerc225 == this) FormMerc225 = nullptr;
}

void TFormMerc225::FormClose() {
  // A close can arrive through processEvents in the middle of a table; the flag makes
  // ReadMeterTable stop before its next request.
  cancel_ = true;
  Timer1->stop();
  ReleaseConnection();
  // mTimeOutClick changes the session's value alone, so the window's own field is brought level
  // with it before the settings are saved.
  ExchangeTimeOut = static_cast<int>(session_->TimeOut);
  // The font record replaces the section it is written to: first the font,
  // then the rest.
  SaveGridFont(true);
  TMeterWindow::FormClose();
  if (ParamsIni) {
    ParamsIni->WriteInteger(kMerc225Section, "Baud", session_->SpeedIndex);
    ParamsIni->WriteBool(kMerc225Section, "StatusOnly", mStatusOnly->isChecked());
    ParamsIni->WriteBool(kMerc225Section, "Echo", mEcho->isChecked());
  }
}

void TFormMerc225::keyPressEvent(QKeyEvent* event) {
  // Esc during a read breaks it off; otherwise it closes the window.
  if (event->key() == Qt::Key_Escape && reading_) {
    // The flag is looked at in ReadMeterTable alone, so Esc acts before the next meter's request
    // and never cuts an exchange already under way. The key is consumed here, otherwise the same
    // press would also close the window.
    cancel_ = true;
    return;
  }
  TMeterWindow::keyPressEvent(event);
}

// The text is logged whichever way it is shown. In status-only mode the timer is stopped too, so
// the message stays in the panel instead of being replaced by the next timed read.
void TFormMerc225::ReportError(const std::string& text) {
  if (Log()) Log()->write_text(text);
  if (mStatusOnly->isChecked()) {
    Timer1->stop();
    SetPanel(1, text);
    return;
  }
  ShowErrorBox(text);
}

void TFormMerc225::CheckBaudItem() {
  // The menu position is the speed index itself, so exactly one item is checked while the index is
  // 0..2.
  for (int i = 0; i < 3; ++i) BaudItems[static_cast<size_t>(i)]->setChecked(i == session_->SpeedIndex);
}

// The row height follows the font: its height plus 8 pixels, so a font 16 pixels high gives rows
// of 24. It has to be called again after each change of the grid's font.
void TFormMerc225::ApplyRowHeight() {
  const QFontMetrics metrics(StringGrid1->font());
  StringGrid1->verticalHeader()->setDefaultSectionSize(metrics.height() + 8);
  StringGrid1->viewport()->update();
}

// The table grows by need: writing row 33 of a table with 33 rows makes it 34. The grid owns its
// items and deletes the one a new item replaces, so nothing has to be freed here.
void TFormMerc225::SetRow(int row, const std::string& name, const std::string& value) {
  if (row >= StringGrid1->rowCount()) StringGrid1->setRowCount(row + 1);
  StringGrid1->setItem(row, 0, new QTableWidgetItem(foundation::U(name)));
  StringGrid1->setItem(row, 1, new QTableWidgetItem(foundation::U(value)));
}

// Rows are emptied, not removed, so a table that has grown keeps its length. Row 0 is left alone,
// as the results start at row 1.
void TFormMerc225::ClearGrid() {
  for (int row = 1; row < StringGrid1->rowCount(); ++row) SetRow(row, "", "");
}

void TFormMerc225::Timer1Timer() { Read(false); }

void TFormMerc225::mReadLastClick() { Read(true); }

// Every way out of Read after reading_ is set must pass through here. A return that missed it
// would leave the menu disabled and make all later reads and commands refuse to start.
void TFormMerc225::ReadEnded() {
  reading_ = false;
  MainMenu1->setEnabled(true);
  SpeedButtonRenew->setEnabled(true);
}

// Does one complete pass, blocking until it ends. The timer is stopped at the start and
// RearmAfterPass is reached only at the very end, so a pass that fails or is broken off does not
// set up the next one.
void TFormMerc225::Read(bool last_packets) {
  if (reading_) return;
  electricity::Merc225Session& s = *session_;
  last_packets_ = last_packets;
  ClearGrid();
  Timer1->stop();
  SetPanel(0, "Чтение номер " + std::to_string(++ReadCount));
  SetPanel(1, last_packets ? "Запрос таблицы пакетов..." : "Запрос параметров счетчика...");
  SetPanel(2, "");
  if (last_packets) StringGrid1->setItem(1, 1, new QTableWidgetItem(foundation::U("Последние пакеты")));
  StringGrid1->viewport()->update();
  // Lets the cleared grid and the new panel texts be painted before the blocking exchanges begin.
  QCoreApplication::processEvents();
  // Commands and further reads wait until this one has ended; Esc breaks
  // it off between two meters.
  reading_ = true;
  cancel_ = false;
  MainMenu1->setEnabled(false);
  SpeedButtonRenew->setEnabled(false);
  TWaitCursor wait;
  // PortReady is false after a change of address or speed, so the port is set up again and the
  // adapter's description in the title is renewed at the same time.
  if (!s.PortReady) {
    if (!s.SetupPort()) return ReadEnded();
    const std::string name = s.connection() ? s.connection()->AdapterDescribe(100) : std::string();
    const std::string caption = std::string(kMerc225Caption) + "  [" + name + "]";
    setWindowTitle(foundation::U(caption));
    if (Log()) Log()->write_text(caption);
  }
  if (s.connection()) s.connection()->AdapterPurge();
  const auto journal = [this](const char* text) {
    if (Log()) Log()->write_text(text);
  };
  int row = 1;
  if (!last_packets) {
    journal("Чтение адреса ...");
    // In a reply the data starts at byte 8 with the command code repeated, and the values follow
    // from byte 9. The expected length is 9 plus the data bytes: here the code and two address
    // bytes make 3, so 12; the configuration has 4 and gives 13, the clock 8 and gives 17.
    if (!s.Send({0x86}) || !s.CheckLength(12)) return ReadEnded();
    // The low byte comes first: 0x34 then 0x20 is address 2034. The address the concentrator
    // reports replaces the one it was asked at, so after a read at the broadcast address the
    // session holds the real one.
    s.Address = static_cast<uint16_t>(s.Reply.bytes[9] | (s.Reply.bytes[10] << 8));
    AddressText = electricity::Merc225AddressText(s.Address);
    SetRow(row++, "Сетевой HEX адрес", AddressText);

    journal("Чтение конфигурации ...");
    if (!s.Send({0x80}) || !s.CheckLength(13)) return ReadEnded();
    // This size sets how many meters ReadMeterTable asks for, so the configuration has to be read
    // before the table. Bytes 0x00, 0x01 mean 256.
    NetworkSize = s.Reply.bytes[9] | (s.Reply.bytes[10] << 8);
    Config = s.Reply.bytes[11];
    SetRow(row++, "Размер сети", std::to_string(NetworkSize));
    for (const auto& [name, value] : electricity::Merc225ConfigRows(Config)) SetRow(row++, name, value);

    journal("Чтение времени ...");
    if (!s.Send({0x81}) || !s.CheckLength(17)) return ReadEnded();
    SetRow(row++, "Дата/Время", Merc225TimeText(s.Reply));

    journal("Чтение расчётного дня ...");
    if (!s.Send({0x89}) || !s.CheckLength(11)) return ReadEnded();
    // The day is a signed byte, because the setting runs from -10 to 10: 0xFB is -5.
    BillingDay = static_cast<int8_t>(s.Reply.bytes[9]);
    SetRow(row++, "Расчётный день", std::to_string(BillingDay));

    journal("Чтение версии прошивки концентратора ...");
    if (!s.Send({0x83})) return ReadEnded();
    // The text runs up to the data sum, which ends it.
    const size_t end = 8 + s.Reply.bytes[7];
    s.Reply.bytes[end] = 0;
    const char* version = reinterpret_cast<const char*>(s.Reply.bytes + 9);
    // The text length is bounded by end and by the first zero byte, whichever comes first. A count
    // of 1 or 0 leaves no room for text, and the guard then gives 0 instead of letting the
    // unsigned subtraction wrap round.
    SetRow(row++, "Версия ПО", cp::Cp1251ToUtf8(std::string(version, strnlen(version, end > 9 ? end - 9 : 0))));
  } else {
    // Row 1 holds the title "Последние пакеты" set above, so the packets start one row lower.
    row = 2;
  }
  if (!ReadMeterTable(last_packets ? 0x82 : 0x85, row)) {
    const std::string text = "Чтение прервано...";
    SetPanel(1, text);
    if (Log()) Log()->write_text(text);
    Timer1->stop();
    StringGrid1->viewport()->update();
    return ReadEnded();
  }
  SetPanel(1, "Данные получены...");
  journal("Данные получены...");
  SetPanel(2, "Адрес: " + AddressText);
  RearmAfterPass();
  StringGrid1->viewport()->update();
  ReadEnded();
}

// Asks for the meters one by one and adds a row for each that has a packet, moving the caller's
// row counter on. It returns false only when cancelled. A failed request ends the table early but
// still returns true, so the rows already read stay and the caller finishes the pass.
bool TFormMerc225::ReadMeterTable(uint8_t code, int& row) {
  electricity::Merc225Session& s = *session_;
  int three_phase = 0;
  // The numbers run from 1 to the size less 2, so a size of 16 asks for meters 1..14. While the
  // size is still 0 the loop makes no request at all, which is the case for the last packets
  // before any configuration was read.
  for (int j = 1; j <= NetworkSize - 2; ++j) {
    // Pending events run between two meters, so that Esc can end a long
    // table.
    QCoreApplication::processEvents();
    if (cancel_) return false;
    // The meter number goes out low byte first: 300 is sent as 0x2C, 0x01.
    if (!s.Send({code, static_cast<uint8_t>(j & 0xFF), static_cast<uint8_t>(j >> 8)})) break;
    const std::string address = "Адрес " + std::to_string(j);
    // A count of 1 means the answer holds nothing but the repeated code. Such a meter is logged
    // but takes no row, so the grid has no gaps while each label keeps the meter's own number.
    if (s.Reply.bytes[7] == 1) {
      if (Log()) Log()->write_text(address + ": нет пакета...");
      continue;
    }
    const std::string text = electricity::Merc225MeterText(s.Answer(), &three_phase);
    SetRow(row++, "Счётчик " + std::to_string(j), text);
    if (Log()) Log()->write_text(address + ": " + text);
  }
  // One counter is passed along for all the meters, so the line explaining the "x" mark appears
  // once at the end, and only if it was needed.
  if (three_phase != 0) SetRow(row++, "", "x - трёхфазный счётчик ");
  return true;
}

// A size of 0 means that no configuration has been read yet. The handlers that change the address
// or the configuration ask this before anything else is shown or sent.
bool TFormMerc225::CheckConfigRead() {
  if (NetworkSize != 0) return true;
  foundation::MessageBoxCaption("ВНИМАНИЕ", "Необходимо прочитать концентратор...", MB_OK | MB_ICONWARNING);
  return false;
}

// Sends one setting and returns true only when the answer confirms it, so callers can use
// session_->Reply straight afterwards. The flag reading_ is held for the exchange, which means
// that a caller must not hold it itself.
bool TFormMerc225::Command(const char* journal, std::initializer_list<uint8_t> data) {
  if (reading_) return false;
  electricity::Merc225Session& s = *session_;
  if (!s.PortReady && !s.SetupPort()) return false;
  if (Log()) Log()->write_text(journal);
  reading_ = true;
  const auto started = std::chrono::steady_clock::now();
  // An answer repeats the whole command, so its length is 9 plus the bytes sent: 11 for the
  // two-byte speed command.
  bool done = s.Send(data) && s.CheckLength(9 + data.size());
  // Rounded up to whole seconds, so 0.3 s allows the clock a difference of 1 s and not 0. The
  // steady clock is used because the system time may be changed during the exchange.
  const int64_t elapsed =
      std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
  reading_ = false;
  // The answer must be this command's: its code, and for a setting the value
  // the concentrator now holds is the one sent (the clock answer carries the
  // concentrator's clock as set, which has run on by at most the exchange's
  // time since).
  if (done) {
    const uint8_t* answer = s.Reply.bytes + 8;
    // Both the code and the length are tested, since the clock check takes exactly 8 bytes: the
    // code and seven fields.
    const bool clock = data.begin()[0] == 0x01 && data.size() == 8;
    // Other answers are compared byte for byte, code included. CheckLength has already made sure
    // that there are as many bytes as were sent.
    const bool echoes = clock ? Merc225ClockAnswerMatches(s.Reply, std::span(data.begin(), 8).first<8>(), elapsed)
                              : std::equal(data.begin(), data.end(), answer);
    if (!echoes) {
      ReportError("Ответ не соответствует запросу...");
      done = false;
    }
  }
  return done;
}

// Refreshes NetworkSize and Config without touching the grid. The flag is released before
// returning because the write that follows goes through Command, which refuses to start while it
// is set. After a failed exchange both fields keep their old values.
bool TFormMerc225::ReadPresentConfig() {
  if (reading_) return false;
  electricity::Merc225Session& s = *session_;
  if (!s.PortReady && !s.SetupPort()) return false;
  if (Log()) Log()->write_text("Чтение конфигурации ...");
  reading_ = true;
  const bool done = s.Send({0x80}) && s.CheckLength(13);
  reading_ = false;
  if (!done) return false;
  NetworkSize = s.Reply.bytes[9] | (s.Reply.bytes[10] << 8);
  Config = s.Reply.bytes[11];
  return true;
}

// Clears the bits of mask, then sets those in bits, and writes the whole configuration back. With
// Config 0x21, mask 0x02 and bits 0x02 the result is 0x23; mask 0x20 with bits 0 then gives 0x03.
bool TFormMerc225::ChangeConfigBits(uint8_t mask, uint8_t bits) {
  // The window's copy keeps the change even when the write fails.
  Config = static_cast<uint8_t>((Config & ~mask) | bits);
  // The size and the other bits go out as the concentrator holds them now,
  // not as an older read left them.
  if (!ReadPresentConfig()) return false;
  // The change is made a second time because ReadPresentConfig has just overwritten Config with
  // the concentrator's byte.
  Config = static_cast<uint8_t>((Config & ~mask) | bits);
  return WriteConfig(Config, NetworkSize);
}

void TFormMerc225::mSetTimeClick() {
  // Date and time are taken from one reading of the clock, so they cannot fall on different sides
  // of midnight.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  // Weekday, day and month are sent counted from 0, Monday being 0, and the year from 2000.
  // Wednesday 15 May 2024, 14:30:05 goes out as 01 05 1E 0E 02 0E 04 18.
  if (!Command("Установка времени ...",
               {0x01, static_cast<uint8_t>(time.second()), static_cast<uint8_t>(time.minute()),
                static_cast<uint8_t>(time.hour()), static_cast<uint8_t>(date.dayOfWeek() - 1),
                static_cast<uint8_t>(date.day() - 1), static_cast<uint8_t>(date.month() - 1),
                static_cast<uint8_t>(date.year() - 2000)}))
    return;
  Merc225Box("Время", "Установлено: " + Merc225TimeText(session_->Reply));
}

void TFormMerc225::mSetAdrClick() {
  if (reading_ || !CheckConfigRead()) return;
  std::string value = electricity::Merc225AddressText(session_->Address);
  if (InputString("Введите сетевой HEX адрес 2001..2FFE", value, 10, false, false) != IDOK) return;
  uint16_t address = 0;
  // A text that is not two bytes whole is no address (never its first two).
  if (!electricity::Merc225AddressFromText(value, &address)) {
    Merc225Box("Ошибка", "Неправильный адрес:" + value);
    return;
  }
  if (address < electricity::kMerc225FirstAddress || address > electricity::kMerc225LastAddress) {
    Merc225Box("Ошибка", "Неправильный адрес:" + electricity::Merc225AddressText(address));
    return;
  }
  if (!Command("Установка сетевого адреса ...",
               {0x06, static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(address >> 8)}))
    return;
  // The session changes its address only after the command has succeeded, since the command itself
  // must still go to the old one. Command has already checked that these bytes equal those sent.
  session_->Address = static_cast<uint16_t>(session_->Reply.bytes[9] | (session_->Reply.bytes[10] << 8));
  AddressText = electricity::Merc225AddressText(session_->Address);
  Merc225Box("OK", "Установлен адрес концентратора: " + AddressText);
}

// Changes the speed of the concentrator itself, and the program's own speed with it. The argument
// is the speed code, not the menu index.
void TFormMerc225::mSet38400Click(int code) {
  if (!Command("Установка скорости UART ...", {0x08, static_cast<uint8_t>(code)})) return;
  std::string text = "Установлена скорость: ";
  switch (session_->Reply.bytes[9]) {
    case 0:
      text += "38400";
      session_->SpeedIndex = 2;
      break;
    case 1:
      text += "19200";
      session_->SpeedIndex = 1;
      break;
    case 2:
      text += "9600";
      session_->SpeedIndex = 0;
      break;
    default: break;
  }
  CheckBaudItem();
  // The answer came over the port as it was set up before; the next exchange has to set it up
  // again at the new speed.
  session_->PortReady = false;
  Merc225Box("OK", text);
}

void TFormMerc225::mSetDayClick() {
  if (reading_) return;
  std::string value = std::to_string(BillingDay);
  if (InputString("Введите номер расч. дня (-10...10)", value, 10, false, false) != IDOK) return;
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(value, -10, 10);
  if (!typed) {
    ShowErrorMessage("%s", foundation::FieldRangeMessage(value, -10, 10).c_str());
    return;
  }
  const long day = static_cast<long>(*typed);
  // The double cast gives the two's complement byte: -5 is sent as 0xFB, the form in which Read
  // gets it back.
  if (!Command("Установка расч. дня ...", {0x09, static_cast<uint8_t>(static_cast<int8_t>(day))})) return;
  BillingDay = static_cast<int8_t>(day);
  Merc225Box("OK", "Установлен расчётный день: " + std::to_string(day));
}

// The size and the configuration byte travel in one command, so neither can be written without the
// other; callers therefore fetch the present values first. A size of 256 is sent as 0x00, 0x01.
bool TFormMerc225::WriteConfig(uint8_t config, int size) {
  return Command("Установка конфигурации ...", {0x00, static_cast<uint8_t>(size & 0xFF),
                                               static_cast<uint8_t>((size >> 8) & 0xFF), config});
}

void TFormMerc225::mSetNetSizeClick() {
  if (reading_ || !CheckConfigRead()) return;
  std::string value = std::to_string(NetworkSize);
  if (InputString("Введите размер сети 16...4096", value, 10, false, false) != IDOK) return;
  // Both the entry and its multiple of 16 must lie within 16..4096.
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(value, 16, 4096);
  if (!typed) {
    ShowErrorMessage("%s", foundation::FieldRangeMessage(value, 16, 4096).c_str());
    return;
  }
  // Rounded down to a multiple of 16: 100 becomes 96. Both limits are multiples of 16 themselves,
  // so rounding cannot leave the range.
  const long size = static_cast<long>(*typed) / 16 * 16;
  // This compares with the size known from the last read and sends nothing if it is the same.
  if (size == NetworkSize) return;
  // The configuration byte goes out as the concentrator holds it now.
  if (!ReadPresentConfig()) return;
  // If the write fails, NetworkSize stays as ReadPresentConfig has just read it, and the new size
  // is taken over only after success.
  if (!WriteConfig(Config, static_cast<int>(size))) return;
  NetworkSize = static_cast<int>(size);
  Merc225Box("OK", "Установлен размер сети: " + std::to_string(size));
}

void TFormMerc225::mTranspOnClick(bool on) {
  if (reading_ || !CheckConfigRead()) return;
  if (!ChangeConfigBits(0x01, on ? 0x01 : 0x00)) return;
  Merc225Box("OK", on ? "Установлен прозрачный режим..." : "Отключён прозрачный режим...");
}

void TFormMerc225::mPLCOnClick() {
  if (reading_ || !CheckConfigRead()) return;
  // This bit works the other way round from the two other switches: clearing 0x20 turns the PLC
  // interface on.
  if (!ChangeConfigBits(0x20, 0x00)) return;
  Merc225Box("OK", "PLC интерфейс включён...");
}

void TFormMerc225::mZeroPorogOnClick(bool on) {
  if (reading_ || !CheckConfigRead()) return;
  if (!ChangeConfigBits(0x02, on ? 0x02 : 0x00)) return;
  Merc225Box("OK", on ? "Нулевой порог включён..." : "Нулевой порог ВЫКЛЮЧЕН...");
}

void TFormMerc225::mByAdrClick() {
  if (reading_) return;
  std::string value = AddressText;
  if (!electricity::AskValue("Адрес", "Введите HEX адрес концентратора", value)) return;
  const std::string typed = Merc225Trim(value);
  // An empty text is the broadcast address; any other that is no address
  // is refused and the window stays on the address it had.
  uint16_t address = electricity::kMerc225Broadcast;
  if (!typed.empty() && !electricity::Merc225AddressFromText(typed, &address)) {
    Merc225Box("Ошибка", "Неправильный адрес:" + typed);
    return;
  }
  // The window and the session change together, and only after the text was accepted. The read is
  // left to the timer, which fires in a second and also starts again here if an error had stopped
  // it.
  AddressText = typed;
  session_->Address = address;
  session_->PortReady = false;
  Timer1->setInterval(1000);
  Timer1->start();
}

void TFormMerc225::mFindAllClick() {
  if (reading_) return;
  // AddressText keeps its old text until the next read takes the real address from the answer.
  session_->Address = electricity::kMerc225Broadcast;
  session_->PortReady = false;
  Timer1->setInterval(1000);
  Timer1->start();
}

// Changes the speed on the program's side alone and sends nothing to the concentrator, unlike
// mSet38400Click.
void TFormMerc225::m9600Click(int index) {
  session_->SpeedIndex = index;
  session_->PortReady = false;
  CheckBaudItem();
}

void TFormMerc225::mTimeOutClick() {
  int timeout = static_cast<int>(session_->TimeOut);
  if (electricity::AskTimeoutMs(10, &timeout)) session_->TimeOut = static_cast<uint32_t>(timeout);
}

void TFormMerc225::FontChosen() {
  ApplyRowHeight();
  SaveGridFont();
}

