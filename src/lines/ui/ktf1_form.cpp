/*
 * Runs the window that polls a KTF1 board and colours a grid of inputs and a grid of outputs from
 * its status. The constructor makes the board object, builds the widgets, restores the settings
 * and starts the timer last. From then on Tick drives the work: it polls the board, sets the pace
 * of the timer and has the cells repainted. The fault and setup dialogs use the same board object,
 * so child_open_ holds the poll back while one is open. FormClose writes the settings back under
 * the names the constructor reads.
 */
#include "lines/ui/ktf1_form.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/color_maths.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "lines/ui/ktf1_faults_form.h"
#include "lines/ui/ktf1_setup_form.h"
#include "lines/ui/line_block_form.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "services/current_connection.h"

namespace lines {

namespace {

// Set by the constructor and cleared by the destructor; Ktf1Window hands it out without ownership.
TFKtf1* g_ktf1_window = nullptr;
constexpr const char* kKtf1Section = "FKtf1";
constexpr int kKtf1Speeds[] = {300, 600, 1200, 2400, 4800, 9600};

devkit::PollWindowSetup Ktf1WindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  s.timer_ms = 1000;
  s.panel_widths = {200, 400};
  s.error_panel = 1;
  s.message_panel = 1;
  s.holds_connection = true;
  return s;
}

int Ktf1AttentionBox(const std::string& text) {
  DialogRequest box;
  box.caption = "ВНИМАНИЕ";
  box.text = text;
  box.flags = MB_OK | MB_ICONERROR;
  return foundation::RunDialog(box).button;
}

// A flag's cell: lines from the cell's top, the first in the cell's colour
// and each next one a step darker in every component (not below 0), the
// name in black in the middle.
class Ktf1CellPainter final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const QVariant background = index.data(Qt::BackgroundRole);
    // A cell without a background of its own is shaded from light grey, 0xC0C0C0.
    FillCellShaded(*painter, option.rect,
                   background.isValid() ? foundation::ColorValue(background.value<QBrush>().color()) : 0xC0C0C0u);
    painter->setPen(Qt::black);
    painter->drawText(option.rect, Qt::AlignCenter, index.data().toString());
    painter->restore();
  }
};

// Scroll bars are off because FitCells sizes the cells to the viewport, and a bar would take space
// from it. The painter gets the grid as parent, since setItemDelegate does not take ownership.
QTableWidget* Ktf1Grid(QWidget* parent, const char* name, int rows) {
  auto* grid = new QTableWidget(rows, 8, parent);
  grid->setObjectName(name);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setItemDelegate(new Ktf1CellPainter(grid));
  return grid;
}

// A grid with its grey gradient side panel on the left, the panel's
// caption at its top.
QHBoxLayout* Ktf1GridRow(QWidget* parent, const char* panel_name, const char* caption, QTableWidget* grid) {
  auto* panel = new foundation::TGrayGradientPanel(parent);
  panel->setObjectName(panel_name);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(6, 6, 6, 6);
  auto* label = new QLabel(foundation::U(caption), panel);
  label->setObjectName(QString(panel_name) + "Caption");
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(label);
  column->addStretch(1);
  // The 12 pixels are the left and right margins of 6. A caption 40 wide gives 52 and so the
  // minimum of 64; one 70 wide gives 82.
  panel->setFixedWidth(std::max(64, label->sizeHint().width() + 12));
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(panel);
  row->addWidget(grid, 1);
  return row;
}

}  // namespace

TFKtf1* Ktf1Window() { return g_ktf1_window; }

void FillCellShaded(QPainter& painter, const QRect& rect, uint32_t color) {
  for (int y = 0; y < rect.height(); ++y) {
    auto fade = [y](int c) { return std::max(0, c - y); };
    foundation::DrawRowSpan(painter, rect.left(), rect.left() + rect.width(), rect.top() + y,
                            foundation::RgbColor(fade(foundation::RedOf(color)), fade(foundation::GreenOf(color)),
                                                 fade(foundation::BlueOf(color))));
  }
}

TFKtf1::TFKtf1(QWidget* owner, const std::string& password_text, uint8_t adapter_address)
    : devkit::TPollWindow(owner, Ktf1WindowSetup(), Qt::Window), connection_(CurrentConnection) {
  setObjectName("FKtf1");
  setWindowTitle(foundation::U("Плата KTF1"));
  g_ktf1_window = this;
  if (connection_) connection_->Connect();
  board_ = std::make_unique<Ktf1Board>(connection_, adapter_address, DataFolder);
  // The openers refuse a text that is not two numbers 0..99.
  uint8_t first = 0, second = 0;
  // One number may have been stored before the parse failed, so both are set back to 0.
  if (!Ktf1ParsePasswords(password_text, &first, &second)) first = second = 0;
  board_->SetPasswords(first, second);
  board_->on_error = [this](const std::string& text) { ShowErrorBox(text); };
  board_->on_caption = [this](const std::string& text) { setWindowTitle(foundation::U(text)); };

  auto* layout = new QVBoxLayout(this);
  auto* menu_bar = new QMenuBar(this);
  layout->setMenuBar(menu_bar);
  QMenu* file = menu_bar->addMenu(foundation::U("&Файл"));
  mSetup = file->addAction(foundation::U("&Настройка..."));
  mSetup->setObjectName("mSetup");
  mFaults = file->addAction(foundation::U("&Аварии..."));
  mFaults->setObjectName("mFaults");
  file->addSeparator();
  QAction* close_item = file->addAction(foundation::U("&Закрыть"));
  close_item->setObjectName("mClose");
  QMenu* speed = menu_bar->addMenu(foundation::U("Скорость"));
  speed->setObjectName("mSpeed");
  SpeedItems = new QActionGroup(this);
  for (int baud : kKtf1Speeds) {
    QAction* item = speed->addAction(foundation::U(std::to_string(baud) + " бод"));
    item->setObjectName(QString("m%1").arg(baud));
    item->setCheckable(true);
    // The rate travels with the item: the group's handler and the check marks set from the
    // settings both read it from here.
    item->setData(baud);
    SpeedItems->addAction(item);
  }
  AddJournalMenu(menu_bar, &board_->journal(), "Вести журнал обмена с платой KTF1 (\"KTF1.log\")",
                 "Журнал обмена с платой KTF1");

  auto* top = new QHBoxLayout;
  SpeedButtonRenew = new QPushButton(foundation::U("Обновить"), this);
  SpeedButtonRenew->setObjectName("SpeedButtonRenew");
  CheckBoxAuto = new QCheckBox(foundation::U("Автообновление через"), this);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  EditAutoTime = new QLineEdit(this);
  EditAutoTime->setObjectName("EditAutoTime");
  EditAutoTime->setMaximumWidth(60);
  auto* ms_label = new QLabel(foundation::U("млсек"), this);
  LabelIndicator = new QLabel("--", this);
  LabelIndicator->setObjectName("LabelIndicator");
  LabelIndicator->setMinimumWidth(40);
  LabelIndicator->setAlignment(Qt::AlignCenter);
  top->addWidget(SpeedButtonRenew);
  top->addWidget(CheckBoxAuto);
  top->addWidget(EditAutoTime);
  top->addWidget(ms_label);
  top->addStretch(1);
  top->addWidget(new QLabel(foundation::U("Индикатор:"), this));
  top->addWidget(LabelIndicator);
  layout->addLayout(top);

  StringGrid1 = Ktf1Grid(this, "StringGrid1", 5);
  // The stretches 5 and 3 match the row counts, so rows in the two grids come out about equally
  // high.
  layout->addLayout(Ktf1GridRow(this, "PanelInputs", "Входы", StringGrid1), 5);
  StringGrid2 = Ktf1Grid(this, "StringGrid2", 3);
  layout->addLayout(Ktf1GridRow(this, "PanelOutputs", "Выходы", StringGrid2), 3);
  // Installed after both grids exist, because eventFilter looks at the viewports of both whichever
  // one sent the event.
  StringGrid1->viewport()->installEventFilter(this);
  StringGrid2->viewport()->installEventFilter(this);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 8; ++c) {
      auto* item = new QTableWidgetItem(foundation::U(Ktf1InputName(r, c)));
      item->setTextAlignment(Qt::AlignCenter);
      StringGrid1->setItem(r, c, item);
    }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 8; ++c) {
      auto* item = new QTableWidgetItem(foundation::U(Ktf1OutputName(r, c)));
      item->setTextAlignment(Qt::AlignCenter);
      StringGrid2->setItem(r, c, item);
    }

  auto* buttons = new QHBoxLayout;
  ButtonSetup = new QPushButton(foundation::U("Настройка"), this);
  ButtonSetup->setObjectName("ButtonSetup");
  ButtonFaults = new QPushButton(foundation::U("Аварии"), this);
  ButtonFaults->setObjectName("ButtonFaults");
  ButtonRestart = new QPushButton(foundation::U("Выполнить перезапуск"), this);
  ButtonRestart->setObjectName("ButtonRestart");
  ButtonClose = new QPushButton(foundation::U("Закрыть окно"), this);
  ButtonClose->setObjectName("ButtonClose");
  buttons->addWidget(ButtonSetup);
  buttons->addWidget(ButtonFaults);
  buttons->addWidget(ButtonRestart);
  buttons->addStretch(1);
  buttons->addWidget(ButtonClose);
  layout->addLayout(buttons);
  layout->addWidget(StatusPanels());

  connect(SpeedButtonRenew, &QPushButton::clicked, this, [this] { Renew(); });
  // Ticking the box hides the manual button, takes the typed interval and starts the timer.
  // Clearing it does not stop the timer here; Tick does that after the next status it reads.
  connect(CheckBoxAuto, &QCheckBox::toggled, this, [this](bool on) {
    SpeedButtonRenew->setVisible(!on);
    if (!on) return;
    TakeAutoTime();
    PollTimer()->start();
  });
  connect(EditAutoTime, &QLineEdit::editingFinished, this, [this] { TakeAutoTime(); });
  connect(ButtonSetup, &QPushButton::clicked, this, [this] { OpenSetup(); });
  connect(mSetup, &QAction::triggered, this, [this] { OpenSetup(); });
  connect(ButtonFaults, &QPushButton::clicked, this, [this] { OpenFaults(); });
  connect(mFaults, &QAction::triggered, this, [this] { OpenFaults(); });
  connect(ButtonRestart, &QPushButton::clicked, this, [this] { RestartBoard(); });
  connect(ButtonClose, &QPushButton::clicked, this, [this] { close(); });
  connect(close_item, &QAction::triggered, this, [this] { close(); });
  // The group's triggered signal comes from a chosen item, not from setChecked, so the stored rate
  // has to be passed to SetBaud separately below.
  connect(SpeedItems, &QActionGroup::triggered, this, [this](QAction* item) { board_->SetBaud(item->data().toInt()); });

  // The settings of the window.
  bool log = false, clear_on_renew = false, auto_update = true;
  int baud = 2400;
  std::string auto_time = "200";
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kKtf1Section, this);
    foundation::LoadGrid(*ParamsIni, kKtf1Section, StringGrid1);
    foundation::LoadGrid(*ParamsIni, kKtf1Section, StringGrid2);
    log = ParamsIni->ReadBool(kKtf1Section, "Log", false);
    clear_on_renew = ParamsIni->ReadBool(kKtf1Section, "ClearOnRenew", false);
    baud = ParamsIni->ReadInteger(kKtf1Section, "BaudRate", 2400);
    auto_update = ParamsIni->ReadBool(kKtf1Section, "AutoUpdate", true);
    auto_time = ParamsIni->ReadString(kKtf1Section, "AutoTime", "200");
  }
  Journal().keep->setChecked(log);
  Journal().clear_on_renew->setChecked(clear_on_renew);
  if (log) {
    board_->journal().enable(true);
    if (clear_on_renew) board_->journal().clear();
  }
  board_->SetBaud(baud);
  // A stored rate that is not in kKtf1Speeds, such as 19200, is still handed to SetBaud but leaves
  // no item checked.
  for (QAction* item : SpeedItems->actions()) item->setChecked(item->data().toInt() == baud);
  // A stored interval that is not one number keeps the usual one.
  if (const auto ms = foundation::ReadFieldInteger(auto_time, 0, kKtf1MaxAutoTimeMs)) auto_time_ms_ = static_cast<int>(*ms);
  EditAutoTime->setText(foundation::U(std::to_string(auto_time_ms_)));
  // Ticking the box runs its toggled handler, which reads EditAutoTime, so the field must be
  // filled first. With auto_update false the box does not change and no signal comes; the next
  // line then sets the button's visibility.
  CheckBoxAuto->setChecked(auto_update);
  SpeedButtonRenew->setVisible(!auto_update);
  resize(640, 420);
  Paint();
  // The first polls run once a second; Tick changes the pace when a status has arrived.
  PollTimer()->setInterval(1000);
  StartPolling();
}

TFKtf1::~TFKtf1() {
  // The test keeps a pointer that by now belongs to another window.
  if (g_ktf1_window == this) g_ktf1_window = nullptr;
}

// Starts the timer and leaves the reading to Tick. With automatic renewal off, ticks go on until
// one status is read, and then Tick stops the timer.
void TFKtf1::Renew() {
  if (Journal().clear_on_renew->isChecked()) board_->journal().clear();
  PollTimer()->start();
}

void TFKtf1::LockSetup() {
  ButtonSetup->hide();
  mSetup->setEnabled(false);
}

void TFKtf1::Tick() {
  // A modal dialog runs its own event loop, so the timer still fires while it is open. Polling
  // then would mix with the dialog's own exchange with the board.
  if (child_open_) return;
  const Ktf1Board::PollResult result = board_->Poll();
  if (result == Ktf1Board::PollResult::kPasswordMismatch) {
    // Locked before the message, because the box lets events run while the setup items could still
    // be used.
    LockSetup();
    Ktf1AttentionBox("Пароль не совпадает...\nНастройка платы запрещена");
    return;
  }
  // Any other result leaves the timer as it is, so the next tick tries again.
  if (result != Ktf1Board::PollResult::kStatus) return;
  SetPanel(1, "Данные получены...");
  SetPanel(0, "Прочитано: " + std::to_string(board_->status_count()));
  if (CheckBoxAuto->isChecked()) {
    // The field accepts values from 0, so the lower limit is applied here: 50 becomes 100, while
    // 200 stays 200.
    PollTimer()->setInterval(auto_time_ms_ < 100 ? 100 : auto_time_ms_);
  } else {
    // One status is enough when automatic renewal is off. The interval goes back to a second for
    // the next Renew.
    PollTimer()->stop();
    PollTimer()->setInterval(1000);
  }
  char code[8];
  std::snprintf(code, sizeof code, "%02X", board_->status()[9]);
  LabelIndicator->setText(code);
  PaintBackground(LabelIndicator, static_cast<Colour>(0x40FF00));
  // Repainting is skipped while the status stays the same. The count test makes sure the first
  // status is painted even if it is not reported as a change.
  if (board_->status_changed() || board_->status_count() == 1) Paint();
}

// Stores the colours as item backgrounds, which Ktf1CellPainter reads when it draws the cells.
// Both grids must already hold their items.
void TFKtf1::Paint() {
  const bool valid = board_->status_valid();
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 8; ++c)
      StringGrid1->item(r, c)->setBackground(ScreenColour(Ktf1InputColour(board_->status(), valid, r, c)));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 8; ++c)
      StringGrid2->item(r, c)->setBackground(ScreenColour(Ktf1OutputColour(board_->status(), valid, r, c)));
}

void TFKtf1::resizeEvent(QResizeEvent* event) {
  devkit::TPollWindow::resizeEvent(event);
  FitCells();
  FitCellsLater();
}

bool TFKtf1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && (watched == StringGrid1->viewport() || watched == StringGrid2->viewport()))
    FitCellsLater();
  return devkit::TPollWindow::eventFilter(watched, event);
}

void TFKtf1::FitCellsLater() {
  // The grids get their final sizes from the layout after the window's own
  // resize (at the first show, after each of them is shown): fit once more
  // when that is done.
  if (fit_pending_) return;
  // Several resizes before the event loop runs share one queued fit. The flag is cleared before
  // FitCells, so a resize that the fit itself causes can queue another.
  fit_pending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        fit_pending_ = false;
        FitCells();
      },
      Qt::QueuedConnection);
}

// Both grids get one common column width, so their columns line up. A viewport of 644 gives (644 -
// 4) / 8 = 80; if one flag needs 95, all eight columns become 95.
void TFKtf1::FitCells() {
  // An eighth of the width each, but never narrower than the widest flag.
  int width = (StringGrid1->viewport()->width() - 4) / 8;
  for (int c = 0; c < 8; ++c)
    width = std::max({width, foundation::ColumnNeed(StringGrid1, c), foundation::ColumnNeed(StringGrid2, c)});
  for (int c = 0; c < 8; ++c) {
    StringGrid1->setColumnWidth(c, width);
    StringGrid2->setColumnWidth(c, width);
  }
  // Whole-number division: a height of 203 gives five rows of 40 and leaves 3 pixels over.
  for (int r = 0; r < 5; ++r) StringGrid1->setRowHeight(r, StringGrid1->viewport()->height() / 5);
  for (int r = 0; r < 3; ++r) StringGrid2->setRowHeight(r, StringGrid2->viewport()->height() / 3);
}

// The inner block destroys the dialog before child_open_ is cleared. The restart that the dialog
// asks for on closing therefore also falls within the pause in polling.
void TFKtf1::OpenFaults() {
  child_open_ = true;
  {
    TFKtf1Alr faults(this);
    foundation::ExecModal(faults);
  }
  child_open_ = false;
}

void TFKtf1::OpenSetup() {
  // Checks the board's own lock, so a direct call is refused too, whatever state the button and
  // menu item are in.
  if (board_->setup_locked()) return;
  child_open_ = true;
  {
    TKtf1Setup setup(this);
    foundation::ExecModal(setup);
  }
  child_open_ = false;
}

void TFKtf1::RestartBoard() {
  if (!board_->Restart()) Ktf1AttentionBox("Не удалось выполнить перезапуск...");
}

void TFKtf1::TakeAutoTime() {
  const std::string text = EditAutoTime->text().toStdString();
  if (const auto ms = foundation::ReadFieldInteger(text, 0, kKtf1MaxAutoTimeMs)) {
    // The running timer is not touched; Tick applies the new value after its next status.
    auto_time_ms_ = static_cast<int>(*ms);
    return;
  }
  // The interval in force is shown again.
  EditAutoTime->setText(foundation::U(std::to_string(auto_time_ms_)));
  // The message quotes the refused text from its copy, as the field already holds a valid number.
  // If the box takes the focus and the field reports its end of editing again, that number is
  // accepted without a second message.
  Ktf1AttentionBox(foundation::FieldRangeMessage(text, 0, static_cast<double>(kKtf1MaxAutoTimeMs)));
}

void TFKtf1::FormClose() {
  devkit::TPollWindow::FormClose();
  if (!ParamsIni) return;
  foundation::StoreForm(*ParamsIni, kKtf1Section, this);
  foundation::StoreGrid(*ParamsIni, kKtf1Section, StringGrid1);
  foundation::StoreGrid(*ParamsIni, kKtf1Section, StringGrid2);
  ParamsIni->WriteBool(kKtf1Section, "Log", Journal().keep->isChecked());
  ParamsIni->WriteBool(kKtf1Section, "ClearOnRenew", Journal().clear_on_renew->isChecked());
  ParamsIni->WriteInteger(kKtf1Section, "BaudRate", board_->baud());
  ParamsIni->WriteBool(kKtf1Section, "AutoUpdate", CheckBoxAuto->isChecked());
  // Stores the accepted interval and not the field's text, so a refused entry does not reach the
  // settings.
  ParamsIni->WriteString(kKtf1Section, "AutoTime", std::to_string(auto_time_ms_));
}

}  // namespace lines
