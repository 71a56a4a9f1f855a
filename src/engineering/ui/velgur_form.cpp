/*
 * Shows one regulator's parameters in a three-column grid and lets the user read them again,
 * change the address, pause or speed, and search for devices. The window holds the widgets and
 * settings, while the session object does the exchanges and reports back through callbacks
 * installed in the constructor. Reading, searching and speed changes go through RunExchange, which
 * admits one at a time because events keep running while an exchange waits. A read leaves its
 * results in the session, from where ShowValues copies them to the grid and the cell delegate
 * takes its colours. The registration at the end puts the window into the program's devices menu.
 */
#include "engineering/ui/velgur_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "devkit/ui/family_kit.h"
#include "devkit/ui/pumped_waits.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "platform/wait_pump.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"
#include "ui_velgur_form.h"

namespace engineering_ui {

namespace {

// The same section name serves LoadSettings and FormClose; changing it would orphan the settings
// already stored.
constexpr const char* kVelgurSection = "FormVelgur";
// Milliseconds, parallel by index to kVelgurPauseCaptions and to the mPause actions. LoadSettings
// names 250 and 1000 literally and falls back to 500, so a new choice has to be added there as
// well.
constexpr int kVelgurPauses[3] = {250, 500, 1000};
constexpr const char* kVelgurPauseCaptions[3] = {"0.25 c", "0.5 c", "1.0 c"};

devkit::PollWindowSetup VelgurWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "VelgurTimer";  // the window polls nothing by itself
  s.status_bar_name = "StatusBar1";
  s.panel_widths = {300, 300};
  // The constructor finds the panel labels by these names to centre them, so both places must
  // agree.
  s.panel_names = {"StatusPanel0", "StatusPanel1"};
  s.error_panel = 1;
  s.holds_connection = true;
  return s;
}

// Red sits in the low byte: 0xFFFF00 gives red 0, green 255, blue 255, which is cyan, and 0xA4A0A0
// gives a grey of 160, 160, 164.
QColor VelgurColour(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Row 0 and column 0 in the fixed colour; the values green once read.
class VelgurCellDelegate final : public QStyledItemDelegate {
 public:
  // The grid becomes the Qt parent and deletes the delegate; the form is only borrowed for its
  // state.
  VelgurCellDelegate(QTableWidget* grid, const TFormVelgur* form) : QStyledItemDelegate(grid), form_(form) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const bool fixed = index.row() == 0 || index.column() == 0;
    // Colour and validity are asked of the form at each paint and not stored in the items, so a
    // change of either shows only after the viewport is updated.
    QColor fill = fixed ? VelgurColour(form_->FixedColour())
                        : (const_cast<TFormVelgur*>(form_)->session().data_valid ? QColor(0xBB, 0xFF, 0xBB)
                                                                                  : QColor(Qt::white));
    if (!fixed && (option.state & QStyle::State_Selected)) fill = fill.darker(115);
    painter->fillRect(option.rect, fill);
    painter->setPen(Qt::black);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height,
    // so it is shrunk by one to keep the frame inside the cell.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->drawText(option.rect.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    painter->restore();
  }

 private:
  const TFormVelgur* form_;
};

}  // namespace

// The order matters: the callbacks and grid cells come first, then BuildMenus, then LoadSettings,
// which already ticks the pause actions, uses the journal menu and asks the session for its status
// line.
TFormVelgur::TFormVelgur(QWidget* owner, const std::string& address_text, uint8_t port)
    : devkit::TPollWindow(owner, VelgurWindowSetup(), Qt::Window),
      ui_(std::make_unique<Ui::TFormVelgur>()),
      journal_(DataFolder + "Velgur.log") {
  ui_->setupUi(this);
  setObjectName("FormVelgur");
  ui_->VelgurLayout->addWidget(StatusPanels());
  ui_->PanelLeft->setStyleSheet(
      "QFrame#PanelLeft { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f0f0f0, stop:1 #909090); }");
  StringGrid1 = ui_->StringGrid1;
  ListBox1 = ui_->ListBox1;
  ListBox2 = ui_->ListBox2;
  SpeedButtonRenew = ui_->SpeedButtonRenew;
  session_.port = port;
  // The low byte of the typed number; the frames carry its low five bits.
  session_.address =
      static_cast<uint8_t>(foundation::ParseTypedNumber(address_text, foundation::AtolRules()).value & 0xFF);
  session_.on_panel = [this](int panel, const std::string& text) { SetPanel(panel, text); };
  session_.on_test_line = [this](const std::string& line) { ListBox1->addItem(foundation::U(line)); };
  session_.on_found = [this](const std::string& line) { ListBox2->addItem(foundation::U(line)); };
  // Inside an exchange the events run as its pump runs them.
  session_.process_events = [] {
    if (sys::WaitPumped())
      sys::PumpWait();
    else
      QCoreApplication::processEvents();
  };
  // Remembers whether a use of the shared connection was begun, so that EndUse is called only to
  // match it.
  if (CurrentConnection) used_ = CurrentConnection->BeginUse();

  ui_->SplitterBottom->setStretchFactor(0, 4);
  ui_->SplitterBottom->setStretchFactor(1, 1);
  ui_->Splitter1->setStretchFactor(0, 1);
  ui_->Splitter1->setStretchFactor(1, 1);
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  StringGrid1->setColumnCount(3);
  StringGrid1->setRowCount(engineering::kVelgurRows);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setItemDelegate(new VelgurCellDelegate(StringGrid1, this));
  const int widths[3] = {101, 98, 111};
  for (int c = 0; c < 3; ++c) StringGrid1->setColumnWidth(c, widths[c]);
  // Every cell gets its item here, once. ShowValues later writes into the items of columns 1 and 2
  // without a null check, so rows or columns added to the grid need items too.
  for (int r = 0; r < engineering::kVelgurRows; ++r)
    for (int c = 0; c < 3; ++c)
      StringGrid1->setItem(r, c, new QTableWidgetItem(c == 0 ? foundation::U(engineering::VelgurRowName(r)) : QString()));
  connect(SpeedButtonRenew, &QPushButton::clicked, this, [this] { ReadParameters(); });
  // The two status panels show their texts centred.
  for (const char* name : {"StatusPanel0", "StatusPanel1"})
    if (QLabel* panel = StatusPanels()->findChild<QLabel*>(name)) panel->setAlignment(Qt::AlignCenter);
  BuildMenus();
  LoadSettings();
  foundation::KeepGridColumnsFitted(this);
}

// Covers a window destroyed without FormClose; after FormClose used_ is false and the use is not
// ended twice.
TFormVelgur::~TFormVelgur() {
  if (used_ && CurrentConnection) CurrentConnection->EndUse();
}

void TFormVelgur::BuildMenus() {
  auto* bar = new QMenuBar(this);
  ui_->VelgurLayout->setMenuBar(bar);
  QMenu* file = bar->addMenu(foundation::U("&Файл"));
  QAction* close_item = file->addAction(foundation::U("Закрыть"));
  close_item->setObjectName("mClose");
  connect(close_item, &QAction::triggered, this, [this] { close(); });

  QMenu* settings = bar->addMenu(foundation::U("Установки"));
  QMenu* pause = settings->addMenu(foundation::U("Пауза при ответе"));
  // A QActionGroup is exclusive by default, so a click on one pause unticks the others.
  auto* pauses = new QActionGroup(this);
  for (size_t k = 0; k < mPause.size(); ++k) {
    mPause[k] = pause->addAction(foundation::U(kVelgurPauseCaptions[k]));
    mPause[k]->setObjectName(QString("mPause%1").arg(kVelgurPauses[k]));
    mPause[k]->setCheckable(true);
    pauses->addAction(mPause[k]);
    // Captured by value, since the loop variable is gone by the time the action is triggered.
    const int ms = kVelgurPauses[k];
    connect(mPause[k], &QAction::triggered, this, [this, ms] { ChoosePause(ms); });
  }
  QMenu* speed = settings->addMenu(foundation::U("Скорость RS-232(порт А)"));
  for (size_t k = 0; k < mSpeed.size(); ++k) {
    mSpeed[k] = speed->addAction(engineering::kVelgurSpeedTexts[k]);
    mSpeed[k]->setObjectName(QString("mSpeed%1").arg(engineering::kVelgurSpeedTexts[k]));
    // The session receives the index in kVelgurSpeedTexts, not the speed itself.
    const int item = static_cast<int>(k);
    connect(mSpeed[k], &QAction::triggered, this, [this, item] { ChooseSpeed(item); });
  }
  mAddress = settings->addAction(foundation::U("Адрес устройства"));
  mAddress->setObjectName("mAddress");
  connect(mAddress, &QAction::triggered, this, [this] { mAddressClick(); });
  mEcho = settings->addAction(foundation::U("Вывод тестовой информации"));
  mEcho->setObjectName("mEcho");
  mEcho->setCheckable(true);
  // Connected to toggled and not to triggered, so the session follows the tick even when code sets
  // it.
  connect(mEcho, &QAction::toggled, this, [this](bool on) { session_.echo = on; });

  QMenu* run = bar->addMenu(foundation::U("Выполнить"));
  mRead = run->addAction(foundation::U("Считать параметры"));
  mRead->setObjectName("mRead");
  connect(mRead, &QAction::triggered, this, [this] { ReadParameters(); });
  mClearTest = run->addAction(foundation::U("Очистить тестовое окно"));
  mClearTest->setObjectName("mClearTest");
  connect(mClearTest, &QAction::triggered, this, [this] { mClearTestClick(); });

  QMenu* search = bar->addMenu(foundation::U("&Поиск"));
  mSearchAddress = search->addAction(foundation::U("По адресу"));
  mSearchAddress->setObjectName("mSearchAddress");
  mSearchAddress->setShortcut(QKeySequence(Qt::Key_F7));
  connect(mSearchAddress, &QAction::triggered, this, [this] {
    RunExchange([this] {
      TWaitCursor wait;
      session_.SearchAddress();
    });
  });
  mSearchNetwork = search->addAction(foundation::U("Устройства  Велгур в сети"));
  mSearchNetwork->setObjectName("mSearchNetwork");
  mSearchNetwork->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  connect(mSearchNetwork, &QAction::triggered, this, [this] {
    RunExchange([this] {
      TWaitCursor wait;
      session_.SearchNetwork();
    });
  });

  AddJournalMenu(bar, &journal_, "Вести журнал обмена (\"Velgur.log\")", "Журнал обмена с регулятором ВЕЛГУР");
}

// Without ParamsIni the defaults apply: journal off, pause 500 ms.
void TFormVelgur::LoadSettings() {
  bool log = false;
  int pause = 500;
  if (ParamsIni) {
    const TFastIniFile& ini = *ParamsIni;
    foundation::LoadForm(ini, kVelgurSection, this);
    foundation::LoadGrid(ini, kVelgurSection, StringGrid1);
    log = ini.ReadBool(kVelgurSection, "Log", false);
    pause = ini.ReadInteger(kVelgurSection, "Pause", 500);
  }
  // Any stored value without a menu item becomes 500, for example 300, so that one action always
  // ends up ticked.
  if (pause != 250 && pause != 1000) pause = 500;
  ChoosePause(pause);
  // The stored journal choice takes effect only in a service copy; elsewhere the menu is hidden
  // and the value just read is ignored.
  if (IsServiceCopy()) {
    Journal().keep->setChecked(log);
    if (log) journal_.enable(true);
  } else {
    HideJournalMenu();
  }
}

// The connection hint appears on the first show only, but each show queues a read. Queuing lets
// this handler return first, so the exchange starts from the event loop and not inside the show
// event.
void TFormVelgur::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  if (first_show_) {
    first_show_ = false;
    foundation::MessageBoxText("Для подключения используйте прибор Велгур RS-232!", MB_OK);
  }
  QMetaObject::invokeMethod(this, [this] { ReadParameters(); }, Qt::QueuedConnection);
}

// Setting the ticks from code emits toggled, not triggered, so this method does not call itself
// again through the menu connections.
void TFormVelgur::ChoosePause(int ms) {
  session_.pause_ms = ms;
  for (size_t k = 0; k < mPause.size(); ++k) mPause[k]->setChecked(kVelgurPauses[k] == ms);
  session_.ShowStatusLine();
}

void TFormVelgur::ChooseSpeed(int item) {
  RunExchange([this, item] {
    TWaitCursor wait;
    session_.ChooseSpeed(item);
  });
}

// While an exchange waits, the menus and the button can still fire. Such a request is dropped, not
// queued: F7 pressed during a read does nothing. The flag must stay set for the whole call, or two
// exchanges could interleave.
void TFormVelgur::RunExchange(const std::function<void()>& exchanges) {
  // One exchange at a time; none once the window ended.
  if (exchanging_ || Closing()) return;
  exchanging_ = true;
  devkit::RunWithPumpedWaits(*this, exchanges);
  exchanging_ = false;
}

void TFormVelgur::mClearTestClick() {
  ListBox1->clear();
  ListBox2->clear();
}

// Proposes the current address and hands the accepted text to the session as typed. Cancelling
// changes nothing, and no read is started from here.
void TFormVelgur::mAddressClick() {
  std::string value = std::to_string(session_.address);
  if (InputString("Адрес прибора", value, 30, false, false) != IDOK) return;
  session_.SetTypedAddress(value);
}

void TFormVelgur::ReadParameters() {
  RunExchange([this] { ReadParametersNow(); });
}

// Runs inside RunExchange. The fixed row and column turn grey for the duration and cyan once the
// session holds valid data; after a failed read they stay grey, which marks the outcome.
void TFormVelgur::ReadParametersNow() {
  TWaitCursor wait;
  fixed_colour_ = 0xA4A0A0;
  StringGrid1->viewport()->update();
  std::string port_text;
  session_.ReadParameters(&port_text);
  // An empty port text leaves the previous title in place.
  if (!port_text.empty()) setWindowTitle(foundation::U("Регулятор ВЕЛГУР  [" + port_text + "]"));
  ShowValues();
  if (session_.data_valid) fixed_colour_ = 0xFFFF00;
  StringGrid1->viewport()->update();
}

// Grid column c shows values[r][c - 1], so column 2 takes index 1; column 0 keeps the row names
// set in the constructor.
void TFormVelgur::ShowValues() {
  for (int r = 0; r < engineering::kVelgurRows; ++r)
    for (int c = 1; c < 3; ++c)
      StringGrid1->item(r, c)->setText(foundation::U(session_.values[static_cast<size_t>(r)][static_cast<size_t>(c - 1)]));
  foundation::FitColumnsNow(StringGrid1);
}

// Takes the column first, while the table's item() wants the row first. A position without an item
// gives an empty string.
std::string TFormVelgur::Cell(int column, int row) const {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

void TFormVelgur::FormClose() {
  devkit::TPollWindow::FormClose();
  // Ended before the ParamsIni check, because the early return below would otherwise leave the
  // connection in use until the destructor runs.
  if (used_ && CurrentConnection) CurrentConnection->EndUse();
  used_ = false;
  if (!ParamsIni) return;
  TFastIniFile& ini = *ParamsIni;
  foundation::StoreForm(ini, kVelgurSection, this);
  foundation::StoreGrid(ini, kVelgurSection, StringGrid1);
  ini.WriteBool(kVelgurSection, "Log", Journal().keep->isChecked());
  ini.WriteInteger(kVelgurSection, "Pause", session_.pause_ms);
  ini.Save();
}

// The address is prompted for as text of up to 30 characters, with "0" proposed, and the window's
// constructor parses it. The factory returns a unique_ptr, so the caller owns the window.
void RegisterVelgurWindows() {
  devkit::MenuPath regulators(devkit::kDevicesMenu);
  regulators.submenu_name = "HeatRegulatorsMenu";
  regulators.submenu_caption = "Теплорегуляторы...";
  devkit::DirectToolEntry tool;
  tool.prompt = "Адрес прибора";
  tool.max_length = 30;
  tool.data_key = "VELGUR";
  tool.default_address = "0";
  tool.status = "Работа с регулятором Велгур...";
  tool.make_window = [](QWidget* owner, const std::string& address, uint8_t port) -> std::unique_ptr<QDialog> {
    return std::make_unique<TFormVelgur>(owner, address, port);
  };
  devkit::AddDirectToolEntry(regulators, "aVelgur", foundation::U("Теплорегулятор ВЕЛГУР-020 ..."), tool);
}

}  // namespace engineering_ui
