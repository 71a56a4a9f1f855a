/*
 * Builds the common window of the heat meters and runs its settings, grid and poll timer, while
 * derived classes supply the poll itself and the texts. The constructor creates the widgets and
 * takes the connection; the derived constructor must then finish with FormCreate or
 * StartPositionWindow, which load the stored state, fill column 0 and start the timer. From then
 * on the timer drives Tick, Refresh copies the row values into the grid, and RearmAfterPoll
 * decides whether polling goes on. The closing step stores the state again, and the connection is
 * released there or in the destructor.
 */
#include "heat/ui/heat_meter_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "devkit/stored_timeout.h"
#include "devkit/ui/param_grid.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/window_params.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

namespace heat {

namespace {

devkit::PollWindowSetup HeatFrameSetup(const HeatWindowSetup& setup) {
  devkit::PollWindowSetup frame;
  frame.timer_name = setup.timer_name;
  frame.status_bar_name = "StatusBar1";
  frame.timer_ms = 50;
  frame.panel_widths = setup.panel_widths;
  frame.error_panel = 1;
  frame.holds_connection = true;
  return frame;
}

// A typed time-out: a text that is no number counts as 0; the result lies
// within the window's range (at least `least` ms).
int HeatTimeoutOf(const std::string& text, int least) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, INT64_MIN, INT64_MAX);
  return devkit::ClampTimeout(value.value_or(0), devkit::TimeoutRange{least, devkit::kLongestAnswerTimeoutMs});
}

}  // namespace

// RowNames and RowValues are pure virtual at this level, so no row text can be filled in here.
// That waits for the closing call of the derived constructor.
THeatMeterWindow::THeatMeterWindow(QWidget* owner, HeatWindowSetup setup)
    : devkit::TPollWindow(owner, HeatFrameSetup(setup),
                          Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      setup_(std::move(setup)) {
  ExchangeTimeOut = setup_.default_timeout;
  // An empty file name leaves log_ null, and the journal code below tests for that.
  if (!setup_.log_file.empty()) log_ = std::make_unique<SERIAL_LOG>(DataFolder + setup_.log_file);
  setObjectName(QString::fromStdString(setup_.section));
  setWindowTitle(QString::fromStdString(setup_.caption));
  QFont font("Tahoma");
  font.setPointSize(8);
  setFont(font);
  setModal(true);
  resize(setup_.width, setup_.height);
  // The window takes the current connection while it is open.
  connection_ = CurrentConnection;
  // Each BeginUse needs exactly one EndUse. FormClose gives it back and clears connection_; the
  // destructor does it when this FormClose has not run.
  if (connection_) connection_->BeginUse();

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  mFile = MainMenu1->addMenu("&Файл");
  mFile->setObjectName("mFile");
  mExit = mFile->addAction("&Выход");
  mExit->setObjectName("mExit");
  connect(mExit, &QAction::triggered, this, &QWidget::close);
  mSettings = MainMenu1->addMenu(QString::fromStdString(setup_.settings_menu_caption));
  mSettings->setObjectName(QString::fromStdString(setup_.settings_menu_name));
  mBaud = mSettings->addMenu("Скорость");
  mBaud->setObjectName("mBaud");
  // The group is exclusive by default, so checking one speed unchecks the one before, and
  // CheckedBaud can stop at the first checked item.
  auto* speeds = new QActionGroup(this);
  for (const HeatSpeedItem& item : setup_.speeds) {
    QAction* action = mBaud->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(item.name);
    action->setCheckable(true);
    speeds->addAction(action);
    // The triggered signal comes from a user's choice, not from setChecked, so restoring a stored
    // speed does not call SpeedItemClicked.
    connect(action, &QAction::triggered, this, [this] { SpeedItemClicked(); });
    // SpeedItems keeps the order of setup_.speeds; CheckedSpeed and CheckSpeedIndex use one index
    // for both lists.
    SpeedItems.push_back(action);
  }
  mTimeOut = mSettings->addAction(setup_.newer_timeout ? "Таймаут" : "Таймаут...");
  mTimeOut->setObjectName("mTimeOut");
  connect(mTimeOut, &QAction::triggered, this, [this] { mTimeOutClick(); });

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->setMenuBar(MainMenu1);
  auto* middle = new QHBoxLayout;
  GridRow = middle;
  middle->setSpacing(0);
  Panel2 = new foundation::TGrayGradientPanel(this);
  Panel2->setObjectName("Panel2");
  Panel2->setFixedWidth(setup_.panel_width);
  middle->addWidget(Panel2);
  StringGrid1 = new QTableWidget(setup_.grid_rows, static_cast<int>(setup_.heads.size()), this);
  // The grid gets a callback instead of a flag, so the derived window's current DataFresh is asked
  // whenever the grid calls it.
  devkit::SetUpParamGrid(StringGrid1, [this] { return DataFresh(); });
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  StringGrid1->setColumnWidth(0, 330);
  StringGrid1->setColumnWidth(1, 200);
  middle->addWidget(StringGrid1, 1);
  root->addLayout(middle, 1);

  Panel1 = new foundation::TGrayGradientPanel(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(33);
  CheckBoxAuto = new QCheckBox("Автообновление", Panel1);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  CheckBoxAuto->setGeometry(16, 8, 241, 17);
  root->addWidget(Panel1);
  root->addWidget(StatusPanels());

  SpeedButtonRenew = AddSpeedButton("SpeedButtonRenew", "Обновить", 13, 114, QStyle::SP_BrowserReload);
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { SpeedButtonRenewClick(); });

  TakeExportMenu(devkit::AddGridExportMenu(this, StringGrid1, setup_.sheet_name, setup_.csv_caption.c_str()));

  Timer1 = PollTimer();
  // Unchecking does not stop the timer here: a poll under way may finish, and RearmAfterPoll stops
  // it afterwards.
  connect(CheckBoxAuto, &QCheckBox::clicked, this, [this](bool checked) {
    if (checked) Timer1->start();
  });
  foundation::KeepGridColumnsFitted(this);
  // A long name or value widens the window rather than hide the value
  // column behind the scroll bar.
  foundation::KeepColumnsInView(StringGrid1);
}

THeatMeterWindow::~THeatMeterWindow() {
  if (connection_) connection_->EndUse();
}

HeatWindowSetup PositionWindowSetup(const std::string& section, const std::string& caption, int grid_rows,
                                    const std::string& sheet_name) {
  // No speeds and no journal file are set, so the speed menu stays empty, CheckedBaud gives -1 and
  // AddLogMenu does nothing.
  HeatWindowSetup setup;
  setup.section = section;
  setup.caption = caption;
  setup.grid_rows = grid_rows;
  setup.panel_widths = {300, 50};
  setup.sheet_name = sheet_name;
  return setup;
}

// FormResize below calls the derived RowNames, so this must run from the derived constructor or
// later, not from the frame's own.
void THeatMeterWindow::StartPositionWindow(int close_height) {
  MainMenu1->hide();
  SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть окно", 133, close_height, QStyle::SP_DialogCloseButton);
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QWidget::close);
  StringGrid1->setColumnWidth(0, 232);
  StringGrid1->setColumnWidth(1, 200);
  // A width still 0 after loading fails the range check below and leaves the default in place, as
  // does a stored 400.
  int32_t widths[2] = {0, 0};
  LoadFormParams(this, widths, 2);
  for (int column = 0; column < 2; ++column)
    if (widths[column] > 5 && widths[column] < 400) StringGrid1->setColumnWidth(column, widths[column]);
  FormResize();
  // Replaces the 50 ms of the frame's setup before the timer starts.
  Timer1->setInterval(1000);
  Timer1->start();
}

void THeatMeterWindow::SavePositionWindow() {
  // The order must match the one StartPositionWindow reads: names first, values second.
  const int32_t widths[2] = {StringGrid1->columnWidth(0), StringGrid1->columnWidth(1)};
  SaveFormParams(this, widths, 2);
}

QToolButton* THeatMeterWindow::AddSpeedButton(const char* name, const char* caption, int top, int height,
                                              int standard_icon) {
  QToolButton* button = devkit::MakeSpeedButton(Panel2, name, caption, standard_icon, this);
  // With the default panel width of 161, a button 145 wide at 8 leaves the same 8 pixels free on
  // the right.
  button->setGeometry(8, top, 145, height);
  return button;
}

bool THeatMeterWindow::eventFilter(QObject* watched, QEvent* event) {
  // The tracking only looks on; whether the event is swallowed is left to the base filter.
  devkit::TrackSpeedButtonHover(watched, event);
  return devkit::TPollWindow::eventFilter(watched, event);
}

void THeatMeterWindow::AddLogMenu() {
  // Call this before FormCreate: the stored "Log" and "ClearOnRenew" flags are applied there, and
  // only to menu items that exist by then.
  if (!log_) return;
  TakeJournalMenu(AddJournalMenu(MainMenu1, log_.get(), setup_.log_item, setup_.log_view_caption));
}

void THeatMeterWindow::FormCreate() {
  // A derived window may have made its own close button already; it is kept and only connected.
  if (!SpeedButtonClose) {
    SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть окно", 133, 112, QStyle::SP_DialogCloseButton);
  }
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QWidget::close);
  if (ParamsIni) {
    const std::string& section = setup_.section;
    foundation::LoadForm(*ParamsIni, section, this);
    foundation::LoadGrid(*ParamsIni, section, StringGrid1);
    // A speed the derived window has checked beforehand wins over the stored one. A stored index
    // outside the menu is ignored, which leaves no item checked and makes CheckedSpeed return its
    // fallback.
    if (CheckedBaud() < 0) {
      const int baud = ParamsIni->ReadInteger(section, "Baud", setup_.default_baud);
      if (baud >= 0 && baud < static_cast<int>(SpeedItems.size())) SpeedItems[static_cast<size_t>(baud)]->setChecked(true);
    }
    ExchangeTimeOut = devkit::ReadStoredTimeout(*ParamsIni, section, setup_.timeout_key, setup_.default_timeout,
                                                {setup_.min_timeout, devkit::kLongestAnswerTimeoutMs});
    if (mLog) mLog->setChecked(ParamsIni->ReadBool(section, "Log", false));
    if (mClearOnRenew) mClearOnRenew->setChecked(ParamsIni->ReadBool(section, "ClearOnRenew", false));
  } else if (CheckedBaud() < 0 && setup_.default_baud < static_cast<int>(SpeedItems.size())) {
    SpeedItems[static_cast<size_t>(setup_.default_baud)]->setChecked(true);
  }
  if (!IsServiceCopy()) HideJournalMenu();
  // log_ needs no test here, since AddLogMenu adds the journal items only when the journal exists.
  if (mLog && mLog->isChecked()) log_->enable(true);
  FormResize();
  Timer1->start();
}

void THeatMeterWindow::FormClose() {
  if (ParamsIni) {
    const std::string& section = setup_.section;
    foundation::StoreForm(*ParamsIni, section, this);
    foundation::StoreGrid(*ParamsIni, section, StringGrid1);
    // With no item checked CheckedBaud gives -1, which is stored as 0, the first menu item.
    ParamsIni->WriteInteger(section, "Baud", std::max(0, CheckedBaud()));
    // For the windows with newer_timeout this is the one place where a typed time-out reaches the
    // settings.
    ParamsIni->WriteInteger(section, setup_.timeout_key, ExchangeTimeOut);
    if (mLog) ParamsIni->WriteBool(section, "Log", mLog->isChecked());
    if (mClearOnRenew) ParamsIni->WriteBool(section, "ClearOnRenew", mClearOnRenew->isChecked());
  }
  if (connection_) connection_->EndUse();
  // Clearing the pointer keeps the destructor, or a second closing step, from giving the
  // connection back twice.
  connection_ = nullptr;
}

void THeatMeterWindow::ReportError(const std::string& text) { ShowErrorBox(text); }

void THeatMeterWindow::SetCaption(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

void THeatMeterWindow::Refresh() {
  const std::vector<std::string>& values = RowValues();
  // Grid row and value index are the same, so values[0] is never shown. The shorter of grid and
  // list ends the loop.
  for (int row = 1; row < StringGrid1->rowCount() && row < static_cast<int>(values.size()); ++row) {
    const QString text = QString::fromStdString(values[static_cast<size_t>(row)]);
    QTableWidgetItem* item = StringGrid1->item(row, 1);
    if (!item) {
      StringGrid1->setItem(row, 1, new QTableWidgetItem(text));
    } else if (item->text() != text) {
      item->setText(text);
    }
  }
  StringGrid1->viewport()->update();
  // Pending events are handled inside this call, so clicks and timer ticks can run before Refresh
  // returns. A poll that calls it must be ready for its state to change meanwhile.
  QCoreApplication::processEvents();
}

void THeatMeterWindow::FormResize() {
  auto put = [this](int row, int column, const std::string& text) {
    const QString value = QString::fromStdString(text);
    QTableWidgetItem* item = StringGrid1->item(row, column);
    if (!item) {
      StringGrid1->setItem(row, column, new QTableWidgetItem(value));
    } else if (item->text() != value) {
      item->setText(value);
    }
  };
  for (size_t i = 0; i < setup_.heads.size(); ++i) put(0, static_cast<int>(i), setup_.heads[i]);
  const std::vector<std::string> names = RowNames();
  // Names start at index 0 but go to row 1, unlike the values: names[4] stands beside values[5].
  for (size_t i = 0; i < names.size() && static_cast<int>(i) + 1 < StringGrid1->rowCount(); ++i)
    put(static_cast<int>(i) + 1, 0, names[i]);
}

void THeatMeterWindow::resizeEvent(QResizeEvent* event) {
  devkit::TPollWindow::resizeEvent(event);
  FormResize();
}

int THeatMeterWindow::CheckedBaud() const {
  for (size_t i = 0; i < SpeedItems.size(); ++i)
    if (SpeedItems[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

int THeatMeterWindow::CheckedSpeed(int fallback) const {
  const int baud = CheckedBaud();
  // The menu position is turned into the pass-through's speed index; the two need not be equal.
  return baud < 0 ? fallback : setup_.speeds[static_cast<size_t>(baud)].speed_index;
}

void THeatMeterWindow::CheckSpeedIndex(int speed_index) {
  // An index that no item has leaves the present choice as it is.
  for (size_t i = 0; i < setup_.speeds.size(); ++i)
    if (setup_.speeds[i].speed_index == speed_index) SpeedItems[i]->setChecked(true);
}

void THeatMeterWindow::mTimeOutClick() {
  std::string value = std::to_string(ExchangeTimeOut);
  const bool newer = setup_.newer_timeout;
  // Anything but OK leaves the time-out untouched.
  if (InputStringWithPrompt("Таймаут", newer ? "Введите таймаут в мс" : "Задайте таймаут в мс...", value, 0,
                            newer ? 10 : 0, false, false) != IDOK)
    return;
  // With a least value of 50, typing "20" or a word gives 50 either way.
  ExchangeTimeOut = HeatTimeoutOf(value, setup_.min_timeout);
  if (!newer && ParamsIni) ParamsIni->WriteInteger(setup_.section, setup_.timeout_key, ExchangeTimeOut);
}

void THeatMeterWindow::SpeedButtonRenewClick() {
  if (mClearOnRenew && mClearOnRenew->isChecked() && log_) log_->clear();
  // Starting a timer that already runs begins its interval anew, so a click then postpones the
  // next tick.
  Timer1->start();
}

void THeatMeterWindow::RearmAfterPoll(int auto_ms, int idle_ms) {
  if (CheckBoxAuto->isChecked()) {
    Timer1->setInterval(auto_ms);
    Timer1->start();
  } else {
    Timer1->stop();
    // Setting the interval does not start a stopped timer. It becomes the delay between the next
    // click on "Обновить" and its poll.
    Timer1->setInterval(idle_ms);
  }
}

void THeatMeterWindow::keyPressEvent(QKeyEvent* event) {
  // Esc ends here even when it may not close the window; passed on, it would reach QDialog's own
  // handling, which rejects the dialog.
  if (event->key() == Qt::Key_Escape) {
    if (setup_.esc_closes) close();
    return;
  }
  devkit::TPollWindow::keyPressEvent(event);
}

}  // namespace heat
