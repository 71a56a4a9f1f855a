/*
 * Builds the common meter window and drives its poll cycle: the timer ticks, the derived window
 * runs a pass, the rows go into the grid and the timer is armed again or left stopped. A derived
 * window adds its menus and buttons after the base constructor, then loads the settings, so that
 * the stored flags find their menu items. The exchange time-out, the timer and the journal are
 * state shared by the poll, the prompts and the settings code. At closing the settings are written
 * back and the held connection is returned. The free functions at the end are modal prompts that
 * report false unless the operator gave an acceptable answer.
 */
#include "electricity/ui/meter_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "electricity/merc230_texts.h"
#include "devkit/stored_timeout.h"
#include "electricity/meter_fields.h"
#include "electricity/meter_link.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "electricity/ui/merc_find_form.h"
#include "foundation/message_log.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

namespace electricity {

namespace {

// The frame of a meter window: "Timer1" at 1 s, the fixed panels of
// "StatusBar1"; the window holds the direct connection while it is open.
devkit::PollWindowSetup FrameSetup(const MeterWindowSetup& setup) {
  devkit::PollWindowSetup frame;
  frame.timer_name = "Timer1";
  frame.status_bar_name = "StatusBar1";
  frame.timer_ms = 1000;
  frame.panel_widths = setup.panel_widths;
  frame.error_panel = 1;
  frame.message_panel = setup.message_panel;
  frame.holds_connection = true;
  return frame;
}

}  // namespace

// The setup returned leaves heads empty and the other fields at their defaults, so a caller that
// wants a header row or an always visible journal menu sets those before passing it to the window.
MeterWindowSetup TimeOutKeySetup(const std::string& section, const std::string& log_file,
                                 const std::string& log_view_caption, const std::string& sheet_name, int grid_rows) {
  MeterWindowSetup setup;
  setup.section = section;
  setup.log_file = log_file;
  setup.log_item = "Вести журнал обмена (\"" + log_file + "\")";
  setup.log_view_caption = log_view_caption;
  setup.timeout_key = "TimeOut";
  setup.default_timeout = 300;
  setup.min_timeout = 10;
  setup.sheet_name = sheet_name;
  setup.panel_widths = {300, 400, 50};
  setup.message_panel = 1;
  setup.grid_columns = 2;
  setup.grid_rows = grid_rows;
  setup.column_widths = {224, 291};
  return setup;
}

// The base class is initialised first, so FrameSetup still reads the whole setup before it is
// moved into setup_. From then on only setup_ may be read. log_ takes its file name from setup_
// and therefore has to stay declared after it in the class.
TMeterWindow::TMeterWindow(QWidget* owner, MeterWindowSetup setup)
    : devkit::TPollWindow(owner, FrameSetup(setup),
                          Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowCloseButtonHint),
      setup_(std::move(setup)),
      log_(std::make_unique<SERIAL_LOG>(DataFolder + setup_.log_file)) {
  // This value holds until LoadSettings reads the stored one, and stays in force when there is no
  // ParamsIni.
  ExchangeTimeOut = setup_.default_timeout;
  setObjectName(QString::fromStdString(setup_.section));
  setWindowTitle(QString::fromStdString(setup_.section));
  QFont font("Tahoma");
  font.setPointSize(8);
  setFont(font);
  setModal(true);

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->setMenuBar(MainMenu1);

  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  Panel2 = new foundation::TGrayGradientPanel(this);
  Panel2->setObjectName("Panel2");
  Panel2->setFixedWidth(169);
  buttons_ = new QVBoxLayout(Panel2);
  buttons_->setContentsMargins(8, 8, 8, 8);
  // The stretch stays the last entry of the layout and pushes the buttons to the top;
  // AddSpeedButton relies on it being there.
  buttons_->addStretch(1);
  middle->addWidget(Panel2);

  StringGrid1 = new QTableWidget(setup_.grid_rows, setup_.grid_columns, this);
  // DataFresh is pure virtual in this class, so the callback must not run before the derived
  // object has been constructed.
  SetUpParamGrid(StringGrid1, [this] { return DataFresh(); });
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  // Widths are applied from the left; columns beyond the list keep the grid's default width.
  for (size_t i = 0; i < setup_.column_widths.size(); ++i)
    StringGrid1->setColumnWidth(static_cast<int>(i), setup_.column_widths[i]);
  SetHeader(setup_.heads);
  foundation::KeepColumnsFitted(StringGrid1);
  // A long value widens the window rather than hide it behind the scroll
  // bar.
  foundation::KeepColumnsInView(StringGrid1);
  middle->addWidget(StringGrid1, 1);
  root->addLayout(middle, 1);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* bottom = new QHBoxLayout(Panel1);
  CheckBoxAuto = new QCheckBox("Автообновление", Panel1);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  bottom->addWidget(CheckBoxAuto);
  bottom->addStretch(1);
  root->addWidget(Panel1);

  StatusBar1 = StatusPanels();
  root->addWidget(StatusBar1);

  TakeExportMenu(AddGridExportMenu(this, StringGrid1, setup_.sheet_name, setup_.csv_caption.c_str()));

  // Timer1 is the frame's own timer under a second name, not another timer.
  Timer1 = PollTimer();
  Timer1->start();
  // Clearing the box does not stop the timer at once: the next complete pass reads the box in
  // RearmAfterPass and stops there. The clicked signal comes from the operator only, so setting
  // the box from code does not start a poll.
  connect(CheckBoxAuto, &QCheckBox::clicked, this, [this](bool checked) {
    if (checked) Timer1->start();
  });
}

TMeterWindow::~TMeterWindow() { ReleaseConnection(); }

// Any earlier hold is given back first, so each BeginUse is matched by one EndUse. The pointer is
// not owned, so the connection object has to outlive the hold.
void TMeterWindow::HoldCurrentConnection() {
  ReleaseConnection();
  connection_ = CurrentConnection;
  if (connection_) connection_->BeginUse();
}

// Clearing the pointer makes a second call do nothing, which matters because CloseSessionWindow
// and the destructor both come here.
void TMeterWindow::ReleaseConnection() {
  if (connection_) connection_->EndUse();
  connection_ = nullptr;
}

void TMeterWindow::AddFontAndCopyRowItems(const char* font_caption) {
  pmFont = PopupMenu1->addAction(foundation::U(font_caption));
  pmFont->setObjectName("pmFont");
  connect(pmFont, &QAction::triggered, this, [this] { pmFontClick(); });
  pmCopyRow = PopupMenu1->addAction(foundation::U("Копировать строку в буфер обмена"));
  pmCopyRow->setObjectName("pmCopyRow");
  connect(pmCopyRow, &QAction::triggered, this, [this] { pmCopyRowClick(); });
}

QAction* TMeterWindow::AddMenuItem(QMenu* menu, const char* name, const char* caption) {
  QAction* action = menu->addAction(foundation::U(caption));
  action->setObjectName(name);
  return action;
}

// The callbacks are copied into the connections and live as long as the window does, so whatever
// they capture must last that long too. No speed is checked here; marking the current one is left
// to the caller.
SpeedMenus TMeterWindow::AddSpeedMenus(const std::vector<int>& speeds, std::span<QAction*> items,
                                       const std::function<void()>& ask_timeout,
                                       const std::function<void(int)>& speed_clicked) {
  SpeedMenus menus;
  menus.file = MainMenu1->addMenu(foundation::U("&Файл"));
  menus.close = AddMenuItem(menus.file, "mClose", "Закрыть");
  connect(menus.close, &QAction::triggered, this, &QWidget::close);
  menus.setup = MainMenu1->addMenu(foundation::U("Установки"));
  menus.setup->setObjectName("mSetup");
  menus.timeout = AddMenuItem(menus.setup, "mTimeOut", "Таймаут");
  connect(menus.timeout, &QAction::triggered, this, [ask_timeout] { ask_timeout(); });
  menus.baud = menus.setup->addMenu(foundation::U("Скорость"));
  menus.baud->setObjectName("mBaud");
  auto* group = new QActionGroup(this);
  // The shorter of the two lists ends the loop. With speeds 9600 and 19200 and two slots, the
  // items are named m9600 and m19200, and clicking the second passes index 1, not 19200.
  for (size_t i = 0; i < speeds.size() && i < items.size(); ++i) {
    const std::string number = std::to_string(speeds[i]);
    QAction* item = AddMenuItem(menus.baud, ("m" + number).c_str(), number.c_str());
    item->setCheckable(true);
    group->addAction(item);
    const int index = static_cast<int>(i);
    connect(item, &QAction::triggered, this, [speed_clicked, index] { speed_clicked(index); });
    items[i] = item;
  }
  return menus;
}

bool TMeterWindow::LoadGridFont() {
  // The presence of Font_Name marks a stored font; without it the grid keeps the font it has.
  if (!ParamsIni || !ParamsIni->ValueExists(setup_.section, "Font_Name")) return false;
  QFont font = StringGrid1->font();
  // ReadFont delivers a colour as well, but it is not applied to the grid.
  QColor colour;
  foundation::ReadFont(*ParamsIni, setup_.section, "Font", font, colour);
  StringGrid1->setFont(font);
  return true;
}

// SaveSettings does not call this. A window that keeps its font has to call it before
// SaveSettings, because the font record replaces the section and would wipe out settings written
// earlier.
void TMeterWindow::SaveGridFont(bool when_kept) {
  if (!ParamsIni || (when_kept && !ParamsIni->ValueExists(setup_.section, "Font_Name"))) return;
  foundation::WriteFont(*ParamsIni, setup_.section, "Font", StringGrid1->font(), QColor(Qt::black));
}

// The font is applied but not stored here; storing it is up to the FontChosen override, which a
// cancelled dialog does not reach.
void TMeterWindow::pmFontClick() {
  QFontDialog dialog(StringGrid1->font(), this);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  StringGrid1->setFont(dialog.selectedFont());
  FontChosen();
}

void TMeterWindow::pmCopyRowClick() {
  const int row = StringGrid1->currentRow();
  // The current row is -1 when there is none, and row 0 is the header, so neither is copied.
  if (row <= 0) return;
  const auto cell = [this, row](int column) {
    // A cell that was never filled has no item and counts as empty text, so a row with only a name
    // is copied as the name and a colon.
    const QTableWidgetItem* item = StringGrid1->item(row, column);
    return item ? item->text() : QString();
  };
  QApplication::clipboard()->setText(cell(0) + ":" + cell(1));
}

QToolButton* TMeterWindow::AddSpeedButton(const char* name, const char* caption, int standard_icon) {
  QToolButton* button = devkit::MakeSpeedButton(Panel2, name, caption, standard_icon, this);
  button->setFixedSize(153, 100);
  // The new button goes in just before the trailing stretch: with the stretch alone the count is 1
  // and the index 0, and the second button gets index 1, below the first.
  buttons_->insertWidget(buttons_->count() - 1, button);
  return button;
}

// The hover tracking only observes; the event still goes to the frame, whose answer decides
// whether it is swallowed.
bool TMeterWindow::eventFilter(QObject* watched, QEvent* event) {
  devkit::TrackSpeedButtonHover(watched, event);
  return devkit::TPollWindow::eventFilter(watched, event);
}

// Call this before LoadSettings, which restores the journal flags only into items that already
// exist. TakeJournalMenu has to come before the title is set, since it supplies mLogMenu.
void TMeterWindow::AddLogMenu() {
  TakeJournalMenu(AddJournalMenu(MainMenu1, log_.get(), setup_.log_item, setup_.log_view_caption));
  mLogMenu->setTitle(QString::fromStdString(setup_.log_menu_caption));
}

// Captions beyond the last column are dropped. Setting an item makes the table delete the one it
// replaces, so repeated calls do not pile up items.
void TMeterWindow::SetHeader(const std::vector<std::string>& heads) {
  for (size_t i = 0; i < heads.size() && static_cast<int>(i) < StringGrid1->columnCount(); ++i)
    StringGrid1->setItem(0, static_cast<int>(i), new QTableWidgetItem(QString::fromStdString(heads[i])));
}

void TMeterWindow::ShowNamesValues(std::span<const std::string> names, std::span<const std::string> values) {
  // Array index and grid row are the same number, hence the start at 1 below the header. The
  // shorter span ends the loop, and rows after it keep their earlier texts.
  for (size_t row = 1; row < names.size() && row < values.size(); ++row) {
    StringGrid1->setItem(static_cast<int>(row), 0, new QTableWidgetItem(QString::fromStdString(names[row])));
    StringGrid1->setItem(static_cast<int>(row), 1, new QTableWidgetItem(QString::fromStdString(values[row])));
  }
  FitColumnsToTexts();
  // The green of the value cells depends on DataFresh, which can change while the texts stay the
  // same, so the whole view is repainted.
  StringGrid1->viewport()->update();
}

void TMeterWindow::ShowJournalRows(bool read, const char* title, const char* heading, std::span<std::string> names,
                                   std::span<std::string> values) {
  // A successful read needs at least two elements in both spans. The title is put in before
  // ShowRows so that it appears in the same update; after a failed read row 1 is left as it was.
  if (read) {
    names[1] = title;
    values[1] = heading;
  }
  ShowRows();
  if (read) StringGrid1->selectRow(2);
}

// The rows are shown first so that the grid is already up to date while the modal box waits for an
// answer.
void TMeterWindow::ShowRowsAndError(const std::string& text) {
  ShowRows();
  ShowErrorBox(text);
}

void TMeterWindow::ShowRowsNow() {
  ShowRows();
  // Clicks, timer ticks and even the closing of the window can be handled inside this call, so a
  // caller in the middle of an exchange must expect the window to be closing when it returns.
  QCoreApplication::processEvents();
}

// The timer is stopped first so that a long pass is not followed by ticks that fell due meanwhile.
// A pass that returns false leaves it stopped until Renew or a click that ticks the auto-update
// box. The rows are shown in both cases, still under the wait cursor.
void TMeterWindow::RunPollPass(const std::function<bool()>& pass) {
  Timer1->stop();
  TWaitCursor wait;
  if (pass()) RearmAfterPass();
  ShowRows();
}

void TMeterWindow::CloseSessionWindow(int session_timeout, bool* searching,
                                      std::initializer_list<std::pair<const char*, int>> extra) {
  ReleaseConnection();
  // SaveSettings writes ExchangeTimeOut, so the session's value has to be copied in before
  // FormClose.
  ExchangeTimeOut = session_timeout;
  // The qualified name runs the base version directly; a virtual call would land in the derived
  // FormClose, which may be the very method calling this one.
  TMeterWindow::FormClose();
  if (ParamsIni) {
    for (const auto& [key, value] : extra) ParamsIni->WriteInteger(setup_.section, key, value);
  }
  // The flag is cleared before the dialog is deleted, so anything that runs during the deletion
  // already sees the search as ended.
  if (*searching) {
    *searching = false;
    DeleteMercFind();
  }
}

// Each column is fitted to its contents and then put back if that made it narrower. A column of
// 224 whose texts need 180 returns to 224, while one whose texts need 260 stays at 260.
void TMeterWindow::FitColumnsToTexts() {
  for (int column = 0; column < StringGrid1->columnCount(); ++column) {
    const int width = StringGrid1->columnWidth(column);
    StringGrid1->resizeColumnToContents(column);
    if (StringGrid1->columnWidth(column) < width) StringGrid1->setColumnWidth(column, width);
  }
}

void TMeterWindow::RearmAfterPass() {
  // The type is qualified because inside the class the plain name PollTimer means the frame's
  // method.
  const electricity::PollTimer next = TimerAfterPass(CheckBoxAuto->isChecked());
  // The interval is set even when the timer is then stopped, so that the next Renew starts with
  // it.
  Timer1->setInterval(next.interval_ms);
  if (next.enabled) {
    Timer1->start();
  } else {
    Timer1->stop();
  }
}

// The pass does not run at once but after the timer's current interval. Without a journal menu
// mClearOnRenew is null and the journal is left alone.
void TMeterWindow::Renew() {
  if (mClearOnRenew && mClearOnRenew->isChecked()) log_->clear();
  Timer1->start();
}

void TMeterWindow::AskTimeout() {
  std::string value = std::to_string(ExchangeTimeOut);
  if (InputStringWithPrompt("Таймаут", "Задайте таймаут в мс...", value, 0, 0, false, false) != IDOK) return;
  std::string refusal;
  // The upper bound INT32_MAX keeps the later cast to int lossless.
  const std::optional<uint32_t> typed = electricity::ReadMeterField(value, 0, INT32_MAX, &refusal);
  if (!typed) {
    ShowErrorMessage("%s", refusal.c_str());
    return;
  }
  // Small numbers are raised, not refused: 20 becomes 50, while 1500 stays 1500. This floor is
  // separate from setup_.min_timeout, which applies to the value read from the settings.
  ExchangeTimeOut = std::max<int>(50, static_cast<int>(*typed));
  if (ParamsIni) ParamsIni->WriteInteger(setup_.section, setup_.timeout_key, ExchangeTimeOut);
}

// The grid and the journal menu must exist by now. Without ParamsIni only the steps about the
// journal menu and the journal itself take effect.
void TMeterWindow::LoadSettings() {
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, setup_.section, this);
    foundation::LoadGrid(*ParamsIni, setup_.section, StringGrid1);
    if (mLog) mLog->setChecked(ParamsIni->ReadBool(setup_.section, "Log", false));
    if (mClearOnRenew) mClearOnRenew->setChecked(ParamsIni->ReadBool(setup_.section, "ClearOnRenew", false));
    ExchangeTimeOut = devkit::ReadStoredTimeout(*ParamsIni, setup_.section, setup_.timeout_key, setup_.default_timeout,
                                                {setup_.min_timeout, devkit::kLongestAnswerTimeoutMs});
  }
  if (!IsServiceCopy() && !setup_.journal_always_shown) HideJournalMenu();
  // The journal is switched on last, from the check mark as it stands after the menu may have been
  // hidden.
  if (mLog && mLog->isChecked()) log_->enable(true);
}

// Mirrors LoadSettings key for key, so a setting added to one belongs in the other. The grid font
// is not included.
void TMeterWindow::SaveSettings() {
  if (!ParamsIni) return;
  foundation::StoreForm(*ParamsIni, setup_.section, this);
  foundation::StoreGrid(*ParamsIni, setup_.section, StringGrid1);
  if (mLog) ParamsIni->WriteBool(setup_.section, "Log", mLog->isChecked());
  if (mClearOnRenew) ParamsIni->WriteBool(setup_.section, "ClearOnRenew", mClearOnRenew->isChecked());
  ParamsIni->WriteInteger(setup_.section, setup_.timeout_key, ExchangeTimeOut);
}

void TMeterWindow::FormClose() { SaveSettings(); }

void TMeterWindow::resizeEvent(QResizeEvent* event) {
  devkit::TPollWindow::resizeEvent(event);
  SetHeader(setup_.heads);
}

void TMeterWindow::keyPressEvent(QKeyEvent* event) {
  // Escape takes the same route as the "Закрыть" item, so it does not reach the dialog's default
  // handling, which would reject the dialog instead.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  devkit::TPollWindow::keyPressEvent(event);
}

}  // namespace electricity

int electricity::AttentionBox(const std::string& text, unsigned flags) {
  DialogRequest box;
  box.caption = "ВНИМАНИЕ";
  box.text = text;
  box.flags = flags;
  return foundation::RunDialog(box).button;
}

bool electricity::AskValue(const char* caption, const char* prompt, std::string& value, int max_length) {
  return InputStringWithPrompt(caption, prompt, value, 0, max_length, false, false) == IDOK;
}

// The value is both the number offered and the result; it changes only when true is returned.
bool electricity::AskMeterNumber(const char* caption, const char* prompt, uint32_t min, uint32_t max,
                                 uint32_t* value) {
  std::string text = std::to_string(*value);
  if (!AskValue(caption, prompt, text)) return false;
  std::string refusal;
  const std::optional<uint32_t> typed = ReadMeterField(text, min, max, &refusal);
  if (!typed) {
    // The refusal goes in as an argument, not as the format, so a percent sign in it is shown as
    // plain text.
    ShowErrorMessage("%s", refusal.c_str());
    return false;
  }
  *value = *typed;
  return true;
}

// The result counts only when true is returned: a typed 0 is already in ratio when it is refused.
// The limit of 65535 makes the narrowing cast lossless.
bool electricity::AskMeterRatio(const char* caption, const char* prompt, uint16_t* ratio) {
  uint32_t value = *ratio;
  if (!AskMeterNumber(caption, prompt, 0, 65535, &value)) return false;
  *ratio = static_cast<uint16_t>(value);
  if (*ratio == 0) {
    ShowInfoMessage("%s", "Нулевой коэффициент не допускается...");
    return false;
  }
  return true;
}

bool electricity::AskNewMeterAddress(uint8_t old_address, uint8_t* new_address) {
  // The sum is computed as int, so it cannot wrap at 255. Address 17 offers 18, and 240 offers 1
  // because 241 is past the last address.
  std::string text = std::to_string(old_address + 1 > 240 ? 1 : old_address + 1);
  if (InputString("Введите новый адрес от 1 до 240", text, 3, false, false) != IDOK) return false;
  // An empty refusal means the address was accepted.
  const std::string refusal = NewAddressRefusal(text, old_address, new_address);
  if (!refusal.empty()) {
    ShowErrorMessage("%s", refusal.c_str());
    return false;
  }
  return true;
}

// Unlike AskTimeout this stores nothing in the settings; the caller's variable changes only when
// true is returned.
bool electricity::AskTimeoutMs(int least_ms, int* timeout_ms) {
  std::string value = std::to_string(*timeout_ms);
  if (InputString("Введите таймаут в мс", value, 10, false, false) != IDOK) return false;
  std::string refusal;
  const std::optional<int> typed = ReadMeterTimeout(value, least_ms, &refusal);
  if (!typed) {
    ShowErrorMessage("%s", refusal.c_str());
    return false;
  }
  *timeout_ms = *typed;
  return true;
}

bool electricity::ConfirmClockSet() {
  // Any result other than Yes counts as a refusal, so the clock is set only on an explicit
  // consent.
  return AttentionBox("Вы уверены, что нужно установить текущее время в электросчетчике?..",
                      MB_YESNO | MB_ICONQUESTION) == IDYES;
}
