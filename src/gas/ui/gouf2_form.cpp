/*
 * Runs the window of one GOUF2 device on top of a session shared with a worker thread. The main
 * thread and the worker meet only in the session's fields, which are guarded by its mutex:
 * RefreshView copies them into the controls, TakeView copies the page, the gas check boxes and the
 * names back. Clicks record a request in the session, and several also wake the worker. Channel
 * names live in the two grids and are loaded and saved by unit address. FormClose stops the worker
 * and saves the names, and it has to run before the form's members go.
 */
#include "gas/ui/gouf2_form.h"

#include <algorithm>

#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QPointer>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/text_file_functions.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/ormix_form.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/widget_functions.h"
#include "gas/gouf2_device.h"
#include "gas/gouf2_frames.h"
#include "gas/gouf2_situations.h"
#include "gas/ui/gouf2_nzt_form.h"
#include "ui_gouf2_form.h"

namespace gas_ui {

namespace {

using foundation::U;

// Panels are placed 34 pixels apart across and 20 down, so this size leaves a gap of 2 pixels both
// ways.
constexpr int kGouf2PanelWidth = 32;
constexpr int kGouf2PanelHeight = 18;

struct Gouf2Look {
  QColor back;
  QColor text;
};

Gouf2Look Gouf2LookOf(int state) {
  if (state == kGouf2On) return {QColor(34, 153, 34), Qt::white};
  if (state == kGouf2Off) return {QColor(68, 68, 68), Qt::white};
  // Any state other than on and off gets the light look, including "ничего не делать".
  return {QColor(238, 238, 238), Qt::black};
}

QString Gouf2StyleOf(int state) {
  const Gouf2Look look = Gouf2LookOf(state);
  return QString("background-color: %1; color: %2; border: 1px solid #888;")
      .arg(look.back.name(), look.text.name());
}

QString Gouf2HintOf(const std::string& name, int state) {
  // With a name the hint reads like "Насос - вкл.", without one just "вкл.".
  return name.empty() ? U(Gouf2StateText(state)) : U(name + " - " + Gouf2StateText(state));
}

// The state of a panel or a button (kept in its property "state").
int Gouf2StateOfWidget(const QWidget* widget) {
  const QVariant state = widget->property("state");
  return state.isValid() ? state.toInt() : -1;
}

void Gouf2SetWidgetState(QWidget* widget, int state, const std::string& name) {
  if (Gouf2StateOfWidget(widget) == state && name.empty()) return;
  // Restyling a widget is costly and a refresh covers hundreds of them, so the stylesheet is set
  // only when the state really changes. The hint is renewed separately, because a name can be
  // edited while the state stays the same.
  if (Gouf2StateOfWidget(widget) != state) {
    widget->setProperty("state", state);
    widget->setStyleSheet(Gouf2StyleOf(state));
  }
  widget->setToolTip(Gouf2HintOf(name, state));
}

QToolButton* Gouf2MakeStateButton(QWidget* parent, const QString& caption, int left, int top, int width) {
  auto* button = new QToolButton(parent);
  button->setText(caption);
  button->setAutoRaise(true);
  button->setGeometry(left, top, width, kGouf2PanelHeight);
  Gouf2SetWidgetState(button, kGouf2Unknown, "");
  return button;
}

void Gouf2SetupNameGrid(QTableWidget* grid, int rows) {
  grid->setColumnCount(3);
  // `rows` counts the header too: 257 gives the 256 signal rows and 35 gives 34 control rows.
  grid->setRowCount(rows - 1);  // the header row is the grid's header
  grid->setHorizontalHeaderLabels({U("№"), U("Название"), U("Состояние")});
  grid->setColumnWidth(0, 29);
  grid->setColumnWidth(1, 192);
  grid->setColumnWidth(2, 192);
  grid->verticalHeader()->setVisible(false);
  grid->verticalHeader()->setDefaultSectionSize(18);
  for (int row = 0; row < rows - 1; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Each cell gets its item here, and LoadNames and ClearNames rely on that: they use the
      // items of the first two columns without a null check. Only the name column stays editable.
      auto* cell = new QTableWidgetItem();
      if (column != 1) cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
      grid->setItem(row, column, cell);
    }
    // Rows are numbered from 0, so the number shown is also the signal or control bit.
    grid->item(row, 0)->setText(QString::number(row));
  }
}

std::string Gouf2CellText(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* cell = grid->item(row, column);
  return cell ? cell->text().toStdString() : std::string();
}

// A name grid's "Состояние" cell and the row's colours.
void Gouf2SetRowState(QTableWidget* grid, int row, int state) {
  QTableWidgetItem* cell = grid->item(row, 2);
  if (!cell) return;
  const QString text = U(Gouf2StateText(state));
  // The cell's text serves as the memory of the last state; an unchanged row is left alone, which
  // keeps a refresh of all rows cheap.
  if (cell->text() == text) return;
  cell->setText(text);
  // The text tells all states apart, but the colours know just on, off and everything else.
  const Gouf2Look look = Gouf2LookOf(state == kGouf2On || state == kGouf2Off ? state : kGouf2Unknown);
  for (int column = 0; column < 3; ++column) {
    if (QTableWidgetItem* item = grid->item(row, column)) {
      item->setBackground(look.back);
      item->setForeground(look.text);
    }
  }
}

}  // namespace

const char* Gouf2StateText(int state) {
  switch (state) {
    case kGouf2On: return "вкл.";
    case kGouf2Off: return "выкл.";
    case kGouf2Nothing: return "ничего не делать";
    default: return "неизвестно";
  }
}

// The order matters: MakeControls creates the grid cells that the name functions write to, and the
// session's view is filled by TakeView before the worker is created, so the worker starts with a
// valid page and names.
Tgouf2form::Tgouf2form(QWidget* owner, device_transceiver& transceiver, device_GOUF2& device)
    : ormix_dialog(owner),
      device_(device),
      ui_(std::make_unique<Ui::Gouf2Form>()),
      session_(device, transceiver) {
  setObjectName("gouf2form");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  base_ = new TOrmixForm(this);
  // Makes the base form an ordinary child widget in the layout instead of a window of its own.
  base_->setWindowFlags(Qt::Widget);
  layout->addWidget(base_);
  auto* client = new QWidget(base_->ClientArea());
  ui_->setupUi(client);
  auto* client_layout = new QVBoxLayout(base_->ClientArea());
  client_layout->setContentsMargins(0, 0, 0, 0);
  client_layout->addWidget(client);
  resize(640, 640);
  MakeControls();

  // Step 7: names by the instrument's address unless it is the broadcast one
  // (an empty ТП address counts as the broadcast one: no names by address).
  const std::string address = device_.get_addr().value;
  if (address != "255" && !address.empty())
    LoadNames(static_cast<int>(device_.unit_address.load()));
  else
    ClearNames();
  ShowSituationPage();
  ui_->viewSituations->setCurrentRow(0);
  ShowSituation(0);
  RefreshView();
  TakeView();
  // The callback can outlive the form; the QPointer turns null when the form is destroyed, and the
  // refresh is then skipped.
  QPointer<Tgouf2form> self(this);
  // Widgets may be touched only on the main thread, so the refresh is queued to the form's thread
  // rather than run in the caller's. `done` comes after both RefreshView and TakeView, so by then
  // the controls show the session and the session has the current input.
  worker_ = std::make_unique<gas::gouf2_thread>(session_, [self](std::function<void()> done) {
    if (!self) return done();
    QMetaObject::invokeMethod(
        self.data(),
        [self, done] {
          if (self) {
            self->RefreshView();
            self->TakeView();
          }
          done();
        },
        Qt::QueuedConnection);
  });
}

// FormClose does nothing if the window was already closed; otherwise it stops the worker here,
// before the session and the controls it uses are destroyed.
Tgouf2form::~Tgouf2form() { FormClose(); }

void Tgouf2form::MakeControls() {
  Ui::Gouf2Form& ui = *ui_;
  // The 256 signal panels, 16 a row.
  for (int n = 0; n < gas::kGouf2Signals; ++n) {
    auto* panel = new QLabel(QString::number(n), ui.groupSignals);
    panel->setAlignment(Qt::AlignCenter);
    // Column is n % 16 and row n / 16: signal 37 sits in column 5 of row 2, at x = 8 + 5 * 34 =
    // 178 and y = 16 + 2 * 20 = 56.
    panel->setGeometry(8 + (n % 16) * 34, 16 + (n / 16) * 20, kGouf2PanelWidth, kGouf2PanelHeight);
    Gouf2SetWidgetState(panel, kGouf2Unknown, "");
    signal_panels_[static_cast<size_t>(n)] = panel;
  }
  // The last row starts at 16 + 15 * 20 = 316 and ends at 334; the minimum of 342 leaves 8 pixels
  // below it.
  ui.groupSignals->setMinimumHeight(20 * 16 + 22);
  for (int n = 0; n < 32; ++n) {
    QToolButton* button = Gouf2MakeStateButton(ui.groupControls, QString::number(n), 8 + (n % 16) * 34,
                                               16 + (n / 16) * 20, kGouf2PanelWidth);
    connect(button, &QToolButton::clicked, this, [this, n] { ControlButtonClick(n); });
    control_buttons_[static_cast<size_t>(n)] = button;
  }
  // The two gas bits get wide buttons in a third row, at y = 16 + 2 * 20 = 56. The first ends at
  // 278 and the second starts at 280, keeping the usual gap.
  control_buttons_[gas::kGouf2GasCheckBit] = Gouf2MakeStateButton(ui.groupControls, U("Проверка газа"), 8, 56, 270);
  control_buttons_[gas::kGouf2GasBlockBit] = Gouf2MakeStateButton(ui.groupControls, U("Блокировка газа"), 280, 56, 270);
  for (int bit : {gas::kGouf2GasCheckBit, gas::kGouf2GasBlockBit})
    connect(control_buttons_[static_cast<size_t>(bit)], &QToolButton::clicked, this,
            [this, bit] { ControlButtonClick(bit); });
  ui.groupControls->setMinimumHeight(20 * 3 + 22);
  for (int n = 0; n < 32; ++n) {
    QToolButton* button = Gouf2MakeStateButton(ui.groupSituationChannels, QString::number(n), 8 + (n % 16) * 34,
                                               16 + (n / 16) * 20, kGouf2PanelWidth);
    connect(button, &QToolButton::clicked, this, [this, n] { SituationChannelClick(n); });
    situation_buttons_[static_cast<size_t>(n)] = button;
  }
  // ShowStatusPanels pairs these panels with its table of hints by position, so both must keep the
  // same order: gas, blocking, panel only, journal.
  status_panels_ = {ui.panelGas, ui.panelBlocking, ui.panelPanelOnly, ui.panelJournal};
  for (QFrame* panel : status_panels_) Gouf2SetWidgetState(panel, kGouf2Unknown, "");

  Gouf2SetupNameGrid(ui.gridChannels, 257);
  Gouf2SetupNameGrid(ui.gridControl, 35);
  ui.gridHistory->setColumnCount(3);
  // One blank row always closes the history; ShowJournal fills it and adds the next.
  ui.gridHistory->setRowCount(1);
  ui.gridHistory->setHorizontalHeaderLabels({U("Время"), U("Название"), U("Событие")});
  ui.gridHistory->setColumnWidth(0, 181);
  ui.gridHistory->setColumnWidth(1, 192);
  ui.gridHistory->setColumnWidth(2, 192);
  ui.gridHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
  ui.gridHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ui.gridHistory->verticalHeader()->setVisible(false);
  for (const gas::Gouf2BlockKind& kind : gas::kGouf2BlockKinds) ui.editSituationType->addItem(U(kind.text));

  // Only "Название" cells are selected; a "Состояние" cell of the control
  // grid remembers its row for the double click.
  for (QTableWidget* grid : {ui.gridChannels, ui.gridControl}) {
    connect(grid, &QTableWidget::currentCellChanged, this, [this, grid](int row, int column) {
      if (grid == ui_->gridControl) selected_control_row_ = column == 2 ? row : -1;
      if (column != 1 && row >= 0) grid->setCurrentCell(row, 1);
    });
  }
  connect(ui.gridControl, &QTableWidget::cellDoubleClicked, this, [this] { gridControlDblClick(); });

  // For the ТП kind the address and gas check controls are hidden, and the search for units and
  // their activation are disabled.
  if (device_.is_tp()) {
    for (QWidget* widget : {static_cast<QWidget*>(ui.captionlabelAddress), static_cast<QWidget*>(ui.labelAddress),
                            static_cast<QWidget*>(ui.buttonChangeAddress), static_cast<QWidget*>(ui.groupGasCheck)})
      widget->hide();
    ui.buttonSearch->setEnabled(false);
    ui.buttonActivate->setEnabled(false);
  }

  connect(ui.pages, &QTabWidget::currentChanged, this, [this] { pagesChange(); });
  for (int n = 1; n <= 8; ++n) {
    // The boxes are found by object name, so renaming one in the form design silently detaches it:
    // it is skipped here and counts as unchecked in TakeView.
    auto* box = findChild<QCheckBox*>(QString("checkGasCheck%1").arg(n));
    if (box) connect(box, &QCheckBox::toggled, this, [this] { TakeView(); });
  }
  connect(ui.buttonChangeIdent, &QPushButton::clicked, this, [this] { buttonChangeIdentClick(); });
  connect(ui.buttonSyncTime, &QPushButton::clicked, this, [this] { buttonSyncTimeClick(); });
  connect(ui.buttonChangeAddress, &QPushButton::clicked, this, [this] { buttonChangeAddressClick(); });
  connect(ui.buttonSearch, &QPushButton::clicked, this, [this] { buttonSearchClick(); });
  connect(ui.buttonSearchStop, &QPushButton::clicked, this, [this] { buttonSearchStopClick(); });
  connect(ui.buttonActivate, &QPushButton::clicked, this, [this] { buttonActivateClick(); });
  connect(ui.listSearch, &QTreeWidget::itemDoubleClicked, this, [this] { buttonActivateClick(); });
  connect(ui.situationWriteButton, &QPushButton::clicked, this, [this] { situationWriteButtonClick(); });
  connect(ui.situationReadButton, &QPushButton::clicked, this, [this] { situationReadButtonClick(); });
  connect(ui.situationStopButton, &QPushButton::clicked, this, [this] { situationStopButtonClick(); });
  connect(ui.situationSaveButton, &QPushButton::clicked, this, [this] { situationSaveButtonClick(); });
  connect(ui.situationLoadButton, &QPushButton::clicked, this, [this] { situationLoadButtonClick(); });
  connect(ui.viewSituations, &QListWidget::itemClicked, this, [this] { viewSituationsClick(); });
  connect(ui.viewSituations, &QListWidget::currentRowChanged, this, [this](int row) {
    // The list reports row -1 when it has no current row, and there is no situation to show then.
    if (row >= 0) viewSituationsClick();
  });
  // clicked, textEdited and activated come from the user only, unlike toggled or textChanged, so
  // filling these controls from code does not come back as an edit.
  connect(ui.checkSituationInverse, &QCheckBox::clicked, this, [this] { viewSituationsClick(); });
  connect(ui.checkSituationAlarm, &QCheckBox::clicked, this, [this] { viewSituationsClick(); });
  connect(ui.editSituationStart, &QLineEdit::textEdited, this, [this] { viewSituationsClick(); });
  connect(ui.editSituationCount, &QLineEdit::textEdited, this, [this] { viewSituationsClick(); });
  connect(ui.editSituationType, &QComboBox::activated, this, [this] { viewSituationsClick(); });
  connect(ui.editSituationTypeSettings, &QPushButton::clicked, this, [this] { editSituationTypeSettingsClick(); });
  connect(ui.buttonSituationDelete, &QPushButton::clicked, this, [this] { buttonSituationDeleteClick(); });
  connect(ui.trackSituationDelay, &QSlider::valueChanged, this, [this] { labelSituationTrackbarChange(); });
}

// What the worker needs of the controls, taken on the main thread.
void Tgouf2form::TakeView() {
  std::array<bool, 8> boxes{};
  for (int n = 1; n <= 8; ++n) {
    auto* box = findChild<QCheckBox*>(QString("checkGasCheck%1").arg(n));
    // Box 1 goes to index 0; a box not found counts as unchecked.
    boxes[static_cast<size_t>(n - 1)] = box && box->isChecked();
  }
  std::lock_guard<std::mutex> lock(session_.mutex());
  session_.view.page = ui_->pages->currentIndex();
  // The ТП kind has its gas check group hidden, so its mask is 0 whatever the boxes hold.
  session_.view.gas_check_mask = device_.is_tp() ? 0 : gas::Gouf2GasCheckMask(boxes);
  for (int i = 0; i < gas::kGouf2Signals; ++i)
    session_.view.signal_names[static_cast<size_t>(i)] = Gouf2CellText(ui_->gridChannels, i, 1);
  for (int i = 0; i < gas::kGouf2ControlBits; ++i)
    session_.view.control_names[static_cast<size_t>(i)] = Gouf2CellText(ui_->gridControl, i, 1);
}

void Tgouf2form::WakeWorker() {
  // There is no worker until the end of the constructor and none after FormClose, yet signals of
  // the controls can arrive at both times.
  if (worker_) worker_->Wake();
}

void Tgouf2form::RefreshView() {
  // The mutex is not recursive. ShowSignals, ShowControls, ShowJournal, ShowSearch and
  // FollowAnsweringUnit take it themselves, so it must be released around them, while
  // ShowStatusPanels expects it to be held. The session may change in between, so one refresh is
  // not a single snapshot.
  std::unique_lock<std::mutex> lock(session_.mutex());
  // 1. Caption.
  std::string caption = session_.ident_stage > 0 && !session_.shown_identifier.empty()
                            ? session_.shown_identifier + " (" + session_.shown_version + ")"
                            : "ГОуФ";
  if (!device_.is_tp()) {
    // Address 7 turns the caption into "ГОуФ, адрес 7" until the identifier is known; -1 adds
    // nothing.
    const int address = device_.unit_address.load();
    if (address == gas::kGouf2Broadcast)
      caption += ", широковещательный адрес";
    else if (address != -1)
      caption += FormatText(", адрес %d", address);
  }
  setWindowTitle(U(caption));
  lock.unlock();
  ShowSignals();
  ShowControls();
  lock.lock();
  ShowStatusPanels();
  lock.unlock();
  ShowSituationPage();
  lock.lock();
  // 6..8. Information.
  Ui::Gouf2Form& ui = *ui_;
  ui.labelIdent->setText(U(session_.shown_identifier + " "));
  ui.labelVersion->setText(U(session_.shown_version));
  ui.labelRunningTime->setText(U(session_.running_time_text));
  ui.labelSwitchOns->setText(U(session_.switch_on_text));
  ui.labelAddress->setText(U(session_.answering_address_text + " "));
  // The clock runs on between readings: the time read from the unit is advanced by the time passed
  // on the computer since then. A reading of 12:00:00 taken 3 seconds ago shows 12:00:03. Without
  // a valid reading time the label stays blank.
  QString clock;
  if (session_.clock_absent)
    clock = U("[ Часы отсутствуют ]");
  else if (session_.clock_invalid)
    clock = U("[ Ошибочные данные ]");
  else if (session_.clock_read_at.isValid())
    clock = session_.unit_clock.addMSecs(session_.clock_read_at.msecsTo(QDateTime::currentDateTime()))
                .toString("dd.MM.yyyy hh:mm:ss");
  ui.labelClock->setText(clock + " ");
  // The total is derived from the two counters: 95 answered and 5 failed give 100 sent and 5
  // unanswered.
  const uint32_t answered = device_.answered.load(), failed = device_.failed.load();
  ui.labelSent->setText(QString::number(answered + failed));
  ui.labelUnanswered->setText(QString::number(failed));
  ui.labelQuality->setText(U(foundation::FormatFixedPoint(device_.link_quality() * 100, 0) + "%"));
  // Nothing can be changed before the unit's information has been read. The ТП kind offers only
  // the time synchronisation.
  ui.buttonChangeIdent->setVisible(session_.info_read && !device_.is_tp());
  ui.buttonSyncTime->setVisible(session_.info_read);
  ui.buttonChangeAddress->setVisible(session_.info_read && !device_.is_tp());
  lock.unlock();
  ShowJournal();
  ShowSearch();
  FollowAnsweringUnit();
  // 13. Error panel: from the fourth failed step in a row.
  lock.lock();
  // Both values are copied so that the panel is shown or hidden without holding the lock.
  const int streak = session_.failure_streak;
  const std::string error = session_.error_text;
  lock.unlock();
  // One to three failures with an error text leave the panel as it is, so a short dropout does not
  // open it; it is hidden only when the text is empty.
  if (streak >= 4)
    base_->ShowError(U(UpperFirstChar(error)), U("Ошибка"));
  else if (error.empty())
    base_->HidePanels();
}

void Tgouf2form::ShowSignals() {
  std::lock_guard<std::mutex> lock(session_.mutex());
  for (int i = 0; i < gas::kGouf2Signals; ++i) {
    // The bits are inverted: a set bit means off and a clear one on. A signal whose valid bit is
    // clear is unknown, whatever its value bit says.
    const int state = !gas::Gouf2Bit(session_.signal_valid, i) ? kGouf2Unknown
                      : gas::Gouf2Bit(session_.last_signals, i) ? kGouf2Off
                                                               : kGouf2On;
    Gouf2SetWidgetState(signal_panels_[static_cast<size_t>(i)], state, Gouf2CellText(ui_->gridChannels, i, 1));
    Gouf2SetRowState(ui_->gridChannels, i, state);
  }
}

void Tgouf2form::ShowControls() {
  std::lock_guard<std::mutex> lock(session_.mutex());
  for (int i = 0; i < gas::kGouf2ControlBits; ++i) {
    // A control's state is shown only when the confirmed bit equals the wanted one. A bit just
    // clicked from 1 to 0 reads as unknown while the confirmed bit is still 1, and as on once that
    // is 0 too, since here as well a set bit means off.
    const int wanted = gas::Gouf2Bit(session_.wanted, i);
    const int state = !session_.outputs_initialised || wanted != gas::Gouf2Bit(session_.confirmed, i)
                          ? kGouf2Unknown
                          : (wanted ? kGouf2Off : kGouf2On);
    Gouf2SetWidgetState(control_buttons_[static_cast<size_t>(i)], state, Gouf2CellText(ui_->gridControl, i, 1));
    Gouf2SetRowState(ui_->gridControl, i, state);
  }
}

void Tgouf2form::ShowStatusPanels() {
  // Called with the session locked.
  if (!(session_.flags & 0x100)) {
    // Without bit 0x100 in the flags no panel has a state to show, so all four go to unknown with
    // an empty hint.
    for (QFrame* panel : status_panels_) {
      // An invalid QVariant removes the dynamic property, so the panel's remembered state is
      // forgotten.
      panel->setProperty("state", QVariant());
      Gouf2SetWidgetState(panel, kGouf2Unknown, "");
      panel->setToolTip(QString());
    }
    return;
  }
  // One row for each entry of status_panels_, in the same order.
  struct Row {
    bool on;
    const char* on_hint;
    const char* off_hint;
  } rows[] = {
      {session_.gas != 0, "Газ в коллекторе", "Газа нет"},
      {(session_.flags & kGouf2FlagBlocking) != 0, "Блокировка газовой защиты ВКЛЮЧЕНА",
       "Блокировка газовой защиты ВЫКЛЮЧЕНА"},
      {(session_.flags & kGouf2FlagPanelOnly) != 0, "Управление только от пульта", "Управление от пульта и ЗВД"},
      {(session_.flags & kGouf2FlagJournal) != 0, "Журнал открыт для записи", "Журнал закрыт для записи"},
  };
  for (size_t i = 0; i < status_panels_.size(); ++i) {
    Gouf2SetWidgetState(status_panels_[i], rows[i].on ? kGouf2On : kGouf2Off, "");
    // Must follow the call above, which on a change of state puts the plain state text into the
    // hint.
    status_panels_[i]->setToolTip(U(rows[i].on ? rows[i].on_hint : rows[i].off_hint));
  }
}

void Tgouf2form::ShowJournal() {
  std::deque<gas::gouf_history_item> events;
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    // The swap empties the session's queue in one step, so each event is listed once and the
    // worker is not kept waiting while the grid grows.
    events.swap(session_.journal);
  }
  QTableWidget* grid = ui_->gridHistory;
  for (const gas::gouf_history_item& event : events) {
    // The blank last row takes the event and a new blank one is added: with one row, row 0 is
    // filled and the count becomes 2. The grid owns the items passed to it.
    const int row = grid->rowCount() - 1;
    grid->setItem(row, 0, new QTableWidgetItem(event.time.toString("dd.MM.yyyy hh:mm:ss")));
    grid->setItem(row, 1, new QTableWidgetItem(U(event.channel)));
    grid->setItem(row, 2, new QTableWidgetItem(U(event.event)));
    grid->setRowCount(row + 2);
  }
}

void Tgouf2form::ShowSearch() {
  std::unique_lock<std::mutex> lock(session_.mutex());
  // A found address of -1 means nothing new. The slot is reset once taken, so a later refresh does
  // not list the same unit again; the row adds itself to the tree, which owns it.
  if (session_.found_address != -1) {
    auto* row = new QTreeWidgetItem(ui_->listSearch);
    row->setText(0, QString::number(session_.found_address));
    row->setText(1, U(session_.found_identifier));
    session_.found_address = -1;
  }
  const bool running = session_.search_address != gas::kGouf2NoSearch;
  // Copied under the lock because the progress is drawn after it is released.
  const int probing = session_.search_address;
  lock.unlock();
  ui_->buttonSearchStop->setVisible(running);
  ui_->groupSearchProgress->setVisible(running);
  ui_->buttonSearch->setVisible(!running);
  if (running) {
    ui_->labelSearchAddress->setText(QString::number(probing));
    ui_->progressSearch->setValue(probing);
  }
}

// 12. The names follow the unit that answers. The ТП kind never learns the
// answering address, so its names stay with the instrument's address.
void Tgouf2form::FollowAnsweringUnit() {
  if (device_.is_tp()) return;
  const int answering = device_.answering_address.load();
  if (answering == names_address_) return;
  bool moved = false;
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    // The mark is taken and cleared together, so one change of address is handled once.
    moved = session_.address_changed;
    session_.address_changed = false;
  }
  if (moved) {
    // The same unit now answers at a new address, so the names in the grids are still its own:
    // they are stored under the new address and not reloaded.
    SaveNames(answering);
  } else {
    // A different unit answers. The edited names must be saved under the old address first,
    // because loading or clearing overwrites the grids.
    if (names_address_ != -1) SaveNames(names_address_);
    if (answering != -1)
      LoadNames(answering);
    else
      ClearNames();
  }
  names_address_ = answering;
}

void Tgouf2form::LoadNames(int address) {
  // A negative address stands for no unit; the grids and names_address_ then stay as they are.
  if (address < 0) return;
  const gas::Gouf2Names names = gas::LoadGouf2Names(device_.get_dir().value, address);
  for (int i = 0; i < gas::kGouf2Signals; ++i) {
    ui_->gridChannels->item(i, 0)->setText(QString::number(i));
    ui_->gridChannels->item(i, 1)->setText(U(names.signal_names[static_cast<size_t>(i)]));
  }
  for (int i = 0; i < gas::kGouf2ControlBits; ++i) {
    ui_->gridControl->item(i, 0)->setText(QString::number(i));
    ui_->gridControl->item(i, 1)->setText(U(names.control_names[static_cast<size_t>(i)]));
  }
  // Remembers whose names the grids hold; FollowAnsweringUnit compares it with the answering
  // address, and FormClose saves under it.
  names_address_ = address;
}

void Tgouf2form::SaveNames(int address) {
  gas::Gouf2Names names;
  // The grids hold the user's edits, so the names are collected from there; FollowAnsweringUnit
  // and FormClose have them written to disk.
  for (int i = 0; i < gas::kGouf2Signals; ++i)
    names.signal_names[static_cast<size_t>(i)] = Gouf2CellText(ui_->gridChannels, i, 1);
  for (int i = 0; i < gas::kGouf2ControlBits; ++i)
    names.control_names[static_cast<size_t>(i)] = Gouf2CellText(ui_->gridControl, i, 1);
  gas::SaveGouf2Names(device_.get_dir().value, address, names);  // a failed write is silent
}

void Tgouf2form::ClearNames() {
  // Only the cells are cleared; names_address_ is left for the caller to set.
  for (QTableWidget* grid : {ui_->gridChannels, ui_->gridControl}) {
    for (int row = 0; row < grid->rowCount(); ++row) {
      grid->item(row, 0)->setText(QString::number(row));
      grid->item(row, 1)->setText(QString());
    }
  }
}

void Tgouf2form::ControlButtonClick(int bit) {
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    // Only the wanted bit is flipped; nothing is sent from here. ShowControls then shows the
    // control as unknown until the confirmed bit matches, and the lock has to end first because
    // ShowControls takes it again.
    gas::SetGouf2Bit(session_.wanted, bit, !gas::Gouf2Bit(session_.wanted, bit));
  }
  ShowControls();
  WakeWorker();
}

void Tgouf2form::gridControlDblClick() {
  if (selected_control_row_ >= 0 && selected_control_row_ < gas::kGouf2ControlBits)
    ControlButtonClick(selected_control_row_);
}

void Tgouf2form::pagesChange() {
  // The new page must be in the session before the worker wakes, or it would still go by the old
  // one.
  TakeView();
  WakeWorker();
}

void Tgouf2form::buttonChangeIdentClick() {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    // Copied out so that the lock is not held while the dialog is open, which would stall the
    // worker.
    text = session_.shown_identifier;
  }
  if (InputString("Новый идентификатор", text, 29, false, false) != IDOK) return;
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    // Clearing the shown identifier takes the old one off the page and out of the caption at the
    // next refresh.
    session_.shown_identifier.clear();
    // An empty entry is passed on as a single space, so the request itself is never an empty
    // string.
    session_.new_identifier = text.empty() ? " " : text;
  }
  RefreshView();
}

void Tgouf2form::buttonSyncTimeClick() {
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    // Without a reading time RefreshView stops advancing the old clock and leaves the label blank
    // instead of showing a time about to be replaced.
    session_.clock_read_at = QDateTime();
    session_.clock_write_request = true;
  }
  RefreshView();
}

void Tgouf2form::buttonChangeAddressClick() {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    // The dialog starts from the address the unit answered with, or from the configured one while
    // that is not known.
    text = session_.answering_address_text.empty() ? std::to_string(device_.unit_address.load())
                                                   : session_.answering_address_text;
  }
  if (InputString("Новый адрес", text, 3, true, false) != IDOK) return;
  // 256 is refused, not kept as address 0; "12a" is no 12.
  const std::optional<int> value = gas::ReadGouf2Field(text, 0, gas::kGouf2MaxField);
  if (!value) {
    ShowErrorMessage("Адрес должен быть числом от 0 до 255");
    return;
  }
  std::lock_guard<std::mutex> lock(session_.mutex());
  session_.new_address = *value;
}

void Tgouf2form::buttonSearchClick() {
  ui_->listSearch->clear();
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    // The search is running whenever this differs from kGouf2NoSearch, so 0 both starts it and
    // names the first address. ShowSearch then swaps the search button for the stop button.
    session_.search_address = 0;
  }
  ShowSearch();
  WakeWorker();
}

void Tgouf2form::buttonSearchStopClick() {
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    session_.search_address = gas::kGouf2NoSearch;
  }
  ShowSearch();
}

void Tgouf2form::buttonActivateClick() {
  QTreeWidgetItem* row = ui_->listSearch->currentItem();
  // The check for the ТП kind is needed besides the disabled button, because a double click in the
  // list comes here too.
  if (!row || device_.is_tp()) return;
  device_.set_addr(row->text(0).toStdString());
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    // Ends the search and resets the write, read and identification stages, since what was read
    // belongs to the previous unit. With info_read false the change buttons disappear until the
    // new unit's information has been read.
    session_.search_address = gas::kGouf2NoSearch;
    session_.write_stage = gas::kGouf2StageIdle;
    session_.read_stage = 0;
    session_.ident_stage = 0;
    session_.info_read = false;
  }
  // Has to stay outside the lock: a change of page runs pagesChange at once, and TakeView there
  // locks the same mutex.
  ui_->pages->setCurrentIndex(gas::kGouf2PageInfo);
  RefreshView();
}

void Tgouf2form::FormClose() {
  // closeEvent, done and the destructor all come here; the first call does the work and later ones
  // return.
  if (closed_) return;
  closed_ = true;
  if (worker_) {
    // The worker is stopped before the names are saved, so it no longer works on the session while
    // the window shuts down.
    worker_->Stop();
    worker_.reset();
  }
  if (names_address_ != -1) {
    SaveNames(names_address_);
  } else {
    const std::string address = device_.get_addr().value;
    if (address != "255" && !address.empty()) SaveNames(static_cast<int>(device_.unit_address.load()));
  }
}

void Tgouf2form::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void Tgouf2form::done(int result) {
  // Accepting or rejecting a dialog, with Escape for instance, goes through done, so the cleanup
  // is needed here as well as in closeEvent.
  FormClose();
  ormix_dialog::done(result);
}

void ShowGouf2Window(QWidget* owner, device_GOUF2& device) {
  // The form keeps a reference to the transceiver, so without one no window is opened.
  if (!device.window_transceiver) return;
  // The form lives on the stack for the length of the modal run; its destructor ends the worker
  // before this function returns, so `device` has to last only that long.
  Tgouf2form form(owner, *device.window_transceiver, device);
  foundation::ExecModal(form);
}

}  // namespace gas_ui
