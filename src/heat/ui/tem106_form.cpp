/*
 * Shows the TEM-106 meter in a modal dialog with three grids: current values, errors by system,
 * and archive records. Menu and button handlers pass each request to one session object, which
 * does the exchange or reads a file, and then copy the session's data into the grids. The
 * constructor's order matters: widgets first, then menus, then the session, and last the saved
 * settings, which need both menus and session. Column widths, window placement and the journal
 * switch are loaded at the start and stored at the end, with closed_ guarding against storing the
 * settings twice.
 */
#include "heat/ui/tem106_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <optional>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/ui/window_params.h"
#include "heat/ui/proto_list.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"
#include "ui_tem106_form.h"

TTem106Form* Tem106Form = nullptr;

namespace {

constexpr const char* kTem106Section = "Tem106Form";
// One saved width for each column of the three grids: 8 in SG, 2 in SGT and 19 in SGA make 29. A
// change to any column count must change this number too, or the loops over the widths run past
// the array.
constexpr int kTem106ColumnParams = 29;

// Cells of the window's grids: row 0 the heads, a body cell in the grid's
// colour when it holds text and white when it is empty.
class Tem106CellDelegate final : public QStyledItemDelegate {
 public:
  // The grid is also the delegate's parent, so the delegate is destroyed with it and the plain
  // grid_ pointer does not outlive its target.
  Tem106CellDelegate(QTableWidget* grid, uint32_t color) : QStyledItemDelegate(grid), grid_(grid), color_(color) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool empty = index.data().toString().isEmpty();
    DrawGridCell(*painter, grid_, index.column(), index.row(), option.rect,
                 (option.state & QStyle::State_Selected) != 0, empty ? 0xFFFFFFu : color_, index.column() > 0, false);
  }

 private:
  QTableWidget* grid_;
  uint32_t color_;
};

// Gives the three grids one look. The built-in headers are hidden because row 0 of the body serves
// as the head row, so data starts at row 1 everywhere.
void Tem106SetUpGrid(QTableWidget* grid, int columns, int rows, int width, uint32_t color) {
  grid->setColumnCount(columns);
  grid->setRowCount(rows);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(20);
  grid->horizontalHeader()->setDefaultSectionSize(width);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // setItemDelegate does not take ownership; the grid passed as parent is what frees the delegate.
  grid->setItemDelegate(new Tem106CellDelegate(grid, color));
  grid->setStyleSheet("QTableWidget { background: silver; }");
  // With this policy Qt emits customContextMenuRequested on a right click, the signal to which
  // BuildMenus ties the export menus of SG and SGA.
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
}

// A typed whole number as the platform's conversion reads it.
bool Tem106IntOf(const std::string& text, int* value) {
  // The limits are those of a 32-bit int, so the later cast cannot cut the number. On failure a
  // message is shown and *value stays as it was.
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(text, INT32_MIN, INT32_MAX);
  if (typed) {
    *value = static_cast<int>(*typed);
    return true;
  }
  ShowErrorMessage("'%s' is not a valid integer value", text.c_str());
  return false;
}

}  // namespace

TTem106Form::TTem106Form(QWidget* owner, int speed_index, const std::string& folder, const std::string& address_text,
                         uint8_t channel)
    : ormix_dialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TTem106Form>()) {
  // Must come before anything is set up. If it throws, ~TTem106Form does not run, so a refused
  // address neither stores settings nor calls EndUse on a connection that was never taken.
  devkit::RefuseOpeningTextUnless(heat::Tem106AddressFromText(address_text).has_value(),
                                  heat::Tem106AddressRefusal(address_text));
  ui->setupUi(this);
  QFont font("Tahoma");
  font.setPixelSize(13);
  setFont(font);
  setModal(true);
  // These members are shortcuts to widgets created by setupUi; the widgets belong to their Qt
  // parents and are not deleted through these pointers.
  StatusBar = ui->StatusBar;
  StatusBar->showMessage("...");
  Panel1 = ui->Panel1;
  Label1 = ui->Label1;
  TimeOutUD = ui->TimeOutUD;
  LabelFlash = ui->LabelFlash;
  CancelButton = ui->CancelButton;
  PageControl1 = ui->PageControl1;
  SG = ui->SG;
  SGT = ui->SGT;
  SGA = ui->SGA;
  ProtoLB = ui->ProtoLB;
  Label2 = ui->Label2;
  E1 = ui->E1;
  E2 = ui->E2;
  E3 = ui->E3;
  Button1 = ui->Button1;
  Button2 = ui->Button2;
  QFont courier("Courier New");
  courier.setPixelSize(13);
  ProtoLB->setFont(courier);
  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Tem106SetUpGrid(SG, 8, 34, 200, 0x00FF00);
  // Seven rows: the heads and one row for each of the six error bytes that ShowErrors writes.
  Tem106SetUpGrid(SGT, 2, 7, 200, 0xFFE7CE);
  // The 300 rows are only a starting size; ShowArchiveRecord enlarges the grid when a record needs
  // more.
  Tem106SetUpGrid(SGA, 19, 300, 60, 0x00FF00);
  // A record's every value, 19 columns of any length: they scroll sideways
  // rather than widen the window past the screen.
  foundation::MarkColumnsScrollSideways(SGA);
  // Has to follow the widget shortcuts, since it connects signals of SG, SGA and ProtoLB. Its
  // handlers use session_, which does not exist yet, but they run only once an item is triggered.
  BuildMenus();
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

  session_ = std::make_unique<heat::Tem106Session>(CurrentConnection, this, channel, speed_index, folder, address_text);
  // The spin box emits valueChanged only on a change, so its starting value is copied by hand and
  // the connection after it keeps the session in step.
  session_->ReadPasses = TimeOutUD->value();
  connect(TimeOutUD, &QSpinBox::valueChanged, this, [this](int value) { session_->ReadPasses = value; });
  // setChecked does not emit triggered, so SetSpeedClick does not run here; the session already
  // got speed_index through its constructor.
  for (QAction* item : {m9600, m19200, m38400, m57600})
    if (item->data().toInt() == speed_index) item->setChecked(true);
  // The head cells.
  const std::vector<std::vector<std::string>> heads = heat::Tem106CurrentCells(heat::TEM106_DATA{}, 0);
  // The heads are row 0 of the same cell table that ShowCurrent fills the grid from, here built
  // from blank data, so heads and values cannot drift apart by column.
  for (int column = 0; column < 8; ++column) SetCell(SG, 0, column, heads[0][static_cast<size_t>(column)]);
  SetCell(SGT, 0, 0, "Параметр");
  SetCell(SGT, 0, 1, "Значение");
  // The retry question of the controller connections stays off while the
  // window is open; the window holds the connection for its lifetime.
  connection_ = CurrentConnection;
  // The use begun here is ended in the destructor on the same stored pointer, even if
  // CurrentConnection has been changed in the meantime.
  if (connection_) connection_->BeginUse();
  int32_t widths[kTem106ColumnParams] = {};
  LoadFormParams(this, widths, kTem106ColumnParams);
  // The index runs on through all three grids: SG takes entries 0 to 7, SGT 8 and 9, SGA 10 to 28.
  // The destructor must walk them in the same order. Widths outside 6 to 999 are ignored, so an
  // entry still at its initial 0 leaves the default width in place.
  int i = 0;
  for (QTableWidget* grid : {SG, SGT, SGA})
    for (int column = 0; column < grid->columnCount(); ++column, ++i)
      if (widths[i] > 5 && widths[i] < 1000) grid->setColumnWidth(column, widths[i]);
  PageControl1->setCurrentIndex(0);
  // Runs after both the menus and the session exist, because it sets mLog and may enable the
  // session's journal.
  FormCreate();
  foundation::KeepGridColumnsFitted(this);
  // The current values and the timer page show every channel: a long
  // value widens the window rather than hide a channel behind the scroll
  // bar. The archive's many columns scroll sideways.
  foundation::KeepColumnsInView(SG);
  foundation::KeepColumnsInView(SGT);
}

TTem106Form::~TTem106Form() {
  // Covers a window destroyed without a close event; if one has come already, closed_ turns this
  // call into a no-op.
  FormClose();
  if (connection_) connection_->EndUse();
  // The widths are read while the grids still exist: child widgets are destroyed only after this
  // body has finished.
  int32_t widths[kTem106ColumnParams] = {};
  int i = 0;
  for (QTableWidget* grid : {SG, SGT, SGA})
    for (int column = 0; column < grid->columnCount(); ++column, ++i) widths[i] = grid->columnWidth(column);
  SaveFormParams(this, widths, kTem106ColumnParams);
  if (Tem106Form == this) Tem106Form = nullptr;
}

// Builds the menu bar and the popup menus with two local helpers, one for plain items and one for
// the speed items. Object names are set on the items as they are created.
void TTem106Form::BuildMenus() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  layout()->setMenuBar(MainMenu1);
  auto add = [this](QMenu* menu, const char* name, const char* caption, void (TTem106Form::*handler)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    // A null handler leaves the item unconnected, for callers that attach a lambda or a slot of
    // their own afterwards.
    if (handler) connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  N11 = MainMenu1->addMenu("Файл ");
  N11->setObjectName("N11");
  mClose = add(N11, "mClose", "Закрыть", nullptr);
  connect(mClose, &QAction::triggered, this, &QDialog::reject);
  N2 = MainMenu1->addMenu("Скорость");
  N2->setObjectName("N2");
  auto* speeds = new QActionGroup(this);
  // Makes one speed item. The tag is kept as the action's data: the constructor compares it with
  // speed_index, and SetSpeedClick hands it to the session. A new item therefore needs a tag from
  // the same numbering.
  auto speed = [&](const char* name, const char* caption, int tag) {
    QAction* action = add(N2, name, caption, nullptr);
    action->setCheckable(true);
    action->setData(tag);
    // A QActionGroup is exclusive by default, so checking one speed unchecks the others.
    speeds->addAction(action);
    connect(action, &QAction::triggered, this, [this, action] { SetSpeedClick(action); });
    return action;
  };
  m9600 = speed("m9600", "9600 бод", 6);
  m19200 = speed("m19200", "19200 бод", 7);
  m38400 = speed("m38400", "38400 бод", 8);
  m57600 = speed("m57600", "57600 бод", 10);
  m19200->setChecked(true);
  N4 = MainMenu1->addMenu("Чтение из прибора");
  N4->setObjectName("N4");
  mCur = add(N4, "mCur", "Текущие показания", &TTem106Form::mCurClick);
  mArchive = add(N4, "mArchive", "Архив", &TTem106Form::mArchiveClick);
  mArchDate = add(N4, "mArchDate", "Получить дату указанной записи архива", &TTem106Form::mArchDateClick);
  N1 = MainMenu1->addMenu("Запись памяти прибора в файл");
  N1->setObjectName("N1");
  mReadTimer128 = add(N1, "mReadTimer128", "Таймеры 128...", &TTem106Form::mReadTimer128Click);
  mReadTimer2K = add(N1, "mReadTimer2K", "Таймеры 2К...", &TTem106Form::mReadTimer2KClick);
  mReadArchives = add(N1, "mReadArchives", "Архив ...", &TTem106Form::mReadArchivesClick);
  N3 = MainMenu1->addMenu("Чтение памяти прибора из файла");
  N3->setObjectName("N3");
  mShowTimer128 = add(N3, "mShowTimer128", "Таймеры 128", &TTem106Form::mShowTimer128Click);
  mReadCurrent = add(N3, "mReadCurrent", "Текущие показания", &TTem106Form::mReadCurrentClick);
  mReadArchive = add(N3, "mReadArchive", "Архив", &TTem106Form::mReadArchiveClick);
  mLogMenu = MainMenu1->addMenu("Журнал обмена");
  mLogMenu->setObjectName("mLogMenu");
  mLog = add(mLogMenu, "mLog", "Вести журнал обмена (\"tem106.log\")", nullptr);
  mLog->setCheckable(true);
  // triggered comes from the operator's choice and not from setChecked, which is why FormCreate
  // enables the journal itself after restoring the check mark.
  connect(mLog, &QAction::triggered, this, [this](bool on) { session_->Log->enable(on); });
  mLogView = add(mLogMenu, "mLogView", "Просмотр журнала обмена...", nullptr);
  connect(mLogView, &QAction::triggered, this,
          [this] { session_->Log->show(this, "Журнал обмена с устройством ТЭМ-106"); });
  mLogClear = add(mLogMenu, "mLogClear", "Очистить журнал обмена", nullptr);
  connect(mLogClear, &QAction::triggered, this, [this] {
    // Clearing works only while the journal is kept. The order is fixed: switch off, let queued
    // events run, clear, then switch on again, so the journal is off while it is being emptied.
    if (!mLog->isChecked()) return;
    session_->Log->enable(false);
    QCoreApplication::processEvents();
    session_->Log->clear();
    session_->Log->enable(true);
  });

  const heat::ProtoMenu proto = heat::AddProtoMenu(this, ProtoLB);
  ProtoPM = proto.menu;
  N8 = proto.copy;
  mClearProto = proto.clear;

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  pmToText = add(PopupMenu1, "pmToText", "Экспорт в текстовый файл", nullptr);
  pmToExcel = add(PopupMenu1, "pmToExcel", "Экспорт в CSV - файл для Microsoft Excel", nullptr);
  pmMicrosoftEcxel = add(PopupMenu1, "pmMicrosoftEcxel", "Экспорт в Microsoft Ecxel", nullptr);
  // The last argument picks the format: false for plain text, true for CSV. The archive menu below
  // follows the same scheme with SGA.
  connect(pmToText, &QAction::triggered, this, [this] { ExportGridToFile(this, SG, false); });
  connect(pmToExcel, &QAction::triggered, this, [this] { ExportGridToFile(this, SG, true); });
  connect(pmMicrosoftEcxel, &QAction::triggered, this, [this] { ExportGridToExcel(this, SG, "Теплосчетчик ТЭМ-106"); });
  // For a scrolling widget Qt gives this point in viewport coordinates, so the viewport and not
  // the grid must map it to the screen.
  connect(SG, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(SG->viewport()->mapToGlobal(at)); });

  PopupMenuA = new QMenu(this);
  PopupMenuA->setObjectName("PopupMenuA");
  pmATest = add(PopupMenuA, "pmATest", "Экспорт в текстовый файл", nullptr);
  pmExpAEx = add(PopupMenuA, "pmExpAEx", "Экспорт в CSV - файл для Microsoft Excel", nullptr);
  pmExpA = add(PopupMenuA, "pmExpA", "Экспорт в Microsoft Ecxel", nullptr);
  connect(pmATest, &QAction::triggered, this, [this] { ExportGridToFile(this, SGA, false); });
  connect(pmExpAEx, &QAction::triggered, this, [this] { ExportGridToFile(this, SGA, true); });
  connect(pmExpA, &QAction::triggered, this, [this] { ExportGridToExcel(this, SGA, "Теплосчетчик ТЭМ-106 Архив"); });
  connect(SGA, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuA->popup(SGA->viewport()->mapToGlobal(at)); });
}

// Restores placement and the journal switch, with the journal on by default. Outside a service
// copy the switch is forced off and its menu hidden, whatever was stored.
void TTem106Form::FormCreate() {
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kTem106Section, this);
    mLog->setChecked(ParamsIni->ReadBool(kTem106Section, "Log", true));
  } else {
    mLog->setChecked(true);
  }
  if (IsServiceCopy()) {
    mLogMenu->menuAction()->setVisible(true);
  } else {
    mLog->setChecked(false);
    mLogMenu->menuAction()->setVisible(false);
  }
  // Needed because the setChecked calls above do not trigger the menu handler that would enable
  // the journal.
  if (mLog->isChecked()) session_->Log->enable(true);
}

void TTem106Form::FormClose() {
  // Reached from closeEvent and again from the destructor; the first call stores the settings and
  // later ones return at once.
  if (closed_) return;
  closed_ = true;
  if (ParamsIni) {
    ParamsIni->WriteBool(kTem106Section, "Log", mLog->isChecked());
    foundation::StoreForm(*ParamsIni, kTem106Section, this);
  }
}

void TTem106Form::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void TTem106Form::keyPressEvent(QKeyEvent* event) {
  // Ctrl+Shift+L brings back the journal menu that FormCreate may have hidden. It does not start
  // the journal; the operator still has to check the item.
  if (event->key() == Qt::Key_L && (event->modifiers() & Qt::ShiftModifier) &&
      (event->modifiers() & Qt::ControlModifier)) {
    mLogMenu->menuAction()->setVisible(true);
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    // Escape goes through the button, so it takes the same path to reject as a mouse click.
    CancelButton->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TTem106Form::Report(const std::string& text) {
  heat::AppendProtoLine(ProtoLB, StatusBar, text);
}

// Runs whatever is queued, clicks included, so another handler may run to its end before this call
// returns to code that is still in the middle of its work.
void TTem106Form::ProcessMessages() { QCoreApplication::processEvents(); }

void TTem106Form::SetCell(QTableWidget* grid, int row, int column, const std::string& text) {
  const QString value = QString::fromStdString(text);
  // A cell has no item until its first text arrives; the grid then owns the new item. Later calls
  // touch the item only when the text differs, which spares needless change signals and repaints.
  QTableWidgetItem* item = grid->item(row, column);
  if (!item) {
    grid->setItem(row, column, new QTableWidgetItem(value));
  } else if (item->text() != value) {
    item->setText(value);
  }
}

void TTem106Form::SetSpeedClick(QAction* item) {
  session_->SpeedIndex = item->data().toInt();
  // Dump calls this method directly, without a click, so the check mark has to be set here as
  // well.
  item->setChecked(true);
}

// Copies the session's data into SG from row 1 on, leaving the heads alone. The table's layout may
// depend on the variant, so Variant must be set before this call.
void TTem106Form::ShowCurrent() {
  const std::vector<std::vector<std::string>> cells = heat::Tem106CurrentCells(session_->Data, session_->Variant);
  for (size_t row = 1; row < cells.size(); ++row)
    for (size_t column = 0; column < cells[row].size(); ++column)
      SetCell(SG, static_cast<int>(row), static_cast<int>(column), cells[row][column]);
  LabelFlash->setText(session_->Variant == heat::kTem106Variant1M ? "Объём FLASH памяти 1 мБ"
                                                                  : "Объём FLASH памяти 512 кБ");
}

// Writes one row per system, with system 1 in row 1. Without a value each system gets a question
// mark, so texts from an earlier reading do not stay behind.
void TTem106Form::ShowErrors(const std::optional<std::array<uint8_t, 6>>& errors) {
  for (int k = 0; k < heat::kTem106Systems; ++k) {
    SetCell(SGT, k + 1, 0, "Ошибки по системе " + std::to_string(k + 1));
    SetCell(SGT, k + 1, 1, errors ? heat::Tem106ErrorText((*errors)[static_cast<size_t>(k)]) : "?");
  }
}

void TTem106Form::mCurClick() {
  {
    // The inner scope ends the wait cursor before the grid is redrawn.
    TWaitCursor wait;
    const bool opened = session_->InitChannel();
    // The title is taken over even when the channel did not open, since InitChannel is called
    // first and the caption is read afterwards.
    setWindowTitle(QString::fromStdString(session_->Caption));
    if (!opened) {
      Report("Считывание завершено.");
    } else if (session_->ReadCurrent(false)) {
      // Errors are asked for only after the current values have been read; if that reading fails,
      // SGT keeps its former rows.
      ShowErrors(session_->ReadErrors(false));
      Report("Считывание завершено.");
    }
  }
  // Runs on every outcome and shows whatever the session's data holds at that moment.
  ShowCurrent();
}

void TTem106Form::mReadCurrentClick() {
  // The true argument selects the file as the source in place of the meter, so no channel is
  // opened here; mShowTimer128Click uses ReadErrors in the same way.
  if (session_->ReadCurrent(true)) Report("OK");
  ShowCurrent();
}

void TTem106Form::mShowTimer128Click() { ShowErrors(session_->ReadErrors(true)); }

void TTem106Form::Dump(heat::Tem106Dump dump) {
  // A memory dump is made at the 19200 setting. The choice is not put back afterwards: later
  // readings use it too until the operator picks another speed.
  SetSpeedClick(m19200);
  session_->DumpMemory(dump);
}

void TTem106Form::ShowArchiveRecord(QTableWidget* grid, int n, const heat::TEM106_ARCH_RECORD& record) {
  if (n < 0) return;
  // Records lie seven rows apart below the head row, and the grid grows when a record would not
  // fit. With 300 rows, record 41 needs 295 and fits, while record 42 needs 302 and enlarges the
  // grid to 302.
  if (7 * n + 8 >= grid->rowCount()) grid->setRowCount(7 * n + 8);
  for (const heat::Tem106Cell& cell : heat::Tem106ArchiveCells(n, record, session_->Data))
    SetCell(grid, cell.row, cell.column, cell.text);
}

void TTem106Form::mArchiveClick() {
  // Both prompts and both conversions come before InitChannel is called here, so a cancel or a bad
  // number ends the method before that step. The first prompt proposes the record that
  // DayPointerRecord returns.
  std::string first_text = std::to_string(session_->DayPointerRecord());
  if (InputString("Начать с записи №", first_text, 3, false, false) != IDOK) return;
  std::string count_text = "2";
  if (InputString("Кол-во записей", count_text, 3, false, false) != IDOK) return;
  int first = 0, count = 0;
  // The second text is converted only if the first was valid, so the operator sees one message at
  // a time.
  if (!Tem106IntOf(first_text, &first) || !Tem106IntOf(count_text, &count)) return;
  if (!session_->InitChannel()) return;
  setWindowTitle(QString::fromStdString(session_->Caption));
  const std::vector<std::string> head = heat::Tem106ArchiveHeader(false);
  for (size_t column = 0; column < head.size(); ++column) SetCell(SGA, 0, static_cast<int>(column), head[column]);
  // Records reach the grid through the callback, one call per record, and not as a finished list.
  session_->ReadArchive(first, count,
                        [this](int n, const heat::TEM106_ARCH_RECORD& record) { ShowArchiveRecord(SGA, n, record); });
}

void TTem106Form::mReadArchiveClick() {
  // The file view asks for its own set of heads with true, so switching between meter and file
  // rewrites row 0 of the shared archive grid.
  const std::vector<std::string> head = heat::Tem106ArchiveHeader(true);
  for (size_t column = 0; column < head.size(); ++column) SetCell(SGA, 0, static_cast<int>(column), head[column]);
  session_->ReadArchiveFromFile(
      [this](int n, const heat::TEM106_ARCH_RECORD& record) { ShowArchiveRecord(SGA, n, record); });
}

void TTem106Form::mArchDateClick() {
  // Unlike in mArchiveClick, the channel is opened before the prompt, so cancelling the question
  // leaves a channel that has already been set up.
  if (!session_->InitChannel()) return;
  setWindowTitle(QString::fromStdString(session_->Caption));
  std::string text = "0";
  if (InputString("Начать с записи №", text, 3, false, false) != IDOK) return;
  int n = 0;
  if (!Tem106IntOf(text, &n)) return;
  int date = 0;
  session_->ReadDayRecordTime(n, &date);
  ShowInfoMessage("%s", heat::Tem106DateText(date).c_str());
}

bool TTem106Form::SoughtDate(int* date) {
  int day = 0, month = 0, year = 0;
  // Day, month and year come from E1, E2 and E3. Evaluation stops at the first bad field, which
  // has then shown its own message.
  if (!Tem106IntOf(E1->text().toStdString(), &day) || !Tem106IntOf(E2->text().toStdString(), &month) ||
      !Tem106IntOf(E3->text().toStdString(), &year))
    return false;
  *date = heat::Tem106CalendarDate(year, month, day);
  // Zero marks a date that does not exist, so it can never be passed on to a search. The message
  // pads day and month: 5, 3 and 2024 appear as 05.03.2024.
  if (*date == 0) {
    ShowErrorMessage("'%02d.%02d.%d' is not a valid date", day, month, year);
    return false;
  }
  return true;
}

void TTem106Form::Button1Click() {
  int date = 0;
  if (!SoughtDate(&date)) return;
  // Starting from -1 gives a search that sets no result a clear report: ERR=-1.
  int result = -1, range = 0;
  const bool found = session_->FindDayRecord1(date, &result, &range);
  Report((found ? "OK=" : "ERR=") + std::to_string(result));
}

void TTem106Form::Button2Click() {
  int date = 0;
  if (!SoughtDate(&date)) return;
  int result = -1;
  // Takes the date and reports in the same form as Button1Click, but searches with FindDayRecord2,
  // so the two results can be compared line by line in the list.
  const bool ok = session_->FindDayRecord2(date, &result);
  Report((ok ? "OK=" : "ERR=") + std::to_string(result));
}
