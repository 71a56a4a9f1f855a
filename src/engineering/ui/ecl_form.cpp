/*
 * Polls an ECL COMFORT heat regulator and shows its registers in a grid, where a double click
 * writes one value and a small dialog reads and sets the clock. A timer tick clears the read
 * marks, brings the port up through the shared session, then reads the chosen application's table
 * row by row. Polling, value writes and the clock dialog all use that one session, so its
 * port_ready and message_box flags carry over from one to another. Menu choices either change the
 * session at once or are picked up by the next cycle. The menus must exist before the stored
 * settings are loaded, because loading checks their items; closing the window releases the
 * connection and saves the choices.
 */
#include "engineering/ui/ecl_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "devkit/stored_timeout.h"
#include "devkit/ui/family_kit.h"
#include "devkit/ui/param_grid.h"
#include "engineering/ecl_tables.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"
#include "ui_ecl_form.h"
#include "ui_ecl_time_form.h"

namespace engineering_ui {

namespace {

constexpr const char* kEclSection = "FComfort210";
// One title row plus up to 71 registers; read_marks_ has the same length, so a grid row number
// indexes both.
constexpr int kEclGridRows = 72;
// Session speed codes in the order of the captions below. The settings store the position 0 to 2,
// not these codes: position 1 is "19200" and gives code 7.
constexpr int kEclSpeedIndexes[3] = {6, 7, 8};
constexpr const char* kEclSpeedCaptions[3] = {"9600", "19200", "38400"};
// The position in this array is the parity code itself, both in the session and in the settings.
constexpr const char* kEclParityCaptions[5] = {"NONE", "ODD", "EVEN (стандарт для ECL COMFORT)", "MARK", "SPACE"};
// Item data role for "this row was read". It is kept on the column 0 item only, and the delegate
// looks there for the whole row.
constexpr int kEclReadMark = Qt::UserRole + 7;

// The 50 ms interval serves only the first tick; Timer1Timer sets 6000 or 1000 ms before it
// returns.
devkit::PollWindowSetup EclWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  s.status_bar_name = "StatusBar1";
  s.timer_ms = 50;  // the first cycle as soon as the window shows
  s.panel_widths = {300, 300, 50};
  s.error_panel = 1;
  s.holds_connection = true;
  return s;
}

// Header row and column 0 bold on a fading grey; read rows green, the
// selected row blue (green text when read); text centred except column 1.
class EclCellDelegate final : public QStyledItemDelegate {
 public:
  // The grid becomes the delegate's parent and deletes it, so the plain grid_ pointer stays valid
  // for the delegate's whole life.
  explicit EclCellDelegate(QTableWidget* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect rect = option.rect;
    // Tested before the selection, so the title row and the register column stay grey even in the
    // selected row.
    const bool fixed = index.row() == 0 || index.column() == 0;
    // The item may be missing, as in a row not filled yet; such a row is painted as unread.
    const QTableWidgetItem* mark = grid_->item(index.row(), 0);
    const bool read = mark && mark->data(kEclReadMark).toBool();
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // The view uses one painter for its cells, so the bold font and the pen set here must be
    // undone by the restore at the end.
    painter->save();
    QColor text(Qt::black);
    if (fixed) {
      QLinearGradient fade(rect.topLeft(), rect.bottomLeft());
      fade.setColorAt(0, QColor(0xEF, 0xEF, 0xEF));
      fade.setColorAt(1, QColor(0xC0, 0xC0, 0xC0));
      painter->fillRect(rect, fade);
      QFont bold = option.font;
      bold.setBold(true);
      painter->setFont(bold);
    } else if (selected) {
      painter->fillRect(rect, QColor(Qt::blue));
      text = read ? QColor(Qt::green) : QColor(Qt::white);
    } else {
      painter->fillRect(rect, read ? QColor(Qt::green) : QColor(Qt::white));
    }
    painter->setPen(text);
    const QString value = index.data().toString();
    if (index.column() == 1)
      painter->drawText(rect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, value);
    else
      painter->drawText(rect, Qt::AlignCenter, value);
    painter->restore();
  }

 private:
  QTableWidget* grid_;
};

// A register holds 16 bits: a value typed as unsigned (0..65535) or signed
// (down to -32768, kept as its 16-bit form).
constexpr int64_t kEclRegisterMin = -32768, kEclRegisterMax = 65535;

}  // namespace

// ---- TFormEclTime ----

TFormEclTime::TFormEclTime(QWidget* owner, std::function<bool(engineering::EclClock*)> read,
                           std::function<void(const engineering::EclClock&)> write)
    : QDialog(owner), ui_(std::make_unique<Ui::TFormEclTime>()), read_(std::move(read)), write_(std::move(write)) {
  // The widgets exist only after setupUi, so the pointers below are taken after it; they are
  // shortcuts, and the dialog owns the widgets.
  ui_->setupUi(this);
  UpDownHour = ui_->UpDownHour;
  UpDownMin = ui_->UpDownMin;
  UpDownDate = ui_->UpDownDate;
  UpDownMonth = ui_->UpDownMonth;
  UpDownYear = ui_->UpDownYear;
  CheckBoxSummer = ui_->CheckBoxSummer;
  connect(ui_->ButtonRead, &QPushButton::clicked, this, [this] { ButtonReadClick(); });
  connect(ui_->ButtonWrite, &QPushButton::clicked, this, [this] { ButtonWriteClick(); });
  connect(ui_->ButtonPcTime, &QPushButton::clicked, this, [this] { ButtonPcTimeClick(); });
  connect(ui_->ButtonClose, &QPushButton::clicked, this, [this] { reject(); });
}

TFormEclTime::~TFormEclTime() = default;

// A show event can come again, for instance after minimising. The shown_ flag keeps the centring
// and the first clock read to the first one, so fields being edited are not overwritten.
void TFormEclTime::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // Subtracting the dialog's own centre turns the parent's centre into a top left corner: with a
  // parent centred at (500, 400) and a dialog of 200 by 100, the corner goes to (401, 351).
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  ButtonReadClick();
}

// The result of the read is not tested here: the fields take whatever the clock structure holds
// after the call. ButtonWriteClick makes its own read and does test it.
void TFormEclTime::ButtonReadClick() {
  if (!read_) return;
  engineering::EclClock clock;
  read_(&clock);
  UpDownHour->setValue(clock.hour);
  UpDownMin->setValue(clock.minute);
  UpDownDate->setValue(clock.day);
  UpDownMonth->setValue(clock.month);
  UpDownYear->setValue(clock.year);
  CheckBoxSummer->setChecked(clock.summer != 0);
  // The baseline is taken back from the widgets, not from the clock, because a spin box limits
  // what it is given. If a box ending at 59 were given 75, both the baseline and the later field
  // would be 59, and the difference would not pass for an operator's change.
  read_fields_ = Fields();
}

engineering::EclClock TFormEclTime::Fields() const {
  engineering::EclClock clock;
  clock.hour = static_cast<uint16_t>(UpDownHour->value());
  clock.minute = static_cast<uint16_t>(UpDownMin->value());
  clock.day = static_cast<uint16_t>(UpDownDate->value());
  clock.month = static_cast<uint16_t>(UpDownMonth->value());
  clock.year = static_cast<uint16_t>(UpDownYear->value());
  clock.summer = CheckBoxSummer->isChecked() ? 1 : 0;
  return clock;
}

void TFormEclTime::ButtonWriteClick() {
  if (!write_ || !read_) return;
  // The clock is read again just before the write: the fields the operator
  // changed go over the regulator's present clock, the others stay as the
  // regulator holds them (the dialog's read may be minutes old, or failed).
  // Without a whole read nothing is written; the read's failure is shown.
  const engineering::EclClock typed = Fields();
  engineering::EclClock clock;
  if (!read_(&clock)) return;
  // Each field is compared with the baseline of the last Read. If the dialog read 10:15, the
  // operator set the hour to 11 and the regulator now says 10:20, then 11:20 is written.
  if (typed.hour != read_fields_.hour) clock.hour = typed.hour;
  if (typed.minute != read_fields_.minute) clock.minute = typed.minute;
  if (typed.day != read_fields_.day) clock.day = typed.day;
  if (typed.month != read_fields_.month) clock.month = typed.month;
  if (typed.year != read_fields_.year) clock.year = typed.year;
  if (typed.summer != read_fields_.summer) clock.summer = typed.summer;
  write_(clock);
}

// Fills the fields only; nothing reaches the regulator until the write button is pressed. The
// summer time box is left as it was.
void TFormEclTime::ButtonPcTimeClick() {
  // One reading serves both time and date, so midnight passing between the calls cannot pair the
  // old day with the new hour.
  const QDateTime now = QDateTime::currentDateTime();
  UpDownHour->setValue(now.time().hour());
  UpDownMin->setValue(now.time().minute());
  UpDownDate->setValue(now.date().day());
  UpDownMonth->setValue(now.date().month());
  UpDownYear->setValue(now.date().year());
}

// ---- TFComfort210 ----

TFComfort210::TFComfort210(QWidget* owner, const std::string& address_text, uint8_t port)
    : devkit::TPollWindow(owner, EclWindowSetup(), Qt::Window),
      ui_(std::make_unique<Ui::TFComfort210>()),
      journal_(DataFolder + "Ecl210.log"),
      read_marks_(kEclGridRows, false) {
  ui_->setupUi(this);
  setObjectName("FComfort210");
  StringGrid1 = ui_->StringGrid1;
  CheckBoxAuto = ui_->CheckBoxAuto;
  SpeedButtonClose = ui_->SpeedButtonClose;
  SpeedButtonRenew = ui_->SpeedButtonRenew;
  SpeedButtonTime = ui_->SpeedButtonTime;
  ui_->Comfort210Layout->addWidget(StatusPanels());
  const char* gradient = "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f0f0f0, stop:1 #909090);";
  ui_->PanelTop->setStyleSheet(QString("QFrame#PanelTop { %1 }").arg(gradient));

  int64_t slave = 0;
  foundation::NumberRules rules = foundation::AtolRules();
  slave = foundation::ParseTypedNumber(address_text, rules).value;
  // The slave address is one byte: the parsed number keeps its low eight bits, so 247 stays 247
  // and 257 becomes 1.
  session_.slave = static_cast<uint8_t>(slave & 0xFF);
  session_.port = port;
  session_.journal = &journal_;
  // The session reports through these callbacks, which capture the window; whether an error
  // becomes a box or a status text is decided in ShowError.
  session_.on_error = [this](const std::string& text) { ShowError(text); };
  session_.on_status = [this](int panel, const std::string& text) { SetPanel(panel, text); };
  // Remembers whether the use was really begun, so that FormClose ends it only in that case.
  if (CurrentConnection) used_ = CurrentConnection->BeginUse();

  StringGrid1->setColumnCount(4);
  StringGrid1->setRowCount(kEclGridRows);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A view does not take ownership of its delegate; the parent given in the delegate's constructor
  // frees it.
  StringGrid1->setItemDelegate(new EclCellDelegate(StringGrid1));
  const char* const titles[4] = {"Регистр", "Параметр", "Значение", "Default"};
  for (int c = 0; c < 4; ++c) SetCell(0, c, titles[c]);
  // The cells are laid out in the viewport, so its resize, not the window's, is the moment to fit
  // the columns.
  StringGrid1->viewport()->installEventFilter(this);
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int, int) { StringGrid1DblClick(); });
  connect(SpeedButtonClose, &QPushButton::clicked, this, [this] { close(); });
  connect(SpeedButtonRenew, &QPushButton::clicked, this, [this] { SpeedButtonRenewClick(); });
  connect(SpeedButtonTime, &QPushButton::clicked, this, [this] { SpeedButtonTimeClick(); });
  // Switching on starts the timer at once. Switching off does not stop it: a tick already pending
  // still runs one cycle, and the end of that cycle leaves the timer stopped.
  connect(CheckBoxAuto, &QCheckBox::toggled, this, [this](bool on) {
    if (on) PollTimer()->start();
  });
  // This order is required: LoadSettings checks menu actions and journal items that BuildMenus
  // creates.
  BuildMenus();
  LoadSettings();
}

TFComfort210::~TFComfort210() = default;

void TFComfort210::BuildMenus() {
  auto* bar = new QMenuBar(this);
  ui_->Comfort210Layout->setMenuBar(bar);
  QMenu* file = bar->addMenu(foundation::U("&Файл"));
  QAction* exit = file->addAction(foundation::U("&Выход"));
  exit->setObjectName("mExit");
  connect(exit, &QAction::triggered, this, [this] { close(); });

  QMenu* settings = bar->addMenu(foundation::U("Настройки"));
  QMenu* apps = settings->addMenu(foundation::U("Приложение ECL"));
  // The group is exclusive, so checking one application unchecks the one before; Application
  // relies on this.
  auto* app_group = new QActionGroup(this);
  for (int k = 0; k < engineering::kEclApplications; ++k) {
    QAction* a = apps->addAction(foundation::U(engineering::EclApplicationCaption(k)));
    a->setObjectName(QString("mApp%1").arg(k));
    a->setCheckable(true);
    app_group->addAction(a);
    // The triggered signal comes from the operator's choice and not from setChecked, so loading
    // the settings does not run this handler.
    connect(a, &QAction::triggered, this, [this, k] { ChooseApplication(k); });
    mApp[static_cast<size_t>(k)] = a;
  }
  QMenu* mode = settings->addMenu(foundation::U("Режим"));
  auto* modes = new QActionGroup(this);
  mModbus = mode->addAction("MODBUS");
  mModbus->setObjectName("mModbus");
  mModbusTcp = mode->addAction("MODBUS/TCP 502");
  mModbusTcp->setObjectName("mModbusTcp");
  for (QAction* a : {mModbus, mModbusTcp}) {
    a->setCheckable(true);
    modes->addAction(a);
  }
  QMenu* speed = settings->addMenu(foundation::U("Скорость COM порта"));
  auto* speeds = new QActionGroup(this);
  for (size_t k = 0; k < mSpeed.size(); ++k) {
    mSpeed[k] = speed->addAction(kEclSpeedCaptions[k]);
    mSpeed[k]->setObjectName(QString("mSpeed%1").arg(kEclSpeedCaptions[k]));
    mSpeed[k]->setCheckable(true);
    speeds->addAction(mSpeed[k]);
    // A new speed needs the port opened again.
    connect(mSpeed[k], &QAction::triggered, this, [this] { session_.port_ready = false; });
  }
  QMenu* parity = settings->addMenu(foundation::U("Чётность COM порта"));
  auto* parities = new QActionGroup(this);
  for (int k = 0; k < 5; ++k) {
    QAction* a = parity->addAction(foundation::U(kEclParityCaptions[k]));
    a->setObjectName(QString("mParity%1").arg(k));
    a->setCheckable(true);
    parities->addAction(a);
    connect(a, &QAction::triggered, this, [this, k] { ChooseParity(k); });
    mParity[static_cast<size_t>(k)] = a;
  }
  mTimeOut = settings->addAction(foundation::U("Таймаут"));
  mTimeOut->setObjectName("mTimeOut");
  connect(mTimeOut, &QAction::triggered, this, [this] { mTimeOutClick(); });
  settings->addSeparator();
  mTime = settings->addAction(foundation::U("Время"));
  mTime->setObjectName("mTime");
  connect(mTime, &QAction::triggered, this, [this] { SpeedButtonTimeClick(); });

  // Must come before Journal().clear_on_renew is used on the next statement, since this call adds
  // the journal's menu items.
  AddJournalMenu(bar, &journal_, "Вести журнал обмена с теплорегулятором ECL 210  (\"ECL210.log\")",
                 "Журнал обмена с теплорегулятором ECL 210");
  Journal().clear_on_renew->setText(foundation::U("Очищать журнал при нажатии кнопки \"Обновить\""));

  devkit::AddGridExportMenu(this, StringGrid1, "Теплорегулятор ECL 210");
}

void TFComfort210::LoadSettings() {
  // These values stand when there is no settings file: 38400, the first application, EVEN parity,
  // plain MODBUS and no journal.
  int baud = 2, app = 0, parity = 2;
  bool log = false, clear_on_renew = false, rtu = true;
  if (ParamsIni) {
    const TFastIniFile& ini = *ParamsIni;
    foundation::LoadForm(ini, kEclSection, this);
    foundation::LoadGrid(ini, kEclSection, StringGrid1);
    const engineering::EclChoices choices = engineering::LoadEclChoices(ini, kEclSection);
    baud = choices.baud;
    log = ini.ReadBool(kEclSection, "Log", false);
    clear_on_renew = ini.ReadBool(kEclSection, "ClearOnRenew", false);
    session_.timeout = devkit::ReadStoredTimeout(ini, kEclSection, "TimeOut", 200, devkit::TimeoutRange{5});
    app = choices.application;
    rtu = ini.ReadInteger(kEclSection, "ComModbus", 1) != 0;
    parity = choices.parity;
  }
  // A stored position outside 0 to 2 falls back to 9600, while a missing settings file leaves
  // position 2, 38400.
  mSpeed[baud >= 0 && baud <= 2 ? static_cast<size_t>(baud) : 0]->setChecked(true);
  // Another value leaves every item unchecked: the A230.1 table.
  if (app >= 0 && app < engineering::kEclApplications) mApp[static_cast<size_t>(app)]->setChecked(true);
  (rtu ? mModbus : mModbusTcp)->setChecked(true);
  // Goes through ChooseParity, not just setChecked, because the session needs the code too and the
  // port must be set up with it.
  ChooseParity(parity >= 0 && parity <= 4 ? parity : 2);
  Journal().clear_on_renew->setChecked(clear_on_renew);
  // In other copies the journal menu is hidden and a stored "Log" does not switch the journal on.
  if (IsServiceCopy()) {
    Journal().keep->setChecked(log);
    if (log) journal_.enable(true);
  } else {
    HideJournalMenu();
  }
}

// Returns -1 when no item is checked. Timer1Timer then reads table 0, and FormClose stores 0.
int TFComfort210::Application() const {
  for (size_t k = 0; k < mApp.size(); ++k)
    if (mApp[k]->isChecked()) return static_cast<int>(k);
  return -1;
}

// Polling starts with the first show only; showing the window again after minimising must not
// start a cycle the operator did not ask for.
void TFComfort210::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  if (started_) return;
  started_ = true;
  StartPolling();
}

bool TFComfort210::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1->viewport() && event->type() == QEvent::Resize) FitColumns();
  // The event is passed on, so the grid still handles its own resize.
  return devkit::TPollWindow::eventFilter(watched, event);
}

// The shares add up to 100 and each width is rounded down, so the columns never exceed the
// viewport: 333 pixels give 66, 166, 49 and 49, leaving 3 unused.
void TFComfort210::FitColumns() {
  const int width = StringGrid1->viewport()->width();
  const int shares[4] = {20, 50, 15, 15};
  for (int c = 0; c < 4; ++c) StringGrid1->setColumnWidth(c, width * shares[c] / 100);
}

// An existing item is reused, so changing its text keeps the read mark stored on it; a new item
// passes to the table, which owns it.
void TFComfort210::SetCell(int row, int column, const std::string& text) {
  QTableWidgetItem* item = StringGrid1->item(row, column);
  if (!item) {
    item = new QTableWidgetItem();
    StringGrid1->setItem(row, column, item);
  }
  item->setText(foundation::U(text));
}

// The arguments are column then row, the reverse of SetCell. A missing item gives an empty string,
// the same as an empty cell.
std::string TFComfort210::Cell(int column, int row) const {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Reads the window's own copy of the marks. Code that changes a mark must change both this copy
// and the item data, or the colours and this answer will differ.
bool TFComfort210::RowRead(int row) const {
  return row >= 0 && row < kEclGridRows && read_marks_[static_cast<size_t>(row)];
}

bool TFComfort210::JournalMenuShown() const { return Journal().menu && Journal().menu->menuAction()->isVisible(); }

// Starts at row 1 to keep the titles. SetCell runs first and creates missing items, so the column
// 0 item used below cannot be null.
void TFComfort210::ClearRows() {
  for (int r = 1; r < kEclGridRows; ++r) {
    for (int c = 0; c < 4; ++c) SetCell(r, c, "");
    read_marks_[static_cast<size_t>(r)] = false;
    StringGrid1->item(r, 0)->setData(kEclReadMark, false);
  }
}

// The old rows name registers of the previous application, so they are emptied at once. Until the
// next read a double click finds no value and writes nothing. The index must be a valid
// application number, as it is not checked here.
void TFComfort210::ChooseApplication(int index) {
  mApp[static_cast<size_t>(index)]->setChecked(true);
  ClearRows();
  StringGrid1->viewport()->update();
}

// The code must be 0 to 4. Clearing port_ready makes the next use of the session set the port up
// again with the new parity.
void TFComfort210::ChooseParity(int code) {
  mParity[static_cast<size_t>(code)]->setChecked(true);
  session_.parity = code;
  session_.port_ready = false;
}

void TFComfort210::UpdateCaption() {
  setWindowTitle(foundation::U("Теплорегулятор ECL COMFORT  [" + session_.port_text + "]"));
}

// The journal gets the text in both cases. With message_box set the error is shown in a box and
// the timer is left alone; otherwise polling stops and the text goes to the status bar.
void TFComfort210::ShowError(const std::string& text) {
  journal_.write_text(text);
  if (session_.message_box) {
    ShowErrorBox(text);
    return;
  }
  PollTimer()->stop();
  SetPanel(1, text);
}

void TFComfort210::Tick() { Timer1Timer(); }

// Only starts the timer, so the read comes one interval later, 1000 ms when polling had stopped.
// If the timer was already running, its wait begins anew.
void TFComfort210::SpeedButtonRenewClick() {
  if (Journal().clear_on_renew->isChecked()) journal_.clear();
  PollTimer()->start();
}

void TFComfort210::Timer1Timer() {
  TWaitCursor wait;
  // Stopped first, because processEvents below could otherwise deliver another tick inside this
  // one. A failed cycle leaves it stopped until the operator renews or switches automatic reading
  // on again.
  PollTimer()->stop();
  ++read_counter_;
  SetPanel(0, "Чтение номер " + std::to_string(read_counter_));
  SetPanel(1, "Запрос параметров теплорегулятора...");
  SetPanel(2, "Slave: " + std::to_string(session_.slave));
  for (int r = 0; r < kEclGridRows; ++r) {
    read_marks_[static_cast<size_t>(r)] = false;
    if (QTableWidgetItem* item = StringGrid1->item(r, 0)) item->setData(kEclReadMark, false);
  }
  StringGrid1->viewport()->update();
  // The exchange below holds the window's thread, so the cleared marks and the new status texts
  // are painted now.
  QCoreApplication::processEvents();

  session_.speed_index = kEclSpeedIndexes[0];
  for (size_t k = 0; k < mSpeed.size(); ++k)
    if (mSpeed[k]->isChecked()) session_.speed_index = kEclSpeedIndexes[k];
  session_.tcp = mModbusTcp->isChecked();
  // Remembered before InitPort, so that the caption is renewed only when this cycle brought the
  // port up.
  const bool was_ready = session_.port_ready;
  if (!session_.InitPort()) {
    // This sets the wait for the next start; it does not start the stopped timer.
    PollTimer()->setInterval(1000);
    return;
  }
  if (!was_ready) UpdateCaption();
  session_.Purge();

  const int app = Application();
  const std::span<const engineering::EclParam> rows = engineering::EclRows(app < 0 ? 0 : app);
  bool ended = false;
  // The second bound cuts a table longer than 71 entries, since entry i goes to row i + 1 and row
  // 0 holds the titles.
  for (size_t i = 0; i < rows.size() && i + 1 < static_cast<size_t>(kEclGridRows); ++i) {
    // Only the first register may raise an error box, so a silent regulator gives one box and not
    // one for each row.
    session_.message_box = i == 0;
    const int row = static_cast<int>(i) + 1;
    SetCell(row, 0, std::to_string(rows[i].reg));
    SetCell(row, 1, rows[i].text);
    SetCell(row, 3, rows[i].default_text);
    // Emptied before the read, so a failed register does not keep its old value; an empty value
    // also keeps StringGrid1DblClick from editing the row.
    SetCell(row, 2, "");
    uint16_t value = 0;
    const engineering::EclSession::Result result = session_.ReadRegister(rows[i].reg, &value);
    if (result == engineering::EclSession::Result::kOk) {
      SetCell(row, 2, std::to_string(value));
      read_marks_[static_cast<size_t>(row)] = true;
      StringGrid1->item(row, 0)->setData(kEclReadMark, true);
      continue;
    }
    // A bad answer ends the cycle at any row, and any other failure ends it only at the first.
    // Such a failure at i = 5 leaves the value in row 6 blank, and reading goes on with row 7.
    if (result == engineering::EclSession::Result::kBadAnswer || i == 0) {
      ended = true;
      break;
    }
  }
  if (!ended) {
    SetPanel(1, engineering::kEclDataReceived);
    journal_.write_text(engineering::kEclDataReceived);
    if (CheckBoxAuto->isChecked()) PollTimer()->start();
    else PollTimer()->stop();
    StringGrid1->viewport()->update();
  }
  // Six seconds between automatic cycles; one second is kept ready for the next press of the renew
  // button when the timer is stopped.
  PollTimer()->setInterval(PollTimer()->isActive() ? 6000 : 1000);
}

void TFComfort210::StringGrid1DblClick() {
  const int row = StringGrid1->currentRow();
  // Row 0 holds the titles, and an empty value means the register was not read, so neither can be
  // edited.
  if (row < 1 || Cell(2, row).empty()) return;
  std::string value = Cell(2, row);
  if (InputStringWithPrompt(Cell(1, row), "Введите значение регистра", value, 400, 0, false, false) != IDOK) return;
  // One whole number; one the register cannot hold is refused with the range
  // (70000 was once written as 4464).
  const std::optional<int64_t> whole = foundation::ReadFieldInteger(value, INT64_MIN / 2, INT64_MAX / 2);
  if (!whole) {
    ShowErrorMessage("\"%s\" - неверное значение регистра", value.c_str());
    return;
  }
  if (*whole < kEclRegisterMin || *whole > kEclRegisterMax) {
    ShowErrorMessage("%s", foundation::FieldRangeMessage(value, kEclRegisterMin, kEclRegisterMax).c_str());
    return;
  }
  const int64_t number = *whole;
  // The register the row names, as the window wrote it: a row without one
  // is written to no register (never to register 0).
  const std::optional<int64_t> reg = foundation::ReadFieldInteger(Cell(0, row), 0, 65535);
  if (!reg) return;
  // Polling leaves this flag off after its first row. Without setting it, a failed write would
  // stop the polling timer and show only in the status bar.
  session_.message_box = true;
  TWaitCursor wait;
  // The mask gives a negative number its 16-bit form: -1 is sent as 65535 and -32768 as 32768. The
  // grid keeps the old value until the next read.
  session_.WriteValue(static_cast<uint16_t>(*reg), static_cast<uint16_t>(number & 0xFFFF));
}

void TFComfort210::mTimeOutClick() {
  std::string value = std::to_string(session_.timeout);
  if (InputStringWithPrompt("Таймаут обмена", "Введите значение в мс 5...", value, 400, 0, false, false) != IDOK)
    return;
  const int64_t ms = foundation::ParseTypedNumber(value, foundation::AtolRules()).value;
  // Anything below 5 ms is raised to 5, so a typed 3 becomes 5. The value is stored in the
  // settings when the window closes.
  session_.timeout = static_cast<int32_t>(std::max<int64_t>(5, ms));
}

// The callbacks capture this window and the dialog lives on the stack; both hold because ExecModal
// returns only after the dialog is closed.
void TFComfort210::SpeedButtonTimeClick() {
  TFormEclTime dialog(
      this, [this](engineering::EclClock* clock) { return ReadClock(clock); },
      [this](const engineering::EclClock& clock) { WriteClock(clock); });
  foundation::ExecModal(dialog);
}

bool TFComfort210::ReadClock(engineering::EclClock* clock) {
  // Lets the dialog paint itself before the exchange holds the thread.
  QCoreApplication::processEvents();
  const bool was_ready = session_.port_ready;
  const bool ok = session_.ReadClock(clock);
  // The clock may be read before any polling cycle has brought the port up, so the caption is
  // renewed here as well.
  if (!was_ready && session_.port_ready) UpdateCaption();
  return ok;
}

void TFComfort210::WriteClock(const engineering::EclClock& clock) {
  TWaitCursor wait;
  session_.WriteClock(clock);
}

void TFComfort210::FormClose() {
  devkit::TPollWindow::FormClose();
  if (used_ && CurrentConnection) CurrentConnection->EndUse();
  // Cleared so that a second call cannot end the same use twice. This is done before the settings
  // check, so the connection is released even without a settings file.
  used_ = false;
  if (!ParamsIni) return;
  TFastIniFile& ini = *ParamsIni;
  foundation::StoreForm(ini, kEclSection, this);
  foundation::StoreGrid(ini, kEclSection, StringGrid1);
  int baud = 0;
  for (size_t k = 0; k < mSpeed.size(); ++k)
    if (mSpeed[k]->isChecked()) baud = static_cast<int>(k);
  // The position in the speed menu, 0 to 2, is stored, as LoadSettings expects, not the session's
  // speed code.
  ini.WriteInteger(kEclSection, "Baud", baud);
  ini.WriteBool(kEclSection, "Log", Journal().keep->isChecked());
  ini.WriteBool(kEclSection, "ClearOnRenew", Journal().clear_on_renew->isChecked());
  ini.WriteInteger(kEclSection, "TimeOut", session_.timeout);
  // No checked application is stored as 0, the same table that polling falls back to.
  ini.WriteInteger(kEclSection, "App", std::max(0, Application()));
  ini.WriteInteger(kEclSection, "ComModbus", mModbus->isChecked() ? 1 : 0);
  ini.WriteInteger(kEclSection, "Parity", session_.parity);
  ini.Save();
}

}  // namespace engineering_ui

namespace engineering_ui {

// Makes the window reachable in two ways, from the regulators submenu after an address prompt and
// as an adapter instrument. Both factories build the same TFComfort210, and the second passes the
// adapter number as the port.
void RegisterEclWindows() {
  devkit::MenuPath regulators(devkit::kDevicesMenu);
  regulators.submenu_name = "HeatRegulatorsMenu";
  regulators.submenu_caption = "Теплорегуляторы...";
  devkit::DirectToolEntry tool;
  tool.prompt = "Сетевой адрес ECL 210";
  // Three characters are enough for a slave address, which the window keeps in one byte.
  tool.max_length = 3;
  tool.data_key = "ECL210";
  tool.default_address = "1";
  tool.status = "Работа с теплорегулятором ECL210 ...";
  tool.make_window = [](QWidget* owner, const std::string& address, uint8_t port) -> std::unique_ptr<QDialog> {
    return std::make_unique<TFComfort210>(owner, address, port);
  };
  devkit::AddDirectToolEntry(regulators, "aECL210", foundation::U("ECL COMFORT 210/310 ..."), tool);
  devkit::AddAdapterInstrumentWindow(
      "TFComfort210", [](QWidget* owner, const std::string& text, uint8_t adapter) -> std::unique_ptr<QDialog> {
        return std::make_unique<TFComfort210>(owner, text, adapter);
      });
}

}  // namespace engineering_ui
