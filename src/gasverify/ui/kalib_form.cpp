/*
 * Runs the window in which gas meters on a bench are verified or calibrated at three flows. Radio
 * packets wait in a ring until the window's event loop takes them; they fill the list of heard
 * meters and, for a meter set in a bench place, go on to the bench, which holds the run. A 200 ms
 * timer drives the bench, and a change of its state stores times, lights lamps, saves and aims the
 * key fob. Handlers change the bench first and call ShowRows after, since the tables are drawn
 * from it. The settings come from the ini file at construction and go back at closing.
 */
#include "gasverify/ui/kalib_form.h"

#include <QActionGroup>
#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QPointer>
#include <QDesktopServices>
#include <QLocale>
#include <QUrl>
#include <QResizeEvent>
#include <QToolButton>
#include <functional>
#include <QCloseEvent>
#include <QDir>
#include <QMouseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "foundation/sound/wave_playback.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/widget_functions.h"
#include "foundation/input_dialogs.h"
#include "gasstand/ui/stand_dialogs.h"
#include "gasverify/verify_result_file.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "gasverify/ui/frame_gr.h"
#include "gasverify/ui/kalib_commands.h"
#include "gasverify/ui/row_colour_delegate.h"
#include "gasverify/ui/verify_graphs_form.h"
#include "gasverify/ui/test_export_form.h"
#include "radio/block_id.h"
#include "radio/packet_format.h"

namespace gasverify_ui {

using foundation::U;
using gasverify::FlowPoint;
using gasverify::kMid;
using gasverify::kQmax;
using gasverify::kQmin;

// The one open window, or null. OpenKalib sets it and the destructor clears it, which is needed
// because the window deletes itself when it is closed.
TKalib* Kalib = nullptr;
// Takes a shortcut's caption and its command line arguments. While it is empty, the two shortcut
// menu items do nothing.
std::function<bool(const std::string&, const std::string&)> KalibShortcutService;
// Gives the folder under which DATA is made. It is asked only when the window has no SiteFolder of
// its own, and an empty answer leads on to the folder of the ini file.
std::function<std::string()> KalibSiteFolder;

namespace {

// Ordinary and individual windows share this one ini section. A value that only one of the two
// kinds may change therefore has to be guarded by individual_ when it is stored, as AutoSave and
// the place errors are.
constexpr char kKalibSection[] = "Kalib";
// Indexed by FlowPoint: 0 is Qmax, 1 the middle flow, 2 Qmin. The panel, grid, button and ini key
// arrays below keep the same order, so a loop's f can be cast to a FlowPoint.
const char* const kFlowNames[3] = {"Qmax", "0.2 Qmax", "Qmin"};

// The meters panel at the width asked for, but never narrower than its
// widest row of controls (the buttons under the lists keep their texts
// whole); a collapsed panel (16 px) stays collapsed.
void SetPanelWidth(QWidget* panel, int width) {
  // Asked for 280 while the panel's minimum hint is 310, the panel gets 310; asked for 16 it gets
  // 16, because the hint is not looked at for a collapsed panel.
  panel->setFixedWidth(width <= 16 ? width : std::max(width, panel->minimumSizeHint().width()));
}

// Milliseconds since the first call, so only the difference of two results means anything.
// QElapsedTimer uses a monotonic clock where the platform has one, which keeps the ageing of heard
// meters steady when the system time is set.
long long NowMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

// Makes a read-only table, owned by `parent`, in which one whole row is selected at a time.
// Exactly 8 rows is the sign of a bench table: its row 0 is hidden so that a place's number is
// also its row index. The heard list and the packet lists start with 0 rows and are filled from
// row 0.
QTableWidget* MakeGrid(QWidget* parent, const char* name, int rows, const std::vector<const char*>& titles) {
  auto* grid = new QTableWidget(rows, static_cast<int>(titles.size()), parent);
  grid->setObjectName(name);
  QStringList labels;
  for (const char* t : titles) labels << U(t);
  grid->setHorizontalHeaderLabels(labels);
  grid->verticalHeader()->setVisible(false);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // Rows 1..7 are the bench places; row 0 stands for the title row.
  if (rows == 8) grid->setRowHidden(0, true);
  foundation::KeepColumnsFitted(grid);
  return grid;
}

// Writes a cell's text and makes the item on first use, since a new QTableWidget has no items and
// item() returns null. The table owns the item. Code that has just called this may use item(row,
// column) without a null test.
void SetCell(QTableWidget* grid, int row, int column, const std::string& text) {
  auto* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem();
    grid->setItem(row, column, item);
  }
  // Column 0 keeps its edit flag because an individual window takes the reference volumes there.
  // The other columns lose it, so they stay read-only even in grids whose edit triggers are
  // switched on.
  if (column != 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  item->setText(U(text));
}

// A run's start or end moment as its label shows it: the date, a blank and
// the time (the report takes the date from before the blank, so the date
// itself holds none, whatever the locale's own short form).
std::string RunMomentText(double seconds) {
  // The bench counts in seconds with a fraction and Qt in milliseconds, so 1.5 becomes 1500. The
  // result is local time.
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000)).toString("dd.MM.yyyy HH:mm:ss").toStdString();
}

// Red is the lowest byte and blue the third one: 0x0000FF gives pure red and 0xFF0000 pure blue,
// the reverse of the usual web order.
QColor ColourOf(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// A cell whose item was never made reads as empty text, the same as a cell that was cleared.
std::string CellText(QTableWidget* grid, int row, int column) {
  const auto* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Lets gasstand fill the heard list through its own grid interface: serials go to column 0 by
// SetCell, and the last argument of SetSerialCell is not used.
class HeardGrid final : public gasstand::MeterSerialGrid {
 public:
  explicit HeardGrid(QTableWidget* grid) : grid_(grid) {}
  void SetRowCount(int rows) override { grid_->setRowCount(rows); }
  void SetSerialCell(int row, const std::string& text, intptr_t) override { SetCell(grid_, row, 0, text); }

 private:
  // Borrowed from the window. The adapter itself lives only for one call of ShowHeardMeters.
  QTableWidget* grid_;
};

}  // namespace

// The order of the steps matters. The lamps, the panels and the settings use widgets without null
// tests, so BuildWindow comes before them. TakePackets, StartClick and ClearAll use commands_ui_
// without a test, so none of them may be called from here before it is made. The timer is started
// at the end, and its first tick can come only once the event loop runs.
TKalib::TKalib(QWidget* owner, bool individual, gasverify::VerifyCommands* commands)
    : QWidget(owner, Qt::Window),
      individual_(individual),
      table_(std::make_unique<gasstand::METER_TABLE>()),
      bench_(gasverify::VerifyBench::Hooks{
          [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; },
          [](const std::string& wave) { PlayWaveFile(wave); },
          [](double s) {
            return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(s * 1000)).toString("dd.MM.yyyy HH:mm:ss").toStdString();
          }}) {
  setObjectName("Kalib");
  // An accepted close deletes the window, so nobody may use a pointer to it after that; the
  // destructor takes the global one back.
  setAttribute(Qt::WA_DeleteOnClose);
  gasstand::ClearMeterTable(*table_);
  bench_.SetCommands(commands);
  // The window keeps the pointer beside the bench for the writes it queues itself. It may be null,
  // and pmValToCntClick then sends nothing.
  verify_commands_ = commands;
  bench_.SetIndividual(individual_);
  // The set of place errors belongs to the whole program, so zeroing it here reaches beyond this
  // window and has to be done before the bench is given the set.
  if (individual_) {
    // An individual verification has no bench place errors.
    gasverify::ProgramPlaceErrors().values = {};
  }
  // Given once, by address. PlaceErrorClick, ApplyPlaceSetup and LoadResultFile later change the
  // shared set in place and do not repeat this call.
  bench_.SetPlaceErrors(&gasverify::ProgramPlaceErrors());
  if (ParamsIni) {
    // The log lies beside the ini file: a name such as "bench/params.ini" is cut after its last
    // slash and gives "bench/IrbasMin.log". A name without a slash gives the bare "IrbasMin.log".
    const std::string folder = ParamsIni->FileName();
    const auto slash = folder.find_last_of('/');
    bench_.SetLogPath((slash == std::string::npos ? std::string() : folder.substr(0, slash + 1)) + "IrbasMin.log");
  }
  BuildWindow();
  // SetLamp touches Led, ButtonRaschet and ButtonSave, so this has to follow BuildWindow.
  for (FlowPoint f : {kQmax, kMid, kQmin}) SetLamp(f, kLampOff);
  SetPanelWidth(PanelCnt, 280);
  // A table whose columns grow asks its panel for more room.
  PanelCnt->installEventFilter(this);
  for (QWidget* panel : RunPanel) panel->installEventFilter(this);
  LoadSettings();
  // Comes after LoadSettings, which may have given the meters panel a stored width: the collapse
  // and restore arrows have to match the width now in force.
  LayoutPanels();
  // Loading the settings checks the mode without applying it, so the title, the menus and the
  // corrections panel are brought into line here.
  ShowMode();
  ShowPlaceErrors();
  ShowReferenceVolumes();
  ShowRows();
  // The radio block window's sender also carries the list commands.
  commands_ui_ = new KalibCommands(this, dynamic_cast<gasverify::MeterRadio*>(commands));
  timer_ = new QTimer(this);
  // Five ticks a second for the bench and the run's clock. Timer1Timer slows the ageing of heard
  // meters down to once a second by itself.
  timer_->setInterval(200);
  connect(timer_, &QTimer::timeout, this, [this] { Timer1Timer(); });
  timer_->start();
  last_age_ms_ = NowMs();
}

// The comparison keeps the destruction of another TKalib from clearing the pointer to the open
// one.
TKalib::~TKalib() {
  if (Kalib == this) Kalib = nullptr;
}

// Makes all widgets once, from the constructor. The Show methods and LoadSettings rely on the
// pointers set here, so a widget they use must not be made later or only in one kind of window;
// what an individual window does not need is hidden instead, as the common volume fields are.
void TKalib::BuildWindow() {
  setWindowTitle(U(individual_ ? "Индивидуальная поверка счетчиков" : "Поверка счетчиков"));
  auto* root = new QVBoxLayout(this);
  MainMenu = new QMenuBar(this);
  root->setMenuBar(MainMenu);
  QMenu* file = MainMenu->addMenu(U("Файл"));
  // A named menu item, with its command when it has one.
  const auto named = [this](QMenu* menu, const char* name, const char* caption, std::function<void()> run = {}) {
    QAction* action = menu->addAction(U(caption));
    action->setObjectName(name);
    if (run) connect(action, &QAction::triggered, this, std::move(run));
    return action;
  };
  named(file, "mFastLoad", "Отрыть файл...", [this] { mFastLoadClick(); });
  // The caption stands only until a path is known: LoadSettings and mFastLoadClick put the path
  // itself in its place.
  mLastFile = named(file, "mLastFile", "Последний файл", [this] { mLastFileClick(); });
  named(file, "mSaveFast", "Сохранить файл как...", [this] { mSaveFastClick(); });
  named(file, "pmAuto", "Выполнить автосохранение", [this] { pmAutoClick(); });
  named(file, "mOpenDir", "Открыть папку автосохранения...", [this] { mOpenDirClick(); });
  file->addSeparator();
  named(file, "mExportKlb", "Экспорт нескольких испытаний", [this] { ExportTestsClick(); })
      ->setShortcut(Qt::Key_F5);
  named(file, "mAddGraph", "Добавить график", [this] { AddGraphClick(); })->setShortcut(Qt::Key_F6);
  QMenu* rampa = file->addMenu(U("&Погрешность рампы"));
  rampa->menuAction()->setObjectName("mRampa");
  named(rampa, "mRampaSaveAs", "&Сохранить как...", [this] { RampaSaveAsClick(); });
  named(rampa, "mRampaOpen", "&Открыть...", [this] { RampaOpenClick(); });
  rampa->menuAction()->setVisible(individual_);
  named(file, "mExit", "Выход", [this] { close(); });
  QMenu* settings = MainMenu->addMenu(U("&Настройки"));
  mUseBrelok = named(settings, "mUseBrelok", "Использовать радиобрелок");
  mUseBrelok->setCheckable(true);
  // Switching the key fob off drops the aim and its frame at once. Switching it on aims at nothing
  // yet; that takes a Ctrl+click or right click on a button, a clear, or the next start or end of
  // a run.
  connect(mUseBrelok, &QAction::toggled, this, [this](bool on) {
    if (!on) SetKeyFobTarget(nullptr);
  });
  QMenu* durations = settings->addMenu(U("Длительность поверки"));
  durations->menuAction()->setObjectName("mTime");
  durations->menuAction()->setEnabled(!individual_);
  const char* duration_items[3] = {"Qmax", "0.2 Qmax", "Qmin"};
  const char* duration_names[3] = {"mTimeQmax", "mTime02Qmax", "mTimeQmin"};
  for (int f = 0; f < 3; ++f) {
    QAction* item = durations->addAction(U(duration_items[f]));
    item->setObjectName(duration_names[f]);
    // Kept because the caption of this one item changes with the choice of 0.1 or 0.2 Qmax.
    if (f == kMid) mTimeMid = item;
    const FlowPoint flow = static_cast<FlowPoint>(f);
    connect(item, &QAction::triggered, this, [this, flow] { DurationClick(flow); });
  }
  mSoundBeforeEnd = named(settings, "mSoundBeforeEnd", "Звуковой сигнал перед окончанием поверки");
  mAutoSave = named(settings, "mAutoSave", "Автосохранение результатов");
  mContKalibQmin = named(settings, "mContKalibQmin", "Продлевать режим калибровки при старте Qmin");
  for (QAction* item : {mSoundBeforeEnd, mAutoSave, mContKalibQmin}) item->setCheckable(true);
  mSoundBeforeEnd->setChecked(true);
  // An individual run counts its time up: there is no end to warn of.
  mSoundBeforeEnd->setEnabled(!individual_);
  // The signal comes only when a check changes. The check was set to true above, before this
  // connection, so the bench's own starting value has to agree with it until the settings or the
  // operator change it.
  connect(mSoundBeforeEnd, &QAction::toggled, this, [this](bool on) { bench_.SetSoundBeforeEnd(on); });
  connect(mContKalibQmin, &QAction::toggled, this, [this](bool on) { bench_.SetContinueCalibration(on); });
  settings->addSeparator();
  mPoverka = named(settings, "mPoverka", "Государственная поверка");
  mKalibrovka = named(settings, "mKalibrovka", "Калибровка");
  // The group is exclusive, so checking one mode unchecks the other. That is why
  // IsVerificationMode looks at mPoverka alone.
  auto* modes = new QActionGroup(this);
  for (QAction* item : {mPoverka, mKalibrovka}) {
    item->setCheckable(true);
    modes->addAction(item);
  }
  mPoverka->setChecked(true);
  settings->addSeparator();
  mUse01Qmax = named(settings, "mUse01Qmax", "Средний расход 0.1Qmax");
  mUse02Qmax = named(settings, "mUse02Qmax", "Средний расход 0.2Qmax");
  // Exclusive as well: UseMid01 reads only mUse01Qmax, and one of the two is checked from here on.
  auto* mids = new QActionGroup(this);
  for (QAction* item : {mUse01Qmax, mUse02Qmax}) {
    item->setCheckable(true);
    mids->addAction(item);
  }
  mUse02Qmax->setChecked(true);
  connect(mUse01Qmax, &QAction::triggered, this, [this] { mUse01QmaxClick(); });
  connect(mUse02Qmax, &QAction::triggered, this, [this] { mUse02QmaxClick(); });
  mFirst02Qmax = named(settings, "mFirst02Qmax", "Первый тест 0.2 Qmax", [this] { mFirst02QmaxClick(); });
  mFirst02Qmax->setCheckable(true);
  mFirst02Qmax->setChecked(true);
  mDopusk = named(settings, "mDopusk", "Допустимая погрешность", [this] { mDopuskClick(); });
  settings->addSeparator();
  mAddTabs = named(settings, "mAddTabs", "Дополнительные вкладки", [this] { mAddTabsClick(); });
  mBtnRaschet = named(settings, "mBtnRaschet", "Кнопки \"Расчёт\"", [this] { mBtnRaschetClick(); });
  mPanel = named(settings, "mPanel", "Панель управления", [this] { mPanelClick(); });
  for (QAction* item : {mAddTabs, mBtnRaschet, mPanel}) item->setCheckable(true);
  mPanel->setChecked(true);
  // triggered comes from a user's choice and not from setChecked. Code that sets the mode itself,
  // as the loading of a result file does, has to call ShowMode afterwards.
  connect(mPoverka, &QAction::triggered, this, [this] { mPoverkaClick(); });
  connect(mKalibrovka, &QAction::triggered, this, [this] { mKalibrovkaClick(); });
  file->addSeparator();
  mShortCut = named(file, "mShortCut", "Создать ярлык окна \"Поверка\" на рабочем столе",
                    [this] { mShortCutClick(); });
  mKalibShortCut = named(file, "mKalibShortCut", "Создать ярлык окна \"Калибровка\" на рабочем столе",
                         [this] { mKalibShortCutClick(); });
  QMenu* action = MainMenu->addMenu(U("Действие"));
  MenuAction = action;
  named(action, "mCorrection", "Рассчитать коррекцию", [this] { CorrectionClick(); });
  named(action, "mCorrToCnts", "Записать коррекцию в счетчики", [this] { CorrToCntsClick(); });

  // The top panel: its fields in two rows, so that a narrow window still
  // shows each caption and text whole; the model group and the time panel
  // stand beside both rows.
  auto* top = new QHBoxLayout();
  auto* rows = new QVBoxLayout();
  auto* first_row = new QHBoxLayout();
  auto* second_row = new QHBoxLayout();
  rows->addLayout(first_row);
  rows->addLayout(second_row);
  top->addLayout(rows);
  // add_edit and add_updown hold this pointer by reference. Setting it to second_row further down
  // sends every field made after that into the second row.
  QHBoxLayout* row = first_row;
  auto add_edit = [this, &row](const char* caption, const char* name, const char* text) {
    row->addWidget(new QLabel(U(caption), this));
    auto* edit = new QLineEdit(U(text), this);
    edit->setObjectName(name);
    edit->setMaximumWidth(90);
    row->addWidget(edit);
    return edit;
  };
  auto* clear = new QPushButton(U("Очистить"), this);
  clear->setObjectName("SpeedButtonClear");
  connect(clear, &QPushButton::clicked, this, [this] { SpeedButtonClearClick(); });
  row->addWidget(clear);
  ButtonSave = new QPushButton(U("Сохранить"), this);
  ButtonSave->setObjectName("ButtonSave");
  // AfterLampChange shows it once the lamps of all three flows are on, and hides it again as soon
  // as one goes out.
  ButtonSave->hide();
  connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
  row->addWidget(ButtonSave);
  // The tool button of the menu "Отчет" (the individual report in an
  // individual window).
  auto* protocol = new QPushButton(U("Отчет"), this);
  protocol->setObjectName("ToolButtonProtocol");
  // The button is made before the constructor creates commands_ui_, hence the test inside.
  connect(protocol, &QPushButton::clicked, this, [this] {
    if (commands_ui_) commands_ui_->mProtocolClick();
  });
  row->addWidget(protocol);
  EditCntType = add_edit("Тип:", "EditCntType", "ИРБАС-УВ G4");
  EditCntType->setMaximumWidth(120);
  auto* model = new QGroupBox(U("Модель"), this);
  model->setObjectName("RadioGroupGType");
  auto* model_layout = new QGridLayout(model);
  const char* models[3] = {"G1.6", "G2.5", "G4"};
  for (int i = 0; i < 3; ++i) {
    // Two columns.
    model_layout->addWidget(GType[i] = new QRadioButton(U(models[i]), model), i / 2, i % 2);
    // clicked is silent on setChecked, so SetQmaxValue can mark a model without
    // RadioGroupGTypeClick replacing qmax_ and writing it to the ini file.
    connect(GType[i], &QRadioButton::clicked, this, [this, i] { RadioGroupGTypeClick(i); });
  }
  GType[2]->setChecked(true);
  EditRampa = add_edit("Номер рампы:", "EditRampa", "A");
  SpeedButton2 = new QPushButton(U("..."), this);
  SpeedButton2->setObjectName("SpeedButton2");
  SpeedButton2->setToolTip(U("Загрузить погрешности рампы из файла..."));
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { RampaOpenClick(); });
  row->addWidget(SpeedButton2);
  EditNumber = add_edit("Номер партии:", "EditNumber", "001/09");
  first_row->addStretch();
  row = second_row;
  EditSurname = add_edit("Оператор:", "EditSurname", "");
  // The up-down buttons beside the three condition fields.
  auto add_updown = [this, &row](const char* name, std::function<void(bool)> step) {
    auto* box = new QWidget(this);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (bool up : {true, false}) {
      auto* button = new QToolButton(box);
      button->setObjectName(QString(name) + (up ? "Up" : "Down"));
      button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
      button->setFixedSize(16, 11);
      // `step` and `up` are copied into the handler: one is a parameter and the other a loop
      // variable, and both are gone by the time the button is pressed.
      connect(button, &QToolButton::clicked, this, [step, up] { step(up); });
      layout->addWidget(button);
    }
    row->addWidget(box);
  };
  EditTemp = add_edit("Температура (°C):", "EditTemp", "20,0");
  add_updown("UpDownTemperature", [this](bool up) { UpDownTemperatureClick(up); });
  EditPress = add_edit("Давление (мм):", "EditPress", "740");
  add_updown("UpDownPress", [this](bool up) { UpDownPressClick(up); });
  EditHumidity = add_edit("Влажность (%):", "EditHumidity", "80");
  add_updown("UpDownHum", [this](bool up) { UpDownHumClick(up); });
  second_row->addStretch();
  top->addWidget(model);
  PanelTime = new QWidget(this);
  PanelTime->setObjectName("PanelTime");
  auto* time_layout = new QVBoxLayout(PanelTime);
  time_layout->setContentsMargins(0, 0, 0, 0);
  auto* rest = new QLabel(U(individual_ ? "Время подачи" : "Осталось времени"), PanelTime);
  rest->setObjectName("LabelRest");
  LabelTime = new QLabel(U("00:00"), PanelTime);
  LabelTime->setObjectName("LabelTime");
  QFont big = LabelTime->font();
  big.setPointSize(20);
  big.setBold(true);
  LabelTime->setFont(big);
  time_layout->addWidget(rest);
  time_layout->addWidget(LabelTime);
  // Timer1Timer shows it when the bench has a run time to tell and hides it once the bench is back
  // in state 0.
  PanelTime->hide();
  top->addWidget(PanelTime);
  top->addStretch();
  PanelTop = new QWidget(this);
  PanelTop->setObjectName("PanelTop");
  PanelTop->setLayout(top);
  root->addWidget(PanelTop);
  // Connected after the field has its first text. ShowReferenceVolumes reads the three volume
  // fields and writes labels that are made further down, so it must not be reached while the
  // window is still being built.
  connect(EditTemp, &QLineEdit::textChanged, this, [this] { ShowReferenceVolumes(); });
  KeepTopTextsWhole();

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  root->addWidget(PageControl1, 1);
  auto* page = new QWidget(PageControl1);
  page->setObjectName("TabSheet1");
  PageControl1->addTab(page, U(individual_ ? "Выполнение поверки" : "Выполнение поверки"));
  auto* row_layout = new QHBoxLayout(page);

  auto* meters = new QGroupBox(U("Счетчики"), page);
  meters->setObjectName("PanelCnt");
  PanelCnt = meters;
  auto* meters_layout = new QVBoxLayout(meters);
  {
    auto* images = new QHBoxLayout();
    auto* collapse = new QToolButton(meters);
    collapse->setObjectName("ImageCntCollapse");
    collapse->setArrowType(Qt::LeftArrow);
    collapse->setToolTip(U("Свернуть панель"));
    connect(collapse, &QToolButton::clicked, this, [this] { ImageCntCollapseClick(); });
    auto* restore = new QToolButton(meters);
    restore->setObjectName("ImageCntRestore");
    restore->setArrowType(Qt::RightArrow);
    restore->setToolTip(U("Показать панель"));
    restore->hide();
    connect(restore, &QToolButton::clicked, this, [this] { ImageCntRestoreClick(); });
    images->addWidget(collapse);
    images->addWidget(restore);
    images->addStretch();
    meters_layout->addLayout(images);
    ImageCntCollapse = collapse;
    ImageCntRestore = restore;
  }
  StringGrid1 = MakeGrid(meters, "StringGrid1", 8, {"№", "Сер.ном.", "Т°C", "Объем", "Макс", "Сред", "Мин"});
  meters_layout->addWidget(StringGrid1);
  // Every column of the panels' tables stays in view: the panel widens to
  // its table's columns (KeepPanelsWideForTables).
  foundation::KeepColumnsInView(StringGrid1);
  // With this policy the popup consists of the actions added to the widget, so adding an action to
  // the table is enough to put it in the menu.
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* clear_row = new QAction(U("Очистить строку"), StringGrid1);
  clear_row->setObjectName("pmClrStr");
  connect(clear_row, &QAction::triggered, this, [this] { ClearRowClick(); });
  StringGrid1->addAction(clear_row);
  auto* heard = new QGroupBox(U("Доступны по радио"), meters);
  auto* heard_layout = new QVBoxLayout(heard);
  // Row r of this list stands for record r of the table of heard meters. The click handlers and
  // the painting use the row as the record index without looking up the serial, so the list must
  // not be sorted or filtered on its own.
  StringGridCnt = MakeGrid(heard, "StringGridCnt", 0, {"Сер.ном."});
  StringGridCnt->horizontalHeader()->setVisible(false);
  // A double click sends cellClicked before cellDoubleClicked, so StringGridCntClick runs first.
  // It only selects rows, which does not disturb AddSelectedClick.
  connect(StringGridCnt, &QTableWidget::cellClicked, this, [this] { StringGridCntClick(); });
  connect(StringGridCnt, &QTableWidget::cellDoubleClicked, this, [this] { AddSelectedClick(); });
  StringGridCnt->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* heard_clear = new QAction(U("Очистить"), StringGridCnt);
  heard_clear->setObjectName("pmClear");
  connect(heard_clear, &QAction::triggered, this, [this] { pmClearClick(); });
  StringGridCnt->addAction(heard_clear);
  heard_layout->addWidget(StringGridCnt);
  meters_layout->addWidget(heard);
  auto* range = new QGroupBox(U("Показать"), meters);
  auto* range_layout = new QHBoxLayout(range);
  range_layout->addWidget(new QLabel(U("от "), range));
  // Both ends of the range are read again for each meter packet in IsSerialShown, so no button has
  // to confirm a change.
  EditFrom = new QLineEdit(U("10-01"), range);
  EditFrom->setObjectName("EditFrom");
  range_layout->addWidget(EditFrom);
  range_layout->addWidget(new QLabel(U("до"), range));
  EditTo = new QLineEdit(U("14-00"), range);
  EditTo->setObjectName("EditTo");
  range_layout->addWidget(EditTo);
  meters_layout->addWidget(range);
  auto* buttons = new QHBoxLayout();
  // The names cross here: SpeedButtonUp runs AddSelectedClick for the one selected meter, while
  // SpeedButton1 runs SpeedButtonUpClick, which places the heard meters that have no place yet.
  SpeedButtonUp = new QPushButton(U("Добавить выбранный"), meters);
  SpeedButtonUp->setObjectName("SpeedButtonUp");
  connect(SpeedButtonUp, &QPushButton::clicked, this, [this] { AddSelectedClick(); });
  SpeedButton1 = new QPushButton(U("Добавить все доступные"), meters);
  SpeedButton1->setObjectName("SpeedButton1");
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButtonUpClick(); });
  LabelQCnt = new QLabel(U("0"), meters);
  LabelQCnt->setObjectName("LabelQCnt");
  LabelQCnt->setToolTip(U("Обнаружено счетчиков"));
  LabelQCnt->setStyleSheet("QLabel { background: black; color: yellow; }");
  buttons->addWidget(SpeedButtonUp);
  buttons->addWidget(SpeedButton1);
  buttons->addWidget(LabelQCnt);
  meters_layout->addLayout(buttons);
  row_layout->addWidget(meters, 3);

  const char* panel_names[3] = {"PanelMax", "PanelMid", "PanelMin"};
  const char* grid_names[3] = {"StringGridMax", "StringGridMid", "StringGridMin"};
  const char* edit_names[3] = {"EditQMax", "EditQMid", "EditQMin"};
  const char* edit_texts[3] = {"100", "100", "10"};
  const char* label_names[3] = {"LabelQmax", "LabelQmid", "LabelQmin"};
  const char* start_names[3] = {"ButtonStartMax", "ButtonStartMid", "ButtonStartMin"};
  const char* stop_names[3] = {"ButtonStopMax", "ButtonStopMid", "ButtonStopMin"};
  const char* led_names[3] = {"LedMax", "LedMid", "LedMin"};
  const char* priv_names[3] = {"LabelMaxPriv", "LabelMidPriv", "LabelMinPriv"};
  const char* raschet_names[3] = {"ButtonRaschetMax", "ButtonRaschetMid", "ButtonRaschetMin"};
  // One panel for each flow, with f equal to the FlowPoint value. The handlers capture a constant
  // copy of the flow, because f itself changes with the loop.
  for (int f = 0; f < 3; ++f) {
    auto* panel = new QGroupBox(U(kFlowNames[f]), page);
    panel->setObjectName(panel_names[f]);
    RunPanel[f] = panel;
    auto* layout = new QVBoxLayout(panel);
    Led[f] = new QLabel(panel);
    Led[f]->setObjectName(led_names[f]);
    Led[f]->setFixedSize(14, 14);
    {
      static const char* const kCollapse[3] = {"ImageMaxCollapse", "ImageMidCollapse", "ImageMinCollapse"};
      static const char* const kRestore[3] = {"ImageMaxRestore", "ImageMidRestore", "ImageMinRestore"};
      auto* heads = new QHBoxLayout();
      heads->addWidget(Led[f]);
      heads->addStretch();
      auto* collapse = new QToolButton(panel);
      collapse->setObjectName(kCollapse[f]);
      collapse->setArrowType(Qt::LeftArrow);
      collapse->setToolTip(U("Свернуть панель"));
      auto* restore = new QToolButton(panel);
      restore->setObjectName(kRestore[f]);
      restore->setArrowType(Qt::RightArrow);
      restore->setToolTip(U("Показать панель"));
      restore->hide();
      const FlowPoint point = static_cast<FlowPoint>(f);
      connect(collapse, &QToolButton::clicked, this, [this, point] { RunPanelCollapseClick(point, true); });
      connect(restore, &QToolButton::clicked, this, [this, point] { RunPanelCollapseClick(point, false); });
      heads->addWidget(collapse);
      heads->addWidget(restore);
      RunPanelCollapse[f] = collapse;
      RunPanelRestore[f] = restore;
      layout->addLayout(heads);
    }
    // Column 0 has two meanings: the error of the place in an ordinary window, the typed reference
    // volume in an individual one. Code that writes it has to look at individual_ first, as
    // ShowPlaceErrors does.
    ResultGrid[f] = MakeGrid(panel, grid_names[f], 8,
                             {individual_ ? "Vэт,л" : "% Рмп", "Начало", "Оконч.", "Объем,л", "%"});
    layout->addWidget(ResultGrid[f]);
    foundation::KeepColumnsInView(ResultGrid[f]);
    if (individual_) {
      // Column 0 takes each meter's reference volume in litres as typed.
      const FlowPoint point = static_cast<FlowPoint>(f);
      ResultGrid[f]->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
      // The signal comes for text typed by the operator and also for SetCell, so the references
      // that LoadResultFile puts into column 0 reach the bench by this same path. The columns that
      // ShowRows writes are turned away by the first test.
      connect(ResultGrid[f], &QTableWidget::cellChanged, this, [this, point](int row, int column) {
        if (column != 0 || row < 1 || row > gasverify::kBenchPlaces) return;
        const auto v = foundation::ReadFieldDecimal(CellText(ResultGrid[point], row, 0), 0, 1e6);
        // Text that is no volume gives no reference: no error is computed.
        bench_.Row(row).reference_edit[point] = v ? *v : 0.0;
      });
    }
    if (f == kQmin) {
      ResultGrid[f]->setContextMenuPolicy(Qt::ActionsContextMenu);
      auto* raschet = new QAction(U("Расчет"), ResultGrid[f]);
      raschet->setObjectName("pmRashetMinAdd");
      connect(raschet, &QAction::triggered, this, [this] { pmRashetMinAddClick(); });
      ResultGrid[f]->addAction(raschet);
    }
    if (!individual_) {
      ResultGrid[f]->setContextMenuPolicy(Qt::ActionsContextMenu);
      auto* place = new QAction(U("Погрешность места"), ResultGrid[f]);
      place->setObjectName(QString("pmPogRamp%1").arg(f));
      const FlowPoint point = static_cast<FlowPoint>(f);
      connect(place, &QAction::triggered, this, [this, point] { PlaceErrorClick(point); });
      ResultGrid[f]->addAction(place);
    }
    auto* volume = new QHBoxLayout();
    EditQ[f] = new QLineEdit(U(edit_texts[f]), panel);
    EditQ[f]->setObjectName(edit_names[f]);
    // A change in one volume reduces all three again and hands them to the bench together.
    connect(EditQ[f], &QLineEdit::textChanged, this, [this] { ShowReferenceVolumes(); });
    volume->addWidget(EditQ[f]);
    // The volume passed through the bench is measured at the test
    // temperature: its unit follows the temperature field. The reference
    // volume below it is that volume reduced to 20 °C.
    LabelPriv[f] = new QLabel(U("л"), panel);
    LabelPriv[f]->setObjectName(priv_names[f]);
    volume->addWidget(LabelPriv[f]);
    layout->addLayout(volume);
    LabelQ[f] = new QLabel(U("-"), panel);
    LabelQ[f]->setObjectName(label_names[f]);
    LabelQ[f]->setFrameShape(QFrame::Panel);
    auto* reduced_unit = new QLabel(U(gasverify::ReferenceUnitText(20.0)), panel);
    auto* reduced = new QHBoxLayout();
    reduced->addWidget(LabelQ[f], 1);
    reduced->addWidget(reduced_unit);
    layout->addLayout(reduced);
    if (individual_) {
      // Each place has its own reference volume: the run's common ones and
      // their units are not shown.
      for (QWidget* hidden : {static_cast<QWidget*>(EditQ[f]), static_cast<QWidget*>(LabelPriv[f]),
                              static_cast<QWidget*>(LabelQ[f]), static_cast<QWidget*>(reduced_unit)})
        hidden->hide();
    }
    auto* run = new QHBoxLayout();
    ButtonStart[f] = new QPushButton(U("Запуск"), panel);
    ButtonStart[f]->setObjectName(start_names[f]);
    ButtonStop[f] = new QPushButton(U("Стоп"), panel);
    ButtonStop[f]->setObjectName(stop_names[f]);
    const FlowPoint flow = static_cast<FlowPoint>(f);
    connect(ButtonStart[f], &QPushButton::clicked, this, [this, flow] { StartClick(flow); });
    connect(ButtonStop[f], &QPushButton::clicked, this, [this, flow] { StopClick(flow); });
    // The filter gives the button two things: a right click aims the key fob at it, and the key
    // fob's frame follows it when the layout moves it.
    ButtonStart[f]->installEventFilter(this);
    ButtonStop[f]->installEventFilter(this);
    ButtonRaschet[f] = new QPushButton(U("Расчёт"), panel);
    ButtonRaschet[f]->setObjectName(raschet_names[f]);
    ButtonRaschet[f]->hide();
    if (f == kQmin) connect(ButtonRaschet[f], &QPushButton::clicked, this, [this] { pmRashetMinAddClick(); });
    run->addWidget(ButtonStart[f]);
    run->addWidget(ButtonStop[f]);
    run->addWidget(ButtonRaschet[f]);
    layout->addLayout(run);
    row_layout->addWidget(panel, 2);
  }
  auto* corr = new QGroupBox(U("Корр. %"), page);
  corr->setObjectName("PanelCorr");
  PanelCorr = corr;
  auto* corr_layout = new QVBoxLayout(corr);
  // There is no column for the place number, so column f is simply flow f, and the flow can index
  // the corrections of a row directly.
  StringGridCorr = MakeGrid(corr, "StringGridCorr", 8, {"Макс", "Сред", "Мин"});
  corr_layout->addWidget(StringGridCorr);
  foundation::KeepColumnsInView(StringGridCorr);
  StringGridCorr->setContextMenuPolicy(Qt::ActionsContextMenu);
  const char* corr_items[3] = {"Задать коррекцию Qmax", "Задать коррекцию 0.2 Qmax", "Задать коррекцию Qmin"};
  for (int f = 0; f < 3; ++f) {
    auto* item = new QAction(U(corr_items[f]), StringGridCorr);
    const FlowPoint flow = static_cast<FlowPoint>(f);
    connect(item, &QAction::triggered, this, [this, flow] { CorrChangeClick(flow); });
    StringGridCorr->addAction(item);
  }
  auto* corr_clear = new QAction(U("Удалить "), StringGridCorr);
  connect(corr_clear, &QAction::triggered, this, [this] { CorrClearClick(); });
  StringGridCorr->addAction(corr_clear);
  auto* corr_one = new QAction(U("Записать в счетчик"), StringGridCorr);
  connect(corr_one, &QAction::triggered, this, [this] { CorrToCntClick(); });
  StringGridCorr->addAction(corr_one);
  auto* corr_save = new QAction(U("Сохранить в файл"), StringGridCorr);
  corr_save->setObjectName("pmToFile");
  connect(corr_save, &QAction::triggered, this, [this] {
    if (!bench_.SaveCorrections(CorrectionFile()))
      foundation::MessageBoxText("Не удалось записать файл " + CorrectionFile(), MB_OK | MB_ICONERROR);
  });
  StringGridCorr->addAction(corr_save);
  auto* corr_load = new QAction(U("Загрузить из файла"), StringGridCorr);
  corr_load->setObjectName("pmFromFile");
  connect(corr_load, &QAction::triggered, this, [this] {
    // A missing file is skipped.
    std::string error;
    // Only a file that exists and cannot be taken raises a box. The reader's own text is
    // preferred, and the general one stands in when that text is empty.
    if (std::filesystem::exists(CorrectionFile()) && !bench_.LoadCorrections(CorrectionFile(), &error))
      foundation::MessageBoxText(error.empty() ? "Не удалось прочитать файл " + CorrectionFile() : error,
                                 MB_OK | MB_ICONERROR);
    ShowRows();
  });
  StringGridCorr->addAction(corr_load);
  auto* calc = new QPushButton(U("Рассчитать"), corr);
  calc->setObjectName("ButtonCorrection");
  connect(calc, &QPushButton::clicked, this, [this] { CorrectionClick(); });
  corr_layout->addWidget(calc);
  auto* write = new QPushButton(U("Записать в счётчики"), corr);
  write->setObjectName("ButtonCorrToCnts");
  connect(write, &QPushButton::clicked, this, [this] { CorrToCntsClick(); });
  corr_layout->addWidget(write);
  row_layout->addWidget(corr, 1);

  // "Начало: ", "Окончание: ", "Длительность: " and "Стоп" of a detail page.
  const auto AddRunLabels = [this](QWidget* page, QHBoxLayout* row, FlowPoint flow) {
    static const char* const kSuffix[3] = {"Max", "Mid", "Min"};
    const auto value = [page, row](const std::string& name) {
      auto* label = new QLabel(page);
      label->setObjectName(QString::fromStdString(name));
      label->setMinimumWidth(70);
      row->addWidget(label);
      return label;
    };
    row->addWidget(new QLabel(U("Начало: "), page));
    LabelRunStart[flow] = value(std::string("Label") + kSuffix[flow] + "Start");
    row->addWidget(new QLabel(U("Окончание: "), page));
    LabelRunEnd[flow] = value(std::string("Label") + kSuffix[flow] + "End");
    row->addWidget(new QLabel(U("Длительность: "), page));
    LabelTestLen[flow] = value(std::string("LabelTestLen") + kSuffix[flow]);
    ButtonDetailStop[flow] = new QPushButton(U("Стоп"), page);
    ButtonDetailStop[flow]->setObjectName(QString("ButtonDetailStop") + kSuffix[flow]);
    connect(ButtonDetailStop[flow], &QPushButton::clicked, this, [this, flow] { StopClick(flow); });
    row->addWidget(ButtonDetailStop[flow]);
  };
  const char* detail_pages[2] = {"TabSheetQmax", "TabSheet02Qmax"};
  const char* detail_titles[2] = {"Подробно QMax", "Подробно 0.2 Qmax"};
  const char* detail_grids[2] = {"StringGridAddQmax", "StringGridAddQmid"};
  const char* flow_labels[2] = {"Label1RashodQmax", "Label1RashodQmid"};
  // Here f is 0 for Qmax and 1 for the middle flow. Qmin has more columns and a page of its own
  // further down, which is why StringGridAdd has no table for it.
  for (int f = 0; f < 2; ++f) {
    auto* detail_page = new QWidget(PageControl1);
    detail_page->setObjectName(detail_pages[f]);
    if (f == kMid) TabSheetQmid = detail_page;
    else TabSheetQmax = detail_page;
    PageControl1->addTab(detail_page, U(detail_titles[f]));
    auto* detail_layout = new QVBoxLayout(detail_page);
    StringGridAdd[f] = MakeGrid(detail_page, detail_grids[f], 8,
                                {"№", "%Кор", "Объем,м3", "Т°C", "Объем,м3", "Т°C", "Импульсов",
                                 f == 0 ? "Частота, Гц" : "Частота,Гц", "Объем,л", "Время Теста", "Ошибка %"});
    detail_layout->addWidget(StringGridAdd[f]);
    auto* flow_row = new QHBoxLayout();
    AddRunLabels(detail_page, flow_row, static_cast<FlowPoint>(f));
    flow_row->addWidget(new QLabel(U("Расход: "), detail_page));
    LabelRashod[f] = new QLabel(detail_page);
    LabelRashod[f]->setObjectName(flow_labels[f]);
    flow_row->addWidget(LabelRashod[f]);
    flow_row->addStretch();
    detail_layout->addLayout(flow_row);
    for (int r = 1; r <= 7; ++r) SetCell(StringGridAdd[f], r, 0, std::to_string(r));
  }
  auto* qmin_page = new QWidget(PageControl1);
  qmin_page->setObjectName("TabSheetQmin");
  TabSheetQmin = qmin_page;
  PageControl1->addTab(qmin_page, U("Подробно Qmin"));
  auto* qmin_layout = new QVBoxLayout(qmin_page);
  // Two columns are used by number elsewhere. Column 16 is the refined volume, set by
  // pmNewValClick and sent by pmValToCntClick; column 17 is the error, drawn by AddGraphClick. A
  // column put in before them would shift both.
  StringGridAddQmin = MakeGrid(qmin_page, "StringGridAddQmin", 8,
                               {"№", "%Кор", "Объем,м3", "Т°C", "Объем,м3", "Т°C", "Объем,м3", "Т°C", "Импульсов",
                                "Вр.Имп.", "Объем,л", "Вр.Теста", "Нед.Сек", "Вес Имп,л/имп", "Ср.Вр.Имп",
                                "Добавка,л", "Нов.Объем,л", "Ошибка %"});
  auto* qmin_times = new QHBoxLayout();
  AddRunLabels(qmin_page, qmin_times, gasverify::kQmin);
  qmin_times->addWidget(new QLabel(U("Расход: "), qmin_page));
  LabelRashod[gasverify::kQmin] = new QLabel(qmin_page);
  LabelRashod[gasverify::kQmin]->setObjectName("Label1RashodQmin");
  qmin_times->addWidget(LabelRashod[gasverify::kQmin]);
  qmin_times->addStretch();
  qmin_layout->addLayout(qmin_times);
  qmin_layout->addWidget(StringGridAddQmin);
  // Its columns start at what their heads need (stored widths follow).
  foundation::ColumnsFromContents(StringGridAddQmin);
  foundation::KeepColumnsInView(StringGridAddQmin);
  connect(StringGridAddQmin, &QTableWidget::cellClicked, this, [this](int row, int) { StringGridAddQminClick(row); });
  StringGridAddQmin->setContextMenuPolicy(Qt::ActionsContextMenu);
  const auto qmin_item = [this](const char* name, const char* caption, void (TKalib::*run)()) {
    auto* a = new QAction(U(caption), StringGridAddQmin);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
    StringGridAddQmin->addAction(a);
    return a;
  };
  pmNewVal = qmin_item("pmNewVal", "Задать уточненное значение", &TKalib::pmNewValClick);
  pmValToCnt = qmin_item("pmValToCnt", "Записать уточненное значение в счетчик", &TKalib::pmValToCntClick);
  pmRaschetPlain = qmin_item("pmRaschetPlain", "Расчет без старт-стопной коррекции", &TKalib::RecomputeQminPlainClick);
  pmRaschetPlain->setVisible(false);
  PageControl2 = new QTabWidget(qmin_page);
  PageControl2->setObjectName("PageControl2");
  // The table of place r sits in tab r - 1, so place 3 is tab 2. StringGridAddQminClick and the
  // two popup commands depend on this shift.
  for (int r = 1; r <= gasverify::kBenchPlaces; ++r) {
    const std::string name = "StringGridPacketMin" + std::to_string(r);
    StringGridPacketMin[r] = MakeGrid(PageControl2, name.c_str(), 0,
                                      {"№", "Время пакета", "Счетчик/Время", "Имп (сек)", "Добавка", "Номер импульса",
                                       "Примечание"});
    PageControl2->addTab(StringGridPacketMin[r], U("Счетчик " + std::to_string(r)));
    StringGridPacketMin[r]->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* to_start = new QAction(U("Перейти к началу"), StringGridPacketMin[r]);
    connect(to_start, &QAction::triggered, this, [this] { pmToStartClick(); });
    auto* to_last = new QAction(U("Перейти к последнему пакету"), StringGridPacketMin[r]);
    connect(to_last, &QAction::triggered, this, [this] { pmToLastPacketClick(); });
    StringGridPacketMin[r]->addAction(to_start);
    StringGridPacketMin[r]->addAction(to_last);
  }
  qmin_layout->addWidget(PageControl2);

  // The Qmax and middle-flow detail tables, the packet tables and the list
  // of meters heard paint each cell from its look at every paint (the
  // place's meter, the cell's text, the heard meter's lifetime and pending
  // serial, the selection).
  for (QTableWidget* grid : StringGridAdd)
    grid->setItemDelegate(new CellLookDelegate(
        grid,
        [this](const QModelIndex& index, bool selected) {
          const int row = index.row();
          // A place counts as taken by its serial text, the same test that ShowRows uses for its
          // own colouring, so the two agree.
          const bool placed = row >= 1 && row <= gasverify::kBenchPlaces && !bench_.Row(row).serial_text.empty();
          return gasverify::DetailCellLook(row, index.column(), placed, selected);
        },
        true));
  for (int r = 1; r <= gasverify::kBenchPlaces; ++r)
    StringGridPacketMin[r]->setItemDelegate(new CellLookDelegate(
        StringGridPacketMin[r],
        [](const QModelIndex& index, bool selected) {
          // The table's rows start with the first packet (its titles stand
          // in the header).
          return gasverify::PacketCellLook(index.row() + 1, index.data().toString().toStdString(), selected);
        },
        true));
  StringGridCnt->setItemDelegate(new CellLookDelegate(
      StringGridCnt,
      [this](const QModelIndex& index, bool selected) {
        const int row = index.row();
        const bool has_text = !index.data().toString().isEmpty();
        // A row beyond the table has no record behind it. It is painted as a meter with the
        // lifetime kMeterLifetime and no pending serial rather than read out of bounds.
        if (row < 0 || row >= gasstand::kMeterTableSize) return gasverify::HeardMeterLook(has_text, selected, gasstand::kMeterLifetime, false);
        const gasstand::METER_RECORD& record = table_->Records[row];
        return gasverify::HeardMeterLook(has_text, selected, record.Lifetime, record.ReplacementSerial != 0);
      },
      false));

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusFile = new QLabel(StatusBar1);
  StatusFile->setObjectName("StatusFile");
  StatusBar1->addWidget(StatusFile, 1);
  StatusText = new QLabel(StatusBar1);
  StatusText->setObjectName("StatusText");
  StatusBar1->addWidget(StatusText, 1);
  root->addWidget(StatusBar1);
  for (int r = 1; r <= 7; ++r) {
    SetCell(StringGrid1, r, 0, std::to_string(r));
    SetCell(StringGridAddQmin, r, 0, std::to_string(r));
  }
  resize(1280, 720);
}

// Called when the fields are made and again when LoadSettings has filled them, because a stored
// text can be longer than the built-in one.
void TKalib::KeepTopTextsWhole() {
  for (QLineEdit* edit : {EditCntType, EditRampa, EditNumber, EditSurname, EditTemp, EditPress, EditHumidity})
    foundation::KeepEditTextWhole(edit);
}

// Most fields fall back to the text they already show when their key is missing. Without an ini
// file the window keeps its built-in values and nothing is read.
void TKalib::LoadSettings() {
  if (!ParamsIni) return;
  const TFastIniFile& ini = *ParamsIni;
  foundation::LoadForm(ini, kKalibSection, this);
  const char* q_keys[3] = {"QMax", "QMax02", "QMin"};
  for (int f = 0; f < 3; ++f) EditQ[f]->setText(U(ini.ReadString(kKalibSection, q_keys[f], EditQ[f]->text().toStdString())));
  // The numbers of the bench: a damaged one keeps what the window shows and
  // is reported naming the file's line.
  foundation::SavedFileCheck check(ini.FileName(), ini.ToFileBytes());
  // The numbers are read into copies and taken over only if both readers succeed. One damaged
  // number thus leaves the place errors, durations, poles, Qmax value and key fob number all as
  // they were, not half of them new. After a failed place section the bench numbers are not read
  // at all.
  gasverify::PlaceSetup setup = PlaceSetupShown();
  gasverify::BenchNumbers bench;
  for (int place = 1; place <= gasverify::kBenchPlaces; ++place)
    bench.poles[static_cast<size_t>(place)] = bench_.Poles(place);
  // The individual window keeps the program's place errors.
  const bool bench_read = gasverify::ApplyPlaceSection(ini, kKalibSection, !individual_, setup, &check) &&
                          gasverify::ReadBenchNumbers(ini, kKalibSection, bench, &check);
  if (bench_read) ApplyPlaceSetup(setup);
  EditTemp->setText(U(ini.ReadString(kKalibSection, "Temp", EditTemp->text().toStdString())));
  EditPress->setText(U(ini.ReadString(kKalibSection, "Press", "740")));
  EditNumber->setText(U(ini.ReadString(kKalibSection, "Number", EditNumber->text().toStdString())));
  EditSurname->setText(U(ini.ReadString(kKalibSection, "Operator", "")));
  EditHumidity->setText(U(ini.ReadString(kKalibSection, "Humidity", EditHumidity->text().toStdString())));
  EditCntType->setText(U(ini.ReadString(kKalibSection, "CntType", EditCntType->text().toStdString())));
  KeepTopTextsWhole();
  // Chooses the order in which the key fob is led through the runs: true starts with the middle
  // flow, false with Qmax.
  first_mid_ = ini.ReadBool(kKalibSection, "First02Qmax", true);
  mFirst02Qmax->setChecked(first_mid_);
  gasverify::ReadTolerances(ini, kKalibSection, tolerances_);
  const bool verification = ini.ReadBool(kKalibSection, "Poverka", true);
  (verification ? mPoverka : mKalibrovka)->setChecked(true);
  // Has to come before the 0.1 Qmax choice on the next line: SetQmaxValue checks 0.2 Qmax on its
  // way, and in the other order the stored 0.1 would be lost.
  SetQmaxValue(bench_read ? bench.qmax_value : qmax_);
  if (ini.ReadBool(kKalibSection, "Use01Qmax", false)) mUse01QmaxClick();
  // A number of 0 means that a packet from any fob is accepted, see KeyFobPacket.
  if (bench_read) key_fob_number_ = bench.key_fob;
  mUseBrelok->setChecked(ini.ReadBool(kKalibSection, "UseBrelok", false));
  // Checking the item aims at nothing, so the first start button is aimed at here. The layout has
  // not placed the buttons yet; eventFilter moves the frame when it does.
  if (mUseBrelok->isChecked()) ArmFirstStart();
  EditFrom->setText(U(ini.ReadString(kKalibSection, "From", EditFrom->text().toStdString())));
  mSoundBeforeEnd->setChecked(ini.ReadBool(kKalibSection, "SoundBeforeEnd", true));
  // An individual window saves only when told.
  mAutoSave->setChecked(!individual_ && ini.ReadBool(kKalibSection, "AutoSave", true));
  // In an individual window the item is off and cannot be switched on, so AutoSaveWhenComplete
  // does nothing there.
  mAutoSave->setEnabled(!individual_);
  mContKalibQmin->setChecked(ini.ReadBool(kKalibSection, "ContKalibQmin", false));
  last_file_ = ini.ReadString(kKalibSection, "LastFile", "");
  report_dir_ = ini.ReadString(kKalibSection, "ReportDir", QDir::currentPath().toStdString());
  mAddTabs->setChecked(ini.ReadBool(kKalibSection, "AddTabs", false));
  mBtnRaschet->setChecked(ini.ReadBool(kKalibSection, "BtnRaschet", false));
  {
    // A stored width outside 16..4000 gives 280. A value of 16 is the collapsed panel and is kept;
    // anything above that is raised by SetPanelWidth to what the panel needs.
    const int width = ini.ReadInteger(kKalibSection, "PanelCnt", 280);
    SetPanelWidth(PanelCnt, width >= 16 && width <= 4000 ? width : 280);
  }
  if (!last_file_.empty()) mLastFile->setText(U(last_file_));
  EditTo->setText(U(ini.ReadString(kKalibSection, "To", EditTo->text().toStdString())));
  // The poles of each place (1..6).
  if (bench_read)
    for (int place = 1; place <= gasverify::kBenchPlaces; ++place) bench_.SetPoles(place, bench.poles[static_cast<size_t>(place)]);
  // Reported after the fields have been filled, so the box opens over a window that already holds
  // its values.
  if (!check.ok()) foundation::MessageBoxText(check.error(), MB_OK | MB_ICONERROR);
  // The column widths of the Qmin detail table; a stored 0 keeps the
  // column's width (taken, it would hide the column).
  for (int c = 0; c < StringGridAddQmin->columnCount(); ++c) {
    const int width = ini.ReadInteger(kKalibSection, "AddColWidth" + std::to_string(c), 0);
    if (width > 0 && width <= 2000) StringGridAddQmin->setColumnWidth(c, width);
  }
}

// Called from closeEvent once the close is certain. The choices of detail tabs and "Расчёт"
// buttons are missing here because their click handlers write them at once.
void TKalib::StoreSettings() {
  if (!ParamsIni) return;
  TFastIniFile& ini = *ParamsIni;
  foundation::StoreForm(ini, kKalibSection, this);
  const char* q_keys[3] = {"QMax", "QMax02", "QMin"};
  for (int f = 0; f < 3; ++f) ini.WriteString(kKalibSection, q_keys[f], EditQ[f]->text().toStdString());
  const char* time_keys[3] = {"TimeQmax", "Time02Qmax", "TimeQmin"};
  for (int f = 0; f < 3; ++f) ini.WriteInteger(kKalibSection, time_keys[f], durations_[f]);
  ini.WriteString(kKalibSection, "Rampa", EditRampa->text().toStdString());
  ini.WriteString(kKalibSection, "Temp", EditTemp->text().toStdString());
  ini.WriteString(kKalibSection, "Press", EditPress->text().toStdString());
  ini.WriteString(kKalibSection, "Number", EditNumber->text().toStdString());
  ini.WriteString(kKalibSection, "Operator", EditSurname->text().toStdString());
  ini.WriteString(kKalibSection, "Humidity", EditHumidity->text().toStdString());
  ini.WriteString(kKalibSection, "CntType", EditCntType->text().toStdString());
  ini.WriteBool(kKalibSection, "UseBrelok", mUseBrelok->isChecked());
  ini.WriteBool(kKalibSection, "First02Qmax", first_mid_);
  ini.WriteBool(kKalibSection, "Poverka", IsVerificationMode());
  ini.WriteBool(kKalibSection, "Use01Qmax", UseMid01());
  // Written by RadioGroupGTypeClick too, but qmax_ can also come from a loaded result file, and
  // then only this line stores it.
  ini.WriteFloat(kKalibSection, "QmaxValue", qmax_);
  gasverify::WriteTolerances(ini, kKalibSection, tolerances_);
  ini.WriteString(kKalibSection, "From", EditFrom->text().toStdString());
  ini.WriteBool(kKalibSection, "SoundBeforeEnd", mSoundBeforeEnd->isChecked());
  // The individual window's automatic saving is always off: it keeps the
  // ordinary window's choice.
  if (!individual_) ini.WriteBool(kKalibSection, "AutoSave", mAutoSave->isChecked());
  ini.WriteBool(kKalibSection, "ContKalibQmin", mContKalibQmin->isChecked());
  ini.WriteString(kKalibSection, "LastFile", last_file_);
  ini.WriteString(kKalibSection, "ReportDir", report_dir_);
  ini.WriteInteger(kKalibSection, "PanelCnt", PanelCnt->width());
  ini.WriteString(kKalibSection, "To", EditTo->text().toStdString());
  for (int place = 1; place <= gasverify::kBenchPlaces; ++place)
    ini.WriteInteger(kKalibSection, "Polus" + std::to_string(place), bench_.Poles(place));
  for (int c = 0; c < StringGridAddQmin->columnCount(); ++c)
    ini.WriteInteger(kKalibSection, "AddColWidth" + std::to_string(c), StringGridAddQmin->columnWidth(c));
  // An individual window runs with zeroed place errors. Writing them would wipe the errors stored
  // by the ordinary window.
  if (!individual_) {
    const auto& errors = gasverify::ProgramPlaceErrors();
    for (int place = 1; place <= gasverify::kBenchPlaces; ++place)
      for (FlowPoint flow : {kQmax, kMid, kQmin})
        ini.WriteString(kKalibSection, gasverify::PlaceKey(flow, place), gasverify::PlaceErrorText(errors.values[flow][place]));
  }
}

// Nothing is stored or stopped before the operator has answered. If the question about unsaved
// results is cancelled, the event is ignored and the window goes on with its timer running.
void TKalib::closeEvent(QCloseEvent* event) {
  if (!ConfirmUnsavedResults()) {
    event->ignore();
    return;
  }
  StoreSettings();
  timer_->stop();
  QWidget::closeEvent(event);
  // Ctrl held at closing closes the radio block window too.
  if ((QApplication::keyboardModifiers() & Qt::ControlModifier) && parentWidget())
    QMetaObject::invokeMethod(parentWidget(), [owner = QPointer<QWidget>(parentWidget())] {
      // The call is queued so that this close finishes first. Its context is the owner and not
      // this window, which may be deleted by then, and the QPointer is null if the owner has gone
      // in the meantime.
      if (owner) owner->close();
    }, Qt::QueuedConnection);
}

// Brings everything that depends on the mode into line with the checked menu item: corrections,
// action menu, detail tabs and titles. It only reads the mode and may be called repeatedly.
void TKalib::ShowMode() {
  const bool verification = IsVerificationMode();
  ShowDetailTabs(!verification && mAddTabs->isChecked());
  PanelCorr->setVisible(!verification);
  MenuAction->menuAction()->setVisible(!verification);
  // The item is found by its caption, so the text here and the one the item was made with have to
  // stay exactly the same.
  for (QAction* item : findChildren<QAction*>())
    if (item->text() == U("Ожидаемые погрешности")) item->setVisible(!verification);
  if (individual_)
    setWindowTitle(U(verification ? "Индивидуальная поверка счетчиков" : "Индивидуальная калибровка счетчиков"));
  else
    setWindowTitle(U(verification ? "Поверка счетчиков" : "Калибровка счетчиков"));
  PageControl1->setTabText(0, U(verification ? "Выполнение поверки" : "Выполнение калибровки"));
}

void TKalib::mPoverkaClick() {
  mPoverka->setChecked(true);
  ShowMode();
}

void TKalib::mKalibrovkaClick() {
  mKalibrovka->setChecked(true);
  ShowMode();
}

// The tabs are made invisible rather than removed, so indexOf keeps finding them and the indexes
// of the other tabs do not move.
void TKalib::ShowDetailTabs(bool shown) {
  for (QWidget* tab : {TabSheetQmax, TabSheetQmid, TabSheetQmin})
    PageControl1->setTabVisible(PageControl1->indexOf(tab), shown);
}

// Written and saved at the click, not at closing, so the choice holds even if the window is never
// closed properly.
void TKalib::mAddTabsClick() {
  if (ParamsIni) {
    ParamsIni->WriteBool(kKalibSection, "AddTabs", mAddTabs->isChecked());
    ParamsIni->Save();
  }
  ShowDetailTabs(mAddTabs->isChecked());
}

void TKalib::mBtnRaschetClick() {
  if (ParamsIni) {
    ParamsIni->WriteBool(kKalibSection, "BtnRaschet", mBtnRaschet->isChecked());
    ParamsIni->Save();
  }
  // Same rule as in SetLamp: the button belongs to a run whose lamp is on, and an individual
  // window shows it without asking the menu item. A change of the rule has to be made in both
  // methods.
  const bool follow = mBtnRaschet->isChecked() || individual_;
  for (FlowPoint f : {kQmax, kMid, kQmin}) ButtonRaschet[f]->setVisible(follow && lamp_[f] == kLampOn);
}

void TKalib::mPanelClick() { PanelTop->setVisible(mPanel->isChecked()); }

void TKalib::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutPanels();
}

// First gives narrowed panels their room back if the window can hold all of them, then shows on
// each panel the arrow that fits its state. It runs at construction and at every resize.
void TKalib::LayoutPanels() {
  static constexpr int kMetersWidth = 280;
  static constexpr int kFull[3] = {272, 280, 272};
  // setFixedWidth sets the maximum as well, so the maximum tells a collapsed panel even before the
  // layout has given it its new size; width() would still be the old one.
  const auto collapsed = [](const QWidget* panel) { return panel->maximumWidth() <= 16; };
  // A window wide enough to hold every panel at its full width gives the
  // collapsed ones their widths back; the room they take is at most what
  // each adds to the window's narrowest width.
  int wide = minimumSizeHint().width();
  // Any width below 280 counts for the meters panel, not only 16, because its width is stored in
  // the ini file and can lie in between.
  if (PanelCnt->maximumWidth() < kMetersWidth)
    wide += std::max(kMetersWidth, PanelCnt->minimumSizeHint().width()) - PanelCnt->maximumWidth();
  for (int f = 0; f < 3; ++f)
    if (collapsed(RunPanel[f]))
      wide += std::max(kFull[f], RunPanel[f]->minimumSizeHint().width()) - RunPanel[f]->maximumWidth();
  if (width() >= wide) {
    if (PanelCnt->maximumWidth() < kMetersWidth) SetPanelWidth(PanelCnt, kMetersWidth);
    for (int f = 0; f < 3; ++f)
      if (collapsed(RunPanel[f])) SetPanelWidth(RunPanel[f], kFull[f]);
  }
  // Each panel offers the arrow that changes it: a window never gets
  // narrower than its panels, so the arrows stay for a screen too narrow
  // for the window.
  const bool meters_full = PanelCnt->maximumWidth() >= kMetersWidth;
  ImageCntCollapse->setVisible(meters_full);
  ImageCntRestore->setVisible(!meters_full);
  for (int f = 0; f < 3; ++f) {
    RunPanelCollapse[f]->setVisible(!collapsed(RunPanel[f]));
    RunPanelRestore[f]->setVisible(collapsed(RunPanel[f]));
  }
}

void TKalib::KeepPanelsWideForTables() {
  // A panel of a fixed width (not collapsed) is never narrower than its
  // table's columns need: a column behind the scroll bar is one the
  // operator does not see.
  for (QWidget* panel : {static_cast<QWidget*>(PanelCnt), static_cast<QWidget*>(RunPanel[0]),
                         static_cast<QWidget*>(RunPanel[1]), static_cast<QWidget*>(RunPanel[2])}) {
    // A minimum that differs from the maximum means the width was never fixed, and the layout is
    // free to choose it. A run panel is in that state until it is collapsed and restored for the
    // first time.
    if (panel->maximumWidth() <= 16 || panel->minimumWidth() != panel->maximumWidth()) continue;
    // Handing over the present width is enough, since SetPanelWidth raises it to the minimum hint.
    // A panel already wide enough is not touched, so it does not ask for another layout round.
    if (panel->maximumWidth() < panel->minimumSizeHint().width()) SetPanelWidth(panel, panel->maximumWidth());
  }
}

// The panel stays collapsed only while room is short: the next resize runs LayoutPanels, which
// widens it again if the window can hold all panels.
void TKalib::ImageCntCollapseClick() {
  PanelCnt->setFixedWidth(16);
  ImageCntCollapse->hide();
  ImageCntRestore->show();
}

void TKalib::ImageCntRestoreClick() {
  SetPanelWidth(PanelCnt, 280);
  ImageCntRestore->hide();
  ImageCntCollapse->show();
}

// The argument names the kind of window to open. An individual window's has one more i after the
// dash, -iirbaspov beside -irbaspov, and the calibration shortcut follows the same pattern.
void TKalib::mShortCutClick() {
  if (!KalibShortcutService) return;
  if (individual_) KalibShortcutService("Индивидуальная поверка", " -iirbaspov");
  else KalibShortcutService("Поверка", " -irbaspov");
}

void TKalib::mKalibShortCutClick() {
  if (!KalibShortcutService) return;
  if (individual_) KalibShortcutService("Индивидуальная калибровка", " -ikalib");
  else KalibShortcutService("Калибровка", " -kalib");
}

void TKalib::ShowStatus(const std::string& text) { StatusText->setText(U(text)); }

// Collects what is in force now. It is both the content of a saved .rmp file and the starting
// point that a loaded file or the ini section is read over.
gasverify::PlaceSetup TKalib::PlaceSetupShown() const {
  gasverify::PlaceSetup setup;
  setup.errors = gasverify::ProgramPlaceErrors();
  setup.durations = durations_;
  setup.rampa = EditRampa->text().toStdString();
  return setup;
}

// Puts a whole setup in force. The bench is told its durations separately, so a change of
// durations_ has to be followed by SetDurations; the place errors change for the whole program.
void TKalib::ApplyPlaceSetup(const gasverify::PlaceSetup& setup) {
  gasverify::ProgramPlaceErrors() = setup.errors;
  durations_ = setup.durations;
  bench_.SetDurations(durations_);
  EditRampa->setText(U(setup.rampa));
  ShowPlaceErrors();
}

void TKalib::ShowPlaceErrors() {
  // In an individual window column 0 holds the volumes typed by the operator, and writing place
  // errors there would overwrite them and, through cellChanged, the bench's references too.
  if (individual_) return;
  const auto& errors = gasverify::ProgramPlaceErrors();
  for (int f = 0; f < 3; ++f)
    for (int place = 1; place <= gasverify::kBenchPlaces; ++place)
      SetCell(ResultGrid[f], place, 0, gasverify::PlaceErrorText(errors.values[f][place]));
}

// Reduces the three typed volumes by the typed temperature, shows them and hands them to the
// bench. It runs at each change of a field, and again before a start and before a recompute, so
// that the bench works with what the fields say at that moment.
void TKalib::ShowReferenceVolumes() {
  const std::array<std::string, 3> nominal{EditQ[0]->text().toStdString(), EditQ[1]->text().toStdString(),
                                           EditQ[2]->text().toStdString()};
  const auto reduced = gasverify::ReducedVolumes(EditTemp->text().toStdString(), nominal);
  for (int f = 0; f < 3; ++f) {
    // A volume or temperature that is no number gives no reference: the
    // run computes no error rather than one against a wrong volume.
    LabelQ[f]->setText(reduced[f] ? U(FormatFloat2(static_cast<float>(*reduced[f]))) : U("-"));
  }
  // A temperature that is no number in -273..1000 leaves the plain unit without a temperature.
  const auto t = foundation::ReadFieldDecimal(EditTemp->text().toStdString(), -273.0, 1000.0);
  for (int f = 0; f < 3; ++f) LabelPriv[f]->setText(t ? U(gasverify::ReferenceUnitText(*t)) : U("л"));
  // A volume that could not be reduced goes over as 0, the value that stands for no reference in
  // the individual grids as well.
  bench_.SetReferenceVolumes(reduced[0].value_or(0.0), reduced[1].value_or(0.0), reduced[2].value_or(0.0));
}

bool TKalib::IsVerificationMode() const { return mPoverka->isChecked(); }

bool TKalib::UseMid01() const { return mUse01Qmax->isChecked(); }

// Also sets the middle flow back to 0.2 Qmax, so a caller that wants 0.1 has to choose it
// afterwards. Nothing is written to the ini file here.
void TKalib::SetQmaxValue(double qmax) {
  qmax_ = qmax;
  mUse02QmaxClick();
  GType[gasverify::ModelItemOfQmax(qmax)]->setChecked(true);
}

void TKalib::RadioGroupGTypeClick(int item) {
  qmax_ = gasverify::QmaxOfModelItem(item);
  // Kept at once: the model belongs to the bench, not to one session.
  if (ParamsIni) {
    ParamsIni->WriteFloat(kKalibSection, "QmaxValue", qmax_);
    ParamsIni->Save();
  }
}

void TKalib::mUse01QmaxClick() {
  mUse01Qmax->setChecked(true);
  ShowMidFlowCaptions();
}

void TKalib::mUse02QmaxClick() {
  mUse02Qmax->setChecked(true);
  ShowMidFlowCaptions();
}

// The run panel, the detail tab and the duration menu item all carry the middle flow's name, so
// the three captions change together.
void TKalib::ShowMidFlowCaptions() {
  const bool use01 = UseMid01();
  RunPanel[kMid]->setTitle(U(gasverify::MidFlowCaption(use01)));
  PageControl1->setTabText(PageControl1->indexOf(TabSheetQmid), U(gasverify::MidFlowDetailCaption(use01)));
  mTimeMid->setText(U(gasverify::MidFlowCaption(use01)));
}

void TKalib::mFirst02QmaxClick() { first_mid_ = mFirst02Qmax->isChecked(); }

void TKalib::mDopuskClick() {
  TFGazCor dialog(this);
  dialog.setWindowTitle(U("Допустимые погрешности"));
  dialog.GroupBoxQmin->setTitle(U("На минимальном расходе"));
  dialog.GroupBoxQmid->setTitle(U("На среднем расходе"));
  dialog.GroupBoxQmax->setTitle(U("На максимальном расходе"));
  // A reference to the set of the current mode. Verification and calibration have separate
  // tolerances, and the other set is not changed by this dialog.
  gasverify::ToleranceSet& set = tolerances_.Of(IsVerificationMode());
  dialog.EditMin->setText(U(FormatFloat2(static_cast<float>(set.qmin))));
  dialog.EditMid->setText(U(FormatFloat2(static_cast<float>(set.mid))));
  dialog.EditMax->setText(U(FormatFloat2(static_cast<float>(set.qmax))));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const std::string texts[3] = {dialog.EditMin->text().toStdString(), dialog.EditMid->text().toStdString(),
                                dialog.EditMax->text().toStdString()};
  // All three texts are checked before any is stored, so a slip in the last field cannot leave two
  // new limits beside an old one.
  double values[3];
  for (int i = 0; i < 3; ++i) {
    const auto v = foundation::ReadFieldDecimal(texts[i], 0, gasverify::kMaxTolerance);
    // A permitted error that is no number is refused with its range: the
    // set stays as it was rather than becoming 0 and failing every meter.
    if (!v) {
      foundation::MessageBoxText(foundation::FieldRangeMessage(texts[i], 0, gasverify::kMaxTolerance, 2),
                                 MB_OK | MB_ICONWARNING);
      return;
    }
    values[i] = *v;
  }
  set.qmin = values[0];
  set.mid = values[1];
  set.qmax = values[2];
  // The pink marking of errors depends on these limits, so finished results are painted again.
  ShowRows();
}

void TKalib::UpDownTemperatureClick(bool up) {
  // The new text sends textChanged, which reduces the volumes again; no further call is needed
  // here. The steps for pressure and humidity have no such effect.
  EditTemp->setText(U(gasverify::StepTemperature(EditTemp->text().toStdString(), up)));
}

void TKalib::UpDownPressClick(bool up) {
  EditPress->setText(U(gasverify::StepPressure(EditPress->text().toStdString(), up)));
}

void TKalib::UpDownHumClick(bool up) {
  EditHumidity->setText(U(gasverify::StepHumidity(EditHumidity->text().toStdString(), up)));
}

// A lamp is more than a picture: kLampOn marks a flow as having results, and the three lamps
// together decide whether the save button is shown and whether the automatic saving may run.
void TKalib::SetLamp(FlowPoint flow, int colour) {
  lamp_[flow] = colour;
  const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  Led[flow]->setStyleSheet(QString("QLabel { background: %1; border: 1px solid gray; border-radius: 7px; }").arg(c.name()));
  // The run's "Расчёт" follows its lamp in the individual window.
  if (individual_ || (mBtnRaschet && mBtnRaschet->isChecked())) ButtonRaschet[flow]->setVisible(colour == kLampOn);
  AfterLampChange();
}

bool TKalib::AllLampsOn() const {
  return lamp_[kQmax] == kLampOn && lamp_[kMid] == kLampOn && lamp_[kQmin] == kLampOn;
}

// Calling the results saved also puts the three lamps out. That hides the save button and keeps
// AutoSaveWhenComplete from writing the same results again until all lamps are lit anew. Setting
// true leaves the lamps alone.
void TKalib::SetResultsModified(bool modified) {
  results_modified_ = modified;
  if (!modified)
    for (FlowPoint f : {kQmax, kMid, kQmin}) SetLamp(f, kLampOff);
}

void TKalib::AfterLampChange() { ButtonSave->setVisible(AllLampsOn()); }

// Returns false only when the operator cancels, and the caller then has to stop before it changes
// anything. OK runs the automatic save first; any other answer goes on without it. On true the
// results no longer count as modified and the lamps are out.
bool TKalib::ConfirmUnsavedResults() {
  if (results_modified_) {
    gasstand_ui::TFormKalibSave dialog(this);
    const int answer = foundation::ExecModal(dialog);
    if (answer == gasstand_ui::kModalCancel) return false;
    if (answer == gasstand_ui::kModalOk) pmAutoClick();
  }
  SetResultsModified(false);
  return true;
}

void TKalib::ShowError(const std::string& text) { ShowMessageWindow(text, "Ошибка", true, true); }

// The system's short date may hold slashes, which would split the name into nested folders: d/m/y
// becomes d.m.y. The name follows the system's locale, so another locale gives differently named
// folders.
std::string TKalib::DayFolderName(const QDate& date) {
  std::string name = QLocale::system().toString(date, QLocale::ShortFormat).toStdString();
  for (char& c : name)
    if (c == '/' || c == '\\') c = '.';
  return name;
}

// The first answer that is not empty wins: the window's SiteFolder or, only if that is not set,
// the global KalibSiteFolder; then the folder of the ini file; then the current folder. Trailing
// slashes are cut, so "site/" and "site" both give "site/DATA".
std::string TKalib::AutoSaveRoot() const {
  std::string site = SiteFolder ? SiteFolder() : (KalibSiteFolder ? KalibSiteFolder() : std::string());
  if (site.empty() && ParamsIni) {
    const std::string params = ParamsIni->FileName();
    const auto slash = params.find_last_of('/');
    site = slash == std::string::npos ? std::string(".") : params.substr(0, slash);
  }
  if (site.empty()) site = ".";
  while (site.size() > 1 && site.back() == '/') site.pop_back();
  return site + "/DATA";
}

// Writes into a folder for the day under DATA, with a name from NextAutoSaveName. An existing
// folder is no error. The results count as saved only when the file was written; after a failure
// the flag and the lamps stay, so the save can be tried again.
void TKalib::pmAutoClick() {
  const std::string day = AutoSaveRoot() + "/" + DayFolderName(QDate::currentDate());
  std::error_code ec;
  std::filesystem::create_directories(day, ec);
  if (ec) {
    ShowError("Не удалось создать папку " + day);
    return;
  }
  if (SaveResultFile(gasverify::NextAutoSaveName(day))) SetResultsModified(false);
}

void TKalib::ButtonSaveClick() {
  if (AllLampsOn()) pmAutoClick();
}

void TKalib::AutoSaveWhenComplete() {
  if (mAutoSave->isChecked() && AllLampsOn()) pmAutoClick();
}

void TKalib::mOpenDirClick() {
  const std::string root = AutoSaveRoot();
  std::error_code ec;
  // The folder is made first, so there is something to open even before the first automatic save.
  // The error code keeps a failure from throwing.
  std::filesystem::create_directories(root, ec);
  if (OpenFolder) OpenFolder(root);
  else QDesktopServices::openUrl(QUrl::fromLocalFile(U(root)));
}

void TKalib::mSaveFastClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.caption = "Сохранить файл как...";
  request.text = "Файл калибровки *.klb|*.klb|Файл калибровки *.klf|*.klf";
  request.value = "klf";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string path = answer.value;
  // A name typed without an extension becomes .klf. SaveResultFile takes the format from the
  // extension and refuses a name of no known kind.
  if (std::filesystem::path(path).extension().empty()) path += ".klf";
  if (SaveResultFile(path)) SetResultsModified(false);
}

void TKalib::mFastLoadClick() {
  // Asked before the file dialog, because a loaded file takes the place of the results shown now.
  if (!ConfirmUnsavedResults()) return;
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "Отрыть файл...";
  request.text = "Файл калибровки|*.kl*|Файл калибровки *.klf|*.klf|Файл калибровки *.klb|*.klb";
  request.value = last_file_;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string path = answer.value;
  if (std::filesystem::path(path).extension().empty()) path += ".klf";
  // Remembered before the load is tried, so the dialog offers this path next time even if the file
  // could not be taken.
  last_file_ = path;
  mLastFile->setText(U(path));
  LoadResultFile(path);
}

void TKalib::mLastFileClick() {
  if (!ConfirmUnsavedResults()) return;
  std::error_code ec;
  // A remembered file that no longer exists is passed over without a message.
  if (last_file_.empty() || !std::filesystem::exists(last_file_, ec)) return;
  LoadResultFile(last_file_);
}

// Gathers the bench, the fields and the run data into one ResultState and writes it in the format
// of the path's extension. It does not clear the modified flag; callers do that when they get
// true.
bool TKalib::SaveResultFile(const std::string& path) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QElapsedTimer clock;
  clock.start();
  // Gives the cursor back on every way out, the early returns with an error included.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  if (gasverify::KindOfResultFile(path) == gasverify::ResultKind::kNone) {
    ShowError("Не указан формат файла записи ...\n" + path);
    return false;
  }
  gasverify::ResultState state;
  gasverify::BenchToTables(bench_, state);
  // Column 0, the place error or the typed reference, is taken from the tables as its text stands.
  // Mind the order of arguments: this SetCell takes the column first, the window's own helper the
  // row.
  for (int f = 0; f < 3; ++f)
    for (int row = 1; row <= gasverify::kBenchPlaces; ++row)
      state.grids[gasverify::kGridMax + f].SetCell(0, row, CellText(ResultGrid[f], row, 0));
  gasverify::ResultSettings& set = state.settings;
  set.place_errors = gasverify::ProgramPlaceErrors();
  set.durations = durations_;
  set.rampa = EditRampa->text().toStdString();
  // The positions are a contract with LoadResultFile: 0..2 volumes, 3 temperature, 4 pressure, 5
  // batch number, 6 operator, 7 humidity. A field put in between has to be put in at the same
  // position there.
  const QLineEdit* fields[8] = {EditQ[0], EditQ[1], EditQ[2], EditTemp, EditPress, EditNumber, EditSurname, EditHumidity};
  for (int i = 0; i < 8; ++i) set.info[i] = fields[i]->text().toStdString();
  // run_times_ holds the start of flow f at 2f and its end at 2f + 1. Slot 8 is therefore the
  // start of Qmax and slot 13 the end of Qmin.
  for (int i = 0; i < 6; ++i) set.info[8 + i] = run_times_[i];
  set.verification = IsVerificationMode();
  for (int row = 1; row <= gasverify::kBenchPlaces; ++row) set.poles[row] = bench_.Poles(row);
  set.cnt_type = EditCntType->text().toStdString();
  set.qmax_value = qmax_;
  set.test_len = test_len_;
  set.rashod = rashod_;
  set.individual = individual_;
  for (int f = 0; f < 3; ++f)
    for (int row = 1; row <= gasverify::kBenchPlaces; ++row) set.etalon[f][row] = bench_.Row(row).reference_edit[f];
  if (!gasverify::SaveResultFile(path, state)) {
    ShowError("Не удалось записать файл " + path);
    return false;
  }
  StatusFile->setText(U(path));
  ShowStatus("Время записи файла - " + std::to_string(clock.elapsed()) + " млсек");
  return true;
}

// The state is first filled with what the window shows, then the file is read over it. The bench
// and the widgets are touched only after kLoaded, so every refusal leaves the window as it was.
// The question about unsaved results is the caller's duty.
bool TKalib::LoadResultFile(const std::string& path) {
  QElapsedTimer clock;
  clock.start();
  gasverify::ResultState state;
  gasverify::ResultSettings& set = state.settings;
  set.place_errors = gasverify::ProgramPlaceErrors();
  set.durations = durations_;
  set.rampa = EditRampa->text().toStdString();
  const QLineEdit* fields[8] = {EditQ[0], EditQ[1], EditQ[2], EditTemp, EditPress, EditNumber, EditSurname, EditHumidity};
  for (int i = 0; i < 8; ++i) set.info[i] = fields[i]->text().toStdString();
  set.verification = IsVerificationMode();
  for (int row = 1; row <= gasverify::kBenchPlaces; ++row) set.poles[row] = bench_.Poles(row);
  set.cnt_type = EditCntType->text().toStdString();
  std::string damaged;
  switch (gasverify::LoadResultFile(path, individual_, state, &damaged)) {
    case gasverify::LoadOutcome::kLoaded:
      break;
    case gasverify::LoadOutcome::kDamaged:
      // What the window shows stays.
      ShowError(damaged);
      return false;
    case gasverify::LoadOutcome::kUnknownExtension: {
      foundation::MessageBoxCaption("ВНИМАНИЕ", "Неизвестное расширение файла...", MB_OK | MB_ICONWARNING);
      return false;
    }
    case gasverify::LoadOutcome::kUnreadable:
      ShowError("Не удалось прочитать файл " + path);
      return false;
    case gasverify::LoadOutcome::kOnlyIndividual:
      ShowError("Файл " + path + "\nможно открыть только в режиме индивидуальной калибровки...");
      return false;
    case gasverify::LoadOutcome::kNotIndividual:
      ShowError("Файл " + path + "\nнельзя открыть в режиме индивидуальной калибровки...");
      return false;
  }
  // The file is whole: the run shown before gives way to it.
  ClearAll();
  // Lets the emptied window be painted before the new contents arrive. Other waiting events run
  // here too, queued packets and timer ticks among them.
  QApplication::processEvents();
  gasverify::TablesToBench(state, bench_);
  // An individual window works without place errors, so those of the file are not taken into the
  // program's set.
  if (!individual_) gasverify::ProgramPlaceErrors() = set.place_errors;
  durations_ = set.durations;
  bench_.SetDurations(durations_);
  QLineEdit* edits[8] = {EditQ[0], EditQ[1], EditQ[2], EditTemp, EditPress, EditNumber, EditSurname, EditHumidity};
  for (int i = 0; i < 8; ++i) edits[i]->setText(U(set.info[i]));
  for (int i = 0; i < 6; ++i) run_times_[i] = set.info[8 + i];
  EditRampa->setText(U(set.rampa));
  (set.verification ? mPoverka : mKalibrovka)->setChecked(true);
  ShowMode();
  EditCntType->setText(U(set.cnt_type));
  SetQmaxValue(set.qmax_value);
  test_len_ = set.test_len;
  rashod_ = set.rashod;
  // Each SetCell here fires the grid's cellChanged handler, which passes the number on to the
  // bench. The stored number is written second, so it wins over the saved text; a stored 0 leaves
  // the text in place.
  if (individual_) {
    for (int f = 0; f < 3; ++f)
      for (int row = 1; row <= gasverify::kBenchPlaces; ++row) {
        // The reference as the grid was saved, then the file's own value.
        SetCell(ResultGrid[f], row, 0, state.grids[gasverify::kGridMax + f].Cell(0, row));
        if (set.etalon[f][row] > 0)
          SetCell(ResultGrid[f], row, 0, FormatFloat2(static_cast<float>(set.etalon[f][row])));
      }
  }
  ShowPlaceErrors();
  ShowReferenceVolumes();
  ShowRows();
  StatusFile->setText(U(path));
  ShowStatus("Время загрузки файла - " + std::to_string(clock.elapsed()) + " млсек");
  // A run without a result in any place shows no start and end time.
  for (int f = 0; f < 3; ++f) {
    bool any = false;
    for (int row = 1; row <= gasverify::kBenchPlaces; ++row) any = any || !bench_.Row(row).result[f][4].empty();
    if (!any) run_times_[2 * f] = run_times_[2 * f + 1] = std::string();
  }
  // The loaded results have not been drawn yet, so the next AddGraphClick gives them a page of
  // their own.
  graph_added_ = false;
  MarkStoredResults();
  return true;
}

// Shows "Расчёт" for each flow that has a finished row, without lighting the lamp: lit lamps would
// offer a file just loaded for saving as if it were new.
void TKalib::MarkStoredResults() {
  for (int f = 0; f < 3; ++f) {
    bool stored = false;
    for (int row = 1; row <= gasverify::kBenchPlaces; ++row) stored = stored || bench_.Row(row).finished[f];
    if (stored && (individual_ || mBtnRaschet->isChecked())) ButtonRaschet[f]->show();
  }
}

void TKalib::pmRashetMinAddClick() {
  ShowReferenceVolumes();
  // When something was recomputed, the results count as unsaved again. The lamps are lit because
  // an earlier save may have put them out, and without all three there is no save button.
  if (bench_.RecomputeQminErrors()) {
    SetResultsModified(true);
    SetLamp(kQmin, kLampOn);
    // Place 1 decides for the other two lamps.
    if (!bench_.Row(1).result[kQmax][4].empty()) SetLamp(kQmax, kLampOn);
    if (!bench_.Row(1).result[kMid][4].empty()) SetLamp(kMid, kLampOn);
  }
  ShowRows();
}

namespace {
// The largest reading an IRBAS meter takes, in litres.
constexpr double kMaxMeterLitres = 4294967295.0;
}  // namespace

// Lets the operator type the refined volume of the selected place. It changes only the bench's
// cell; pmValToCntClick sends it to the meter.
void TKalib::pmNewValClick() {
  const int row = StringGridAddQmin->currentRow();
  if (row < 1 || row > gasverify::kBenchPlaces || !bench_.HoldsMeter(row)) return;
  // A reference into the bench's row, so the assignment at the end is all the storing needed. On
  // Cancel or a refused text the cell keeps what it had.
  std::string& refined = bench_.Row(row).qmin_detail[16];
  DialogRequest request;
  request.kind = "input";
  request.caption = "Счетчик газа";
  request.text = "Введите значение счетчика";
  request.value = refined.empty() ? "0.0" : refined;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  const auto litres = foundation::ReadFieldDecimal(answer.value, 0, kMaxMeterLitres);
  if (!litres) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(answer.value, 0, kMaxMeterLitres, 2),
                               MB_OK | MB_ICONWARNING);
    return;
  }
  refined = FormatFloat2(static_cast<float>(*litres));
  ShowRows();
}

void TKalib::pmValToCntClick() {
  const int row = StringGridAddQmin->currentRow();
  if (row < 1 || row > gasverify::kBenchPlaces || !bench_.HoldsMeter(row) || !verify_commands_) return;
  // The value is read back from the cell's text, so the meter gets what the operator sees, rounded
  // to the digits shown, at the route and serial kept with the place.
  const gasverify::BenchRow& r = bench_.Row(row);
  // Only a reading the row shows goes into the meter: an empty cell sends
  // nothing (it is not a reading of 0).
  const auto litres = foundation::ReadFieldDecimal(r.qmin_detail[16], 0, kMaxMeterLitres);
  if (r.qmin_detail[16].empty() || !litres) return;
  verify_commands_->QueueIrbasValueWrite(r.route, r.serial, *litres, false);
}

void TKalib::RecomputeQminPlainClick() {
  ShowReferenceVolumes();
  bench_.RecomputeQminPlain();
  ShowRows();
}

// Fills the start, end and length of each run on the detail pages, live for the run in progress
// and from the stored values for the others. The bench's state holds the flow: 2 + 3f is running,
// 3 + 3f stopped. State 5 is the middle flow running, state 9 Qmin stopped.
void TKalib::ShowRunLabels() {
  const int state = bench_.State();
  const auto clock = [](double seconds) { return U(RunMomentText(seconds)); };
  for (int f = 0; f < 3; ++f) {
    if (!LabelRunStart[f]) continue;
    double length = test_len_[f];
    QString end = U(run_times_[2 * f + 1]);
    if (state == 2 + 3 * f) {
      // Running: the time so far.
      const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
      // Both moments come from the wall clock, and setting it back during a run would make the
      // difference negative; it is then shown as 0.
      length = std::max(0.0, now - bench_.StartTime());
      end = clock(now);
    } else if (state == 3 + 3 * f) {
      // Stopped, the end packets awaited.
      length = std::max(0.0, bench_.EndTime() - bench_.StartTime());
      end = clock(bench_.EndTime());
    }
    LabelRunStart[f]->setText(U(run_times_[2 * f]));
    LabelRunEnd[f]->setText(end);
    // A length of 0 normally means there was no run and leaves the label blank. The run in
    // progress is the exception and shows its 0 in the first moment.
    LabelTestLen[f]->setText(length > 0 || state == 2 + 3 * f ? U(FormatFloat1(static_cast<float>(length)) + " c")
                                                               : QString());
  }
}

// More than a question: each call first brings shown_range_ up to date from the two fields, then
// tests the serial against it.
bool TKalib::IsSerialShown(uint32_t serial) {
  // A slip (or a text half typed) filters by the range before, never by
  // its leading digits.
  gasstand::TakeSerialRange(shown_range_, EditFrom->text().toStdString(), EditTo->text().toStdString());
  return shown_range_.Holds(serial);
}

// The list is filled first and painted after, because the look of a row depends on whether its
// cell has text.
void TKalib::ShowHeardMeters() {
  HeardGrid grid(StringGridCnt);
  gasstand::FillMeterSerialGrid(*table_, grid);
  PaintHeardMeters();
  LabelQCnt->setText(QString::number(gasstand::CountMeterRecords(*table_)));
}

// Only stores the packet; the work is done in TakePackets when the event loop gets to it. Each
// packet queues a call, yet one call empties the whole ring, so a later one may find nothing left.
void TKalib::HandOver(const BUFFER_PACKET& packet) {
  ring_.Push(packet);
  QMetaObject::invokeMethod(this, [this] { TakePackets(); }, Qt::QueuedConnection);
}

// Sorts the packets by byte 1: '9' and ':' come from a key fob, 'g' from a meter, and others are
// dropped. A meter's packet goes into the table of heard meters and then, if the meter has a
// place, to the bench and the valves.
void TKalib::TakePackets() {
  BUFFER_PACKET packet;
  while (ring_.Pop(packet)) {
    const auto bytes = packet.Bytes();
    // The fob's number lies in bytes 2..4, so 5 bytes are needed. A shorter packet of these types
    // falls to the next test and is dropped there, since its type is not 'g'.
    if (bytes.size() >= 5 && (bytes[1] == '9' || bytes[1] == ':')) {
      // Bytes 2 and 3 are the low and high half of one word: 0x34 followed by 0x12 gives 0x1234.
      // Byte 4 is handed over apart.
      KeyFobPacket(BLOCK_ID{static_cast<uint16_t>(bytes[2] | (bytes[3] << 8)), bytes[4]}.Value(), bytes[1]);
      continue;
    }
    if (bytes.size() < 2 || bytes[1] != 'g') {
      // Other packets of the fan-out are not this window's.
      continue;
    }
    if (bytes.size() < gasverify::kHeadSize) {
      ShowStatus("Ошибочный пакет в буфере...");
      continue;
    }
    const uint32_t serial = BLOCK_ID{static_cast<uint16_t>(bytes[2] | (bytes[3] << 8)), bytes[4]}.Value();
    // Stands before the table and the bench, so a meter outside the range is not listed, and
    // packets of one that already has a place do not reach the bench either.
    if (!IsSerialShown(serial)) continue;
    gasstand::StoreMeterRecord(*table_, serial, bytes, packet.Info);
    ShowHeardMeters();
    const int row = bench_.FindMeterRow(serial);
    // Row 0 means the meter has no place; it is heard and listed, nothing more.
    if (row == 0) continue;
    // The bench takes the packet first. The valve part is then given the route as the row holds it
    // after that, so the order of the two calls matters.
    bench_.HandlePacket(row, bytes, packet.Info);
    commands_ui_->PlacedMeterPacket(row, bytes, bench_.Row(row).route);
    if (bench_.LogFailed()) ShowStatus("Не удалось записать IrbasMin.log");
  }
  // Once after the ring is empty and not for each packet, as a redraw goes through every table.
  ShowRows();
  ShowFlows();
}

// The window's pulse: ages the heard meters once a second, moves the bench on, and shows the
// running time.
void TKalib::Timer1Timer() {
  const long long now = NowMs();
  // True on about every fifth tick. The mark is set to the present moment, so a tick that comes
  // late is not made up for with extra steps.
  if (now - last_age_ms_ >= 1000) {
    last_age_ms_ = now;
    if (gasstand::ExpireMeterRecord(*table_)) ShowHeardMeters();
    else PaintHeardMeters();  // the lifetimes count down
  }
  // The state before the tick is kept because AfterStateChange needs it: an ended run leaves state
  // 0, which no longer tells the flow.
  const int before = bench_.State();
  bench_.Tick();
  if (bench_.State() != before) {
    AfterStateChange(before);
    ShowRows();
  }
  ShowRunLabels();
  const std::string time = bench_.RunTimeText();
  // Empty text in a state other than 0 leaves the panel as it is; only state 0 hides it.
  if (!time.empty()) {
    LabelTime->setText(U(time));
    PanelTime->show();
  } else if (bench_.State() == 0) {
    PanelTime->hide();
  }
}

// Hands the record's serial, last packet and reception data to the bench. It does not look whether
// the row is free; that is for the caller.
void TKalib::PutMeterInRow(int index, int row) {
  const gasstand::METER_RECORD& record = table_->Records[index];
  // A serial of 0 marks an unused record.
  if (record.Serial == 0) return;
  bench_.PutMeter(row, record.Serial, record.LastPacket, record.Info);
}

void TKalib::AddSelectedClick() {
  const int index = StringGridCnt->currentRow();
  if (index < 0 || index >= gasstand::kMeterTableSize || index > gasstand::CountMeterRecords(*table_) ||
      table_->Records[index].Serial == 0)
    return;
  // A meter already placed only has its place selected; otherwise the
  // first free place takes it (all taken: nothing happens).
  const uint32_t serial = table_->Records[index].Serial;
  for (int row = 1; row <= gasverify::kBenchPlaces; ++row) {
    if (bench_.Row(row).serial == serial) {
      SelectPlaceRow(row);
      return;
    }
    if (!bench_.HoldsMeter(row)) {
      PutMeterInRow(index, row);
      SelectPlaceRow(row);
      ShowRows();
      return;
    }
  }
}

// A click on a meter that has a place selects that place in the tables; a click on any other meter
// does nothing.
void TKalib::StringGridCntClick() {
  const int index = StringGridCnt->currentRow();
  if (index < 0 || index >= gasstand::kMeterTableSize || table_->Records[index].Serial == 0) return;
  const int row = bench_.FindMeterRow(table_->Records[index].Serial);
  if (row != 0) SelectPlaceRow(row);
}

// Keeps the selection of the meters, result and corrections tables on the same place. Their popups
// work on the current row of their own table, so a place chosen in one is chosen for the commands
// of the others.
void TKalib::SelectPlaceRow(int row) {
  if (row < 1 || row > gasverify::kBenchPlaces) return;
  StringGrid1->selectRow(row);
  for (QTableWidget* grid : ResultGrid) grid->selectRow(row);
  StringGridCorr->selectRow(row);
}

void TKalib::pmClearClick() { gasstand::ClearMeterTable(*table_); }

void TKalib::StringGridAddQminClick(int row) {
  if (row >= 1 && row <= gasverify::kBenchPlaces) PageControl2->setCurrentIndex(row - 1);
}

void TKalib::pmToStartClick() {
  QTableWidget* grid = StringGridPacketMin[PageControl2->currentIndex() + 1];
  if (grid->rowCount() > 0) grid->selectRow(0);
}

void TKalib::pmToLastPacketClick() {
  QTableWidget* grid = StringGridPacketMin[PageControl2->currentIndex() + 1];
  // The packets fill the table from its first row: the last filled row is
  // the one before the first empty number, or the table's last row.
  for (int r = 1; r < grid->rowCount(); ++r) {
    if (CellText(grid, r, 0).empty()) {
      grid->selectRow(r - 1);
      return;
    }
  }
  if (grid->rowCount() > 0) grid->selectRow(grid->rowCount() - 1);
}

void TKalib::RunPanelCollapseClick(FlowPoint flow, bool collapse) {
  // The same widths as kFull in LayoutPanels; a change has to be made in both, or a panel would
  // come back at two different sizes.
  static constexpr int kRestored[3] = {272, 280, 272};
  SetPanelWidth(RunPanel[flow], collapse ? 16 : kRestored[flow]);
  RunPanelCollapse[flow]->setVisible(!collapse);
  RunPanelRestore[flow]->setVisible(collapse);
}

// Repaints the rows of the heard list in place. Timer1Timer calls it each second even when no
// meter drops out, because the look depends on the remaining lifetime.
void TKalib::PaintHeardMeters() {
  for (int r = 0; r < StringGridCnt->rowCount() && r < gasstand::kMeterTableSize; ++r) {
    QTableWidgetItem* item = StringGridCnt->item(r, 0);
    if (!item) continue;
    const gasstand::METER_RECORD& record = table_->Records[r];
    // Asks for the look of a row that is not selected; the selected one is the delegate's business
    // when it paints.
    const auto look = gasverify::HeardMeterLook(!item->text().isEmpty(), false, record.Lifetime,
                                                record.ReplacementSerial != 0);
    item->setBackground(ColourOf(look.background));
    item->setForeground(ColourOf(look.text));
    item->setData(Qt::UserRole, static_cast<int>(look.picture));
    item->setIcon(look.picture == gasverify::CellPicture::kClock   ? style()->standardIcon(QStyle::SP_BrowserReload)
                  : look.picture == gasverify::CellPicture::kRadio ? style()->standardIcon(QStyle::SP_DriveNetIcon)
                                                                   : QIcon());
  }
}

// Puts each heard meter without a place into the lowest free one until meters or places run out.
// With places 1 and 3 taken, two new meters go to 2 and 4. The records are read up to the first
// serial of 0, so the table has to be filled without gaps.
void TKalib::SpeedButtonUpClick() {
  for (int index = 0; index < gasstand::kMeterTableSize && table_->Records[index].Serial != 0; ++index) {
    if (bench_.FindMeterRow(table_->Records[index].Serial) != 0) continue;
    int free_row = 0;
    for (int row = 1; row <= gasverify::kBenchPlaces && free_row == 0; ++row)
      if (!bench_.HoldsMeter(row)) free_row = row;
    if (free_row == 0) break;
    PutMeterInRow(index, free_row);
    StringGrid1->selectRow(free_row);
  }
  ShowRows();
}

// With Ctrl held, the click aims the key fob at the button and starts nothing.
void TKalib::StartClick(FlowPoint flow) {
  if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
    SetKeyFobTarget(ButtonStart[flow]);
    return;
  }
  bool any = false;
  for (int row = 1; row <= gasverify::kBenchPlaces; ++row) any = any || bench_.HoldsMeter(row);
  // Starting with an empty bench first places the meters heard so far. If even one place is taken,
  // the operator's choice stands and nothing is added.
  if (!any && gasstand::CountMeterRecords(*table_) > 0) SpeedButtonUpClick();
  // A placed meter whose valve is still being opened holds the start.
  if (!commands_ui_->ValvesReady()) return;
  // The bench must have the volumes as typed now before the run begins.
  ShowReferenceVolumes();
  bench_.Start(flow);
  ShowRows();
}

void TKalib::StopClick(FlowPoint flow) {
  if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
    SetKeyFobTarget(ButtonStop[flow]);
    return;
  }
  // A stop that the bench took up makes way for a new graph page; one it turned down leaves the
  // mark as it was.
  if (bench_.Stop(flow)) graph_added_ = false;
  ShowRows();
}

// Draws the tables again from the bench and is called after each change of it. Column 0 of the
// result tables is left alone, since it holds the place errors or the typed volumes and is written
// elsewhere.
void TKalib::ShowRows() {
  ShowRunLabels();
  for (int r = 1; r <= gasverify::kBenchPlaces; ++r) {
    const gasverify::BenchRow& row = bench_.Row(r);
    SetCell(StringGrid1, r, 1, row.serial_text);
    SetCell(StringGrid1, r, 2, row.temperature);
    SetCell(StringGrid1, r, 3, row.volume);
    for (int i = 0; i < 3; ++i) SetCell(StringGrid1, r, 4 + i, row.shown_corrections[i]);
    for (int f = 0; f < 3; ++f)
      for (int c = 1; c <= 4; ++c) {
        SetCell(ResultGrid[f], r, c, row.result[f][c]);
        // Rows still running yellow, finished ones green; an error beyond
        // the permitted one pink.
        QColor colour = Qt::white;
        // Empty cells stay white. In a filled row, columns 1 and 2 (start and end) get another
        // shade than 3 and 4 (volume and error).
        if (!row.result[f][c].empty()) {
          colour = row.finished[f] ? (c <= 2 ? QColor(0, 255, 64) : QColor(174, 255, 174))
                                   : (c <= 2 ? QColor(240, 255, 221) : QColor(255, 255, 128));
          // Only the error in column 4 is held against the tolerance, and its sign does not count:
          // with 1.5 permitted, -1.6 turns pink while 1.5 does not. Text that is no number keeps
          // the ordinary colour.
          const auto error = c == 4 ? foundation::ReadFieldDecimal(row.result[f][c], -1e6, 1e6) : std::nullopt;
          if (error && std::fabs(*error) > PresentTolerances().At(static_cast<FlowPoint>(f)))
            colour = QColor(255, 213, 213);
        }
        ResultGrid[f]->item(r, c)->setBackground(colour);
      }
    for (int c = 1; c < 18; ++c) SetCell(StringGridAddQmin, r, c, row.qmin_detail[c]);
    for (int f = 0; f < 2; ++f)
      for (int c = 0; c < 11; ++c) {
        // Column 0 keeps the place number that BuildWindow wrote; it is only coloured here.
        if (c > 0) SetCell(StringGridAdd[f], r, c, row.detail[f][c]);
        const auto look = gasverify::DetailCellLook(r, c, !row.serial_text.empty(), false);
        if (QTableWidgetItem* item = StringGridAdd[f]->item(r, c)) {
          item->setBackground(ColourOf(look.background));
          QFont font = item->font();
          font.setBold(c != 0);
          item->setFont(font);
        }
      }
    for (int i = 0; i < 3; ++i) SetCell(StringGridCorr, r, i, row.corrections[i]);
    // The packet list grows by the rows not shown yet.
    QTableWidget* packets = StringGridPacketMin[r];
    // Fewer rows than are shown means that the list was begun anew, so the table is emptied and
    // filled from the start. A list exchanged for one at least as long would go unnoticed, which
    // is why ClearAll redraws while the lists are empty, before a loaded file fills them.
    if (row.packet_rows.size() < packet_rows_shown_[r]) {
      packets->setRowCount(0);
      packet_rows_shown_[r] = 0;
    }
    if (row.packet_rows.size() > packet_rows_shown_[r]) {
      packets->setRowCount(static_cast<int>(row.packet_rows.size()));
      // Rows already shown are not written again: with 40 shown and 43 in the bench, only rows
      // 40..42 are filled. A packet row therefore must not change after it was first shown.
      for (size_t i = packet_rows_shown_[r]; i < row.packet_rows.size(); ++i)
        for (int c = 0; c < 7; ++c) {
          SetCell(packets, static_cast<int>(i), c, row.packet_rows[i][c]);
          // The table's rows start with the first packet (its titles stand
          // in the header).
          const auto look = gasverify::PacketCellLook(static_cast<int>(i) + 1, row.packet_rows[i][c], false);
          QTableWidgetItem* item = packets->item(static_cast<int>(i), c);
          item->setBackground(ColourOf(look.background));
          QFont font = item->font();
          font.setBold(true);
          item->setFont(font);
        }
      // Counted per place, since each place has its own table.
      packet_rows_shown_[r] = row.packet_rows.size();
      foundation::FitColumnsNow(packets);
    }
    // A table holding "Внимание!" marks its page with the attention
    // picture; the caption stays (it names the sheet of the table's export).
    PageControl2->setTabText(r - 1, U("Счетчик " + std::to_string(r)));
    PageControl2->setTabIcon(r - 1, row.packet_attention ? style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
  }
  // The panels' tables share the row by what their columns hold, each
  // column in view at once (not after the next round of the event loop).
  for (QTableWidget* grid : {StringGrid1, ResultGrid[0], ResultGrid[1], ResultGrid[2], StringGridCorr}) {
    foundation::ColumnsFromContents(grid);
    foundation::FitColumnsInViewNow(grid);
  }
  foundation::FitColumnsInViewNow(StringGridAddQmin);
}

// Shows the flow that the bench has measured for each run; 0 or less counts as not measured and
// blanks the label.
void TKalib::ShowFlows() {
  for (int f = 0; f < 3; ++f) {
    const double flow = bench_.MeasuredFlow(static_cast<FlowPoint>(f));
    LabelRashod[f]->setText(flow > 0 ? U(FormatFloat1(static_cast<float>(flow)) + " л/ч") : QString());
  }
}

void TKalib::RampaSaveAsClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.caption = "Сохранить погрешности рампы";
  request.text = "*.rmp|*.rmp";
  request.value = "rmp";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  if (!gasverify::SavePlaceFile(answer.value, PlaceSetupShown()))
    foundation::MessageBoxText("Не удалось записать файл " + answer.value, MB_OK | MB_ICONERROR);
}

void TKalib::RampaOpenClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "Загрузить погрешности рампы";
  request.text = "*.rmp|*.rmp";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  // The file is read over a copy of what is in force, so a damaged one changes neither the errors
  // nor the durations.
  gasverify::PlaceSetup setup = PlaceSetupShown();
  std::string damaged;
  if (!gasverify::LoadPlaceFile(answer.value, setup, &damaged)) {
    foundation::MessageBoxText(damaged.empty() ? "Не удалось прочитать файл " + answer.value : damaged,
                               MB_OK | MB_ICONERROR);
    return;
  }
  ApplyPlaceSetup(setup);
}

// Writes the corrections of one place into its meter. An out-of-range refusal is shown with the
// meter's serial in front, because CorrToCntsClick goes through all places and the operator has to
// know which one is meant. kSent and kIncomplete raise no box, so they do not hold that round up.
void TKalib::WriteCorrectionRow(int row) {
  std::string refusal;
  switch (bench_.WriteCorrectionToMeter(row, &refusal)) {
    case gasverify::VerifyBench::CorrectionWrite::kOutOfRange:
      foundation::MessageBoxText("Счетчик " + bench_.Row(row).serial_text + ": " + refusal, MB_OK | MB_ICONWARNING);
      break;
    case gasverify::VerifyBench::CorrectionWrite::kNoBasis:
      foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
      break;
    case gasverify::VerifyBench::CorrectionWrite::kSent:
    case gasverify::VerifyBench::CorrectionWrite::kIncomplete:
      break;
  }
}

void TKalib::CorrToCntsClick() {
  for (int row = 1; row <= gasverify::kBenchPlaces; ++row) WriteCorrectionRow(row);
}

// Built anew at each call from the program's current folder, so saving and loading meet the same
// file only while that folder stays the same.
std::string TKalib::CorrectionFile() const { return QDir::currentPath().toStdString() + "/Tmp.cor"; }

void TKalib::CorrectionClick() {
  // The expected errors ("WaitQmax", "WaitQmid", "WaitQmin").
  std::array<double, 3> expected{0.5, 0.5, 0.5};
  if (ParamsIni) {
    const char* keys[3] = {"WaitQmax", "WaitQmid", "WaitQmin"};
    for (int f = 0; f < 3; ++f) {
      // A missing key reads as 0.5, and a text that is no number in -100..100 leaves 0.5 for that
      // flow alone; the other two are still taken from the file.
      const auto v = foundation::ReadFieldDecimal(ParamsIni->ReadString(kKalibSection, keys[f], "0.5"), -100, 100);
      if (v) expected[f] = *v;
    }
  }
  bench_.ComputeCorrections(expected);
  ShowRows();
}

void TKalib::CorrChangeClick(FlowPoint flow) {
  const int row = StringGridCorr->currentRow();
  if (row < 1 || row > gasverify::kBenchPlaces) return;
  static const char* const kTitles[3] = {"Коррекция Qmax", "Коррекция 0.2 Qmax", "Коррекция Qmin"};
  DialogRequest request;
  request.kind = "input";
  request.caption = kTitles[flow];
  request.text = "Введите значение в процентах...";
  const std::string current = bench_.Row(row).corrections[flow];
  request.value = current.empty() ? "1.0" : current;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  // SetCorrection checks the text itself and returns the reason when it refuses. No reason means
  // that the value was taken.
  if (const auto refusal = bench_.SetCorrection(row, flow, answer.value)) {
    foundation::MessageBoxText(*refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  ShowRows();
}

void TKalib::CorrClearClick() {
  bench_.ClearCorrections(StringGridCorr->currentRow());
  ShowRows();
}

void TKalib::CorrToCntClick() {
  const int row = StringGridCorr->currentRow();
  if (row < 1 || row > gasverify::kBenchPlaces) return;
  WriteCorrectionRow(row);
}

void TKalib::PlaceErrorClick(FlowPoint flow) {
  const int place = ResultGrid[flow]->currentRow();
  if (individual_ || place < 1 || place > gasverify::kBenchPlaces) return;
  static const char* const kPoints[3] = {" Qmax", " 0,2Qmax", " Qmin"};
  // A reference into the program's shared errors. It is written only after the typed text has
  // passed the limits, so Cancel or a slip changes nothing.
  float& value = gasverify::ProgramPlaceErrors().values[flow][place];
  DialogRequest request;
  request.kind = "input";
  request.caption = "% места " + std::to_string(place) + kPoints[flow];
  request.text = "Введите значение в процентах...";
  request.value = gasverify::PlaceErrorText(value);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  const auto typed =
      foundation::ReadFieldDecimal(answer.value, -gasverify::kPlaceErrorLimit, gasverify::kPlaceErrorLimit);
  if (!typed) {
    foundation::MessageBoxText(
        foundation::FieldRangeMessage(answer.value, -gasverify::kPlaceErrorLimit, gasverify::kPlaceErrorLimit, 2),
        MB_OK | MB_ICONWARNING);
    return;
  }
  value = static_cast<float>(*typed);
  ShowPlaceErrors();
}

void TKalib::DurationClick(FlowPoint flow) {
  if (individual_) return;
  static const char* const kTitles[3] = {"Время поверки Qmax", "Время поверки 0.2 Qmax", "Время поверки Qmin"};
  DialogRequest request;
  request.kind = "input";
  request.caption = kTitles[flow];
  request.text = "Введите время в секундах";
  request.value = std::to_string(durations_[flow]);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  const auto typed = foundation::ReadFieldInteger(answer.value, 1, gasverify::kMaxRunSeconds);
  if (!typed) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(answer.value, 1, gasverify::kMaxRunSeconds),
                               MB_OK | MB_ICONWARNING);
    return;
  }
  // Two copies have to agree: durations_ goes into the ini and result files, the bench's own copy
  // belongs to the run.
  durations_[flow] = static_cast<int>(*typed);
  bench_.SetDurations(durations_);
}

// Aims the key fob at one button, or at none for null or while the key fob is switched off. The
// old frame is deleted before anything else, so there is never more than one.
void TKalib::SetKeyFobTarget(QPushButton* button) {
  delete key_fob_frame_;
  key_fob_frame_ = nullptr;
  // Two pointers, because they end at different times: key_fob_framed_ is the button the frame
  // surrounds, key_fob_target_ the one the next fob packet presses, and that one is cleared by the
  // press.
  key_fob_framed_ = nullptr;
  key_fob_target_ = nullptr;
  if (!button || !mUseBrelok->isChecked()) return;
  key_fob_frame_ = new QWidget(button->parentWidget());
  key_fob_frame_->setObjectName("KeyFobFrame");
  key_fob_frame_->setStyleSheet(
      "QWidget#KeyFobFrame { background: rgb(128,255,128); border: 1px solid rgb(0,128,0); border-radius: 6px; }");
  // 8 px more at each side and 4 px above and below: a button at (100, 200) of 80 x 24 gets a
  // frame at (92, 196) of 96 x 32. eventFilter repeats these margins and has to keep the same
  // numbers.
  key_fob_frame_->setGeometry(button->geometry().adjusted(-8, -4, 8, 4));
  key_fob_frame_->show();
  key_fob_framed_ = button;
  // The frame was made after the button and would lie on top of it, hiding it and taking its
  // clicks.
  button->raise();
  key_fob_target_ = button;
}

void TKalib::ArmFirstStart() { SetKeyFobTarget(ButtonStart[first_mid_ ? kMid : kQmax]); }

// Shows the packet in the status bar and presses the button aimed at, if there is one. Both
// buttons of the fob press the same target; the type changes only the text.
void TKalib::KeyFobPacket(uint32_t number, uint8_t type) {
  std::string text = "Пакет от брелка № " + std::to_string(number);
  if (type == '9') text += " ...Кнопка 1";
  if (type == ':') text += " ...Кнопка 2";
  ShowStatus(text);
  // Tested after the status line was written, so the number of a fob that is not accepted can
  // still be read there.
  if (key_fob_number_ != 0 && key_fob_number_ != number) return;
  QPushButton* target = key_fob_target_;
  if (!target) return;
  // The target is used once; its frame stays until the next aiming.
  key_fob_target_ = nullptr;
  // The target is cleared before this press and not after it, because the button's handler may aim
  // the key fob anew and that aim has to last.
  target->click();
  PlayWaveFile("Packet.wav");
}

// Does the window's part when a run begins or ends. States 2, 5 and 8 are a run in progress, and
// (state - 1) / 3 gives its flow: 0, 1, 2. The stopped states 3, 6 and 9 give the same flows,
// which is how `before` names the run that has just ended.
void TKalib::AfterStateChange(int before) {
  const int now = bench_.State();
  if (now == 2 || now == 5 || now == 8) {
    run_times_[2 * ((now - 1) / 3)] = RunMomentText(bench_.StartTime());
    // The end text of an earlier run at this flow is dropped, so it cannot stand beside the new
    // start.
    run_times_[2 * ((now - 1) / 3) + 1].clear();
    SetKeyFobTarget(ButtonStop[(now - 1) / 3]);
  } else if (now == 0 && before != 0) {
    const int flow = (before - 1) / 3;
    // A run that ended gives results.
    SetLamp(static_cast<FlowPoint>(flow), kLampOn);
    SetResultsModified(true);
    // The length, the flow and the end time are stored before AutoSaveWhenComplete further down,
    // because the file takes them from these members. The lamp has to be lit before it as well,
    // since the saving waits for all three.
    test_len_[flow] = std::max(0.0, bench_.EndTime() - bench_.StartTime());
    rashod_[flow] = bench_.MeasuredFlow(static_cast<FlowPoint>(flow));
    run_times_[2 * flow + 1] = RunMomentText(bench_.EndTime());
    AutoSaveWhenComplete();
    // Leads the fob to the next start: middle, Qmax, Qmin if the middle flow goes first, otherwise
    // Qmax, middle, Qmin. After Qmin the round begins again.
    if (flow == kQmax) SetKeyFobTarget(ButtonStart[first_mid_ ? kQmin : kMid]);
    else if (flow == kMid) SetKeyFobTarget(ButtonStart[first_mid_ ? kQmax : kQmin]);
    else ArmFirstStart();
  }
}

// Watches the panels, which may need more room for their tables, and the start and stop buttons.
// Only a right press on one of those buttons is kept back; all other events go on.
bool TKalib::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest &&
      (watched == PanelCnt || std::find(std::begin(RunPanel), std::end(RunPanel), watched) != std::end(RunPanel)))
    KeepPanelsWideForTables();
  // The key fob's frame follows its button when the layout moves it (the
  // first aiming comes before the window is laid out).
  if (watched == key_fob_framed_ && key_fob_frame_ &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    key_fob_frame_->setGeometry(key_fob_framed_->geometry().adjusted(-8, -4, 8, 4));
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    for (int f = 0; f < 3; ++f) {
      if (watched == ButtonStart[f] || watched == ButtonStop[f]) {
        SetKeyFobTarget(static_cast<QPushButton*>(watched));
        // The press ends here and the button never sees it.
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TKalib::ClearRowClick() {
  const int row = StringGrid1->currentRow();
  if (row < 1 || row > gasverify::kBenchPlaces) return;
  bench_.ClearRow(row);
  ShowRows();
}

void TKalib::SpeedButtonClearClick() {
  if (!ConfirmUnsavedResults()) return;
  ClearAll();
}

// Empties the bench, the valve machine and the run data without asking about unsaved results;
// SpeedButtonClearClick and the loading commands ask first. The fields of the top panel and the
// place errors stay.
void TKalib::ClearAll() {
  for (int row = 1; row <= gasverify::kBenchPlaces; ++row) {
    gasverify::BenchRow& r = bench_.Row(row);
    // The number of poles belongs to the place, not to the run. It is read before the row is
    // replaced by a fresh one and set again after, or a clear would lose it.
    const int poles = bench_.Poles(row);
    r = gasverify::BenchRow{};
    bench_.SetPoles(row, poles);
  }
  bench_.Reset();
  commands_ui_->ClearValves();
  run_times_ = {};
  test_len_ = {0, 0, 0};
  rashod_ = {0, 0, 0};
  graph_added_ = false;
  ShowRows();
  // A cleared bench begins a new round, so the fob is aimed at its first start button again.
  if (mUseBrelok->isChecked()) ArmFirstStart();
}

void TKalib::ExportTestsClick() {
  commands_ui_->mFilesExportClick();
}

void TKalib::AddGraphClick() {
  if (!KlbGraph) KlbGraph = new TKlbGraph(this);
  // Results that already have a page are not drawn a second time; the graph window is then only
  // brought to the front.
  if (!graph_added_) {
    // Each place's errors at Qmin, the middle flow and Qmax, at the flows
    // of the G4 model whatever the model.
    static constexpr double kFlows[3] = {0.04, 1.2, 6.0};
    // Here run 0 is Qmin, 1 the middle flow and 2 Qmax, the order of kFlows and the reverse of
    // FlowPoint. The error of Qmin comes from its detail table, the other two from the result
    // tables.
    auto error_text = [this](int run, int row) -> const std::string& {
      const gasverify::BenchRow& r = bench_.Row(row);
      return run == 0 ? r.qmin_detail[17] : run == 1 ? r.result[kMid][4] : r.result[kQmax][4];
    };
    bool any = false;
    for (int row = 1; row <= gasverify::kBenchPlaces && !any; ++row)
      for (int run = 0; run < 3; ++run) any = any || !error_text(run, row).empty();
    // With no error in any place no page is made, and graph_added_ stays false so that a later
    // click can still add one.
    if (any) {
      const std::string file = StatusFile->text().toStdString();
      // Both kinds of slash are looked for. The page is named by the last part of the path, so
      // "site/DATA/run.klf" gives "run.klf"; a text without a slash is taken whole.
      const auto slash = file.find_last_of("/\\");
      TFrameGr* frame = KlbGraph->AddFrameGrPage(slash == std::string::npos ? file : file.substr(slash + 1));
      std::array<double, 3> sum{0, 0, 0};
      std::array<int, 3> count{0, 0, 0};
      for (int row = 1; row <= gasverify::kBenchPlaces; ++row) {
        bool shown = false;
        for (int run = 0; run < 3; ++run) {
          const std::string& text = error_text(run, row);
          if (text.empty()) continue;
          // A cell read as a number, 0 when it is none.
          const double y = foundation::ReadFieldDecimal(text, -1e9, 1e9).value_or(0.0);
          // Series 0..6 are the places 1..7, and series 7 is kept for the average.
          frame->AddPoint(row - 1, kFlows[run], y);
          sum[run] += y;
          ++count[run];
          shown = true;
        }
        if (shown) {
          frame->ShowSeries(row - 1);
          graph_added_ = true;
        }
      }
      bool average = false;
      for (int run = 0; run < 3; ++run)
        if (count[run] > 0) {
          // Divided by the number of places that have an error at this flow, not by seven: 0.5 and
          // 1.0 with the other cells empty give 0.75.
          frame->AddPoint(7, kFlows[run], sum[run] / count[run]);
          average = true;
        }
      if (average) frame->ShowSeries(7);
    }
  }
  KlbGraph->show();
  KlbGraph->raise();
}

QWidget* TKalib::GraphWindow() const { return KlbGraph; }

// There is one window at a time. If it is open already it is only brought to the front, and
// `individual` and `commands` of this call have no effect; changing the kind needs a close first.
TKalib* OpenKalib(QWidget* owner, bool individual, gasverify::VerifyCommands* commands) {
  if (!Kalib) Kalib = new TKalib(owner, individual, commands);
  Kalib->show();
  Kalib->raise();
  return Kalib;
}

}  // namespace gasverify_ui
