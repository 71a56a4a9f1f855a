/*
 * Drives one temperature controller from a window: it queues register reads and writes for a
 * worker thread and shows the answers in a grid with one column per line. Requests start in the
 * menu handlers, in Renew or in the open line editor and go into the worker's task queue. The
 * answers come back as calls on the window's thread, where each is recognised by its start
 * register and count, then put in the grid or passed to the editor. The worker must exist and be
 * configured before it starts, and it must end before the editor and the window are destroyed.
 */
#include "engineering/ui/tnz_form.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "controllers/firmware_files.h"
#include "devkit/ui/family_kit.h"
#include "devkit/ui/param_grid.h"
#include "engineering/tnz_device.h"
#include "engineering/tnz_model.h"
#include "engineering/ui/tnz_editor_form.h"
#include "foundation/dialog_seam.h"
#include "foundation/stored_choice.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "foundation/stored_number.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "platform/ticks.h"
#include "services/program_helpers.h"
#include "ui_tnz_form.h"

namespace engineering_ui {

// Set at the end of the constructor and cleared by the destructor only while it still points to
// that same window.
TFormTnz* FormTnz = nullptr;
// The one open line editor, or null. The answer handlers test it before each use, since the editor
// may have closed while its request was still queued.
TFormDtEditor* FormDtEditor = nullptr;
// Shared with the line editor, which shows its codes again through RefreshCodes when the flag
// changes.
bool ReversedTmCode = false;

namespace {

constexpr const char* kTnzSection = "FormTnz";
// The longest period of the automatic refresh a stored setting may hold, in
// seconds (the box asks for 10 and more).
constexpr int kTnzLongestAutoPeriod = 999999;
// Colours here are packed with red in the low byte, so 0x0000FF is red and 0x00FFFF is yellow.
// TnzQColor unpacks them for Qt.
constexpr uint32_t kTnzLampYellow = 0x00FFFF;
constexpr uint32_t kTnzLampRed = 0x0000FF;
constexpr uint32_t kTnzLampLime = 0x00FF00;
constexpr uint32_t kTnzLampGreen = 0x008000;
// Red is FF, green and blue are DD: a pale red behind the "ERR" cells.
constexpr uint32_t kTnzErrColour = 0xDDDDFF;

// The panel numbers here must agree with the SetPanel calls below: 0 takes the port state, 1 the
// steps and 2 the results.
devkit::PollWindowSetup TnzWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  s.status_bar_name = "StatusBar1";
  s.timer_ms = 500;
  s.panel_widths = {300, 300, 50};
  s.error_panel = 1;
  s.message_panel = 2;
  s.holds_connection = true;
  return s;
}

// Takes red from the lowest byte and blue from the third: 0x008000 gives red 0, green 128, blue 0.
QColor TnzQColor(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Cells filled with a fading gradient of their colour; fixed cells (row 0,
// column 0) grey.
class TnzCellDelegate final : public QStyledItemDelegate {
 public:
  // The grid is passed as parent because setItemDelegate does not take ownership; this way the
  // delegate is deleted with the grid.
  explicit TnzCellDelegate(QTableWidget* grid) : QStyledItemDelegate(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool fixed = index.row() == 0 || index.column() == 0;
    // SetCell keeps the colour under UserRole and leaves it out for a negative colour; such a
    // cell, or one with no item, is painted white.
    const QVariant stored = index.data(Qt::UserRole);
    const uint32_t colour = fixed ? 0xEFEFEF : (stored.isValid() ? stored.toUInt() : 0xFFFFFF);
    // A selected cell swaps its colours: blue (0xFF0000 with red in the low byte) fills it and its
    // own colour becomes the text colour.
    const bool selected = !fixed && (option.state & QStyle::State_Selected);
    painter->save();
    FillRectFadingGradient(*painter, option.rect, selected ? 0xFF0000 : colour);
    painter->setPen(selected ? TnzQColor(colour) : QColor(Qt::black));
    const QString text = index.data().toString();
    const int width = option.fontMetrics.horizontalAdvance(text);
    // Text wider than the cell is drawn from the left so that its beginning stays readable;
    // centred, it would lose both ends.
    if (width > option.rect.width())
      painter->drawText(option.rect.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    else
      painter->drawText(option.rect, Qt::AlignCenter, text);
    painter->restore();
  }
};

// The mask keeps the value to four digits, so text plus terminator fits the buffer: 26 gives
// "001A".
std::string TnzHex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// Takes a decimal number with spaces around it and nothing else: " 12 " gives 12, while "12a" and
// blank text fail. On failure *value is left untouched. A number too long for strtol comes back as
// the largest or smallest long, so the caller's range check is what refuses it.
bool TnzReadInt(const std::string& text, long* value) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(' ');
  const std::string digits = text.substr(first, last - first + 1);
  char* end = nullptr;
  const long n = std::strtol(digits.c_str(), &end, 10);
  // The first test catches text without digits, the second catches anything left over after the
  // digits.
  if (end == digits.c_str() || *end != '\0') return false;
  *value = n;
  return true;
}

}  // namespace

// The order of the steps matters: widgets first, then the menus, then the worker, and last
// LoadSettings, which ticks menu items and starts the worker.
TFormTnz::TFormTnz(QWidget* owner, const std::string& address_text, uint8_t port)
    : devkit::TPollWindow(owner, TnzWindowSetup(), Qt::Window),
      ui_(std::make_unique<Ui::TFormTnz>()),
      journal_(DataFolder + "Tnz.log"),
      address_text_(address_text),
      port_(port) {
  ui_->setupUi(this);
  setObjectName("FormTnz");
  StringGrid1 = ui_->StringGrid1;
  ButtonRenew = ui_->ButtonRenew;
  ButtonEditor = ui_->ButtonEditor;
  ButtonClose = ui_->ButtonClose;
  ButtonStop = ui_->ButtonStop;
  LabelAddr = ui_->LabelAddr;
  LabelPO = ui_->LabelPO;
  LabelCS = ui_->LabelCS;
  LabelHWID = ui_->LabelHWID;
  LabelSN = ui_->LabelSN;
  ShapeState = ui_->ShapeState;
  CheckBoxAuto = ui_->CheckBoxAuto;
  ListBox1 = ui_->ListBox1;
  PanelMsg = ui_->PanelMsg;
  PanelProgress = ui_->PanelProgress;
  ProgressBar1 = ui_->ProgressBar1;
  ui_->TnzLayout->addWidget(StatusPanels());
  ui_->PanelLeft->setStyleSheet(
      "QFrame#PanelLeft { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f0f0f0, stop:1 #909090); }");
  ButtonStop->hide();
  PanelProgress->hide();
  long address = 0;
  // Text that is not a number, or is outside 0..255, leaves address_ at its initial value instead
  // of being cut to a byte.
  if (TnzReadInt(address_text, &address) && address >= 0 && address <= 255) address_ = static_cast<uint8_t>(address);

  // Column 0 and row 0 serve as the headings, drawn grey by the delegate, so Qt's own headers are
  // hidden. That leaves columns 1..16 for the lines and rows from 1 for the sensors.
  StringGrid1->setColumnCount(17);
  StringGrid1->setRowCount(2);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setItemDelegate(new TnzCellDelegate(StringGrid1));
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  SetCell(0, 0, "№", -1);
  for (int c = 1; c <= 16; ++c) SetCell(c, 0, "Лин." + std::to_string(c), -1);
  SetCell(0, 1, "1", -1);
  SetLamp(0xC0C0C0);

  connect(ButtonRenew, &QPushButton::clicked, this, [this] { Renew(); });
  connect(ButtonEditor, &QPushButton::clicked, this, [this] { pmEditLineClick(); });
  connect(ButtonClose, &QPushButton::clicked, this, [this] { close(); });
  // worker_ is looked up when the button is clicked, not when it is connected, so the worker may
  // be created further down.
  connect(ButtonStop, &QPushButton::clicked, this, [this] { worker_->stop = true; });
  BuildMenus();

  // The worker hands over its reports as functions. The queued call runs them in this window's
  // event loop, so the On... and Show... methods can touch widgets without locks and run in the
  // order they were posted.
  worker_ = std::make_unique<engineering::ThreadTnz>(150, port_, this, [this](std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  });
  LoadSettings();
  FormTnz = this;
}

TFormTnz::~TFormTnz() {
  // The worker ends first: nothing it reports runs on a window being taken
  // apart (reports still queued go with the window).
  worker_->Terminate();
  // The editor sends its requests through this window, so it goes while the window's members still
  // exist.
  delete FormDtEditor;
  FormDtEditor = nullptr;
  // Another window may have been opened since and taken the pointer over; in that case it is left
  // alone.
  if (FormTnz == this) FormTnz = nullptr;
}

void TFormTnz::BuildMenus() {
  auto* bar = new QMenuBar(this);
  ui_->TnzLayout->setMenuBar(bar);
  // Adds an item that calls the given member function, and returns the action so that the caller
  // can make it checkable.
  const auto item = [this](QMenu* menu, const char* name, const char* caption, void (TFormTnz::*handler)()) {
    QAction* a = menu->addAction(foundation::U(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  mFile = bar->addMenu(foundation::U("&Файл"));
  mFile->setObjectName("mFile");
  item(mFile, "mChangeAddr", "Смена адреса...", &TFormTnz::mChangeAddrClick);
  item(mFile, "mUpdatePO", "Обновление ПО...", &TFormTnz::mUpdatePOClick);
  item(mFile, "mWriteSN", "Записать S/N...", &TFormTnz::mWriteSNClick);
  QAction* close_item = mFile->addAction(foundation::U("Закрыть"));
  close_item->setObjectName("mClose");
  connect(close_item, &QAction::triggered, this, [this] { close(); });

  mFind = bar->addMenu(foundation::U("&Поиск"));
  mFind->setObjectName("mFind");
  item(mFind, "mByAdr", "По адресу", &TFormTnz::mByAdrClick);
  item(mFind, "mBroadcastFind", "По &широковещательному адресу", &TFormTnz::mBroadcastFindClick);
  item(mFind, "mFindAll", "По всем &адресам", &TFormTnz::mFindAllClick);
  item(mFind, "mStartAdr", "Начать поиск с адреса ...", &TFormTnz::mStartAdrClick);

  mSettings = bar->addMenu(foundation::U("Настройка"));
  mSettings->setObjectName("mSettings");
  QMenu* speed = mSettings->addMenu(foundation::U("Скорость MODBUS"));
  // The group is exclusive, so ticking one speed clears the others.
  auto* speeds = new QActionGroup(this);
  const char* const bauds[4] = {"19200", "38400", "57600", "115200"};
  for (size_t k = 0; k < mBaud.size(); ++k) {
    mBaud[k] = speed->addAction(bauds[k]);
    mBaud[k]->setObjectName(QString("mBaud%1").arg(bauds[k]));
    mBaud[k]->setCheckable(true);
    speeds->addAction(mBaud[k]);
    // k is captured by value and indexes both mBaud and kTnzSpeedCodes, so the two must keep the
    // same order. The speed is set before Renew queues its reads.
    connect(mBaud[k], &QAction::triggered, this, [this, k] {
      mBaud[k]->setChecked(true);
      worker_->SetSpeedCode(engineering::kTnzSpeedCodes[k]);
      Renew();
    });
  }
  item(mSettings, "mTimeout", "Таймаут обмена", &TFormTnz::mTimeoutClick);
  item(mSettings, "mAtt", "Количество попыток обмена", &TFormTnz::mAttClick);
  item(mSettings, "mAutoPeriod", "Период автообновления...", &TFormTnz::mAutoPeriodClick);
  mReversedTouchMemory = item(mSettings, "mReversedTouchMemory", "Обратный порядок кода Touch Memory",
                              &TFormTnz::mReversedTouchMemoryClick);
  mReversedTouchMemory->setCheckable(true);
  mMsg = item(mSettings, "mMsg", "Панель сообщений", &TFormTnz::mMsgClick);
  mMsg->setCheckable(true);
  item(mSettings, "mShortCat", "Создать ярлык на рабочем столе", &TFormTnz::mShortCatClick);

  AddJournalMenu(bar, &journal_, "Вести журнал обмена (\"Tnz.log\")", "Журнал обмена с устройством ТНЗ");

  // The workbook's sheet is named after the window's caption at the time
  // of the export ("ТНЗ   [port] Адрес N" once the port is open).
  const devkit::GridExportMenu exports = devkit::AddGridExportMenu(this, StringGrid1, "");
  exports.to_text->setObjectName("pmToText");
  exports.to_csv->setObjectName("pmToExcel");
  exports.to_excel->setObjectName("pmMicrosoftEcxel");
  QMenu* grid_menu = exports.menu;
  // The menu is the parent because insertAction does not take ownership of the action.
  QAction* edit_line = new QAction(foundation::U("Редактор линии..."), grid_menu);
  edit_line->setObjectName("pmEditLine");
  // Puts the item above the export items; with a null position, for an empty menu, insertAction
  // appends it.
  grid_menu->insertAction(grid_menu->actions().isEmpty() ? nullptr : grid_menu->actions().first(), edit_line);
  connect(edit_line, &QAction::triggered, this, [this] { pmEditLineClick(); });

  auto* list_menu = new QMenu(ListBox1);
  ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  QAction* clear = list_menu->addAction(foundation::U("Очистить"));
  clear->setObjectName("pmClearListBox");
  connect(clear, &QAction::triggered, this, [this] { ListBox1->clear(); });
  QAction* copy = list_menu->addAction(foundation::U("Копировать в буфер обмена"));
  copy->setObjectName("pmToClipboard");
  connect(copy, &QAction::triggered, this, [this] {
    std::string text;
    for (const std::string& line : Messages()) text += line + "\r\n";
    CopyTextToClipboard(text);
  });
  QAction* hide = list_menu->addAction(foundation::U("Скрыть"));
  hide->setObjectName("pmHideMsg");
  connect(hide, &QAction::triggered, this, [this] { mMsgClick(); });
  connect(ListBox1, &QWidget::customContextMenuRequested, this,
          [this, list_menu](const QPoint& at) { list_menu->popup(ListBox1->mapToGlobal(at)); });
}

// Restores the stored settings and starts the worker. Without a settings file each value takes the
// default written beside its key.
void TFormTnz::LoadSettings() {
  const TFastIniFile* ini = ParamsIni;
  const auto flag = [ini](const char* key, bool def) { return ini ? ini->ReadBool(kTnzSection, key, def) : def; };
  if (ini) foundation::LoadForm(*ini, kTnzSection, this);
  const bool log = flag("Log", false);
  Journal().clear_on_renew->setChecked(flag("ClearOnRenew", false));
  // Outside a service copy the journal menu is hidden, and further down a stored "Log" setting is
  // ignored as well.
  if (!IsServiceCopy()) HideJournalMenu();
  // Whole numbers only: a damaged one ("2x") keeps the default, never its
  // leading digits.
  const auto whole = [ini](const char* key, int def) {
    return ini ? static_cast<int>(foundation::ReadStoredNumber(*ini, kTnzSection, key, def, INT32_MIN, INT32_MAX)) : def;
  };
  const int baud = whole("Baud", 1);
  // This code is used when the stored index is outside 0..3; none of the speed items is then
  // ticked.
  uint32_t speed_code = 8;
  if (baud >= 0 && baud < 4) {
    mBaud[static_cast<size_t>(baud)]->setChecked(true);
    speed_code = engineering::kTnzSpeedCodes[static_cast<size_t>(baud)];
  }
  // Within what the window's boxes let through (1...5000 ms, 1...50 tries).
  worker_->SetTimeout(ini ? foundation::ReadStoredBounded(*ini, kTnzSection, "TimeOut", 150, 1, 5000) : 150);
  worker_->attempts = ini ? foundation::ReadStoredBounded(*ini, kTnzSection, "Attempts", 5, 1, 50) : 5;
  // Journal, address and speed are set before Start, so the worker's first exchange already uses
  // them.
  worker_->journal = &journal_;
  worker_->SetAddress(address_);
  worker_->SetSpeedCode(speed_code);
  worker_->Start();
  find_adr_ = whole("FindAdr", 1);
  update_file_ = ini ? ini->ReadString(kTnzSection, "UpdatePO", "") : "";
  ShowMessagePanel(flag("Msg", false));
  if (log && IsServiceCopy()) {
    journal_.enable(true);
    // The tick follows the journal's real state after enable, not the stored wish.
    Journal().keep->setChecked(journal_.on());
  }
  auto_period_ = ini ? foundation::ReadStoredBounded(*ini, kTnzSection, "AutoPeriod", 30, 10, kTnzLongestAutoPeriod) : 30;
  CheckBoxAuto->setChecked(flag("Auto", false));
  ReversedTmCode = flag("ReversedTmCode", false);
  mReversedTouchMemory->setChecked(ReversedTmCode);
}

// Writes back what LoadSettings reads, except ReversedTmCode, which is stored at the moment it is
// switched. The index of the ticked speed is stored, not its code.
void TFormTnz::FormClose() {
  if (TFastIniFile* ini = ParamsIni) {
    foundation::StoreForm(*ini, kTnzSection, this);
    ini->WriteBool(kTnzSection, "Log", Journal().keep && Journal().keep->isChecked());
    ini->WriteBool(kTnzSection, "ClearOnRenew", Journal().clear_on_renew->isChecked());
    ini->WriteInteger(kTnzSection, "TimeOut", worker_->Timeout());
    ini->WriteInteger(kTnzSection, "Attempts", worker_->attempts.load());
    ini->WriteInteger(kTnzSection, "FindAdr", find_adr_);
    ini->WriteString(kTnzSection, "UpdatePO", update_file_);
    ini->WriteBool(kTnzSection, "Msg", mMsg->isChecked());
    int baud = 0;
    for (size_t k = 0; k < mBaud.size(); ++k)
      if (mBaud[k]->isChecked()) baud = static_cast<int>(k);
    ini->WriteInteger(kTnzSection, "Baud", baud);
    ini->WriteBool(kTnzSection, "Auto", CheckBoxAuto->isChecked());
    ini->WriteInteger(kTnzSection, "AutoPeriod", auto_period_);
  }
  // Goes through close() rather than delete, so that the editor's own closing steps run.
  if (FormDtEditor) FormDtEditor->close();
}

void TFormTnz::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  // Qt sends a show event each time the window reappears; polling and the first read are started
  // just once.
  if (started_) return;
  started_ = true;
  StartPolling();
  SizeColumns();
  Renew();
}

void TFormTnz::resizeEvent(QResizeEvent* event) {
  devkit::TPollWindow::resizeEvent(event);
  // The grid has its new size once the layout has run.
  QTimer::singleShot(0, this, [this] { SizeColumns(); });
}

// Column 0 is as wide as a padded two-digit number, and the 16 lines share the rest equally, with
// at least 24 pixels each. With a viewport of 1000 and a first column of 40, each gets (1000 - 40
// - 16) / 16 = 59.
void TFormTnz::SizeColumns() {
  const int first = QFontMetrics(StringGrid1->font()).horizontalAdvance("   99   ");
  StringGrid1->setColumnWidth(0, first);
  const int rest = std::max(16 * 24, StringGrid1->viewport()->width() - first - 16) / 16;
  for (int c = 1; c <= 16; ++c) StringGrid1->setColumnWidth(c, rest);
}

// Renew sets last_renew_ms_, so a refresh by hand also restarts the waiting time. With a period of
// 30 the next refresh comes once more than 30000 ms have passed.
void TFormTnz::Tick() {
  if (!CheckBoxAuto->isChecked()) return;
  const int period = std::max(auto_period_, 10);
  if (static_cast<int64_t>(sys::GetTickCount64()) - last_renew_ms_ > int64_t{period} * 1000) Renew();
}

// Only queues the reads and returns; the lamp stays yellow until an answer or a failure recolours
// it.
void TFormTnz::Renew() {
  SetLamp(kTnzLampYellow);
  if (Journal().clear_on_renew->isChecked()) journal_.clear();
  // Until the new identity arrives, mWriteSNClick refuses to work, so it cannot propose a number
  // read earlier, perhaps from another controller.
  identity_read_ = false;
  worker_->tasks.AddReadHolding(engineering::kTnzIdentity, 6);
  // 2048 is 16 lines of 128 sensors. OnInputRead recognises the whole-grid answer by exactly this
  // start and count, so the two places must change together.
  worker_->tasks.AddReadInput(0, 2048);
  last_renew_ms_ = static_cast<int64_t>(sys::GetTickCount64());
}

void TFormTnz::SetLamp(uint32_t colour) {
  lamp_colour_ = colour;
  const QColor c = TnzQColor(colour);
  ShapeState->setStyleSheet(QString("background: %1; border: 1px solid black; border-radius: 7px;").arg(c.name()));
}

// Replaces the whole item: setItem deletes the old one and takes ownership of the new. The row
// must already exist. A negative colour stores none, which the delegate paints white and
// CellColour reports as -1.
void TFormTnz::SetCell(int column, int row, const std::string& text, long colour) {
  auto* item = new QTableWidgetItem(foundation::U(text));
  if (colour >= 0) item->setData(Qt::UserRole, static_cast<uint32_t>(colour));
  StringGrid1->setItem(row, column, item);
}

std::string TFormTnz::Cell(int column, int row) const {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

long TFormTnz::CellColour(int column, int row) const {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  const QVariant v = item ? item->data(Qt::UserRole) : QVariant();
  return v.isValid() ? static_cast<long>(v.toUInt()) : -1;
}

// Shows one line's sensors from row 1 down, stopping at the end-of-list mark. values must point to
// kTnzSensors words. The grid grows to the longest line and is not shortened here.
void TFormTnz::FillLineColumn(int column, const uint16_t* values) {
  int row = 1;
  for (int i = 0; i < engineering::kTnzSensors; ++i, ++row) {
    // The registers are unsigned but temperatures are signed: 0xFFF0 becomes -16, which v / 16
    // below turns into -1.
    const int16_t v = static_cast<int16_t>(values[i]);
    if (v == engineering::kTnzEndOfList) break;
    // The new row's index is also its number in column 0, because row 0 holds the headings.
    while (StringGrid1->rowCount() <= row) {
      const int added = StringGrid1->rowCount();
      StringGrid1->setRowCount(added + 1);
      SetCell(0, added, std::to_string(added), -1);
    }
    if (v == engineering::kTnzFaultySensor)
      SetCell(column, row, "ERR", kTnzErrColour);
    else
      SetCell(column, row, engineering::TnzTemperatureText(v, false), engineering::TemperatureColor(v / 16));
  }
  // Clears what a longer list left behind in this column. takeItem gives up ownership, so the item
  // has to be deleted; for an empty cell it returns null, which delete accepts.
  for (; row < StringGrid1->rowCount(); ++row) delete StringGrid1->takeItem(row, column);
}

// The identity block fills the labels and identity_; a block of 512 registers is a line's table
// and goes to the editor.
void TFormTnz::OnHoldingRead(uint16_t start, uint16_t count, const std::vector<uint16_t>& data) {
  if (start == engineering::kTnzIdentity && count == 6 && data.size() == 6) {
    std::copy(data.begin(), data.end(), identity_.begin());
    identity_read_ = true;
    LabelAddr->setText(foundation::U("Адрес: " + std::to_string(data[0] & 0xFF)));
    LabelPO->setText(foundation::U("ПО: " + engineering::TnzVersionText(data[1])));
    LabelCS->setText(foundation::U("КС ПО: " + TnzHex4(data[2])));
    LabelHWID->setText(foundation::U("HWID: " + TnzHex4(data[3])));
    LabelSN->setText(foundation::U("S/N: " + engineering::TnzSerialText(data[4], data[5])));
    return;
  }
  // The start gives the line: 1536 / 512 = 3. An answer for a line other than the editor's, or one
  // that comes after the editor has closed, is dropped.
  if (count == 512 && start < engineering::kTnzIdentity && start % 512 == 0 && FormDtEditor &&
      FormDtEditor->line() == start / 512)
    FormDtEditor->LoadTable(data);
}

// A null data means that the read failed. line matters only for registers that serve all lines in
// turn; otherwise the start register itself tells the line.
void TFormTnz::OnInputRead(uint16_t start, uint16_t count, const std::vector<uint16_t>* data, uint8_t line) {
  if (start == 0 && count == 2048) {
    if (data && data->size() == 2048) {
      // Two shades of green alternate, so each successful refresh is visible even when no
      // temperature has changed.
      SetLamp(lamp_counter_++ % 2 == 0 ? kTnzLampLime : kTnzLampGreen);
      grid_has_data_ = true;
      for (int l = 0; l < engineering::kTnzLines; ++l) FillLineColumn(l + 1, data->data() + 128 * l);
      StringGrid1->viewport()->update();
    } else {
      SetLamp(kTnzLampRed);
      // After a failed read old temperatures must not pass for current ones. Row 1 stays for its
      // number, so its cells are emptied one by one; the flag saves doing this again on repeated
      // failures.
      if (grid_has_data_) {
        StringGrid1->setRowCount(2);
        for (int c = 1; c <= 16; ++c) delete StringGrid1->takeItem(1, c);
        grid_has_data_ = false;
      }
    }
    return;
  }
  // A failed read of a single line leaves the grid and the editor as they were.
  if (!data) return;
  if (count == 128 && data->size() == 128) {
    // This address is the same whichever line was searched, so the line sent along with the
    // request decides whether the editor wants the answer.
    if (start == engineering::kTnzFoundTemperatures) {
      if (FormDtEditor && FormDtEditor->line() == line) FormDtEditor->SetFoundTemperatures(*data);
    } else if (start < engineering::kTnzSearchResult && start % 128 == 0) {
      if (FormDtEditor && FormDtEditor->line() == start / 128) FormDtEditor->SetTemperatures(*data);
      FillLineColumn(start / 128 + 1, data->data());
    }
    return;
  }
  if (count == 512 && start == engineering::kTnzSearchResult && FormDtEditor && FormDtEditor->line() == line)
    FormDtEditor->LoadSearchResult(*data);
}

void TFormTnz::OnWritten(uint16_t start, uint16_t count, const std::vector<uint16_t>& data) {
  if (start == engineering::kTnzIdentity && count == 1 && !data.empty()) {
    // The controller now answers at its new address, so the worker has to switch before the
    // delayed Renew queues its reads.
    worker_->SetAddress(static_cast<uint8_t>(data[0] & 0xFF));
    QTimer::singleShot(200, this, [this] { Renew(); });
    return;
  }
  // Only a write of a line's complete table counts as saved, and only for the editor of that same
  // line.
  if (count == 512 && start % 512 == 0 && start < engineering::kTnzIdentity && FormDtEditor &&
      FormDtEditor->line() == start / 512)
    FormDtEditor->ConfirmSaved();
}

void TFormTnz::ShowPortState(const std::string& text) { SetPanel(0, text); }
void TFormTnz::ShowStep(const std::string& text) {
  SetPanel(1, text);
  AddMessage(text);
}
void TFormTnz::ShowPanel2(const std::string& text) { SetPanel(2, text); }
void TFormTnz::ShowNote(const std::string& text) { AddMessage(text); }
void TFormTnz::ShowResult(const std::string& text) {
  AddMessage(text);
  SetPanel(2, text);
}
void TFormTnz::ShowFailure() { SetLamp(kTnzLampRed); }
void TFormTnz::ShowCaption(const std::string& text) { setWindowTitle(foundation::U(text)); }
void TFormTnz::ShowProgress(int value) { ProgressBar1->setValue(value); }
// A positive value sets the maximum and shows the bar with the stop button; zero or less hides
// both.
void TFormTnz::ShowProgressRange(int value) {
  ButtonStop->setVisible(value > 0);
  PanelProgress->setVisible(value > 0);
  if (value > 0) ProgressBar1->setMaximum(value);
}

// With the message panel off nothing is kept. Otherwise the list holds the newest 200 messages,
// and the last one is made current so that it scrolls into view.
void TFormTnz::AddMessage(const std::string& text) {
  if (!mMsg->isChecked()) return;
  ListBox1->addItem(foundation::U(text));
  while (ListBox1->count() > 200) delete ListBox1->takeItem(0);
  ListBox1->setCurrentRow(ListBox1->count() - 1);
}

std::vector<std::string> TFormTnz::Messages() const {
  std::vector<std::string> lines;
  for (int i = 0; i < ListBox1->count(); ++i) lines.push_back(ListBox1->item(i)->text().toStdString());
  return lines;
}

// Keeps the tick and the panel together, which AddMessage relies on, since it tests the tick.
// Hiding the panel also empties the list.
void TFormTnz::ShowMessagePanel(bool on) {
  mMsg->setChecked(on);
  PanelMsg->setVisible(on);
  if (!on) ListBox1->clear();
}

// isHidden tells the panel's own state even while the whole window is not shown, when isVisible
// would be false. The tick Qt has already flipped is then set to match the panel.
void TFormTnz::mMsgClick() { ShowMessagePanel(PanelMsg->isHidden()); }

// Locks the window during a controller search or a firmware update; OnSearchFinished and
// OnUpdateFinished unlock it. The close and stop buttons stay usable.
void TFormTnz::EnableControls(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonRenew, ButtonEditor}) w->setEnabled(on);
  for (QMenu* m : {mFile, mFind, mSettings}) m->menuAction()->setEnabled(on);
  if (Journal().menu) Journal().menu->menuAction()->setEnabled(on);
}

bool TFormTnz::ControlsEnabled() const { return ButtonRenew->isEnabled() && mFind->menuAction()->isEnabled(); }

// Returns 0 both for a refusal and for an entered 0, so callers must check *ok. min and max have
// to fit an int, because the result is cast to one.
int TFormTnz::AskNumber(const std::string& caption, const std::string& prompt, const std::string& proposal,
                        int max_length, bool* ok, int64_t min, int64_t max) {
  std::string value = proposal;
  *ok = false;
  if (InputStringWithPrompt(caption, prompt, value, 400, max_length, true, false) != IDOK) return 0;
  // The first reading uses the full range, so that text which is no number gets a different
  // message from a number outside the limits.
  if (!foundation::ReadFieldInteger(value, INT64_MIN, INT64_MAX)) {
    ShowErrorMessage("Неверное число: %s", value.c_str());
    return 0;
  }
  // A number outside the field is refused with its range, never held to it.
  const std::optional<int64_t> n = foundation::ReadFieldInteger(value, min, max);
  if (!n) {
    ShowErrorMessage("%s", foundation::FieldRangeMessage(value, static_cast<double>(min), static_cast<double>(max)).c_str());
    return 0;
  }
  *ok = true;
  return static_cast<int>(*n);
}

void TFormTnz::mChangeAddrClick() {
  bool ok = false;
  // Proposes the next address and goes back to 1 from 247 on, the highest one the prompt allows.
  const int proposal = address_ >= 247 ? 1 : address_ + 1;
  const int n = AskNumber("Смена адреса", "Введите новый адрес от 1 до 247", std::to_string(proposal), 3, &ok);
  if (!ok) return;
  if (n == address_) {
    ShowErrorMessage("Новый адрес %d должен отличаться от старого %d !", n, static_cast<int>(address_));
    return;
  }
  if (n < 1 || n > 247) {
    ShowErrorMessage("Задан неверный адрес %d. Адрес должен быть от 1 до 247 !", n);
    return;
  }
  const uint16_t value = static_cast<uint16_t>(n);
  // Just a request: the worker goes on using the old address until OnWritten reports this
  // one-register write.
  worker_->tasks.AddWriteHolding(engineering::kTnzIdentity, 1, &value);
}

void TFormTnz::mWriteSNClick() {
  if (!identity_read_) {
    // Nothing read to propose: a number made up here would go into the
    // controller if the operator just confirmed it.
    foundation::MessageBoxCaption("ВНИМАНИЕ", "Серийный номер не прочитан из контроллера: нажмите \"Обновить\"",
                                  MB_OK | MB_ICONWARNING);
    return;
  }
  std::string value = engineering::TnzSerialText(identity_[4], identity_[5]);
  if (InputStringWithPrompt("Серийный номер", "Введите S/N", value, 400, 0, false, false) != IDOK) return;
  uint16_t high = 0, low = 0;
  if (!engineering::TnzParseSerial(value, &high, &low)) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", "Неправильный формат S/N", MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The low word goes to the first register and the high word to the next, though TnzParseSerial
  // returns the high word first.
  const uint16_t words[2] = {low, high};
  worker_->tasks.AddWriteHolding(8196, 2, words);
}

void TFormTnz::mByAdrClick() {
  bool ok = false;
  const int n = AskNumber("Поиск", "Введите адрес поиска от 0 до 247", std::to_string(find_adr_), 3, &ok);
  if (!ok) return;
  if (n < 0 || n > 247) {
    ShowErrorMessage("Задан неверный адрес %d. Адрес должен быть от 0 до 247 !", n);
    return;
  }
  // Remembered as the next proposal and stored by FormClose.
  find_adr_ = n;
  address_ = static_cast<uint8_t>(n);
  worker_->SetAddress(address_);
  Renew();
}

void TFormTnz::mBroadcastFindClick() {
  // 0 is the MODBUS broadcast address. address_ is not touched, so the address-change dialog still
  // works from the previous one.
  worker_->SetAddress(0);
  Renew();
}

void TFormTnz::mFindAllClick() { StartControllerSearch(1); }

void TFormTnz::mStartAdrClick() {
  bool ok = false;
  const int n = AskNumber("Поиск", "Введите начальный адрес поиска от 1 до 247", std::to_string(find_adr_), 3, &ok);
  if (!ok) return;
  find_adr_ = std::clamp(n, 0, 255);
  StartControllerSearch(n);
}

// The old result is cleared and the controls are locked before the task is queued, because reports
// may follow at once. 0 and negative numbers start at 1, and the clamp comes before the cast:
// 70000 becomes 65535 instead of wrapping to 4464.
void TFormTnz::StartControllerSearch(int first_address) {
  found_.clear();
  AddMessage("Поиск запущен...");
  EnableControls(false);
  worker_->tasks.AddFindControllers(static_cast<uint16_t>(std::clamp(first_address == 0 ? 1 : first_address, 1, 65535)));
}

// Builds the list for the final message, such as "3, 17"; address 0 is not listed.
void TFormTnz::OnControllerFound(uint8_t address) {
  if (address == 0) return;
  if (!found_.empty()) found_ += ", ";
  found_ += std::to_string(address);
}

void TFormTnz::OnSearchFinished() {
  EnableControls(true);
  foundation::MessageBoxCaption("Поиск", found_.empty() ? "ТНЗ не найдены..." : "Обнаружены ТНЗ: " + found_,
                                MB_OK | MB_ICONINFORMATION);
}

void TFormTnz::mUpdatePOClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "Обновление ПО";
  request.text = "HEX file (*.hex)|*.hex";
  request.value = update_file_;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  StartUpdate(answer.value);
}

// Loads the file into the worker's own buffers and then queues the task, which carries no data
// itself, so buffers and length must be ready first. Returns false, with nothing queued, when the
// length is outside 1024..32768.
bool TFormTnz::StartUpdate(const std::string& path) {
  update_file_ = path;
  // Bytes the file does not cover stay 0xFF instead of keeping those of a file loaded earlier.
  std::fill(worker_->image.begin(), worker_->image.end(), 0xFF);
  const int32_t length =
      LoadHexImage(worker_->image.data(), worker_->config.data(), path, engineering::kTnzImageSize);
  AddMessage("Файл прошивки: " + path);
  if (length > 32768 || length < 1024) {
    AddMessage("Ошибочная длина (макс=32768): " + std::to_string(length));
    return false;
  }
  worker_->image_length = length;
  // Also keeps a second update from being started from the menu and overwriting the image while
  // this one runs.
  EnableControls(false);
  worker_->tasks.AddTask(engineering::TNZ_TASK::kUpdateFirmware);
  return true;
}

void TFormTnz::OnUpdateFinished(bool success) {
  EnableControls(true);
  // The identity is read again to show the new firmware's version and checksum.
  if (success) Renew();
}

void TFormTnz::mTimeoutClick() {
  bool ok = false;
  // The same limits as for the stored value in LoadSettings, so an accepted timeout is accepted
  // again at the next start.
  const int n = AskNumber("Таймаут", "Введите значение 1...5000 [мс]", std::to_string(worker_->Timeout()), 5, &ok, 1, 5000);
  if (ok) worker_->SetTimeout(n);
}

void TFormTnz::mAttClick() {
  bool ok = false;
  const int n =
      AskNumber("Колич. попыток", "Введите значение 1...50", std::to_string(worker_->attempts.load()), 3, &ok, 1, 50);
  if (ok) worker_->attempts = n;
}

void TFormTnz::mAutoPeriodClick() {
  bool ok = false;
  const int n = AskNumber("Автообновление", "Введите период 10... [с]", std::to_string(auto_period_), 6, &ok, 10,
                          kTnzLongestAutoPeriod);
  if (ok) auto_period_ = n;
}

void TFormTnz::mReversedTouchMemoryClick() {
  ReversedTmCode = !ReversedTmCode;
  mReversedTouchMemory->setChecked(ReversedTmCode);
  // Stored at once, because FormClose does not write this setting.
  if (ParamsIni) ParamsIni->WriteBool(kTnzSection, "ReversedTmCode", ReversedTmCode);
  if (FormDtEditor) FormDtEditor->RefreshCodes();
}

void TFormTnz::mShortCatClick() {
  TWaitCursor wait;
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  const std::string link = desktop.isEmpty() ? std::string() : desktop.toStdString() + "/ТНЗ.lnk";
  // Without a desktop folder the result is -1 and the error box appears, since only 0 counts as
  // success. The shortcut carries the address the window was opened with, even if another one has
  // been chosen since.
  const int32_t result = link.empty() ? -1
                                      : CreateShellLink(ProgramFolder + "ormix", ProgramFolder, link, "",
                                                        "-tnz -par=" + address_text_);
  DialogRequest box;
  if (result == 0) {
    box.caption = "Информация";
    box.text = "Ярлык \"ТНЗ\" успешно создан";
    box.flags = MB_OK | MB_ICONINFORMATION;
  } else {
    box.caption = "Ошибка";
    box.text = "Ошибка создания ярлыка \"ТНЗ\"";
    box.flags = MB_OK | MB_ICONERROR;
  }
  foundation::RunDialog(box);
}

void TFormTnz::pmEditLineClick() {
  const int column = StringGrid1->currentColumn();
  if (column < 1 || column > 16) return;
  if (FormDtEditor) {
    // One editor at a time: a new one is created only if closing has set FormDtEditor to null.
    FormDtEditor->close();
    if (FormDtEditor) return;  // the engineer stayed in the open editor
  }
  FormDtEditor = new TFormDtEditor(this, column - 1);
  FormDtEditor->show();
}

void TFormTnz::ReadLineTable(int line) {
  if (line < 0 || line > 15) return;
  worker_->tasks.AddReadHolding(static_cast<uint16_t>(512 * line), 512);
}

// Packs 1024 bytes into 512 words, low byte first: 0x34, 0x12 becomes 0x1234. as_read is the table
// as it was read and goes along with the new one; if it does not have 512 words, nothing is
// queued. OnWritten reports the finished write to the editor.
void TFormTnz::WriteLineTable(int line, const uint8_t* table1024, const std::vector<uint16_t>& as_read) {
  if (line < 0 || line > 15 || as_read.size() != 512) return;
  uint16_t words[512];
  for (int k = 0; k < 512; ++k) words[k] = static_cast<uint16_t>(table1024[2 * k] | (table1024[2 * k + 1] << 8));
  worker_->tasks.AddWriteHoldingOver(static_cast<uint16_t>(512 * line), 512, words, as_read.data());
}

void TFormTnz::ReadLineTemperatures(int line) {
  if (line < 0 || line > 15) return;
  worker_->tasks.AddReadInput(static_cast<uint16_t>(128 * line), 128, static_cast<uint8_t>(line));
}

// The line travels with the request because the start register is the same for all lines.
void TFormTnz::ReadFoundTemperatures(int line) {
  if (line < 0 || line > 15) return;
  worker_->tasks.AddReadInput(engineering::kTnzFoundTemperatures, 128, static_cast<uint8_t>(line));
}

void TFormTnz::FindLineSensors(int line) {
  if (line < 0 || line > 15) return;
  worker_->tasks.AddFindSensors(static_cast<uint8_t>(line));
}

void TFormTnz::EndSensorSearch() {
  const uint16_t value = 255;
  worker_->tasks.AddWriteHolding(engineering::kTnzSearchRegister, 1, &value);
}

std::unique_ptr<QDialog> MakeTnzWindow(QWidget* owner, const std::string& address, uint8_t port) {
  return std::make_unique<TFormTnz>(owner, address, port);
}

// Makes the window reachable in two ways: from the devices menu, after asking for an address, and
// from an instrument in the registry.
void RegisterTnzEntries() {
  devkit::DirectToolEntry tool;
  tool.prompt = "Адрес в сети MODBUS";
  tool.max_length = 3;
  tool.data_key = "TNZ";
  tool.default_address = "1";
  tool.status = "Работа с контроллером термоплетей ...";
  tool.make_window = [](QWidget* owner, const std::string& address, uint8_t port) {
    return MakeTnzWindow(owner, address, port);
  };
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aModbusTNZ",
                             foundation::U("Контроллер термоплетей ТНЗ ..."), tool);
  // The registry's TNZ instrument: the window on the instrument's own
  // connection, which the registry makes the current one while it is open.
  engineering::RegisterTnzDevice();
  devkit::AddWindowOpener(device_TNZ::kTnzType, [](QWidget* main_window, rs_device& device, int32_t port) {
    // The window lives only for this call: ExecModal returns once it is closed, and its destructor
    // then ends the worker before the opener returns.
    TFormTnz window(main_window, device.get_addr().value, static_cast<uint8_t>(port));
    foundation::ExecModal(window);
  });
}

}  // namespace engineering_ui
