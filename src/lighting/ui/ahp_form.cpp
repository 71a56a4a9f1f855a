/*
 * Shows the registers of an АХП lighting cabinet in a grid that a timer or the Обновить button
 * renews, and lets the user set the cabinet's clock, scenario and contactor modes through small
 * dialogs. Timer1Timer is the centre: it empties the rows, lets session_ read the cabinet,
 * redraws, and builds the contactor menu after a good read. The session reports back through
 * callbacks set in the constructor, and an error stops the timer. The dialogs never talk to the
 * cabinet: the window fills them from the session's image, runs them modally and hands their
 * values to the session only when they are accepted.
 */
#include "lighting/ui/ahp_form.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "devkit/ui/param_grid.h"
#include "foundation/fast_ini_file.h"
#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "lighting/ahp_device.h"
#include "services/program_helpers.h"

namespace lighting_ui {
namespace {

// The section of ParamsIni that holds the window's place, grid, time-out and journal choices;
// reading and writing must use the same name or the stored settings are lost.
constexpr const char* kSection = "FormAhp";
constexpr int kLeastWidth = 200;  // the window is never narrower

// The 50 ms interval serves only the start, so the first poll follows the opening almost at once;
// Timer1Timer then sets 1000 or 5000 ms. Errors and messages share panel 1, so a later text
// replaces the earlier one.
devkit::PollWindowSetup AhpSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  s.status_bar_name = "StatusBar1";
  s.timer_ms = 50;
  s.panel_widths = {150, 400, 100};
  s.error_panel = 1;
  s.message_panel = 1;
  return s;
}

// The range is set before the value because a new QSpinBox holds 0..99 and setValue clamps: a year
// of 2019 set first would become 99.
QSpinBox* Spin(QWidget* owner, const char* name, int min, int max, int value) {
  auto* spin = new QSpinBox(owner);
  spin->setObjectName(name);
  spin->setRange(min, max);
  spin->setValue(value);
  spin->setGroupSeparatorShown(false);
  return spin;
}

QPushButton* Button(QWidget* owner, const char* name, const char* caption) {
  auto* button = new QPushButton(foundation::U(caption), owner);
  button->setObjectName(name);
  return button;
}

}  // namespace

// Builds the window in dependency order: session and callbacks, menus, grid, stored settings, and
// the polling last.
TFormAhp::TFormAhp(QWidget* owner, const std::string& address_text, uint8_t port)
    : devkit::TPollWindow(owner, AhpSetup(), Qt::Window), log_(DataFolder + "Ahp.log") {
  setObjectName("FormAhp");
  setWindowTitle(foundation::U("Шкаф АХП"));
  // A bad address text does not keep the window from opening: the session keeps the refusal text,
  // and its slave is left as it was.
  if (const std::optional<uint8_t> slave = lighting::AhpSlaveOfText(address_text))
    session_.slave = *slave;
  else
    session_.slave_refusal = lighting::AhpSlaveRefusal(address_text);
  session_.port = port;
  session_.journal = &log_;
  // The callbacks hold a plain this. They run inside session calls such as Poll, so on_error may
  // stop the timer in the middle of Timer1Timer.
  session_.on_status = [this](int panel, const std::string& text) { SetPanel(panel, text); };
  session_.on_error = [this](const std::string& text, bool box) { ReportError(text, box); };
  session_.on_port_open = [this](const std::string& text) {
    // The caption takes at most the first 100 bytes of the port text; a shorter text is taken
    // whole.
    setWindowTitle(foundation::U("Шкаф АХП  [" + text.substr(0, 100) + "]"));
  };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QMenuBar(this);
  layout->setMenuBar(bar);
  QMenu* file = bar->addMenu(foundation::U("Файл"));
  QAction* close_item = file->addAction(foundation::U("Закрыть окно"));
  connect(close_item, &QAction::triggered, this, [this] { close(); });
  QMenu* settings = bar->addMenu(foundation::U("Настройки"));
  mTimeOut = settings->addAction(foundation::U("Таймаут"));
  mTimeOut->setObjectName("mTimeOut");
  connect(mTimeOut, &QAction::triggered, this, [this] { mTimeOutClick(); });
  QMenu* control = bar->addMenu(foundation::U("Управление"));
  mTime = control->addAction(foundation::U("Установить время ..."));
  mTime->setObjectName("mTime");
  connect(mTime, &QAction::triggered, this, [this] { mTimeClick(); });
  mScen = control->addAction(foundation::U("Сценарий ..."));
  mScen->setObjectName("mScen");
  connect(mScen, &QAction::triggered, this, [this] { mScenClick(); });
  mKont = bar->addMenu(foundation::U("Контактор"));
  mKont->setObjectName("mKont");
  const devkit::JournalMenu journal = AddJournalMenu(bar, &log_, "Вести журнал обмена в файле Ahp.log",
                                                     "Журнал обмена с контроллером шкафа АХП");
  QAction* exit_item = bar->addAction(foundation::U("Выход"));
  connect(exit_item, &QAction::triggered, this, [this] { close(); });

  auto* body = new QHBoxLayout();
  auto* left = new QWidget(this);
  left->setObjectName("PaintBox1");
  left->setStyleSheet("QWidget#PaintBox1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #f0f0f0, "
                      "stop:1 #909090); }");
  auto* left_layout = new QVBoxLayout(left);
  SpeedButtonRenew = devkit::MakeSpeedButton(left, "SpeedButtonRenew", "Обновить", QStyle::SP_BrowserReload, this);
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { SpeedButtonRenewClick(); });
  left_layout->addWidget(SpeedButtonRenew);
  CheckBoxAuto = new QCheckBox(foundation::U("Автообновление"), left);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  // Ticking the box starts the timer with the interval it has: after a read with the box off that
  // is 1000 ms, so the first automatic read comes after a second and the later ones every 5
  // seconds. Clearing the box does not stop the timer; the tick already due still reads once,
  // finds the box off and leaves the timer stopped.
  connect(CheckBoxAuto, &QCheckBox::toggled, this, [this](bool on) {
    if (on) PollTimer()->start();
  });
  left_layout->addWidget(CheckBoxAuto);
  left_layout->addStretch();
  body->addWidget(left);

  StringGrid1 = new QTableWidget(this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setColumnCount(4);
  StringGrid1->setHorizontalHeaderLabels({foundation::U("Регистр"), foundation::U("Параметр"),
                                          foundation::U("Значение"), foundation::U("Прим")});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // The cells are for reading only; values are changed through the menu dialogs, and ShowRows
  // would overwrite typed text at the next poll.
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  body->addWidget(StringGrid1, 1);
  layout->addLayout(body, 1);
  layout->addWidget(StatusPanels());
  devkit::AddGridExportMenu(this, StringGrid1, "Шкаф АХП");

  // Gives the grid its empty rows before the first answer, so the window does not open blank.
  session_.ResetRows();
  ShowRows();

  const TFastIniFile& ini = *ParamsIni;
  // Either journal item may be null, here and wherever Journal() is used; a null item counts as
  // switched off.
  if (journal.keep) journal.keep->setChecked(ini.ReadBool(kSection, "Log", false));
  if (journal.clear_on_renew) journal.clear_on_renew->setChecked(ini.ReadBool(kSection, "ClearOnRenew", false));
  session_.timeout = lighting::AhpWindowTimeout();
  if (!IsServiceCopy()) HideJournalMenu();
  // The item is looked at after HideJournalMenu, so the state that call leaves it in decides
  // whether the journal is written.
  log_.enable(journal.keep && journal.keep->isChecked());
  // The window is never narrower than 200 pixels; the grid reads in 10 points.
  setMinimumWidth(kLeastWidth);
  QFont grid_font = StringGrid1->font();
  grid_font.setPointSize(10);
  StringGrid1->setFont(grid_font);
  // The resize event that follows runs FitColumns again, which measures the columns with the 10
  // point font set just above.
  resize(760, 600);
  // Comes last because Timer1Timer needs the grid, the time-out and the journal as prepared above.
  StartPolling();
}

TFormAhp::~TFormAhp() = default;

// Column widths restored here hold only until the next FitColumns, which sets them anew on a
// resize and on each ShowRows.
void TFormAhp::LoadPlacement() {
  foundation::LoadForm(*ParamsIni, kSection, this);
  foundation::LoadGrid(*ParamsIni, kSection, StringGrid1);
}

// Const for the window only: it writes through the global ParamsIni. The values are gathered first
// and saved once at the end.
void TFormAhp::SavePlacement() const {
  TFastIniFile& ini = *ParamsIni;
  foundation::StoreForm(ini, kSection, this);
  foundation::StoreGrid(ini, kSection, StringGrid1);
  ini.WriteInteger(kSection, "TimeOut", session_.timeout);
  const devkit::JournalMenu& journal = Journal();
  ini.WriteBool(kSection, "Log", journal.keep && journal.keep->isChecked());
  ini.WriteBool(kSection, "ClearOnRenew", journal.clear_on_renew && journal.clear_on_renew->isChecked());
  ini.Save();
}

void TFormAhp::resizeEvent(QResizeEvent* event) {
  devkit::TPollWindow::resizeEvent(event);
  FitColumns();
}

// The register column is as wide as its title with four blanks on each
// side; the name, value and note columns share the rest 50:40:10, but none
// is narrower than its title and longest text: the grid is never narrower
// than their needs together, the window widens to it.
void TFormAhp::FitColumns() {
  // A resize event can arrive while there is no grid yet.
  if (!StringGrid1) return;
  const int first = QFontMetrics(StringGrid1->font()).horizontalAdvance(foundation::U("    Регистр    "));
  int needs = std::max(first, foundation::ColumnNeed(StringGrid1, 0));
  for (int c = 1; c < 4; ++c) needs += foundation::ColumnNeed(StringGrid1, c);
  // Room for the scroll bar is counted even while it is hidden; otherwise its appearance would
  // squeeze the columns below their needs.
  const int bar = StringGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, StringGrid1);
  const int least = needs + 2 * StringGrid1->frameWidth() + bar;
  // Set only on a change: a new minimum can resize the window, whose resizeEvent calls FitColumns
  // again, and the comparison lets that chain come to an end.
  if (StringGrid1->minimumWidth() != least) StringGrid1->setMinimumWidth(least);
  // The window's own least width (200) gives way to the grid's.
  if (layout()) {
    const int window_least = std::max(kLeastWidth, layout()->totalMinimumSize().width());
    if (minimumWidth() != window_least) setMinimumWidth(window_least);
    // Applies the new minimum now, so the width read next is the one the grid really has after
    // widening.
    layout()->activate();
  }
  // The contents rectangle includes the vertical scroll bar, so a visible one is taken off.
  int client = StringGrid1->contentsRect().width();
  if (StringGrid1->verticalScrollBar()->isVisible()) client -= StringGrid1->verticalScrollBar()->width();
  const int register_width = std::max(first, foundation::ColumnNeed(StringGrid1, 0));
  const int rest = std::max(0, client - register_width);
  StringGrid1->setColumnWidth(0, register_width);
  static constexpr int kShares[3] = {50, 40, 10};
  int need[3], width[3];
  // Starts at minus the free room, so after the loop it is the sum of the widths less that room:
  // positive means too wide. With rest 600 and needs 100, 300 and 50 the shares 300, 240 and 60
  // become widths 300, 300 and 60, and excess is 60.
  int excess = -rest;
  for (int c = 1; c < 4; ++c) {
    need[c - 1] = foundation::ColumnNeed(StringGrid1, c);
    width[c - 1] = std::max(rest * kShares[c - 1] / 100, need[c - 1]);
    excess += width[c - 1];
  }
  // A column that takes more than its share leaves the others less: the
  // room they do not need goes back, the note's first.
  for (int i = 2; i >= 0 && excess > 0; --i) {
    // Never negative, since no width is below its need. In the example the note gives 10, the
    // value column nothing and the name 50, which leaves 250, 300 and 50, together 600. When the
    // needs alone exceed the room, the columns stop at their needs and some excess remains.
    const int take = std::min(excess, width[i] - need[i]);
    width[i] -= take;
    excess -= take;
  }
  // Pixels lost in the division by 100 go to the note column, because the last section stretches:
  // with rest 605 the shares are 302, 242 and 60, one short.
  for (int c = 1; c < 4; ++c) StringGrid1->setColumnWidth(c, width[c - 1]);
}

// Both ways stop the timer and write panel 1; they differ in the box. The stopped timer is why a
// failed read ends automatic renewal until the user renews by hand or ticks the box again.
void TFormAhp::ReportError(const std::string& text, bool box) {
  if (box) {
    ShowErrorBox(text);  // stops the timer, panel 1, the box "ВНИМАНИЕ"
  } else {
    PollTimer()->stop();
    SetPanel(1, text);
  }
}

// Rebuilds the whole grid from session_.rows. setItem passes ownership to the table, which deletes
// the item it replaces, so no item pointer may be kept across this call.
void TFormAhp::ShowRows() {
  const std::vector<lighting::AhpRow>& rows = session_.rows;
  StringGrid1->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const lighting::AhpRow& row = rows[static_cast<size_t>(r)];
    const std::string cells[4] = {row.reg, row.name, row.value, row.note};
    // White marks a row not read or without a register, and this test comes first: a meter row
    // that was not read is white, not bright green. Read meter rows are bright green, other read
    // rows pale green.
    const QColor colour = !row.read || row.reg.empty() ? QColor(Qt::white)
                          : row.meter                   ? QColor(0x00, 0xFF, 0x00)
                                                        : QColor(0xBB, 0xFF, 0xBB);
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(foundation::U(cells[c]));
      if (c == 0) {
        // The register column is a title column: grey, bold, black.
        item->setBackground(QColor(0xEF, 0xEF, 0xEF));
        item->setForeground(QColor(Qt::black));
        QFont bold = StringGrid1->font();
        bold.setBold(true);
        item->setFont(bold);
      } else {
        item->setBackground(colour);
      }
      item->setTextAlignment(c == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      StringGrid1->setItem(r, c, item);
    }
  }
  // The column needs depend on the longest texts, so the widths are worked out after the cells are
  // filled.
  FitColumns();
}

// Names count from 1 while the click handler gets the index from 0: the first item is "Контактор
// 1" with index 0. The index is captured by value, as the loop variable is gone when the item is
// clicked.
void TFormAhp::BuildContactorMenu() {
  mKont->clear();
  for (int i = 0; i < session_.contactors; ++i) {
    QAction* item = mKont->addAction(foundation::U("Контактор " + std::to_string(i + 1)));
    item->setObjectName(QString("mKont%1").arg(i + 1));
    connect(item, &QAction::triggered, this, [this, i] { ContactorItemClick(i); });
  }
}

// One full read of the cabinet, called by the timer and by the Обновить button. The menu and rows
// are emptied first, so values and contactors from an earlier read cannot pass for current ones
// when this read fails.
void TFormAhp::Timer1Timer() {
  TWaitCursor wait;
  const int selected = StringGrid1->currentRow();
  // Stopped before the events are processed below, so a due tick does not start a second poll
  // inside this one.
  PollTimer()->stop();
  mKont->clear();
  session_.ResetRows();
  ShowRows();
  // Puts the emptied rows on the screen before Poll, which holds up this thread until it returns.
  StringGrid1->repaint();
  QApplication::processEvents();
  const lighting::AhpSession::PollResult result = session_.Poll();
  ShowRows();
  // A port failure leaves the timer stopped, its interval unchanged and the contactor menu empty.
  if (result == lighting::AhpSession::PollResult::kPortFailed) return;
  if (result == lighting::AhpSession::PollResult::kOk) {
    BuildContactorMenu();
    // Only a good read with the box ticked starts the timer again; after other results it stays
    // stopped.
    if (CheckBoxAuto->isChecked())
      PollTimer()->start();
    else
      PollTimer()->stop();
  }
  // Setting the interval of a running timer restarts its wait, so the 5 seconds count from the end
  // of this read. A stopped timer gets 1000 ms for the next time the box is ticked.
  PollTimer()->setInterval(PollTimer()->isActive() ? 5000 : 1000);
  // The row count may have changed with the new read, so the remembered row is checked before it
  // is selected again.
  if (selected >= 0 && selected < StringGrid1->rowCount()) StringGrid1->selectRow(selected);
}

void TFormAhp::SpeedButtonRenewClick() {
  const devkit::JournalMenu& journal = Journal();
  // Cleared before the read, so the journal then holds this exchange from its beginning; timer
  // reads do not clear it.
  if (journal.clear_on_renew && journal.clear_on_renew->isChecked()) log_.clear();
  Timer1Timer();
}

// Cancelling or a refused text leaves the time-out alone. An accepted one is put into the session
// and stored at once, without waiting for SavePlacement.
void TFormAhp::mTimeOutClick() {
  std::string text = std::to_string(session_.timeout);
  if (InputStringWithPrompt("Таймаут обмена", "Введите значение в мс 5...", text, 300, 0, false, false) != IDOK)
    return;
  // Whole milliseconds from 5 up to the longest wait of the window; anything
  // else is refused with the range and the time-out stays.
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, lighting::kAhpTimeOutMinMs, lighting::kAhpTimeOutMaxMs);
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, lighting::kAhpTimeOutMinMs, lighting::kAhpTimeOutMaxMs), MB_OK | MB_ICONWARNING);
    return;
  }
  // The range check above comes before this narrowing from 64 to 32 bits.
  session_.timeout = static_cast<int32_t>(*value);
  ParamsIni->WriteInteger(kSection, "TimeOut", session_.timeout);
  ParamsIni->Save();
}

void TFormAhp::mTimeClick() {
  TFormAhpTime dialog(this);
  // The computer's time is only a fallback: when the session's image holds the cabinet's clock,
  // that replaces it before the dialog is shown.
  dialog.ButtonNowClick();
  lighting::AhpDateTime cabinet;
  if (session_.ClockInImage(&cabinet)) dialog.Set(cabinet);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  session_.WriteClock(dialog.Get());
}

void TFormAhp::mScenClick() {
  TFormAhpScen dialog(this);
  lighting::AhpScenario read;
  if (session_.ScenarioInImage(&read)) dialog.Set(read);
  // Taken from the dialog after filling and before it runs, so it has passed through the same
  // field limits as the final values. The two scenarios given to WriteScenario therefore differ
  // only in what the user changed; an hour of 30 read from the cabinet would stand as 23 in both.
  const lighting::AhpScenario shown = dialog.Get();
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  session_.WriteScenario(shown, dialog.Get());
}

void TFormAhp::ContactorItemClick(int index) {
  // The session's contactor count is checked again at the click, so an index outside it opens no
  // dialog.
  if (index < 0 || index >= session_.contactors) return;
  TFormAhpKont dialog(this, index + 1);
  // Modes count from 1 and the dialog's items from 0: mode 3 selects item 2, "Автоматический", and
  // mode 0 gives -1, which leaves nothing selected. The write takes the item number as it is,
  // without adding 1.
  dialog.Select(session_.ContactorMode(index) - 1);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  session_.WriteContactor(index, dialog.Selected());
}

// ---- the dialogs

TFormAhpTime::TFormAhpTime(QWidget* owner) : QDialog(owner) {
  setObjectName("FormAhpTime");
  setWindowTitle(foundation::U("Время"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* form = new QFormLayout();
  // The hour is kept in one byte of the clock registers: 0..23.
  EditHour = Spin(this, "EditHour", 0, 23, 0);
  EditMin = Spin(this, "EditMin", 0, 59, 0);
  EditSec = Spin(this, "EditSec", 0, 59, 0);
  EditDate = Spin(this, "EditDate", 1, 31, 1);
  EditMonth = Spin(this, "EditMonth", 1, 12, 1);
  // The 2019 is only a starting value; mTimeClick fills the fields before the dialog appears.
  EditYear = Spin(this, "EditYear", 2000, 2099, 2019);
  form->addRow(foundation::U("Часы"), EditHour);
  form->addRow(foundation::U("Минуты"), EditMin);
  form->addRow(foundation::U("Секунды"), EditSec);
  form->addRow(foundation::U("Дата"), EditDate);
  form->addRow(foundation::U("Месяц"), EditMonth);
  form->addRow(foundation::U("Год"), EditYear);
  ButtonNow = Button(this, "ButtonNow", "Текущее время");
  ButtonOK = Button(this, "ButtonOK", "Записать");
  ButtonCancel = Button(this, "ButtonCancel", "Отмена");
  // Makes Enter in a field act as "Записать".
  ButtonOK->setDefault(true);
  connect(ButtonNow, &QPushButton::clicked, this, [this] { ButtonNowClick(); });
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(ButtonNow);
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
}

void TFormAhpTime::ButtonNowClick() {
  // Date and time come from one reading of the clock; two readings around midnight could join the
  // old date with the new time.
  const QDateTime now = QDateTime::currentDateTime();
  lighting::AhpDateTime t;
  t.year = now.date().year();
  t.month = now.date().month();
  t.day = now.date().day();
  t.hour = now.time().hour();
  t.minute = now.time().minute();
  t.second = now.time().second();
  Set(t);
}

// The fields clamp what they are given, so a value out of range shows as the nearest limit: hour
// 24 becomes 23, year 1999 becomes 2000.
void TFormAhpTime::Set(const lighting::AhpDateTime& t) {
  EditHour->setValue(t.hour);
  EditMin->setValue(t.minute);
  EditSec->setValue(t.second);
  EditDate->setValue(t.day);
  EditMonth->setValue(t.month);
  EditYear->setValue(t.year);
}

lighting::AhpDateTime TFormAhpTime::Get() const {
  lighting::AhpDateTime t;
  t.hour = EditHour->value();
  t.minute = EditMin->value();
  t.second = EditSec->value();
  t.day = EditDate->value();
  t.month = EditMonth->value();
  t.year = EditYear->value();
  return t;
}

TFormAhpScen::TFormAhpScen(QWidget* owner) : QDialog(owner) {
  setObjectName("FormAhpScen");
  setWindowTitle(foundation::U("Сценарий"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* current = new QGroupBox(foundation::U("Текущий сценарий"), this);
  auto* current_form = new QFormLayout(current);
  // Mind the names: Edit2 is the current scenario and Edit1 the delayed one, and Set and Get rely
  // on this pairing.
  Edit2 = Spin(this, "Edit2", 0, 15, 0);
  current_form->addRow(foundation::U("Номер текущего сценария"), Edit2);
  auto* delayed = new QGroupBox(foundation::U("Отложенный сценарий"), this);
  auto* delayed_form = new QFormLayout(delayed);
  Edit1 = Spin(this, "Edit1", 0, 15, 0);
  // The box is a plain value: it does not enable or disable the delayed scenario's fields.
  CheckBoxActive = new QCheckBox(foundation::U("Активирован"), this);
  CheckBoxActive->setObjectName("CheckBoxActive");
  EditHour = Spin(this, "EditHour", 0, 23, 0);
  EditMin = Spin(this, "EditMin", 0, 59, 0);
  EditDate = Spin(this, "EditDate", 1, 31, 1);
  EditMonth = Spin(this, "EditMonth", 1, 12, 1);
  EditYear = Spin(this, "EditYear", 2000, 2099, 2019);
  delayed_form->addRow(foundation::U("Номер отложенного сценария"), Edit1);
  delayed_form->addRow(CheckBoxActive);
  delayed_form->addRow(foundation::U("Часы"), EditHour);
  delayed_form->addRow(foundation::U("Минуты"), EditMin);
  delayed_form->addRow(foundation::U("Дата"), EditDate);
  delayed_form->addRow(foundation::U("Месяц"), EditMonth);
  delayed_form->addRow(foundation::U("Год"), EditYear);
  ButtonOK = Button(this, "ButtonOK", "Записать");
  ButtonCancel = Button(this, "ButtonCancel", "Отмена");
  ButtonOK->setDefault(true);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(current);
  layout->addWidget(delayed);
  layout->addLayout(buttons);
}

// As in the time dialog, out of range values are clamped by the fields: scenario 20 shows as 15.
void TFormAhpScen::Set(const lighting::AhpScenario& s) {
  Edit2->setValue(s.current);
  Edit1->setValue(s.delayed);
  CheckBoxActive->setChecked(s.active);
  EditHour->setValue(s.at.hour);
  EditMin->setValue(s.at.minute);
  EditDate->setValue(s.at.day);
  EditMonth->setValue(s.at.month);
  EditYear->setValue(s.at.year);
}

// The delayed number and its date are returned whether or not the box is ticked; the caller must
// look at active. There is no field for seconds, so none are filled in.
lighting::AhpScenario TFormAhpScen::Get() const {
  lighting::AhpScenario s;
  s.current = Edit2->value();
  s.delayed = Edit1->value();
  s.active = CheckBoxActive->isChecked();
  s.at.hour = EditHour->value();
  s.at.minute = EditMin->value();
  s.at.day = EditDate->value();
  s.at.month = EditMonth->value();
  s.at.year = EditYear->value();
  return s;
}

TFormAhpKont::TFormAhpKont(QWidget* owner, int number) : QDialog(owner) {
  setObjectName("FormAhpKont");
  setWindowTitle(foundation::U("Контактор " + std::to_string(number)));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* group = new QGroupBox(foundation::U("Режим работы"), this);
  group->setObjectName("RadioGroupMode");
  auto* group_layout = new QVBoxLayout(group);
  RadioGroupMode = new QButtonGroup(this);
  // The position in this list is the button id that Select takes and Selected returns, and so what
  // reaches WriteContactor; reordering the texts would change the mode that is written.
  const char* items[4] = {"ТА отключена", "ТА включена", "Автоматический", "Блокировка включения"};
  for (int i = 0; i < 4; ++i) {
    auto* radio = new QRadioButton(foundation::U(items[i]), group);
    radio->setObjectName(QString("RadioMode%1").arg(i));
    // The id is given explicitly, as QButtonGroup would otherwise assign negative ids of its own.
    RadioGroupMode->addButton(radio, i);
    group_layout->addWidget(radio);
  }
  Button1 = Button(this, "Button1", "OK");
  Button2 = Button(this, "Button2", "Отмена");
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
}

// Returns 0..3, or -1 while no button is checked.
int TFormAhpKont::Selected() const { return RadioGroupMode->checkedId(); }

// Takes an item number from 0 to 3; another value clears the choice, so an unknown mode is not
// shown as one of the four.
void TFormAhpKont::Select(int item) {
  if (item >= 0 && item < 4) {
    RadioGroupMode->button(item)->setChecked(true);
    return;
  }
  // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted for
  // the clearing and then restored; without restoring it several modes could be checked at once.
  RadioGroupMode->setExclusive(false);
  for (QAbstractButton* b : RadioGroupMode->buttons()) b->setChecked(false);
  RadioGroupMode->setExclusive(true);
}

}  // namespace lighting_ui
