/*
 * Builds the window for gas sensor modules (ЗУТ) and control modules (КИО) and links it to a radio
 * session. Incoming packets go through HandleRadioPacket: the session takes them and the tiles
 * follow, a tile being made at the first packet from a new identifier. A command to a sensing
 * element starts an exchange on the session's stream and records in session_.state which operation
 * is running; the 50 ms timer drives that stream and TakeStreamResult uses the state to decide
 * where the answer goes. The chosen ЗУТ tile, current_, is shared by the panel, the chart and the
 * command buttons, so it has to be dropped before its tile is deleted.
 */
#include "gas/ui/gdu_radio_form.h"
#include "foundation/ui/widget_functions.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/chart_setup.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/qt_text.h"
#include "gas/gdu_radio.h"
#include "gas/mipex.h"
#include "gas/ui/gdu_radio_tiles.h"
#include "radio/packet_format.h"
#include "radio/packet_text.h"

namespace gas_ui {

// The window now open, or null. The constructor sets it as its last step, and closeEvent and the
// destructor clear it if it still names the window going away.
TFormGd* FormGd = nullptr;

namespace {

// The constructor loads the form's settings under this section and closeEvent stores them under
// the same one, so both must keep using the same name.
constexpr const char* kGdSection = "FormGd";
// FillDynConfig reads up to the two-byte field at offset 76, so it needs 78 bytes;
// TakeStreamResult compares the length before calling it.
constexpr int kGdDynConfigBytes = 78;
// The last field of the live data is a four-byte float at offset 16, which gives 16 + 4 = 20
// bytes.
constexpr int kGdDynLiveBytes = 20;
// An answer shorter than this is not parsed at all: FillMipex clears the fields instead.
constexpr size_t kGdMipexAnswerBytes = 72;

// Operation states of the window (0 idle, 6..9 the dates, see the session).
enum : int {
  // An answer in this state is written to the memo as raw hex, without being decoded.
  kGdReadVariable = 1,
  kGdReadConfig = 2,
  // A read has been taken and its fields are on show. The value is not 0, so the calibration
  // buttons stay refused until the user leaves the "ЧЭ" tab, and it has no case in
  // TakeStreamResult, so the same answer is not taken twice.
  kGdReadFinished = 3,
  kGdDynZero = 4,
  kGdDynSpan = 5,
  kGdFirmware = 10,
  kGdMipexZero = 11,
  kGdMipexSpan = 12,
  kGdMipexRecord = 13,
  kGdDynLive = 14,
  kGdAutoZero = 15,
};

// The position here is the label index that FillDynConfig writes to: 20 captions for indices 0 to
// 19. Moving one caption without its set() call puts values beside the wrong names.
const char* const kGdDynConfigCaptions[] = {
    "Версия ПО ЧЭ:", "Тип датчика:", "Сер. номер:", "Режим:", "SensorFsd:", "ZeroOffset:", "ZeroCalTemper:",
    "SpanCalTemper:", "DacZero:", "DacFsd:", "PosZeroSuppress:", "NegZeroSuppress:", "CalibrationGasValue:",
    "SpanOffset:", "El:", "Power:", "Rounding:", "DacPowerup:", "BaudRate:", "WarmUpTime:"};
// Display order, not byte order: temperature is shown before the reading although it lies after it
// in the data (offset 8 against offset 4). FillDynLive uses these positions as indices.
const char* const kGdDynLiveCaptions[] = {"Версия ПО ЧЭ:",     "Флаги статуса:",  "Температура:", "Показания:",
                                        "Сигнал детектора:", "Опорный сигнал:", "Поглощение:"};
// One label is made for each caption, and FillMipex walks the labels while indexing its own array
// of eight values, so the two lists must have the same length and order.
const char* const kGdMipexCaptions[] = {"Серийный номер ЧЭ:",
                                      "Код температуры:",
                                      "Сигнал рабочего канала:",
                                      "Сигнал опорного канала:",
                                      "Отношение Us/Uref с учетом ТК:",
                                      "Отношение St (ZERO и ZERO2):",
                                      "Отношение Stz0:",
                                      "Отношение Stz:"};

// Low byte first: the bytes 34 12 give 0x1234. Neither this nor GdF32 checks bounds, so callers
// compare the length of the data first.
uint16_t GdU16(std::span<const uint8_t> d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }
// The copy avoids reading a float through a pointer that may be misaligned, as fields here start
// at offsets such as 14. The bytes are taken in the machine's own order.
float GdF32(std::span<const uint8_t> d, size_t at) {
  float v;
  std::memcpy(&v, d.data() + at, 4);
  return v;
}
// A number with `decimals` places and the user's decimal separator.
std::string GdDecimals(double value, int decimals) {
  std::string text = foundation::FormatFixedPoint(value, decimals);
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}
// Characters up to the first zero byte.
std::string GdTextField(std::span<const uint8_t> d, size_t at, size_t n) {
  std::string text;
  for (size_t k = at; k < at + n && d[k] != 0; ++k) text += static_cast<char>(d[k]);
  // The bytes are read as Latin-1 and written out as UTF-8, so a byte of 0x80 or more becomes a
  // valid two-byte character instead of a broken sequence.
  return QString::fromLatin1(text.data(), static_cast<int>(text.size())).toStdString();
}

// Adds a caption with an empty value label. The layout's widget owns the label; the vector keeps a
// plain pointer, and the order of the calls becomes the index used by the Fill methods.
QLabel* GdAddField(QFormLayout* form, const char* caption, std::vector<QLabel*>* into) {
  auto* value = new QLabel;
  form->addRow(foundation::U(caption), value);
  into->push_back(value);
  return value;
}

}  // namespace

// The order of the steps matters: BuildForm creates the tab sheets that the tile lists are given,
// and closing the panel needs both the lists and the widgets. Settings are loaded once the widgets
// exist, and the timers start after everything their handlers touch. Without an ini argument the
// program's ParamsIni is used, which may be null, hence the test before loading.
TFormGd::TFormGd(QWidget* owner, GduWindowHost* host, TFastIniFile* ini, bool started_for_window)
    : QWidget(owner), host_(host), ini_(ini ? ini : ParamsIni), started_for_window_(started_for_window),
      session_(host) {
  setObjectName("FormGd");
  foundation::ShowOnTaskbar(this);
  setWindowTitle(foundation::U("Сигнализатор ГДУ-31"));
  // The lambda shares ownership of the clock, so it lives as long as Now does. The milliseconds
  // are cut to 32 bits and wrap after about 49.7 days.
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  Now = [clock] { return static_cast<uint32_t>(clock->elapsed()); };
  BuildForm();
  gd_list_ = std::make_unique<GDLIST>(TabSheetGd);
  kio_list_ = std::make_unique<KIOLIST>(TabSheetKio);
  OpenModulePanel(nullptr);
  if (ini_) foundation::LoadForm(*ini_, kGdSection, this);
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer2 = new QTimer(this);
  // The stream is ticked at this rate, so an answer is noticed within about 50 ms of the stream
  // finishing.
  Timer2->setInterval(50);
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
  Timer1->start();
  Timer2->start();
  FormGd = this;
}

// The comparison matters because closeEvent clears the pointer before the object is deleted: a new
// window may already have registered itself, and must not be wiped out by the old one's
// destructor.
TFormGd::~TFormGd() {
  if (FormGd == this) FormGd = nullptr;
}

// Creates the widgets and connects them. The tab handlers are connected after the tabs have been
// added, so adding the tabs does not run them.
void TFormGd::BuildForm() {
  auto* top = new QVBoxLayout(this);
  auto* menus = new QMenuBar(this);
  top->setMenuBar(menus);
  QMenu* file = menus->addMenu(foundation::U("&Файл"));
  QAction* link = file->addAction(foundation::U("Создать ярлык окна на рабочем столе"));
  link->setObjectName("mLink");
  connect(link, &QAction::triggered, this, [this] { mLinkClick(); });
  QAction* quit = file->addAction(foundation::U("Выход"));
  quit->setObjectName("mClose");
  connect(quit, &QAction::triggered, this, [this] { close(); });

  Splitter = new QSplitter(Qt::Vertical, this);
  PageControlTiles = new QTabWidget;
  TabSheetGd = new QWidget;
  TabSheetGd->setObjectName("TabSheetGd");
  // Leaves room for at least one whole tile with a margin of 16 pixels in each direction.
  TabSheetGd->setMinimumSize(TFrameGd::kWidth + 16, TFrameGd::kHeight + 16);
  TabSheetKio = new QWidget;
  TabSheetKio->setObjectName("TabSheetKio");
  // Lets eventFilter see presses on the bare area of this tab, which take the highlight off the
  // КИО tile.
  TabSheetKio->installEventFilter(this);
  PageControlTiles->addTab(TabSheetGd, foundation::U("  Модуль оптического датчика ЗУТ  "));
  PageControlTiles->addTab(TabSheetKio, foundation::U("  Модуль управления и индикации КИО  "));
  connect(PageControlTiles, &QTabWidget::currentChanged, this, [this](int index) {
    // The КИО tab shown: the module panel closes and no КИО tile stays
    // highlighted.
    if (PageControlTiles->widget(index) != TabSheetKio) return;
    // Besides hiding the panel this takes the highlight off the ЗУТ tile and tells the session
    // that no module is current.
    OpenModulePanel(nullptr);
    kio_list_->Select(nullptr);
    current_kio_ = nullptr;
  });
  Splitter->addWidget(PageControlTiles);

  PanelModule = new QWidget;
  PanelModule->setObjectName("PanelModule");
  auto* panel = new QVBoxLayout(PanelModule);
  panel->setContentsMargins(0, 0, 0, 0);
  PageControlModule = new QTabWidget;
  TabSheetInfo = BuildInfoPage();
  TabSheetVerify = BuildVerifyPage();
  TabSheetChange = BuildChangePage();
  TabSheetElement = BuildElementPage();
  TabSheetVars = BuildVarsPage();
  TabSheetRead = BuildReadPage();
  PageControlModule->addTab(TabSheetInfo, foundation::U("Информация"));
  PageControlModule->addTab(TabSheetVerify, foundation::U("Поверка"));
  PageControlModule->addTab(TabSheetChange, foundation::U("Изменить"));
  PageControlModule->addTab(TabSheetElement, foundation::U("ЧЭ"));
  PageControlModule->addTab(TabSheetVars, foundation::U("Переменные ЧЭ"));
  PageControlModule->addTab(TabSheetRead, foundation::U("Чтение"));
  // The lambda keeps the page shown before in `last`, since the signal carries just the new index.
  // Opening a module moves the tabs back to "Информация", so choosing another tile while "ЧЭ" is
  // shown also passes through here and resets the state.
  connect(PageControlModule, &QTabWidget::currentChanged, this, [this, last = TabSheetInfo](int index) mutable {
    // Leaving "ЧЭ" ends the operation that a read of the element left.
    if (last == TabSheetElement && PageControlModule->widget(index) != TabSheetElement) session_.state = 0;
    last = PageControlModule->widget(index);
    // Worked out on entering the page: variables can be read from element type 0 alone.
    // ButtonVarDynClick tests the type again, as the panel's module can report something else
    // later.
    if (last == TabSheetVars) ButtonVarDyn->setEnabled(current_ && CurrentElementType() == 0);
  });
  panel->addWidget(PageControlModule);
  Splitter->addWidget(PanelModule);
  top->addWidget(Splitter);

  auto* status = new QStatusBar(this);
  // The first two panels hold the module counts and keep a fixed share of at least 200 pixels; the
  // rest start at 50 and stretch.
  for (size_t k = 0; k < StatusBar.size(); ++k) {
    StatusBar[k] = new QLabel;
    StatusBar[k]->setMinimumWidth(k < 2 ? 200 : 50);
    status->addWidget(StatusBar[k], k < 2 ? 0 : 1);
  }
  StatusBar[0]->setText(foundation::U("ЗУТ: 0"));
  StatusBar[1]->setText(foundation::U("КИО: 0"));
  top->addWidget(status);

  // Ctrl+S is the way to the three service pages, which OpenModulePanel hides again whenever a
  // tile is opened.
  auto* service = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
  connect(service, &QShortcut::activated, this, [this] { ShowServicePages(); });
  resize(760, 620);
}

QWidget* TFormGd::BuildInfoPage() {
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  auto* labels = new QWidget;
  labels->setObjectName("PanelLabels");
  auto* form = new QFormLayout(labels);
  LabelSerial = new QLabel(foundation::U("Серийный номер: "));
  form->addRow(LabelSerial);
  LabelValue = new QLabel;
  form->addRow(foundation::U("Показания:"), LabelValue);
  LabelState = new QLabel;
  form->addRow(foundation::U("Состояние ЧЭ:"), LabelState);
  LabelVersionCaption = new QLabel(foundation::U("Версия ПО ЧЭ:"));
  LabelVersion = new QLabel;
  form->addRow(LabelVersionCaption, LabelVersion);
  LabelType = new QLabel;
  form->addRow(foundation::U("Тип датчика"), LabelType);
  LabelThreshold = new QLabel;
  form->addRow(foundation::U("Порог газа:"), LabelThreshold);
  auto* sound = new QPushButton(foundation::U("Проверить звук"));
  sound->setObjectName("ButtonCheckSound");
  connect(sound, &QPushButton::clicked, this, [this] { ButtonCheckSoundClick(); });
  auto* gas = new QPushButton(foundation::U("Имитировать газ"));
  gas->setObjectName("Button4");
  connect(gas, &QPushButton::clicked, this, [this] { Button4Click(); });
  form->addRow(sound);
  form->addRow(gas);
  labels->setContextMenuPolicy(Qt::ActionsContextMenu);
  pmShowTemperature = new QAction(foundation::U("Показывать температуру"), labels);
  pmShowTemperature->setObjectName("pmShowTemperature");
  pmShowTemperature->setCheckable(true);
  pmShowTemperature->setChecked(true);
  // Redraws at once, so the temperature line appears or goes without waiting for the module's next
  // packet.
  connect(pmShowTemperature, &QAction::toggled, this, [this] { ShowModuleDetails(); });
  labels->addAction(pmShowTemperature);
  row->addWidget(labels);

  // The order of AddSeries fixes the numbers used elsewhere: 0 is the mixture from the input field
  // and 1 is the module's reading.
  Chart = foundation::MakeTimeChart(page, "Chart");
  Chart->AddSeries(foundation::U("Смесь"), {Qt::green, 2, Qt::SolidLine});
  Chart->AddSeries(foundation::U("Показания"), {Qt::red, 2, Qt::SolidLine});
  Chart->Widget()->setMinimumHeight(160);
  row->addWidget(Chart->Widget(), 1);
  auto* close = new QPushButton("X");
  close->setObjectName("SpeedButtonCloseCur");
  close->setFixedSize(22, 22);
  connect(close, &QPushButton::clicked, this, [this] { OpenModulePanel(nullptr); });
  row->addWidget(close, 0, Qt::AlignTop);
  return page;
}

QWidget* TFormGd::BuildVerifyPage() {
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  ListResult = new QListWidget;
  ListResult->setObjectName("ListResult");
  ListResult->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* clear = new QAction(foundation::U("Очистить"), ListResult);
  connect(clear, &QAction::triggered, ListResult, &QListWidget::clear);
  ListResult->addAction(clear);
  row->addWidget(ListResult, 1);
  auto* buttons = new QGridLayout;
  auto* zero = new QPushButton(foundation::U(">0<"));
  zero->setObjectName("ButtonPgsZero");
  connect(zero, &QPushButton::clicked, this, [this] { ButtonPgsZeroClick(); });
  auto* pgs = new QPushButton(foundation::U("ПГС"));
  pgs->setObjectName("ButtonPgs");
  connect(pgs, &QPushButton::clicked, this, [this] { ButtonPgsClick(); });
  // This field serves twice: it is the concentration sent by a span calibration, and
  // ShowModuleDetails plots it as the mixture line beside the reading.
  EditPgs = new QLineEdit(foundation::U("2,1"));
  EditPgs->setObjectName("EditPgs");
  buttons->addWidget(zero, 0, 0);
  buttons->addWidget(pgs, 1, 0);
  buttons->addWidget(new QLabel(foundation::U("Смесь")), 1, 1);
  buttons->addWidget(EditPgs, 1, 2);
  buttons->addWidget(new QLabel("%"), 1, 3);
  auto* add = new QPushButton(foundation::U("Добавить дату"));
  add->setObjectName("ButtonAddData");
  connect(add, &QPushButton::clicked, this, [this] { ButtonAddDataClick(); });
  auto* dates = new QPushButton(foundation::U("Даты поверок"));
  dates->setObjectName("ButtonReadData");
  connect(dates, &QPushButton::clicked, this, [this] { ButtonReadDataClick(); });
  buttons->addWidget(add, 2, 0, 1, 4);
  buttons->addWidget(dates, 3, 0, 1, 4);
  buttons->setRowStretch(4, 1);
  row->addLayout(buttons);
  return page;
}

QWidget* TFormGd::BuildChangePage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  auto* serial = new QPushButton(foundation::U("Серийный номер"));
  serial->setObjectName("ButtonChangeSerNum");
  // The module is looked up at the click, not when the page is built, since current_ changes with
  // the chosen tile and may be null.
  connect(serial, &QPushButton::clicked, this, [this] {
    if (current_) ChangeSerialNumber(current_->id, "Новый номер датчика газа ЗУТ");
  });
  auto* threshold = new QPushButton(foundation::U("Порог срабатывания"));
  threshold->setObjectName("ButtonPorog");
  connect(threshold, &QPushButton::clicked, this, [this] { ChangeThreshold(current_); });
  auto* update = new QPushButton(foundation::U("Обновление ПО"));
  update->setObjectName("ButtonUpdatePO");
  connect(update, &QPushButton::clicked, this, [this] { ButtonUpdatePOClick(); });
  column->addWidget(serial);
  column->addWidget(threshold);
  column->addWidget(update);
  column->addStretch(1);
  return page;
}

// Builds three sub-pages, two for DYNAMENT data and one for MIPEX. The labels go into DynConfig,
// DynLive and MipexFields in caption order, which the Fill methods rely on.
QWidget* TFormGd::BuildElementPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  PageControlElement = new QTabWidget;
  column->addWidget(PageControlElement);

  TabSheetDynConfig = new QWidget;
  {
    auto* form = new QFormLayout(TabSheetDynConfig);
    LabelDynReceived = new QLabel(foundation::U("Получено данных: -"));
    form->addRow(LabelDynReceived);
    for (const char* caption : kGdDynConfigCaptions) GdAddField(form, caption, &DynConfig);
    auto* refresh = new QPushButton(foundation::U("Обновить"));
    refresh->setObjectName("ButtonDynConfig");
    connect(refresh, &QPushButton::clicked, this, [this] { ButtonDynConfigClick(); });
    form->addRow(refresh);
  }
  TabSheetDynState = new QWidget;
  {
    auto* form = new QFormLayout(TabSheetDynState);
    LabelLiveReceived = new QLabel(foundation::U("Получено данных:"));
    form->addRow(LabelLiveReceived);
    for (const char* caption : kGdDynLiveCaptions) GdAddField(form, caption, &DynLive);
    auto* refresh = new QPushButton(foundation::U("Обновить"));
    refresh->setObjectName("ButtonCurDataDyn");
    connect(refresh, &QPushButton::clicked, this, [this] { ButtonCurDataDynClick(); });
    form->addRow(refresh);
  }
  TabSheetMipex = new QWidget;
  {
    auto* form = new QFormLayout(TabSheetMipex);
    for (const char* caption : kGdMipexCaptions) GdAddField(form, caption, &MipexFields);
    auto* refresh = new QPushButton(foundation::U("Обновить"));
    refresh->setObjectName("ButtonMipexData");
    // Uses the same handler as the configuration page: it looks at the element type and sends the
    // request that fits, then turns to the matching sub-page.
    connect(refresh, &QPushButton::clicked, this, [this] { ButtonDynConfigClick(); });
    form->addRow(refresh);
    auto* group = new QGroupBox(foundation::U("Автокалибровка нуля"));
    auto* row = new QHBoxLayout(group);
    LabelAutoZero = new QLabel;
    LabelAutoZero->setObjectName("LabelAutoZero");
    row->addWidget(LabelAutoZero, 1);
    const std::pair<const char*, std::string_view> commands[] = {{"Состояние ?", gas::kMipexAutoZeroQuery},
                                                                 {"Разрешить", gas::kMipexAutoZeroOn},
                                                                 {"Запретить", gas::kMipexAutoZeroOff}};
    for (const auto& [caption, command] : commands) {
      auto* button = new QPushButton(foundation::U(caption));
      // The command is captured as its own string, so the button does not depend on the local
      // array, which is gone when this method returns.
      connect(button, &QPushButton::clicked, this, [this, c = std::string(command)] { AutoZeroCommand(c); });
      row->addWidget(button);
    }
    form->addRow(group);
  }
  PageControlElement->addTab(TabSheetDynConfig, foundation::U("Конфигурация  DYNAMENT "));
  PageControlElement->addTab(TabSheetDynState, foundation::U("Состояние DYNAMENT"));
  PageControlElement->addTab(TabSheetMipex, foundation::U("Состояние MIPEX "));
  return page;
}

QWidget* TFormGd::BuildVarsPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addWidget(new QLabel(foundation::U("Датчик DYNAMENT")));
  Memo = new QPlainTextEdit;
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  column->addWidget(Memo, 1);
  auto* row = new QHBoxLayout;
  ButtonVarDyn = new QPushButton(foundation::U("Чтение"));
  ButtonVarDyn->setObjectName("ButtonVarDyn");
  connect(ButtonVarDyn, &QPushButton::clicked, this, [this] { ButtonVarDynClick(); });
  EditVar = new QLineEdit("0");
  EditVar->setObjectName("EditVar");
  CheckNoSearch = new QCheckBox(foundation::U("Запрет поиска"));
  CheckNoSearch->setObjectName("CheckNoSearch");
  // The box is copied straight into the session; this window does not consult the flag itself.
  connect(CheckNoSearch, &QCheckBox::toggled, this, [this](bool on) { session_.forbid_search = on; });
  auto* clear = new QPushButton(foundation::U("Очистить"));
  connect(clear, &QPushButton::clicked, this, [this] { Button2Click(); });
  auto* show = new QPushButton(foundation::U("Показать"));
  connect(show, &QPushButton::clicked, this, [this] { Button3Click(); });
  row->addWidget(ButtonVarDyn);
  row->addWidget(EditVar);
  row->addWidget(CheckNoSearch);
  row->addWidget(clear);
  row->addWidget(show);
  column->addLayout(row);
  return page;
}

QWidget* TFormGd::BuildReadPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  ListEprom = new QListWidget;
  ListEprom->setObjectName("ListEprom");
  ListEprom->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* clear = new QAction(foundation::U("Очистить"), ListEprom);
  connect(clear, &QAction::triggered, ListEprom, &QListWidget::clear);
  ListEprom->addAction(clear);
  column->addWidget(ListEprom, 1);
  auto* read = new QPushButton(foundation::U("Чтение EPROM"));
  read->setObjectName("ButtonEprom");
  connect(read, &QPushButton::clicked, this, [this] { ButtonEpromClick(); });
  column->addWidget(read);
  return page;
}

// The pages stay visible until the next tile is opened, so the shortcut has to be pressed again
// for another module.
void TFormGd::ShowServicePages() {
  for (QWidget* page : {TabSheetElement, TabSheetVars, TabSheetRead})
    PageControlModule->setTabVisible(PageControlModule->indexOf(page), true);
}

// ---------------------------------------------------------------- packets

void TFormGd::BindGdTile(TFrameGd* tile) {
  // Connects a new tile's callbacks to the window. They take the identifier from the tile when
  // they run, so they keep working after an acknowledged change of number.
  tile->OnSelect = [this](TFrameGd* t) { OpenModulePanel(t); };
  tile->OnCheckSound = [this](TFrameGd* t) {
    if (host_) host_->SendDynamentRequest(t->id, gas::GduCommand::CheckSound);
  };
  tile->OnThreshold = [this](TFrameGd* t) { ChangeThreshold(t); };
  tile->OnSerial = [this](TFrameGd* t) { ChangeSerialNumber(t->id, "Новый номер датчика газа ЗУТ"); };
  // The tile goes after its menu has returned.
  tile->OnDelete = [this](TFrameGd* t) {
    // The guarded pointer becomes null if the tile is destroyed before the queued call runs, so
    // asking twice for a deletion does not touch a dead tile.
    QMetaObject::invokeMethod(this, [this, tile = QPointer<TFrameGd>(t)] {
      if (tile) DeleteGdTile(tile);
    }, Qt::QueuedConnection);
  };
}

void TFormGd::BindKioTile(TFrameKio* tile) {
  tile->OnSelect = [this](TFrameKio* t) {
    kio_list_->Select(t);
    current_kio_ = t;
  };
  tile->OnSerial = [this](TFrameKio* t) { ChangeSerialNumber(t->id, "Новый номер КИО"); };
  tile->OnDelete = [this](TFrameKio* t) {
    // Queued and guarded for the same reasons as the ЗУТ tile's deletion above.
    QMetaObject::invokeMethod(this, [this, tile = QPointer<TFrameKio>(t)] {
      if (tile) DeleteKioTile(tile);
    }, Qt::QueuedConnection);
  };
}

void TFormGd::DeleteGdTile(TFrameGd* tile) {
  if (!tile) return;
  // Must come before the deletion: otherwise current_ would go on pointing at the removed tile,
  // and the next button click or repaint of the panel would read it.
  if (tile == current_) OpenModulePanel(nullptr);
  // Copied because the tile must not be read after the list has deleted it, and the session still
  // needs the identifier to forget the module.
  const BLOCK_ID id = tile->id;
  gd_list_->Delete(gd_list_->IndexOfId(id));
  session_.DeleteSensor(id);
  gd_list_->Arrange();
}

void TFormGd::DeleteKioTile(TFrameKio* tile) {
  if (!tile) return;
  // There is no panel for a КИО tile, so forgetting the pointer is enough here.
  if (tile == current_kio_) current_kio_ = nullptr;
  const BLOCK_ID id = tile->id;
  kio_list_->Delete(kio_list_->IndexOfId(id));
  session_.DeleteKio(id);
  kio_list_->Arrange();
}

// Byte 1 is the packet type, so anything shorter than two bytes is dropped. The session is given
// every remaining packet, including types that have no case below.
void TFormGd::HandleRadioPacket(std::span<const uint8_t> packet) {
  if (packet.size() < 2) return;
  // The tiles follow the session's modules: an acknowledged identifier
  // change first (the session forgets the pending one as it takes it).
  if (packet[1] == gas::kGduAckPacket) {
    // Request type 'E' is the answer to an identifier change. The packet still carries the old
    // identifier, so the tile is found by that and then takes its pending one; a pending value of
    // 0 means no change was asked for.
    if (const auto ack = gas::ReadGduAckPacket(packet); ack && ack->request_type == 'E') {
      if (TFrameGd* t = gd_list_->FindById(ack->id); t && t->pending.Value() != 0) t->SetBlockId(t->pending);
      if (TFrameKio* t = kio_list_->FindById(ack->id); t && t->pending.Value() != 0) t->SetBlockId(t->pending);
    }
  }
  // Has to run before the switch: the EPROM case lists lines that the session has just produced
  // from this same packet.
  session_.HandlePacket(packet, Now());
  switch (packet[1]) {
    case gas::kGduSensorPacket:
      if (const auto y = gas::ReadGduSensorPacket(packet)) {
        TFrameGd* tile = gd_list_->FindById(y->id);
        if (!tile) {
          // First packet from this module: the tile is created and bound here, so modules appear
          // without being entered by hand.
          tile = gd_list_->Add(y->id);
          BindGdTile(tile);
        }
        tile->ShowPacket(y->kept.data());
        // The panel follows the chosen module alone; packets from the others change just their
        // tiles.
        if (tile == current_) ShowModuleDetails();
      }
      break;
    case gas::kGduKioStatePacket:
      if (const auto k = gas::ReadGduKioStatePacket(packet)) {
        TFrameKio* tile = kio_list_->FindById(k->id);
        if (!tile) {
          tile = kio_list_->Add(k->id);
          BindKioTile(tile);
        }
        for (int i = 0; i < 12; ++i) tile->SetLed(i, k->leds[i]);
      }
      break;
    case gas::kGduEpromPacket: {
      const auto& dates = session_.date_lines();
      for (; dates_shown_ < dates.size(); ++dates_shown_) ListLine(dates[dates_shown_]);
      const auto& eprom = session_.eprom_lines();
      for (; eprom_shown_ < eprom.size(); ++eprom_shown_) ListEprom->addItem(foundation::U(eprom[eprom_shown_]));
      break;
    }
    default: break;
  }
}

// Once a second: refreshes the counts of both kinds of tile and lets the session do its own timed
// work.
void TFormGd::Timer1Timer() {
  StatusBar[0]->setText(foundation::U("ЗУТ: " + std::to_string(gd_list_->Count())));
  StatusBar[1]->setText(foundation::U("КИО: " + std::to_string(kio_list_->Count())));
  session_.SecondTick();
}

// Blinking happens on every second tick, so about every 100 ms. The stream is ticked before its
// result is looked at, so an exchange that ends in this tick is shown in the same tick.
void TFormGd::Timer2Timer() {
  blink_flag_ = !blink_flag_;
  if (blink_flag_) kio_list_->Blink();
  session_.stream().Tick(Now());
  TakeStreamResult();
}

// ---------------------------------------------------------------- results

void TFormGd::MemoLine(const std::string& text) { Memo->appendPlainText(foundation::U(text)); }
void TFormGd::ListLine(const std::string& text) { ListResult->addItem(foundation::U(text)); }

// To be called after the exchange has been started, because the text comes from what the stream
// has sent.
void TFormGd::SentLines() {
  MemoLine("Поcлан запрос: ");
  MemoLine(session_.stream().SentHex());
}

// Called at each 50 ms tick. Nothing happens while the exchange is still running; once it is done
// or failed, session_.state picks the place for the answer. Cases that take a result change the
// state, to 0 or to kGdReadFinished, so that the next tick does not report it again.
void TFormGd::TakeStreamResult() {
  gas::GD_STREAM& s = session_.stream();
  const bool done = s.state == gas::GD_STREAM::Done;
  const bool failed = s.state == gas::GD_STREAM::Failed;
  if (!done && !failed) return;
  // A reference, so the assignments in the cases change the session's own state.
  int& state = session_.state;
  uint8_t data[256];
  switch (state) {
    case kGdReadVariable:
      if (done) {
        MemoLine("Получен ответ:");
        MemoLine(s.ReceivedHex());
      } else {
        MemoLine("Нет ответа...");
      }
      state = 0;
      break;
    case kGdReadConfig:
      // A failed read writes nothing: the labels stay blank, as ButtonDynConfigClick left them.
      if (!done) break;
      state = kGdReadFinished;
      {
        const size_t n = s.ExtractData(data, sizeof data);
        LabelDynReceived->setText(foundation::U("Получено данных: " + std::to_string(n) + " (ожид. " +
                                                std::to_string(kGdDynConfigBytes) + ")"));
        // The length must match exactly; with any other count the received number is shown beside
        // the expected 78 and the fields stay empty.
        if (n == kGdDynConfigBytes) FillDynConfig(std::span<const uint8_t>(data, n));
      }
      break;
    case kGdDynZero:
    case kGdDynSpan: {
      const bool zero = state == kGdDynZero;
      // Three outcomes: an acknowledgement means the calibration was carried out, any other answer
      // that it was not, and a failed exchange that the element did not reply. All of them return
      // the state to 0, so the next calibration can start.
      if (done)
        ListLine(s.IsAck() ? (zero ? "Калибровка нуля выполнена..." : "Калибровка выполнена...")
                           : (zero ? "Калибровка нуля НЕ выполнена..." : "Калибровка НЕ выполнена..."));
      else
        ListLine("Нет ответа ЧЭ...");
      state = 0;
      break;
    }
    case kGdMipexZero:
    case kGdMipexSpan: {
      const bool zero = state == kGdMipexZero;
      if (done) {
        // A MIPEX element answers in text, so success is judged by the ending of the reply, which
        // is also listed in full.
        ListLine(s.EndsWithOk() ? (zero ? "Калибровка нуля выполнена..." : "Калибровка выполнена...")
                                : (zero ? "Калибровка нуля НЕ выполнена..." : "Калибровка НЕ выполнена..."));
        ListLine("Ответ ЧЭ: " + s.ReceivedText());
      } else {
        ListLine("Нет ответа ЧЭ...");
      }
      state = 0;
      break;
    }
    case kGdMipexRecord:
      if (!done) break;
      // Set before the answer is shown, so the record is listed once and not again at the next
      // tick.
      state = kGdReadFinished;
      ListLine("Ответ ЧЭ: " + s.ReceivedText());
      ListLine("Длина ответа: " + std::to_string(s.receive_length));
      FillMipex(s.ReceivedText());
      break;
    case kGdDynLive:
      if (done) {
        state = kGdReadFinished;
        const size_t n = s.ExtractData(data, sizeof data);
        LabelLiveReceived->setText(foundation::U("Получено данных: " + std::to_string(n) + " (ожид. " +
                                                 std::to_string(kGdDynLiveBytes) + ")"));
        // Unlike the configuration, a longer answer is accepted here, since the decoder reads just
        // the first 20 bytes.
        if (n >= kGdDynLiveBytes) FillDynLive(std::span<const uint8_t>(data, n));
      } else {
        LabelLiveReceived->setText(foundation::U("Получено данных: 0"));
        for (QLabel* l : DynLive) l->clear();
      }
      break;
    case kGdAutoZero:
      if (!done) break;
      state = kGdReadFinished;
      LabelAutoZero->setText(foundation::U(s.ReceivedText()));
      break;
    // Idle, finished reads, a firmware update and the session's date operations (6 to 9) end here:
    // the window does not take their stream results.
    default: break;
  }
}

// Run before a new request, so values of an earlier read or another module are not taken for the
// answer being waited for.
void TFormGd::ClearDynConfig() {
  for (QLabel* l : DynConfig) l->clear();
  LabelDynReceived->setText(foundation::U("Получено данных: -"));
}

// Decodes the 78-byte configuration; the caller has checked the length. The layout has no gaps
// from 10 on: two words, eleven floats at 14 to 57, the serial number text at 58 to 67, a float at
// 68 and three words up to 77.
void TFormGd::FillDynConfig(std::span<const uint8_t> d) {
  const auto set = [this](int k, const std::string& text) { DynConfig[k]->setText(foundation::U(text)); };
  const auto f4 = [&](size_t at) { return GdDecimals(GdF32(d, at), 4); };
  set(0, std::to_string(GdU16(d, 0)));
  set(1, GdTextField(d, 2, 8));
  set(2, GdTextField(d, 58, 10));
  set(3, std::to_string(GdU16(d, 10)));
  set(4, std::to_string(GdU16(d, 12)));
  // Offsets of the eleven consecutive floats. They go to labels 5 to 15: k = 0 puts offset 14
  // under "ZeroOffset:", and k = 10 puts offset 54 under "Power:".
  const size_t floats[] = {14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54};
  for (int k = 0; k < 11; ++k) set(5 + k, f4(floats[k]));
  set(16, f4(68));
  set(17, std::to_string(GdU16(d, 72)));
  set(18, std::to_string(GdU16(d, 74)));
  set(19, std::to_string(GdU16(d, 76)));
}

// Needs at least 20 bytes. Labels 2 and 3 take offsets 8 and 4, as the captions put the
// temperature before the reading; the status flags are shown as four hex digits.
void TFormGd::FillDynLive(std::span<const uint8_t> d) {
  const auto set = [this](int k, const std::string& text) { DynLive[k]->setText(foundation::U(text)); };
  set(0, std::to_string(GdU16(d, 0)));
  set(1, foundation::CFormat("0x%04X", GdU16(d, 2)));
  set(2, GdDecimals(GdF32(d, 8), 2));
  set(3, GdDecimals(GdF32(d, 4), 2));
  set(4, std::to_string(GdU16(d, 12)));
  set(5, std::to_string(GdU16(d, 14)));
  set(6, GdDecimals(GdF32(d, 16), 2));
}

// A short answer clears the fields, so that old figures do not stand beside a reply that could not
// be read.
void TFormGd::FillMipex(const std::string& answer) {
  if (answer.size() < kGdMipexAnswerBytes) {
    for (QLabel* l : MipexFields) l->clear();
    return;
  }
  const auto r = gas::ReadMipexFields(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(answer.data()), answer.size()));
  // Same order as kGdMipexCaptions. The wide type holds fields of different widths in one array.
  const int64_t values[] = {r.serial, r.temperature_code, r.work_signal, r.reference_signal,
                            r.ratio,  r.st,               r.stz0,        r.stz};
  for (size_t k = 0; k < MipexFields.size(); ++k) MipexFields[k]->setText(QString::number(values[k]));
}

// ---------------------------------------------------------------- panel

uint8_t TFormGd::CurrentElementType() const { return current_ ? current_->packet[5] : 0; }

std::optional<BLOCK_ID> TFormGd::CurrentId() const {
  if (!current_) return std::nullopt;
  return current_->id;
}

// Makes a tile the current one, or closes the panel when given null. The highlight, current_ and
// the session's current module are changed together here, so other code should call this and not
// set current_ by itself.
void TFormGd::OpenModulePanel(TFrameGd* tile) {
  if (gd_list_) gd_list_->Select(tile);
  current_ = tile;
  if (tile) {
    session_.SetCurrent(&tile->id);
    // Both lines are emptied so that points of the former module do not join the new one's;
    // ShowModuleDetails then adds the first point.
    Chart->Clear(0);
    Chart->Clear(1);
    ShowModuleDetails();
    PanelModule->show();
    // The panel comes back with the room it had, or the lower 3/5.
    const QList<int> sizes = Splitter->sizes();
    // A lower part under 60 pixels counts as collapsed. With sizes 500 and 20 the whole is 520,
    // which is split into 208 and 312; a whole under 300 is taken as 300.
    if (sizes.size() == 2 && sizes[1] < 60) {
      const int whole = std::max(sizes[0] + sizes[1], 300);
      Splitter->setSizes({whole * 2 / 5, whole - whole * 2 / 5});
    }
    for (QWidget* page : {TabSheetRead, TabSheetVars, TabSheetElement})
      PageControlModule->setTabVisible(PageControlModule->indexOf(page), false);
    PageControlModule->setCurrentWidget(TabSheetInfo);
  } else {
    session_.SetCurrent(nullptr);
    PanelModule->hide();
  }
}

// Fills the information page from the tile's last packet and adds a point to the chart. It reads
// the element type at byte 5, a word at 10 and the reading as a float at 14.
void TFormGd::ShowModuleDetails() {
  if (!current_) return;
  const std::span<const uint8_t> p(current_->packet);
  LabelSerial->setText(foundation::U("Серийный номер: " + radio::BlockIdToText(current_->id)));
  LabelType->setText(foundation::U(gas::SensorTypeText(p)));
  LabelValue->setText(foundation::U(gas::FormatGdPercent(p)));
  LabelState->setText(foundation::U(radio::GasSensorStateText(p)));
  LabelThreshold->setText(foundation::U(radio::ConcentrationText(p)));
  float reading;
  std::memcpy(&reading, p.data() + 14, 4);
  const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
  Chart->Append(1, now, reading);
  // If the field holds no number from 0 to 100, the mixture line gets no point this time while the
  // reading is still plotted.
  if (const auto span = foundation::ReadFieldDecimal(EditPgs->text().toStdString(), 0, 100))
    Chart->Append(0, now, *span);
  // Starting from 0 and 1 keeps that band on the value axis even when the readings are all close
  // to zero; lower or higher points widen it.
  double first = now, lo = 0, hi = 1;
  for (int series = 0; series < 2; ++series)
    for (const QPointF& point : Chart->Points(series)) {
      first = std::min(first, point.x());
      lo = std::min(lo, point.y());
      hi = std::max(hi, point.y());
    }
  // The axis covers at least a minute: with 10 seconds of points it still spans 60, with 90
  // seconds it spans all 90.
  Chart->SetTimeRange(first, std::max(now, first + 60000.0));
  // A tenth is left above the highest point: a maximum of 2.0 gives an axis up to 2.2.
  Chart->SetValueRange(lo, hi * 1.1);
  const uint16_t word = static_cast<uint16_t>(p[10] | p[11] << 8);
  // The same word has two meanings: for element type 0 it is the firmware version, otherwise a
  // code that is converted to degrees. The caption changes with it, and the menu item can hide the
  // temperature but not the version.
  if (p[5] != 0) {
    LabelVersionCaption->setText(foundation::U("Температура ЧЭ:"));
    LabelVersion->setText(foundation::U(GdDecimals(gas::MipexTemperature(word), 1) + " °C"));
    LabelVersionCaption->setVisible(pmShowTemperature->isChecked());
    LabelVersion->setVisible(pmShowTemperature->isChecked());
  } else {
    LabelVersionCaption->setText(foundation::U("Версия ПО ЧЭ:"));
    if (word != 0) LabelVersion->setText(QString::number(word));
    LabelVersionCaption->setVisible(true);
    LabelVersion->setVisible(true);
  }
}

// ---------------------------------------------------------------- commands

void TFormGd::ButtonCheckSoundClick() {
  if (host_ && current_) host_->SendDynamentRequest(current_->id, gas::GduCommand::CheckSound);
}

void TFormGd::Button4Click() {
  if (host_ && current_) host_->SendDynamentRequest(current_->id, gas::GduCommand::SimulateGas);
}

// Starts a zero calibration in the way the element type needs. Types other than 0 and 1 are
// ignored.
void TFormGd::ButtonPgsZeroClick() {
  // One operation at a time: overwriting the state during another exchange would make its answer
  // be reported as a calibration result.
  if (session_.state != 0 || !current_) return;
  const uint8_t type = CurrentElementType();
  if (type == 0) {
    gas::DynamentZero(session_.stream(), current_->id, Now());
    SentLines();
    session_.state = kGdDynZero;
  } else if (type == 1) {
    session_.stream().StartText(current_->id, std::string(gas::kMipexZeroCommand) + "\r", Now());
    SentLines();
    session_.state = kGdMipexZero;
  }
}

// The typed value is checked and rewritten before the state and the module are looked at, so a
// wrong entry is reported even when nothing could be sent.
void TFormGd::ButtonPgsClick() {
  const std::string text = EditPgs->text().toStdString();
  const uint8_t type = current_ ? CurrentElementType() : 0;
  // A DYNAMENT element takes any concentration of the gas up to all of it;
  // a MIPEX element 0.2..5.0 %.
  const auto value = foundation::ReadFieldDecimal(text, 0, 100);
  // The field shows hundredths: a finer value is refused like one out of
  // range and left as typed, so that what is sent is what the field shows.
  if (!value || *value * 100 - std::floor(*value * 100 + 1e-6) > 1e-6) {
    MemoLine(foundation::FieldRangeMessage(text, 0, 100, 2));
    return;
  }
  // Shows the accepted number with two places, so "2,1" becomes "2,10".
  EditPgs->setText(foundation::U(GdDecimals(*value, 2)));
  if (session_.state != 0 || !current_) return;
  if (type == 0) {
    gas::DynamentSpan(session_.stream(), current_->id, static_cast<float>(*value), Now());
    SentLines();
    session_.state = kGdDynSpan;
  } else if (type == 1) {
    // Reads the original text again under the narrower MIPEX range. No command means the value is
    // outside it; the method then returns with the state still 0, so the user can correct the
    // field and try again.
    const gas::MipexSpanEntry entry = gas::ReadMipexSpan(text);
    if (!entry.command) {
      MemoLine("Ошибочное значение ПГС: 0,2 ... 5,0");
      return;
    }
    session_.stream().StartText(current_->id, *entry.command, Now());
    SentLines();
    session_.state = kGdMipexSpan;
  }
}

// The date recorded is the computer's current one; the user is not asked for it.
void TFormGd::ButtonAddDataClick() {
  if (!current_ || !host_) return;
  const QDate today = QDate::currentDate();
  session_.AddVerificationDate(today.day(), today.month(), today.year());
}

void TFormGd::ButtonReadDataClick() {
  // The session lists the dates of this reading afresh.
  if (session_.ReadVerificationDates()) dates_shown_ = 0;
}

// True means the request was queued, not that it was answered. The data arrives later as an EPROM
// packet, and HandleRadioPacket lists it.
bool TFormGd::ReadEprom(uint8_t address, uint8_t count) {
  if (!current_ || !host_) return false;
  host_->QueueEpromRead(current_->id, address, count);
  return true;
}

// Asks for the address and then for the count; cancelling either dialog or giving an invalid
// number ends the command with nothing queued.
void TFormGd::ButtonEpromClick() {
  DialogRequest ask;
  ask.kind = "input";
  ask.caption = "Чтение EPROM";
  ask.text = "Введите адрес в EPROM";
  ask.value = "0";
  DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK) return;
  const auto address = foundation::ReadFieldInteger(answer.value, 0, 255);
  if (!address) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(answer.value, 0, 255), MB_OK | MB_ICONERROR);
    return;
  }
  ask.text = "Введите количество байт 1..36";
  ask.value = "32";
  answer = foundation::RunDialog(ask);
  if (answer.button != IDOK) return;
  // A count of 0 asks for nothing; more than 36 bytes do not fit an answer.
  const auto count = foundation::ReadFieldInteger(answer.value, 0, 36);
  if (!count) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(answer.value, 1, 36), MB_OK | MB_ICONERROR);
    return;
  }
  if (*count == 0) return;
  // Both casts keep the value, since the checks above limit the address to 255 and the count to
  // 36.
  ReadEprom(static_cast<uint8_t>(*address), static_cast<uint8_t>(*count));
}

void TFormGd::ButtonUpdatePOClick() {
  if (!current_ || !host_) return;
  // A state other than 0 makes the calibration buttons refuse while the host is working on the
  // update.
  session_.state = kGdFirmware;
  host_->StartFirmwareUpdate(current_->id);
}

// Reads what describes the current element: a status record for a type other than 0, variable 0
// for type 0. The state set here must match the request, as it decides which decoder gets the
// answer.
void TFormGd::ButtonDynConfigClick() {
  ClearDynConfig();
  if (!current_) return;
  if (CurrentElementType() != 0) {
    session_.stream().StartText(current_->id, std::string(gas::kMipexStatusCommand) + "\r", Now());
    session_.state = kGdMipexRecord;
    PageControlElement->setCurrentWidget(TabSheetMipex);
  } else {
    gas::DynamentReadVariable(session_.stream(), current_->id, 0, Now());
    session_.state = kGdReadConfig;
    PageControlElement->setCurrentWidget(TabSheetDynConfig);
  }
}

// Variable 1 holds the live data, where variable 0 holds the configuration. A MIPEX element has no
// such request, so the click does nothing for it.
void TFormGd::ButtonCurDataDynClick() {
  if (!current_ || CurrentElementType() != 0) return;
  gas::DynamentReadVariable(session_.stream(), current_->id, 1, Now());
  session_.state = kGdDynLive;
}

// Shared by the three auto-zero buttons. The commands are kept without their line end, so the
// carriage return is added here; the reply goes to LabelAutoZero as it comes.
void TFormGd::AutoZeroCommand(const std::string& command) {
  if (!current_) return;
  session_.stream().StartText(current_->id, command + "\r", Now());
  session_.state = kGdAutoZero;
}

void TFormGd::ButtonVarDynClick() {
  if (!current_ || CurrentElementType() != 0) return;
  const std::string text = EditVar->text().toStdString();
  // The range is that of the one-byte variable number, so the cast below loses nothing.
  const auto variable = foundation::ReadFieldInteger(text, 0, 255);
  if (!variable) {
    MemoLine(foundation::FieldRangeMessage(text, 0, 255));
    return;
  }
  gas::DynamentReadVariable(session_.stream(), current_->id, static_cast<uint8_t>(*variable), Now());
  MemoLine("Поcлан запрос:");
  MemoLine(session_.stream().SentHex());
  session_.state = kGdReadVariable;
}

void TFormGd::Button2Click() { Memo->clear(); }

// Prints what the stream holds at the moment, whichever operation filled it, and does not touch
// the state.
void TFormGd::Button3Click() {
  MemoLine("Получено: " + std::to_string(session_.stream().receive_length));
  MemoLine(session_.stream().ReceivedHex());
}

void TFormGd::ChangeThreshold(TFrameGd* tile) {
  if (!tile || !host_) return;
  DialogRequest ask;
  ask.kind = "input";
  ask.caption = "Порог срабатывания";
  ask.text = "Введите значение в %";
  ask.value = "0,88";
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK) return;
  // The session checks the text and sends the change; an empty string means it was accepted,
  // anything else is the message to show.
  const std::string refusal = session_.ChangeThreshold(tile->id, answer.value);
  if (!refusal.empty()) foundation::MessageBoxText(refusal, MB_OK | MB_ICONERROR);
}

// Starts a change of identifier. The tiles keep the old number with the new one pending, and
// HandleRadioPacket swaps them when the module acknowledges.
void TFormGd::ChangeSerialNumber(BLOCK_ID id, const std::string& caption) {
  if (!host_) return;
  const auto fresh = host_->AskBlockId(caption, id);
  // A cancelled dialog or an unchanged number sends nothing.
  if (!fresh || fresh->Value() == id.Value()) return;
  // If the session refuses the change, no tile is marked, so none is left waiting for an
  // acknowledgement that will not come.
  if (!session_.ChangeIdentifier(id, *fresh)) return;
  // The caller passes just an identifier, not the kind of module, so both lists are told.
  gd_list_->SetPendingId(id, *fresh);
  kio_list_->SetPendingId(id, *fresh);
}

void TFormGd::mLinkClick() {
  if (host_) host_->CreateShortcut("Датчики газа", " -dm");
}

bool TFormGd::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TabSheetKio && event->type() == QEvent::MouseButtonPress && kio_list_) {
    kio_list_->Select(nullptr);
    current_kio_ = nullptr;
  }
  // The press is passed on after the highlight is removed, so normal handling of the tab goes on.
  return QWidget::eventFilter(watched, event);
}

void TFormGd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The tests cover a resize that arrives before the constructor has made the lists.
  if (gd_list_) gd_list_->Arrange();
  if (kio_list_) kio_list_->Arrange();
}

void TFormGd::closeEvent(QCloseEvent* event) {
  // The flag makes the closing steps run once, even if another close event arrives before the
  // window is deleted.
  if (!closed_) {
    closed_ = true;
    // Stopped first, so no tick sends or shows anything between closing and deletion.
    Timer1->stop();
    Timer2->stop();
    if (ini_) foundation::StoreForm(*ini_, kGdSection, this);
    // Cleared now and not just in the destructor, so that ShowFormGd builds a new window instead
    // of raising the one being closed.
    if (FormGd == this) FormGd = nullptr;
    // The host is told when the program was started for this window alone, and after the settings
    // have been stored.
    if (started_for_window_ && host_) host_->StartedWindowClosed();
  }
  QWidget::closeEvent(event);
}

// Keeps a single window: if one is open it is brought to the front and the arguments are not used.
// Otherwise the constructor sets FormGd, which is why the lines below can rely on it.
TFormGd* ShowFormGd(QWidget* owner, GduWindowHost* host, TFastIniFile* ini, bool started_for_window) {
  if (!FormGd) {
    auto* form = new TFormGd(owner, host, ini, started_for_window);
    // Qt deletes the window after it closes, so callers must not keep the returned pointer beyond
    // that.
    form->setAttribute(Qt::WA_DeleteOnClose);
  }
  FormGd->show();
  FormGd->raise();
  FormGd->activateWindow();
  return FormGd;
}

}  // namespace gas_ui
