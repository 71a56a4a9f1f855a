/*
 * Runs the window of a Modbus heat meter: the checked reading item decides what the next timer
 * tick asks for, the session gathers the answer as rows, and Refresh writes them into the grid.
 * The handlers for readings and addresses only record the choice and start Timer1; Tick then opens
 * the port, reads, and rearms the timer on success, while ReportError stops it. The address search
 * works on a second thread with its own session over the same connection, so Tick does not poll
 * while it runs and only watches for its end. That thread reaches the search window through queued
 * calls and is joined before the window goes away. One flag shared by the windows of this kind
 * keeps two polls from overlapping.
 */
#include "heat/ui/vist_modbus_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>

#include "devkit/port_texts.h"
#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/find_device_form.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "link/serial_modbus.h"
#include "services/current_connection.h"

TFormVistModbus* FormVistModbus = nullptr;

namespace {

constexpr const char* kVistModbusSection = "FormVistModbus";
// One poll at a time in the program.
bool g_vist_modbus_busy = false;

heat::HeatWindowSetup VistModbusSetup() {
  heat::HeatWindowSetup setup;
  setup.section = kVistModbusSection;
  setup.caption = "Теплосчётчик ВИСТ MODBUS";
  setup.width = 629;
  setup.height = 707;
  setup.grid_rows = 100;
  setup.settings_menu_name = "mSetup";
  setup.settings_menu_caption = "Установки";
  // SpeedIndex relies on this order: position 1 is 19200.
  setup.speeds = {{"m9600", "9600", heat::kSpeed9600}, {"m19200", "19200", heat::kSpeed19200}};
  setup.default_baud = 0;
  setup.default_timeout = 300;
  setup.min_timeout = 10;
  setup.timeout_key = "TimeOut";
  setup.newer_timeout = true;
  setup.sheet_name = "VIST MODBUS";
  setup.csv_caption = "Экспорт в CSV - файл для Microsoft Excel и Open Office";
  setup.log_file = "VistModbus.log";
  setup.log_item = "Вести журнал обмена (\"VistModbus.log\")";
  setup.log_view_caption = "Журнал обмена с теплосчетчиком ВИСТ MODBUS";
  setup.esc_closes = true;
  return setup;
}

// A typed number's refusal: the range in the window's warning box; the poll
// and the status line stay as they are.
void RefuseTyped(const std::string& refusal) {
  foundation::MessageBoxCaption("ВНИМАНИЕ", refusal, MB_OK | MB_ICONWARNING);
}

// A number typed into an input box: one whole number of [min, max], or
// nullopt with the refusal (the range) in `refusal`.
std::optional<long> VistModbusNumber(const std::string& text, long min, long max, std::string* refusal) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max);
  if (!value) {
    *refusal = foundation::FieldRangeMessage(text, static_cast<double>(min), static_cast<double>(max));
    return std::nullopt;
  }
  return static_cast<long>(*value);
}

}  // namespace

std::optional<uint8_t> heat::VistModbusAddressFromText(const std::string& text) {
  const std::optional<int64_t> address = foundation::ReadFieldInteger(text, 1, 255);
  if (!address) return std::nullopt;
  // The range check makes the cast exact: "255" gives 255, while "256" is refused above and never
  // wraps to 0.
  return static_cast<uint8_t>(*address);
}

std::string heat::VistModbusAddressRefusal(const std::string& text) {
  // The range repeats the one in VistModbusAddressFromText; the two must change together, or the
  // message would name the wrong limits.
  return "Адрес: " + foundation::FieldRangeMessage(text, 1, 255);
}

TFormVistModbus::TFormVistModbus(QWidget* owner, const std::string& address_text, uint8_t port)
    : heat::THeatMeterWindow(owner, VistModbusSetup()) {
  // Checked before the session exists: a refused text ends the construction here, so the address
  // can be dereferenced below.
  const std::optional<uint8_t> address = heat::VistModbusAddressFromText(address_text);
  devkit::RefuseOpeningTextUnless(address.has_value(), heat::VistModbusAddressRefusal(address_text));
  session_ = std::make_unique<heat::VistModbusSession>(CurrentConnection, Log());
  session_->address = *address;
  // The session's errors take the same path as the window's own: journal, stopped timer, status
  // line and message box.
  session_->report = [this](const std::string& text) { ReportError(text); };
  channel_.connection = CurrentConnection;
  channel_.port = port;
  resize(629, 707);
  mFile->removeAction(mExit);
  mClose = mFile->addAction("Закрыть");
  mClose->setObjectName("mClose");
  connect(mClose, &QAction::triggered, this, &QWidget::close);
  // "Чтение": one radio group.
  N4 = new QMenu("Чтение", MainMenu1);
  N4->setObjectName("N4");
  MainMenu1->insertMenu(mSettings->menuAction(), N4);
  readings_ = new QActionGroup(this);
  // The action group is exclusive, so checking one item unchecks the previous one. ReadSelection
  // depends on that when it takes the first checked item it meets.
  const auto add_reading = [this](const char* name, const char* caption) {
    QAction* item = N4->addAction(caption);
    item->setObjectName(name);
    item->setCheckable(true);
    readings_->addAction(item);
    return item;
  };
  mSpecCommon = add_reading("mSpecCommon", "Общие спецификации прибора");
  mSpecCommon->setChecked(true);
  // Remembers the last accepted reading, so that a cancelled or refused record number can put the
  // menu's mark back.
  current_reading_ = mSpecCommon;
  mSpec[0] = add_reading("mSpec1", "Спецификации теплосистемы 1");
  mSpec[1] = add_reading("mSpec2", "Спецификации теплосистемы 2");
  mSpec[2] = add_reading("mSpec3", "Спецификации теплосистемы 3");
  // Systems 2 and 3 stay hidden until a common reading tells how many heat systems the meter has.
  mSpec[1]->setVisible(false);
  mSpec[2]->setVisible(false);
  mCur = add_reading("mCur", "Текущие показания");
  mArchHdr[0] = add_reading("mArchHdr1", "Заголовок архива т/с 1");
  mArchHdr[1] = add_reading("mArchHdr2", "Заголовок архива т/с 2");
  mArchHdr[2] = add_reading("mArchHdr3", "Заголовок архива т/с 3");
  mRec[0] = add_reading("mRec1", "Запись архива т/c 1");
  mRec[1] = add_reading("mRec2", "Запись архива т/c 2");
  mRec[2] = add_reading("mRec3", "Запись архива т/c 3");
  for (QAction* item : readings_->actions()) {
    // An archive record needs a number first and goes through mRec1Click; the other readings start
    // directly. The triggered signal comes from the operator's choice and not from setChecked, so
    // checking an item in code starts nothing.
    const bool record = item == mRec[0] || item == mRec[1] || item == mRec[2];
    connect(item, &QAction::triggered, this, [this, item, record] { record ? mRec1Click(item) : mCurClick(item); });
  }
  mWr = new QMenu("Запись", MainMenu1);
  mWr->setObjectName("mWr");
  MainMenu1->insertMenu(mSettings->menuAction(), mWr);
  mCorrSec = mWr->addAction("Коррекция часов");
  mCorrSec->setObjectName("mCorrSec");
  connect(mCorrSec, &QAction::triggered, this, [this] { mCorrSecClick(); });
  mFind = MainMenu1->addMenu("&Поиск");
  mFind->setObjectName("mFind");
  mByAdr = mFind->addAction("По адресу");
  mByAdr->setObjectName("mByAdr");
  mByAdr->setShortcut(QKeySequence(Qt::Key_F7));
  connect(mByAdr, &QAction::triggered, this, [this] { mByAdrClick(); });
  mBroadcastFind = mFind->addAction("По &широковещательному адресу");
  mBroadcastFind->setObjectName("mBroadcastFind");
  connect(mBroadcastFind, &QAction::triggered, this, [this] { mBroadcastFindClick(); });
  mFindAll = mFind->addAction("Поиск");
  mFindAll->setObjectName("mFindAll");
  mFindAll->setShortcut(QKeySequence(Qt::Key_F8));
  connect(mFindAll, &QAction::triggered, this, [this] { mFindAllClick(); });
  mStatusOnly = mSettings->addAction("Сообщения только в статусной строке");
  mStatusOnly->setObjectName("mStatusOnly");
  mStatusOnly->setCheckable(true);
  pmFont = PopupMenu1->addAction("Шрифт");
  pmFont->setObjectName("pmFont");
  connect(pmFont, &QAction::triggered, this, [this] { pmFontClick(); });
  pmCopyRow = PopupMenu1->addAction("Копировать строку в буфер обмена");
  pmCopyRow->setObjectName("pmCopyRow");
  connect(pmCopyRow, &QAction::triggered, this, [this] { pmCopyRowClick(); });
  AddLogMenu();
  const char* const names[3] = {"SpeedButtonTs1", "SpeedButtonTs2", "SpeedButtonTs3"};
  const char* const captions[3] = {"Теплосистема 1", "Теплосистема 2", "Теплосистема 3"};
  for (int i = 0; i < 3; ++i) {
    // These starting places (96, 140, 184) are temporary: PlaceSpeedButtons sets the geometry anew
    // for the buttons that are shown.
    SpeedButtonTs[i] = AddSpeedButton(names[i], captions[i], 96 + 44 * i, 41, QStyle::SP_FileDialogDetailedView);
    QAction* spec = mSpec[i];
    // The button passes its menu item, so the button and the menu lead to the same reading and the
    // same mark.
    connect(SpeedButtonTs[i], &QToolButton::clicked, this, [this, spec] { mCurClick(spec); });
  }
  SpeedButtonCur = AddSpeedButton("SpeedButtonCur", "Текущие", 228, 41, QStyle::SP_BrowserReload);
  connect(SpeedButtonCur, &QToolButton::clicked, this, [this] { mCurClick(mCur); });
  SpeedButtonTs[1]->hide();
  SpeedButtonTs[2]->hide();
  SpeedButtonCur->hide();
  StringGrid1->setColumnWidth(0, 224);
  StringGrid1->setColumnWidth(1, 291);
  FormCreate();
  PlaceSpeedButtons();
  if (ParamsIni) {
    record_ = heat::LoadVistModbusChoices(*ParamsIni, kVistModbusSection).record;
    mStatusOnly->setChecked(ParamsIni->ReadBool(kVistModbusSection, "StatusOnly", false));
    // Without a stored font the grid keeps the one it has.
    if (ParamsIni->ValueExists(kVistModbusSection, "Font_Name")) {
      QFont font = StringGrid1->font();
      QColor color;
      foundation::ReadFont(*ParamsIni, kVistModbusSection, "Font", font, color);
      StringGrid1->setFont(font);
      // The sample has a mark above a capital and a tail below the baseline, so its box spans the
      // height a row needs. A box of 18 pixels gives rows of 26.
      StringGrid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).boundingRect("Йр").height() + 8);
    }
  }
  SetPanel(2, "Адрес: " + std::to_string(Address()));
  Timer1->setInterval(1000);
}

void TFormVistModbus::PlaceSpeedButtons() {
  // Stacks the shown buttons without gaps for hidden ones. At first the tops are 13 for renew, 81
  // for system 1 (13 + 64 + 4) and 141 for close (81 + 56 + 4); once the current-values button
  // appears it takes 141 and close moves to 201.
  int top = 13;
  for (QToolButton* button : {SpeedButtonRenew, SpeedButtonTs[0], SpeedButtonTs[1], SpeedButtonTs[2], SpeedButtonCur,
                              SpeedButtonClose}) {
    // The test is isHidden and not isVisible, because the constructor calls this before the window
    // is shown, when isVisible is false for each button.
    if (!button || button->isHidden()) continue;
    const int height = button == SpeedButtonRenew || button == SpeedButtonClose ? 64 : 56;
    button->setGeometry(8, top, 145, height);
    top += height + 4;
  }
}

TFormVistModbus::~TFormVistModbus() {
  // The search thread uses this object's flags, and destroying a std::thread that is still
  // joinable ends the program.
  StopSearch();
  if (FormVistModbus == this) FormVistModbus = nullptr;
}

TFindDevice* TFormVistModbus::SearchWindow() const { return search_window_.data(); }

// Position 1 of the speed list is 19200; another position, or none checked, counts as 9600.
int TFormVistModbus::SpeedIndex() const { return CheckedBaud() == 1 ? heat::kSpeed19200 : heat::kSpeed9600; }

void TFormVistModbus::ReportError(const std::string& text) {
  // The journal first; while a search runs nothing more.
  if (Log()) Log()->write_text(text);
  if (searching_) return;
  // Stopped before the box opens: a message box runs its own event loop, in which a tick could
  // start another poll.
  Timer1->stop();
  SetPanel(1, text);
  if (mStatusOnly && mStatusOnly->isChecked()) return;
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONERROR);
}

void TFormVistModbus::SpeedButtonRenewClick() {
  // The common reading is chosen before the frame's handler runs, so a renewal goes back to it
  // whatever was selected before.
  mSpecCommon->setChecked(true);
  current_reading_ = mSpecCommon;
  heat::THeatMeterWindow::SpeedButtonRenewClick();
}

void TFormVistModbus::Refresh() {
  const std::vector<heat::VistModbusRow>& rows = session_->rows.rows();
  // The grid grows but does not shrink. A reading of 130 rows extends 100 to 130, and a later one
  // of 20 blanks the remaining rows through the null row pointer below.
  if (static_cast<int>(rows.size()) > StringGrid1->rowCount()) StringGrid1->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < StringGrid1->rowCount(); ++row) {
    const heat::VistModbusRow* at = row < static_cast<int>(rows.size()) ? &rows[static_cast<size_t>(row)] : nullptr;
    for (int column = 0; column < 2; ++column) {
      QString text = at ? QString::fromStdString(column == 0 ? at->name : at->value) : QString();
      // Row 0 is the grid's head: a reading's title lands there, and what
      // the title leaves empty (or the whole row while nothing is read)
      // shows the column's head.
      if (row == 0 && text.isEmpty() && static_cast<size_t>(column) < setup_.heads.size())
        text = QString::fromStdString(setup_.heads[static_cast<size_t>(column)]);
      QTableWidgetItem* item = StringGrid1->item(row, column);
      if (!item) {
        item = new QTableWidgetItem();
        StringGrid1->setItem(row, column, item);
      }
      // Unchanged cells are left alone, which spares the grid needless change signals and
      // repaints.
      if (item->text() != text) item->setText(text);
      QFont font = item->font();
      // Set on each pass, also to false, so a cell that was a bold title in the previous reading
      // does not stay bold.
      font.setBold(at && at->bold);
      item->setFont(font);
    }
  }
  // Each column widens to its longest text (a name such as "Постоянная
  // времени для турбинного расходомера [с]", a value such as "Есть отсечка
  // по нижнему пределу"); when the two no longer fit the window's width the
  // grid scrolls sideways rather than cut them.
  const auto text_width = [this](int row, int column) {
    const QTableWidgetItem* item = StringGrid1->item(row, column);
    return item ? QFontMetrics(item->font()).horizontalAdvance(item->text()) + 8 : 0;
  };
  int names = 0, values = 160;
  for (int row = 0; row < StringGrid1->rowCount(); ++row) {
    names = std::max(names, text_width(row, 0));
    values = std::max(values, text_width(row, 1));
  }
  // The name column only widens here, so it does not jump back and forth between readings.
  if (names > StringGrid1->columnWidth(0)) StringGrid1->setColumnWidth(0, names);
  // The window widens, within the screen, until both columns are in view:
  // a value behind the grid's scroll bar is a value the operator does not
  // see. The resize puts the columns' heads back into row 0, so the rows
  // are written once more over them (once: widening_ guards it).
  const int missing = StringGrid1->columnWidth(0) + values - StringGrid1->viewport()->width();
  if (missing > 0 && isVisible() && !widening_) {
    // With names 300, values 250 and a viewport of 500, 50 pixels are missing. The window grows by
    // 50, or by 30 if the screen leaves only 30.
    int room = missing;
    if (const QScreen* shown_on = screen())
      room = std::min(room, std::max(0, shown_on->availableGeometry().width() - frameGeometry().width()));
    if (room > 0) {
      widening_ = true;
      resize(width() + room, height());
      // Applies the new size to the child widgets at once; otherwise the nested Refresh would
      // measure the old viewport.
      if (layout()) layout()->activate();
      Refresh();
      widening_ = false;
      // The nested call has already set the column widths, so nothing is left for the outer one.
      return;
    }
  }
  const int rest = StringGrid1->viewport()->width() - StringGrid1->columnWidth(0);
  // The value column takes the larger of its text and the free width: with a viewport of 700 and
  // names of 300 a value text of 250 still gets 400.
  StringGrid1->setColumnWidth(1, std::max({values, rest, 160}));
  StringGrid1->viewport()->update();
  // Lets the window repaint in the middle of a synchronous poll. Clicks are handled here too and
  // may restart Timer1; the busy flag in Tick turns such a tick away.
  QCoreApplication::processEvents();
}

void TFormVistModbus::showEvent(QShowEvent* event) {
  heat::THeatMeterWindow::showEvent(event);
  if (layout()) layout()->activate();
  // The viewport has its real width only once the window is laid out. This step only narrows the
  // value column to fit, and not below 160.
  const int rest = StringGrid1->viewport()->width() - StringGrid1->columnWidth(0);
  if (rest >= 160 && StringGrid1->columnWidth(1) > rest) StringGrid1->setColumnWidth(1, rest);
}

void TFormVistModbus::mCurClick(QAction* item) {
  // A click on a side button does not check the menu item by itself, and ReadSelection looks only
  // at the checks.
  item->setChecked(true);
  current_reading_ = item;
  if (mClearOnRenew && mClearOnRenew->isChecked() && Log()) Log()->clear();
  // The reading is not done here but in the Tick that follows after 200 ms; starting a running
  // timer begins its wait again.
  Timer1->setInterval(200);
  Timer1->start();
}

void TFormVistModbus::mRec1Click(QAction* item) {
  if (ParamsIni && ParamsIni->ValueExists(kVistModbusSection, "RecNum"))
    record_ = heat::LoadVistModbusChoices(*ParamsIni, kVistModbusSection).record;
  std::string text = std::to_string(record_);
  // The prompt spells the range out, while the check below takes its upper bound from
  // kVistMaxRecord; keep the two in step.
  const bool typed = InputStringWithPrompt("Номер записи", "Введите число 0..2375", text, 0, 0, false, false) == IDOK;
  std::string refusal;
  const std::optional<long> value = typed ? VistModbusNumber(text, 0, heat::kVistMaxRecord, &refusal) : std::nullopt;
  if (!value) {
    // The menu checked the item on the click; the reading stays as it was.
    if (current_reading_) current_reading_->setChecked(true);
    // The refusal is empty after a cancel, which therefore ends silently; only a number that was
    // typed and rejected brings up the box.
    if (!refusal.empty()) RefuseTyped(refusal);
    return;
  }
  record_ = static_cast<int>(*value);
  if (ParamsIni) ParamsIni->WriteInteger(kVistModbusSection, "RecNum", record_);
  mCurClick(item);
}

void TFormVistModbus::mByAdrClick() {
  std::string text = std::to_string(Address());
  if (InputStringWithPrompt("Адрес", "Введите адрес счётчика", text, 0, 0, false, false) != IDOK) return;
  // One whole number of the Modbus address byte, never its low byte.
  std::string refusal;
  const std::optional<long> address = VistModbusNumber(text, 0, 255, &refusal);
  if (!address) {
    RefuseTyped(refusal);
    return;
  }
  // The checked reading stays as it is, so the tick a second later repeats it at the new address.
  session_->address = static_cast<uint8_t>(*address);
  Timer1->setInterval(1000);
  Timer1->start();
}

void TFormVistModbus::mBroadcastFindClick() {
  // The same path as a typed address, without the question; 255 stays in the session for the polls
  // that follow.
  session_->address = 255;
  Timer1->setInterval(1000);
  Timer1->start();
}

bool TFormVistModbus::OpenPort() {
  // Called before each poll and each write, so a port already held is kept without a new journal
  // entry or caption.
  if (channel_.Held()) return true;
  if (Log())
    Log()->write_text(std::string("Установка посл.интерфейса: скорость=") +
                     (SpeedIndex() == heat::kSpeed19200 ? "19200" : "9600") + " Четность: NO");
  const std::string error = channel_.Open(SpeedIndex(), 0, heat::kParityNone);
  // An empty string means success. The returned text only decides the branch; the message itself
  // is built from the connection's own error text and code, or from a fixed text and 0 when there
  // is no connection.
  if (!error.empty()) {
    // The connection's error text and code.
    TZVDConnection* connection = channel_.connection;
    const std::string text = connection ? connection->GetLastErrorText() : std::string("нет подключения");
    const int code = connection ? static_cast<int>(connection->GetLastError()) : 0;
    ReportError(devkit::NamingPort("Ошибка подключения: " + text + " [" + std::to_string(code) + "]", connection));
    return false;
  }
  channel_.port_open = true;
  // The port as the connection describes it; a connection that names none
  // leaves the brackets out.
  const std::string port = channel_.connection ? channel_.connection->AdapterDescribe(100) : std::string();
  const std::string caption =
      "Теплосчётчик ВИСТ MODBUS адрес:" + std::to_string(Address()) + (port.empty() ? "" : "  [" + port + "]");
  SetCaption(caption);
  if (Log()) Log()->write_text(caption);
  return true;
}

bool TFormVistModbus::ReadSelection() {
  heat::VistModbusSession& s = *session_;
  for (int i = 0; i < 3; ++i) {
    // The arrays count from 0 and the heat systems from 1, hence i + 1.
    if (mSpec[i]->isChecked()) return s.ReadSystemSpec(i + 1);
    if (mArchHdr[i]->isChecked()) return s.ReadArchiveHeader(i + 1);
    if (mRec[i]->isChecked()) return s.ReadArchiveRecord(i + 1, record_);
  }
  if (mCur->isChecked()) {
    if (Log()) Log()->write_text("Текущие параметры");
    return s.ReadCurrentAll();
  }
  // Reached when no other reading is checked, so the common specification is also the fallback.
  if (Log()) Log()->write_text("Общие спецификации прибора");
  if (!s.ReadCommonSpec()) return false;
  SpeedButtonCur->show();
  // Two heat systems bring up the button and menu item of system 2 and keep those of system 3
  // hidden. A failed reading returns above and leaves the buttons as they were.
  SpeedButtonTs[1]->setVisible(s.heat_systems > 1);
  mSpec[1]->setVisible(s.heat_systems > 1);
  SpeedButtonTs[2]->setVisible(s.heat_systems > 2);
  mSpec[2]->setVisible(s.heat_systems > 2);
  PlaceSpeedButtons();
  return true;
}

void TFormVistModbus::Tick() {
  if (SearchRunning()) {
    // During a search the tick only supervises. A stop request goes from the search window's flag
    // to search_stop_, which the thread tests between addresses; once the thread reports its end,
    // this tick joins it and a later one polls again.
    if (search_window_ && search_window_->break_requested) search_stop_ = true;
    if (search_finished_.load()) StopSearch();
    return;
  }
  // The timer is still running at this point, so a tick turned away here is tried again at the
  // next interval.
  if (g_vist_modbus_busy) return;
  g_vist_modbus_busy = true;
  // Errors are shown to the operator again from here on; the flag stays set from the start of a
  // search until the first poll after it.
  searching_ = false;
  SetPanel(2, "Адрес: " + std::to_string(Address()));
  // Emptied before the first Refresh, so the values of the previous reading are not on view while
  // the new one is under way.
  session_->rows.Clear();
  // Only a successful reading rearms the timer below; after a failure it stays stopped until the
  // operator acts.
  Timer1->stop();
  SetPanel(0, "Чтение номер " + std::to_string(++reads_));
  SetPanel(1, "Запрос параметров прибора...");
  data_fresh_ = false;
  Refresh();
  bool ok = false;
  {
    TWaitCursor wait;
    session_->timeout_ms = ExchangeTimeOut;
    if (OpenPort()) {
      channel_.Purge();
      ok = ReadSelection();
      // Runs after a failed reading too, so rows gathered before the error still appear.
      Refresh();
    }
  }
  if (ok) {
    data_fresh_ = true;
    SetPanel(1, "Данные получены...");
    if (Log()) Log()->write_text("Данные получены...");
    RearmAfterPoll(10000, 1000);
    StringGrid1->setCurrentCell(1, 0);
  }
  // A new early return after the flag is set must clear it as well, or the polls of these windows
  // would stop for good.
  g_vist_modbus_busy = false;
}

void TFormVistModbus::mCorrSecClick() {
  const std::optional<int> remembered =
      ParamsIni ? heat::LoadVistModbusChoices(*ParamsIni, kVistModbusSection).password : std::optional<int>(0);
  // Three cases: a stored 42 is offered as "000042", settings without a stored number give an
  // empty box, and a window without settings offers "000000".
  std::string text = remembered ? foundation::CFormat("%06d", *remembered) : std::string();
  if (InputStringWithPrompt("Коррекция часов", "Введите пароль", text, 0, 0, false, false) != IDOK) return;
  std::string refusal;
  // The upper bound keeps the number within the int that the settings file stores.
  const std::optional<long> password = VistModbusNumber(text, 0, INT32_MAX, &refusal);
  if (!password) {
    RefuseTyped(refusal);
    return;
  }
  const int stored = static_cast<int>(*password);
  if (ParamsIni) ParamsIni->WriteInteger(kVistModbusSection, "Pass", stored);
  if (!OpenPort()) return;
  session_->timeout_ms = ExchangeTimeOut;
  // The password goes to the meter first; if that write fails, the seconds are not asked for.
  if (!session_->WritePassword(static_cast<uint32_t>(stored))) return;
  std::string seconds_text = "0";
  if (InputStringWithPrompt("Коррекция часов", "Введите число секунд -32768..32767", seconds_text, 0, 0, false,
                            false) != IDOK)
    return;
  // A number outside the register's range is refused rather than cut; 0
  // writes nothing.
  const std::optional<long> seconds = VistModbusNumber(seconds_text, -32768, 32767, &refusal);
  if (!seconds) {
    RefuseTyped(refusal);
    return;
  }
  if (*seconds == 0) return;
  if (!session_->WriteCorrection(static_cast<int16_t>(*seconds))) return;
  foundation::MessageBoxCaption("Коррекция часов", "Коррекция выполнена...", MB_OK);
}

void TFormVistModbus::mFindAllClick() {
  // The port is opened here on the main thread, because the search thread uses the connection as
  // it finds it.
  if (SearchRunning() || !OpenPort()) return;
  std::string first_text = "1", last_text = "246";
  if (InputStringWithPrompt("Адрес", "Введите начальный адрес поиска", first_text, 0, 0, false, false) != IDOK) return;
  if (InputStringWithPrompt("Адрес", "Введите конечный адрес поиска", last_text, 0, 0, false, false) != IDOK) return;
  // Each bound is one whole address 0..255: refused, not clamped.
  std::string refusal;
  const std::optional<long> first_typed = VistModbusNumber(first_text, 0, 255, &refusal);
  // The second bound is checked only after the first has passed, so the refusal names the first
  // wrong one.
  const std::optional<long> last_typed = first_typed ? VistModbusNumber(last_text, 0, 255, &refusal) : std::nullopt;
  if (!last_typed) {
    RefuseTyped(refusal);
    return;
  }
  const int first = static_cast<int>(*first_typed);
  const int last = static_cast<int>(*last_typed);
  auto* window = new TFindDevice(this);
  search_window_ = window;
  window->SetHeader("Поиск теплоосчётчиков ВИСТ-MODBUS...");
  // If the end lies before the start, say 10 and 5, the gauge gets the range 10 to 10 and the loop
  // below makes no pass, so the search finishes at once.
  window->CGauge1->setRange(first, std::max(first, last));
  window->SetProgress(first);
  window->show();
  // Set before the thread starts. Values left over from an earlier search would stop the new one
  // at once or report it as finished.
  searching_ = true;
  search_stop_ = false;
  search_finished_ = false;
  // The timeout and the speed text are taken from the window here, so the thread does not have to
  // touch a widget.
  const int timeout = ExchangeTimeOut;
  const std::string params = std::string(SpeedIndex() == heat::kSpeed19200 ? "19200 бод" : "9600 бод") + ", " +
                             std::to_string(timeout) + " мс";
  TZVDConnection* connection = channel_.connection;
  QPointer<TFindDevice> target = window;
  // Queued on the application object, each step runs on the main thread, where widgets may be
  // used. The guarded pointer is tested there, so steps for a search window already destroyed are
  // dropped.
  const auto post = [target](std::function<void(TFindDevice&)> step) {
    QMetaObject::invokeMethod(
        qApp, [target, step] { if (target) step(*target); }, Qt::QueuedConnection);
  };
  search_thread_ = std::thread([this, first, last, timeout, params, connection, post] {
    post([params](TFindDevice& w) { w.SetParams(params); });
    // A session of its own, without a journal, leaves the address and rows of the window's session
    // untouched.
    heat::VistModbusSession probe(connection, nullptr);
    probe.timeout_ms = timeout;
    int asked = 0;
    // The counter is an int: a byte could not pass 255, and a search up to 255 would never end.
    // The stop flag is read once per address, so a stop waits for the probe in progress.
    for (int address = first; address <= last && !search_stop_.load(); ++address) {
      ++asked;
      post([address, asked](TFindDevice& w) {
        w.SetProgress(address);
        w.LabelSteps->setText(QString::number(asked));
      });
      if (probe.Probe(static_cast<uint8_t>(address)))
        post([address](TFindDevice& w) { w.AddFound(std::to_string(address)); });
    }
    post([](TFindDevice& w) { w.SetFinished(true); });
    // Set as the last step, so the join in Tick has almost nothing to wait for.
    search_finished_ = true;
  });
  // From now on this timer drives the supervising branch of Tick once a second.
  Timer1->setInterval(1000);
  Timer1->start();
}

void TFormVistModbus::StopSearch() {
  // Makes repeated calls harmless: FormClose joins the thread, and the destructor then finds
  // nothing to join.
  if (!search_thread_.joinable()) return;
  search_stop_ = true;
  // Blocks the main thread until the current probe returns, at worst for about the length of that
  // one exchange.
  search_thread_.join();
}

void TFormVistModbus::pmFontClick() {
  QFontDialog dialog(StringGrid1->font(), this);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  StringGrid1->setFont(dialog.currentFont());
  StringGrid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(StringGrid1->font()).boundingRect("Йр").height() + 8);
  StringGrid1->viewport()->update();
  // The constructor reads this entry back under the same prefix; it uses the font and ignores the
  // colour, so black is only a filler.
  if (ParamsIni) foundation::WriteFont(*ParamsIni, kVistModbusSection, "Font", StringGrid1->font(), QColor(Qt::black));
}

void TFormVistModbus::pmCopyRowClick() {
  const int row = StringGrid1->currentRow();
  // Turns away both -1, when no cell is current, and row 0, the grid's head.
  if (row < 1) return;
  const QTableWidgetItem* name = StringGrid1->item(row, 0);
  const QTableWidgetItem* value = StringGrid1->item(row, 1);
  CopyTextToClipboard((name ? name->text().toStdString() : std::string()) + ":" +
                      (value ? value->text().toStdString() : std::string()));
}

void TFormVistModbus::FormClose() {
  if (ParamsIni) ParamsIni->WriteBool(kVistModbusSection, "StatusOnly", mStatusOnly->isChecked());
  // The search ends before the frame closes, so its thread no longer uses the connection while the
  // frame does its own closing.
  StopSearch();
  heat::THeatMeterWindow::FormClose();
}
