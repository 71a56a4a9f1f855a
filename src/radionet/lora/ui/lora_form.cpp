/*
 * Gives the operator a workbench for one LoRa block: live state, received packets, settings,
 * sending and debugging. The constructor builds the pages and identifies the block, then
 * FormCreate restores the stored settings and starts the TThreadLora worker. The worker's reports
 * are queued to the window's thread, where they fill the lights, counters, table and graph, while
 * options travel back through the worker's atomics and mailboxes. Window and worker share one
 * connection, so after the start an exchange of the window's own has to stand between PauseThread
 * and ResumeThread. The packet table is a ring of 100 rows, kept by current_row_ and
 * packet_counter_.
 */
#include "radionet/lora/ui/lora_form.h"
#include "radionet/lora/ui/lora_grid_delegate.h"
#include "radionet/lora/ui/lora_radio_group.h"
#include "foundation/secret_store.h"
#include "foundation/stored_choice.h"
#include "foundation/ui/widget_functions.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cmath>
#include <thread>

#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "foundation/sound/wave_playback.h"
#include "foundation/stored_number.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/frame_graph.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/paint_box.h"
#include "foundation/ui/qt_text.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "link/serial_log.h"
#include "platform/codepage.h"
#include "platform/ticks.h"
#include "radiocounters/ui/graph_fon.h"
#include "radio/receive_path.h"
#include "radionet/lora/lora_block.h"
#include "radionet/lora/lora_files.h"
#include "radionet/lora/lora_thread.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"
#include "site/controller_identity.h"
#include "site/found_device.h"
#include "site/site_list.h"

namespace radionet_lora_ui {

using foundation::U;
using radionet_lora::LORA_PACKET;

// The open window, set by the constructor. The destructor clears it only if it still points to the
// window being destroyed.
TFormLoRa* FormLoRa = nullptr;

namespace {

constexpr const char* kLoraSection = "FormLoRa";
constexpr const char* kLoraGraphSection = "GraphLora";
// The least poll period the block's firmware copes with.
constexpr int kLeastPollPeriodMs = 10;
// Packet rows are numbered 1 to 100 and slot 0 of rows_ holds no packet. Row n of rows_ is shown
// in table row n - 1, and a current_row_ of 0 means that the table is empty.
constexpr int kLoraRows = 101;
// Levels are drawn as dBm + 164, so the top of the graph, 164, is 0 dBm and a sample of 60 is -104
// dBm.
constexpr uint8_t kLoraNoiseMax = 164;

// The low byte of the colour is red and the third byte blue, the reverse of the style sheet's
// order: 0x0080FF becomes #ff8000, an orange. Each part is padded to two hex digits, without which
// a zero byte would shorten the colour.
QString LoraColorSheet(uint32_t colour) {
  return QString("background-color: #%1%2%3; border: 1px solid gray;")
      .arg(colour & 0xFF, 2, 16, QChar('0'))
      .arg((colour >> 8) & 0xFF, 2, 16, QChar('0'))
      .arg((colour >> 16) & 0xFF, 2, 16, QChar('0'));
}

QLabel* LoraShape(QWidget* parent, const QString& name) {
  auto* shape = new QLabel(parent);
  shape->setObjectName(name);
  shape->setFixedSize(16, 16);
  shape->setStyleSheet(LoraColorSheet(0x808080));
  // The number is kept beside the style sheet, so the colour can be read back without parsing the
  // sheet.
  shape->setProperty("colour", 0x808080u);
  return shape;
}

void LoraPaint(QLabel* shape, uint32_t colour) {
  shape->setStyleSheet(LoraColorSheet(colour));
  shape->setProperty("colour", colour);
}

// The graph gets a bare pointer, so the text lives in a thread-local string and stays valid until
// the next call on the same thread. A value of 104 gives "-60".
const char* LoraLevelLabel(int32_t value, int32_t) {
  thread_local std::string text;
  text = std::to_string(value - 164);
  return text.c_str();
}

}  // namespace

// The order matters: the widgets must exist before Identify writes to the title and status bar,
// and Identify must finish its exchanges before FormCreate starts the worker on the same
// connection.
TFormLoRa::TFormLoRa(QWidget* owner, uint8_t line_address, int site_index)
    : ormix_dialog(owner), address_(line_address), site_index_(site_index), connection_(CurrentConnection),
      data_folder_(DataFolder) {
  setObjectName(kLoraSection);
  setWindowTitle(U("ТДВ-Э через USB (LoRa)"));
  FormLoRa = this;
  // 1. The form and the table's rows.
  BuildWindow();
  // 2. The exchange log.
  log_ = std::make_unique<SERIAL_LOG>(data_folder_ + "LoRa.log");
  log_->show_characters = 1;
  // 3. Exchanges never stop to ask whether to go on; the connection is
  // this window's while it is open.
  if (connection_) used_connection_ = connection_->BeginUse();
  // 4. Its own task-bar button.
  foundation::ShowOnTaskbar(this);
  // 5. Identity and version.
  Identify();
  // 6.-8.
  PageControl1->setCurrentIndex(0);
  // The hooks run on the worker's thread and must not touch widgets. Each one copies its values
  // into a queued call, which Qt runs later on this window's thread and discards if the window is
  // gone by then.
  radionet_lora::LoraEvents events;
  events.error = [this](const std::string& text) {
    QMetaObject::invokeMethod(this, [this, text] { LogText(text); }, Qt::QueuedConnection);
  };
  events.led = [this](uint32_t colour) {
    QMetaObject::invokeMethod(this, [this, colour] { SetLed(colour); }, Qt::QueuedConnection);
  };
  events.modem = [this](uint8_t state, uint8_t flags) {
    QMetaObject::invokeMethod(this, [this, state, flags] { ShowModemStatus(state, flags); }, Qt::QueuedConnection);
  };
  events.buffers = [this](uint16_t rx, uint8_t tx) {
    QMetaObject::invokeMethod(this, [this, rx, tx] { ShowBufferCounts(rx, tx); }, Qt::QueuedConnection);
  };
  events.noise = [this](uint8_t code) {
    QMetaObject::invokeMethod(this, [this, code] { ShowNoiseLevel(code); }, Qt::QueuedConnection);
  };
  events.crc_errors = [this](uint16_t n) {
    QMetaObject::invokeMethod(this, [this, n] { ShowCrcErrors(n); }, Qt::QueuedConnection);
  };
  events.packet = [this](const LORA_PACKET& p) {
    QMetaObject::invokeMethod(this, [this, p] { AddPacket(p); }, Qt::QueuedConnection);
  };
  // Creating the object starts no thread yet; FormCreate calls Start after the options have been
  // handed over.
  thread_ = std::make_unique<radionet_lora::TThreadLora>(address_, connection_, std::move(events));
  // The filter sits on the application, since it must see clicks on a label and keys typed into
  // any control of the window.
  qApp->installEventFilter(this);
  radionet_lora::RotateLoraPacketFile(data_folder_);
  FormCreate();
}

// The timers stop first because their handlers use thread_. The worker is then joined before
// EndUse, so none of its exchanges can run on a connection that this window has given back.
TFormLoRa::~TFormLoRa() {
  destroying_ = true;
  qApp->removeEventFilter(this);
  Timer1->stop();
  TimerAuto->stop();
  if (thread_) thread_->Terminate();
  thread_.reset();
  if (connection_ && used_connection_) connection_->EndUse();
  // The noise chart may be a child of this window and is then destroyed with it; the shared
  // pointer must not outlive it.
  if (GraphFon && GraphFon->parent() == this) GraphFon = nullptr;
  if (FormLoRa == this) FormLoRa = nullptr;
}

int TFormLoRa::Box(const std::string& text, const std::string& caption, unsigned flags) {
  DialogRequest r;
  r.text = text;
  r.caption = caption;
  r.flags = flags;
  return foundation::RunDialog(r).button;
}

std::string TFormLoRa::PacketsFilePath() const { return data_folder_ + radionet_lora::kLoraPacketsFile; }

// Asks for the identity and, if the block answers, for the firmware version. The version comes as
// major in answer2_ and minor in answer1_: 3 and 7 read "3.7". Without an answer the title keeps
// its plain text.
void TFormLoRa::Identify() {
  if (Exchange(0, radionet_lora::kLoraIdentity)) {
    // Sets the starting point of the running average in Exchange: full quality after a first
    // answer, none without one. A failed version request after that already lowers it to 95.
    quality_ = 100;
    SRufDevice id_only;
    id_only.id = answer2_;
    QString caption = windowTitle() + U(" ID=" + std::to_string(answer2_) + " [" + GetDeviceModelName(id_only) + "]");
    if (Exchange(0, radionet_lora::kLoraVersion)) {
      version_major_ = answer2_;
      version_minor_ = answer1_;
      const std::string version = std::to_string(version_major_) + "." + std::to_string(version_minor_);
      StatusBar1[0]->setText(U("Версия ПО: " + version));
      caption += U(" ПО v" + version);
    }
    setWindowTitle(caption);
  } else {
    quality_ = 0;
  }
  StatusBar1[1]->setText(U("Oбмен УЛЗ: " + std::to_string(static_cast<int>(quality_)) + " %"));
}

void TFormLoRa::BuildWindow() {
  resize(900, 640);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* bar = new QMenuBar(this);
  root->setMenuBar(bar);
  auto* body = new QHBoxLayout();
  root->addLayout(body, 1);
  // Left panel.
  auto* left = new QWidget(this);
  left->setObjectName("PanelLeft");
  left->setFixedWidth(110);
  left->setAutoFillBackground(true);
  left->setStyleSheet("#PanelLeft { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f0f0f0, stop:1 #a0a0a0); }");
  auto* lv = new QVBoxLayout(left);
  auto* close = new QPushButton(U("Закрыть"), left);
  close->setObjectName("ButtonClose");
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  lv->addWidget(close);
  auto* group_packets = new QGroupBox(U("Пакетов"), left);
  auto* gp = new QVBoxLayout(group_packets);
  LabelPackets = new QLabel("0", group_packets);
  LabelPackets->setObjectName("LabelPackets");
  LabelPackets->setStyleSheet("background: black; color: white;");
  LabelPackets->setAlignment(Qt::AlignCenter);
  gp->addWidget(LabelPackets);
  lv->addWidget(group_packets);
  GroupCrc = new QGroupBox(U("Ошибок CRC"), left);
  GroupCrc->setObjectName("GroupCrc");
  auto* gc = new QVBoxLayout(GroupCrc);
  LabelCrc = new QLabel("0", GroupCrc);
  LabelCrc->setObjectName("LabelCrc");
  LabelCrc->setStyleSheet("background: black; color: white;");
  LabelCrc->setAlignment(Qt::AlignCenter);
  gc->addWidget(LabelCrc);
  ButtonClearStat = new QPushButton("X", GroupCrc);
  ButtonClearStat->setObjectName("ButtonClearStat");
  ButtonClearStat->setToolTip(U("Очистить статистику"));
  gc->addWidget(ButtonClearStat);
  lv->addWidget(GroupCrc);
  lv->addStretch(1);
  Led = LoraShape(left, "Led");
  lv->addWidget(Led, 0, Qt::AlignHCenter);
  body->addWidget(left);
  // Pages, splitter and graph.
  auto* right = new QVBoxLayout();
  body->addLayout(right, 1);
  // The page order is relied on elsewhere: Timer1Timer takes index 0 for the state page and
  // SetDebugPage takes index 4 for the debug page. A page inserted before these needs changes in
  // both.
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->addTab(BuildStatePage(), U("Состояние "));
  PageControl1->addTab(BuildPacketsPage(), U("Приём пакетов  "));
  // The set-up page shows every setting at once: the window's least height
  // holds it above the graph.
  PageControl1->addTab(BuildSetupPage(), U("Настройка ТДВ-Э-LoRa  "));
  PageControl1->addTab(BuildSendPage(), U("Передача "));
  Splitter = new QSplitter(Qt::Vertical, this);
  Splitter->setObjectName("Splitter1");
  Splitter->setChildrenCollapsible(false);
  Splitter->addWidget(PageControl1);
  right->addWidget(Splitter, 1);
  PanelGraph = new QWidget(this);
  PanelGraph->setObjectName("PanelGraph");
  auto* gl = new QVBoxLayout(PanelGraph);
  gl->setContentsMargins(0, 0, 0, 0);
  Graph = new TFrameGraph(PanelGraph);
  Graph->setObjectName("FrameGraph");
  Graph->MaxValue = kLoraNoiseMax;
  Graph->GetLabelText = &LoraLevelLabel;
  gl->addWidget(Graph);
  Splitter->addWidget(PanelGraph);
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 0);
  SetGraphHeight(187);
  // Moving over the graph shows the time of the sample under the pointer, pressing shows its age.
  // Positions left of the graph are skipped, since a negative x would become a huge unsigned
  // index.
  Graph->PaintBox1->OnMouseMove = [this](QMouseEvent* e) {
    const int x = static_cast<int>(e->position().x());
    if (x >= 0) StatusBar1[4]->setText(U("Время: " + Graph->SampleTimeText(static_cast<uint32_t>(x))));
  };
  Graph->PaintBox1->OnMouseDown = [this](QMouseEvent* e) {
    const int x = static_cast<int>(e->position().x());
    if (x >= 0) StatusBar1[4]->setText(U("Расстояние: " + Graph->SampleAgeText(static_cast<uint32_t>(x))));
  };
  // Status bar.
  auto* status = new QHBoxLayout();
  // The panels show, in order, the firmware version, the exchange quality, the noise floor, the
  // modem state and passing messages. The last one takes the spare width.
  const int widths[5] = {100, 140, 120, 220, 50};
  for (int i = 0; i < 5; ++i) {
    StatusBar1[i] = new QLabel(this);
    StatusBar1[i]->setObjectName(QString("StatusBar1_%1").arg(i));
    StatusBar1[i]->setMinimumWidth(widths[i]);
    StatusBar1[i]->setFrameShape(QFrame::Panel);
    StatusBar1[i]->setFrameShadow(QFrame::Sunken);
    status->addWidget(StatusBar1[i], i == 4 ? 1 : 0);
  }
  root->addLayout(status);
  BuildMenus(bar);

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // This timer fires once and AutoSendTick starts it anew with the period typed at that moment, so
  // a changed period needs no extra handling.
  TimerAuto = new QTimer(this);
  TimerAuto->setSingleShot(true);
  TimerAuto->setInterval(1000);
  connect(TimerAuto, &QTimer::timeout, this, [this] { AutoSendTick(); });
  TimerAuto->start();
  // Posts the command for the worker's next step and returns without waiting for it. The packet
  // count starts again from 0, while the table's rows and the position in them are left alone.
  auto clear_counter = [this](uint8_t command) {
    thread_->SetCommand(command);
    packet_counter_ = 0;
    LabelPackets->setText("0");
  };
  connect(ButtonClear, &QPushButton::clicked, this, [clear_counter] { clear_counter(radionet_lora::kLoraClearReceive); });
  connect(ButtonClearStat, &QPushButton::clicked, this,
          [clear_counter] { clear_counter(radionet_lora::kLoraClearReceive); });
  connect(ButtonInit, &QPushButton::clicked, this, [clear_counter] { clear_counter(radionet_lora::kLoraInitRadio); });
}

QWidget* TFormLoRa::BuildStatePage() {
  auto* page = new QWidget(this);
  page->setObjectName("TabSheetState");
  auto* grid = new QGridLayout(page);
  for (int bit = 0; bit < 8; ++bit) {
    Shapes[bit] = LoraShape(page, QString("Shape%1").arg(bit));
    // The caption of bit 0 depends on the bit's value, so a neutral text stands here until
    // ShowModemStatus gets the first flags. The other captions are fixed.
    ShapeCaptions[bit] = new QLabel(U(bit == 0 ? "Тамперный контакт крышки" : radionet_lora::StatusFlagCaption(bit, 0)), page);
    ShapeCaptions[bit]->setObjectName(QString("LabelFlag%1").arg(bit));
    grid->addWidget(Shapes[bit], bit, 0);
    grid->addWidget(ShapeCaptions[bit], bit, 1);
  }
  auto* rx = new QGroupBox(U("В приемнике байтов"), page);
  auto* rxl = new QHBoxLayout(rx);
  LabelRx = new QLabel("0", rx);
  LabelRx->setObjectName("LabelRx");
  BarRx = new QProgressBar(rx);
  BarRx->setObjectName("BarRx");
  // The bar ends at 511 and the transmitter's at 79. ShowBufferCounts limits the bars to their
  // ranges, while the labels show the full counts.
  BarRx->setRange(0, 511);
  BarRx->setValue(0);
  rxl->addWidget(LabelRx);
  rxl->addWidget(BarRx, 1);
  auto* tx = new QGroupBox(U("В передатчике байтов"), page);
  auto* txl = new QHBoxLayout(tx);
  LabelTx = new QLabel("0", tx);
  LabelTx->setObjectName("LabelTx");
  BarTx = new QProgressBar(tx);
  BarTx->setObjectName("BarTx");
  BarTx->setRange(0, 79);
  BarTx->setValue(0);
  txl->addWidget(LabelTx);
  txl->addWidget(BarTx, 1);
  grid->addWidget(rx, 0, 2, 2, 1);
  grid->addWidget(tx, 2, 2, 2, 1);
  ButtonClear = new QPushButton(U("Очистка"), page);
  ButtonClear->setObjectName("ButtonClear");
  ButtonClear->setToolTip(U("Очистить приемный буфер блока"));
  ButtonInit = new QPushButton(U("Инициализация"), page);
  ButtonInit->setObjectName("ButtonInit");
  ButtonInit->setToolTip(U("Выполнить инициализацию радиоинтерфейса блока"));
  grid->addWidget(ButtonClear, 4, 2);
  grid->addWidget(ButtonInit, 5, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(8, 1);
  return page;
}

QWidget* TFormLoRa::BuildPacketsPage() {
  auto* page = new QWidget(this);
  page->setObjectName("TabSheetPackets");
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 0, 0, 0);
  StringGrid1 = new QTableWidget(kLoraRows - 1, 7, page);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({U("№"), U("Время"), U(" Уровень, dBm"), U(" SNR, dBm"), U(" Данные"),
                                          U(" Пров."), U("Прим")});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  StringGrid1->horizontalHeader()->setDefaultSectionSize(48);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setStyleSheet("QTableWidget { background: silver; }");
  // Each cell gets its item here, because AddPacket, ShowPacketRow and ClearTable use item()
  // without testing for null.
  for (int r = 1; r < kLoraRows; ++r)
    for (int c = 0; c < 7; ++c)
      StringGrid1->setItem(r - 1, c, new QTableWidgetItem(c == 0 ? QString::number(r) : QString()));
  auto* look = new TLoraGridDelegate(StringGrid1);
  // The delegate asks the window through these hooks at the time it paints. mUseColor is created
  // further down, so its pointer is tested.
  look->UseColor = [this] { return mUseColor && mUseColor->isChecked(); };
  // The answer is a table row counted from 0, or -1 before the first packet: with current_row_ at
  // 1 it is row 0.
  look->NewestRow = [this] { return packet_counter_ == 0 ? -1 : current_row_ - 1; };
  look->RowRecord = [this](int row) -> const LORA_PACKET& { return rows_[std::clamp(row, 0, kLoraRows - 1)]; };
  look->LineShown = [this] { return Graph && Graph->Level2On; };
  look->LineValue = [this] { return Graph ? Graph->Level2Value : 0; };
  StringGrid1->setItemDelegate(look);
  // Each head whole (" Уровень, dBm").
  foundation::KeepColumnsFitted(StringGrid1);
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto add = [this](const char* name, const char* caption, std::function<void()> run) {
    auto* a = new QAction(U(caption), StringGrid1);
    a->setObjectName(name);
    StringGrid1->addAction(a);
    connect(a, &QAction::triggered, this, std::move(run));
    return a;
  };
  add("mSGClear", "Очистить таблицу", [this] { ClearTable(); });
  mUseColor = add("mUseColor", "Цветовая раскраска таблицы", [this] { StringGrid1->viewport()->update(); });
  mUseColor->setCheckable(true);
  mUseColor->setChecked(true);
  auto* export_menu = new QMenu(U("Экспорт"), this);
  export_menu->setObjectName("mExport");
  auto export_item = [this, export_menu](const char* name, const char* caption, std::function<void()> run) {
    QAction* a = export_menu->addAction(U(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, std::move(run));
  };
  export_item("mExportText", "в текстовый файл", [this] { ExportGridToFile(this, StringGrid1, false); });
  export_item("mExportCsv", "в CSV - файл для Microsoft Excel", [this] { ExportGridToFile(this, StringGrid1, true); });
  export_item("mExportExcel", "в Microsoft Ecxel", [this] { ExportGridToExcel(this, StringGrid1, kLoraSection); });
  StringGrid1->addAction(export_menu->menuAction());
  l->addWidget(StringGrid1);
  return page;
}

QWidget* TFormLoRa::BuildSetupPage() {
  using radionet_lora::OutputPowerItems;
  auto* page = new QWidget(this);
  page->setObjectName("TabSheetSetup");
  auto* outer = new QHBoxLayout(page);
  auto* buttons = new QVBoxLayout();
  ButtonRead = new QPushButton(U("Прочитать"), page);
  ButtonRead->setObjectName("ButtonRead");
  ButtonWrite = new QPushButton(U("Записать"), page);
  ButtonWrite->setObjectName("ButtonWrite");
  ButtonStandard = new QPushButton(U("Стандарт"), page);
  ButtonStandard->setObjectName("ButtonStandard");
  auto* profile = new QGroupBox(U("Профиль"), page);
  auto* pl = new QVBoxLayout(profile);
  ComboProfiles = new QComboBox(profile);
  ComboProfiles->setObjectName("ComboProfiles");
  ComboProfiles->setEditable(true);
  pl->addWidget(ComboProfiles);
  buttons->addWidget(ButtonRead);
  buttons->addWidget(ButtonWrite);
  buttons->addWidget(ButtonStandard);
  buttons->addWidget(profile);
  buttons->addStretch(1);
  outer->addLayout(buttons);
  PageControlSetup = new QTabWidget(page);
  PageControlSetup->setObjectName("PageControlSetup");
  outer->addWidget(PageControlSetup, 1);

  // "  Общие  ": frequency, output, power, ramp, current, LNA.
  auto* general = new QWidget(PageControlSetup);
  auto* g = new QGridLayout(general);
  auto* freq = new QGroupBox(U("Центральная частота"), general);
  auto* fl = new QHBoxLayout(freq);
  // A click on the frequency asks for a new one.
  LabelFrequency = new QLabel(U("мГц"), freq);
  LabelFrequency->setObjectName("LabelFrequency");
  LabelFrequency->setCursor(Qt::PointingHandCursor);
  fl->addWidget(LabelFrequency, 1);
  // The steps count units of the frequency code frf_, not hertz. They also name the buttons, from
  // ButtonFrDown100 to ButtonFrUp100.
  const std::pair<const char*, int> steps[4] = {{"<<", -100}, {"<", -1}, {">", 1}, {">>", 100}};
  for (const auto& [text, step] : steps) {
    auto* b = new QPushButton(text, freq);
    b->setObjectName(QString("ButtonFr%1").arg(step < 0 ? "Down" : "Up") + QString::number(std::abs(step)));
    b->setFixedWidth(28);
    fl->addWidget(b);
    // The code is widened to a signed 64-bit number before the step is added, so stepping down
    // from a small code gives a negative number instead of wrapping to a huge one.
    connect(b, &QPushButton::clicked, this, [this, step = step] { SetFrequency(static_cast<int64_t>(frf_) + step); });
    SetupControls.push_back(b);
  }
  auto* standard_fr = new QPushButton("434", freq);
  standard_fr->setObjectName("ButtonFrStandard");
  fl->addWidget(standard_fr);
  connect(standard_fr, &QPushButton::clicked, this, [this] { SetFrequency(radionet_lora::kLoraStandardFrf); });
  SetupControls.push_back(standard_fr);
  g->addWidget(freq, 0, 0, 1, 3);
  GroupOutPin = new LoraRadioGroup(general, "GroupOutPin", "Выбор выходного вывода", {"Вывод RFO*", "Вывод PA_BOOST"});
  GroupMaxPower = new LoraRadioGroup(general, "GroupMaxPower", "Максимальная мощность, dBm ",
                                     {"+10.8", "+11.4", "+12.0", "+12.6", "+13.2*", "+13.8", "+14.4", "+15.0"}, 2);
  std::vector<std::string> plus;
  for (int i = 0; i < 16; ++i) plus.push_back("+" + std::to_string(i));
  GroupOutPower = new LoraRadioGroup(general, "GroupOutPower", "Выходная мощность, dBm ", plus, 4);
  GroupRamp = new LoraRadioGroup(general, "GroupRamp", "Скорость нарастания модул. сигнала",
                                 {"3.4 мс", "2.0 мс", "1.0 мс", "500 мкс", "250 мкс", "125 мкс", "100 мкс", "62 мкс",
                                  "50 мкс", "40 мкс*", "31 мкс", "25 мкс", "20 мкс", "15 мкс", "12 мкс", "10 мкс"},
                                 4);
  std::vector<std::string> currents;
  // The first 16 choices run from 45 to 120 mA in steps of 5, the next 12 from 130 to 240 in steps
  // of 10. Index 11 is 45 + 55 = 100, the starred standard, and index 16 is 130.
  for (int i = 0; i < 16; ++i) currents.push_back(std::to_string(45 + 5 * i) + (i == 11 ? "*" : ""));
  for (int i = 0; i < 12; ++i) currents.push_back(std::to_string(130 + 10 * i));
  GroupOcp = new LoraRadioGroup(general, "GroupOcp", "Ток защиты усилителя ВЧ, мА ", currents, 4);
  CheckOcp = new QCheckBox(U("Защита по току УВЧ"), general);
  CheckOcp->setObjectName("CheckOcp");
  GroupLnaGain = new LoraRadioGroup(general, "GroupLnaGain", "Предвар. усилитель LNA, dB",
                                    {"0*", "-6", "-12", "-24", "-36", "-48"}, 2);
  GroupLnaLf = new LoraRadioGroup(general, "GroupLnaLf", "Подстройка тока LF LNA",
                                  {"Стандарт*", "GAIN", "IP3", "BOOST 150%"}, 2);
  CheckLnaHf = new QCheckBox(U("Подстройка тока HF LNA"), general);
  CheckLnaHf->setObjectName("CheckLnaHf");
  g->addWidget(GroupOutPin, 1, 0);
  g->addWidget(GroupMaxPower, 1, 1);
  g->addWidget(GroupOutPower, 1, 2);
  g->addWidget(GroupRamp, 2, 0, 1, 2);
  g->addWidget(GroupOcp, 2, 2);
  g->addWidget(CheckOcp, 3, 2);
  g->addWidget(GroupLnaGain, 3, 0);
  g->addWidget(GroupLnaLf, 3, 1);
  g->addWidget(CheckLnaHf, 4, 1);
  PageControlSetup->addTab(general, U("  Общие  "));

  // "  LoRa  ".
  auto* lora = new QWidget(PageControlSetup);
  auto* lg = new QGridLayout(lora);
  GroupBandwidth = new LoraRadioGroup(lora, "GroupBandwidth", "Полоса пропускания, кГц ",
                                      {"7.81", "10.41", "15.62", "20.83", "31.25", "41.66", "62.5", "125*", "250", "500"}, 2);
  GroupCodingRate = new LoraRadioGroup(lora, "GroupCodingRate", "Скорость кодирования ошибок", {"4/5", "4/6*", "4/7", "4/8"});
  GroupSf = new LoraRadioGroup(lora, "GroupSf", "Фактор расширения SF",
                               {"6   (64 chips / sym)", "7*  (128 chips / sym)", "8   (256 chips / sym)",
                                "9   (512 chips / sym)", "10  (1024 chips / sym)", "11  (2048 chips / sym)",
                                "12  (4096 chips / sym)"});
  CheckHeader = new QCheckBox(U(" Заголовок радиопакета*"), lora);
  CheckHeader->setObjectName("CheckHeader");
  CheckAgc = new QCheckBox(U(" LNA управляется системой АРУ*"), lora);
  CheckAgc->setObjectName("CheckAgc");
  CheckLowRate = new QCheckBox(U(" Оптимизация низких скоростей"), lora);
  CheckLowRate->setObjectName("CheckLowRate");
  LabelBitRate = new QLabel(lora);
  LabelBitRate->setObjectName("LabelBitRate");
  lg->addWidget(GroupBandwidth, 0, 0);
  lg->addWidget(GroupCodingRate, 0, 1);
  lg->addWidget(GroupSf, 0, 2);
  lg->addWidget(CheckHeader, 1, 0);
  lg->addWidget(CheckAgc, 2, 0);
  lg->addWidget(CheckLowRate, 3, 0);
  lg->addWidget(LabelBitRate, 1, 1, 1, 2);
  lg->setRowStretch(4, 1);
  PageControlSetup->addTab(lora, U("  LoRa  "));

  // "FHSS ".
  auto* fhss = new QWidget(PageControlSetup);
  auto* hg = new QGridLayout(fhss);
  ListHops = new QListWidget(fhss);
  ListHops->setObjectName("ListHops");
  EditHop = new QLineEdit("435.000000", fhss);
  EditHop->setObjectName("EditHop");
  hg->addWidget(ListHops, 0, 0, 8, 1);
  hg->addWidget(EditHop, 0, 1);
  auto hop_button = [this, fhss, hg](const char* name, const char* caption, int row, std::function<void()> run) {
    auto* b = new QPushButton(U(caption), fhss);
    b->setObjectName(name);
    hg->addWidget(b, row, 1);
    connect(b, &QPushButton::clicked, this, std::move(run));
    SetupControls.push_back(b);
  };
  hop_button("ButtonHopAdd", "Добавить", 1, [this] { AddHop(); });
  hop_button("ButtonHopReplace", "Заменить", 2, [this] {
    const int row = ListHops->currentRow();
    if (row < 0) return;
    const auto mhz = foundation::ReadFieldDecimal(EditHop->text().toStdString(), 430, 439);
    // The reader's range includes its ends, so this test shuts them out as well: 430 and 439 are
    // refused, 430.1 is taken. A refused text leaves the list as it was.
    if (!mhz || *mhz <= 430 || *mhz >= 439) return;
    ListHops->item(row)->setText(U(radionet_lora::HopFrequencyText(*mhz)));
  });
  // Moves the selected entry by one place and keeps it selected. At either end, or with nothing
  // selected, it does nothing. The entry is taken out first and put back at the target: moving row
  // 2 of five down inserts it at 3.
  auto move = [this](int by) {
    const int row = ListHops->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= ListHops->count()) return;
    QListWidgetItem* item = ListHops->takeItem(row);
    ListHops->insertItem(to, item);
    ListHops->setCurrentRow(to);
  };
  hop_button("ButtonHopUp", "Вверх", 3, [move] { move(-1); });
  hop_button("ButtonHopDown", "Вниз", 4, [move] { move(1); });
  hop_button("ButtonHopDelete", "Удалить", 5, [this] {
    const int row = ListHops->currentRow();
    if (row < 0) return;
    // takeItem hands the entry over to the caller, so it has to be deleted here. The entry above
    // is selected next, so repeated presses work upwards through the list.
    delete ListHops->takeItem(row);
    if (row > 0) ListHops->setCurrentRow(row - 1);
  });
  hop_button("ButtonHopClear", "Очистить", 6, [this] {
    if (Box("Действительно очистить таблицу частот?", "ВНИМАНИЕ", MB_YESNO | MB_ICONWARNING) == IDYES) ListHops->clear();
  });
  hop_button("ButtonHopStandard", "Стандарт", 7, [this] {
    if (Box("Действительно обновить таблицу частот?", "ВНИМАНИЕ", MB_YESNO | MB_ICONWARNING) == IDYES)
      SetHopList(radionet_lora::StandardHopList());
  });
  CheckFhss = new QCheckBox(U("Разрешить FHSS"), fhss);
  CheckFhss->setObjectName("CheckFhss");
  auto* period = new QGroupBox(U("Символов на скачок частоты"), fhss);
  period->setObjectName("GroupHopPeriod");
  auto* ppl = new QHBoxLayout(period);
  EditHopPeriod = new QLineEdit(period);
  EditHopPeriod->setObjectName("EditHopPeriod");
  ppl->addWidget(EditHopPeriod);
  hg->addWidget(CheckFhss, 8, 0);
  hg->addWidget(period, 9, 0);
  PageControlSetup->addTab(fhss, U("FHSS "));

  // Joins these controls to the step and hop buttons collected above. ButtonRead, ButtonStandard
  // and ComboProfiles are left out of the list.
  for (QWidget* w : std::initializer_list<QWidget*>{
           ButtonWrite, GroupOutPin, GroupMaxPower, GroupOutPower, GroupRamp, GroupOcp, CheckOcp, GroupLnaGain,
           GroupLnaLf, CheckLnaHf, GroupBandwidth, GroupCodingRate, GroupSf, CheckHeader, CheckAgc, CheckLowRate,
           CheckFhss, period, ListHops, EditHop, LabelFrequency})
    SetupControls.push_back(w);
  GroupMaxPower->OnClick = [this] { RebuildOutputPower(); };
  GroupBandwidth->OnClick = [this] { RefreshBitRate(); };
  GroupSf->OnClick = [this] { RefreshBitRate(); };
  connect(ButtonRead, &QPushButton::clicked, this, [this] { ReadSettings(); });
  connect(ButtonWrite, &QPushButton::clicked, this, [this] { WriteSettings(); });
  connect(ButtonStandard, &QPushButton::clicked, this, [this] { StandardSettings(); });
  // The activated signal comes from the user's choice and not from changes made by the program, so
  // filling the box or setting its index asks for no profile.
  connect(ComboProfiles, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { LoadProfileAsked(ComboProfiles->itemText(index)); });
  EnableSettings(false);
  return page;
}

// Both halves of the page end in the same send: the automatic one writes its text into EditMessage
// and calls SendMessage. The period and the counter are plain text fields, checked when
// AutoSendTick reads them.
QWidget* TFormLoRa::BuildSendPage() {
  auto* page = new QWidget(this);
  page->setObjectName("TabSheetSend");
  auto* l = new QVBoxLayout(page);
  auto* one = new QGroupBox(U("Посылка сообщения"), page);
  auto* ol = new QHBoxLayout(one);
  EditMessage = new QLineEdit("MESSAGE", one);
  EditMessage->setObjectName("EditMessage");
  ButtonSend = new QPushButton(U("Послать"), one);
  ButtonSend->setObjectName("ButtonSend");
  ol->addWidget(EditMessage, 1);
  ol->addWidget(ButtonSend);
  connect(ButtonSend, &QPushButton::clicked, this, [this] { SendMessage(); });
  auto* autos = new QGroupBox(U("Автоматическая посылка"), page);
  auto* al = new QGridLayout(autos);
  CheckAuto = new QCheckBox(U("Включить"), autos);
  CheckAuto->setObjectName("CheckAuto");
  EditAutoText = new QLineEdit("MESSAGE", autos);
  EditAutoText->setObjectName("EditAutoText");
  CheckAddCnt = new QCheckBox(U("Добавить счётчик"), autos);
  CheckAddCnt->setObjectName("CheckAddCnt");
  EditCounter = new QLineEdit("1", autos);
  EditCounter->setObjectName("EditCounter");
  EditAutoPeriod = new QLineEdit("1000", autos);
  EditAutoPeriod->setObjectName("EditAutoPeriod");
  al->addWidget(CheckAuto, 0, 0);
  al->addWidget(EditAutoText, 0, 1, 1, 3);
  al->addWidget(CheckAddCnt, 1, 0);
  al->addWidget(EditCounter, 1, 1);
  al->addWidget(new QLabel(U("Период, мс"), autos), 1, 2);
  al->addWidget(EditAutoPeriod, 1, 3);
  l->addWidget(one);
  l->addWidget(autos);
  l->addStretch(1);
  return page;
}

// Built only when SetDebugPage switches the page on. While it is off, ListMessages, ModemShapes
// and LabelCodingRate are null, and code that can run without the page has to allow for that.
QWidget* TFormLoRa::BuildDebugPage() {
  auto* page = new QWidget(this);
  page->setObjectName("TabSheetDebug");
  auto* l = new QHBoxLayout(page);
  ListMessages = new QListWidget(page);
  ListMessages->setObjectName("ListMessages");
  ListMessages->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto add = [this](const char* name, const char* caption, std::function<void()> run) {
    auto* a = new QAction(U(caption), ListMessages);
    a->setObjectName(name);
    ListMessages->addAction(a);
    connect(a, &QAction::triggered, this, std::move(run));
  };
  add("pmMsgClear", "Очистить", [this] { ListMessages->clear(); });
  add("pmMsgCopy", "Копировать", [this] {
    if (QListWidgetItem* item = ListMessages->currentItem()) QGuiApplication::clipboard()->setText(item->text());
  });
  add("pmMsgCopyAll", "Копировать всё", [this] {
    QStringList all;
    for (int i = 0; i < ListMessages->count(); ++i) all << ListMessages->item(i)->text();
    QGuiApplication::clipboard()->setText(all.join(","));
  });
  l->addWidget(ListMessages, 1);
  auto* side = new QVBoxLayout();
  const std::pair<const char*, const char*> buttons[4] = {
      {"ButtonVersion", "Версия"}, {"ButtonReceive", "Приём"}, {"ButtonRegisters", "Регистры"}, {"ButtonEprom", "EPROM"}};
  for (const auto& [name, caption] : buttons) {
    auto* b = new QPushButton(U(caption), page);
    b->setObjectName(name);
    side->addWidget(b);
  }
  // The buttons are found again by the object names given in the table above; a renamed button
  // must be renamed here too, or the lookup gives null.
  connect(page->findChild<QPushButton*>("ButtonVersion"), &QPushButton::clicked, this, [this] { ReadVersion(); });
  connect(page->findChild<QPushButton*>("ButtonReceive"), &QPushButton::clicked, this,
          [this] { thread_->RequestReceive(); });
  connect(page->findChild<QPushButton*>("ButtonRegisters"), &QPushButton::clicked, this, [this] { DumpRegisters(); });
  connect(page->findChild<QPushButton*>("ButtonEprom"), &QPushButton::clicked, this, [this] { DumpEprom(); });
  auto* modem = new QGroupBox(U("Состояние модема"), page);
  auto* ml = new QGridLayout(modem);
  // The captions go from bit 4 of the modem status register down to bit 0, the order in which
  // RefreshModemStatus lights the shapes.
  const char* captions[5] = {"Модем очищен", "Данные заголовка достоверны", "Выполняется RX", "Сигнал синхронизирован",
                             "Сигнал обнаружен"};
  for (int i = 0; i < 5; ++i) {
    ModemShapes[i] = LoraShape(modem, QString("ModemShape%1").arg(i));
    ml->addWidget(ModemShapes[i], i, 0);
    ml->addWidget(new QLabel(U(captions[i]), modem), i, 1);
  }
  LabelCodingRate = new QLabel(U("Скорость кодирования:"), modem);
  LabelCodingRate->setObjectName("LabelCodingRate");
  ml->addWidget(LabelCodingRate, 5, 0, 1, 2);
  auto* refresh = new QPushButton(U("Обновить"), modem);
  refresh->setObjectName("ButtonModemRefresh");
  connect(refresh, &QPushButton::clicked, this, [this] { RefreshModemStatus(); });
  ml->addWidget(refresh, 6, 0, 1, 2);
  side->addWidget(modem);
  side->addStretch(1);
  l->addLayout(side);
  return page;
}

void TFormLoRa::BuildMenus(QMenuBar* bar) {
  auto item = [this](QMenu* menu, const char* name, const char* caption, std::function<void()> run,
                     bool checkable = false) {
    auto* a = menu->addAction(U(caption));
    a->setObjectName(name);
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, std::move(run));
    return a;
  };
  mFile = bar->addMenu(U("&Файл"));
  mFile->setObjectName("mFile");
  item(mFile, "mSaveFile", "Записать в файл...", [this] { SavePacketsFile(); });
  item(mFile, "mOpenFile", "Открыть файл...", [this] { OpenPacketsFile(); });
  item(mFile, "mShortCut", "Создать ярлык окна на рабочем столе", [this] { CreateShortcut(); });
  item(mFile, "mExit", "Выход", [this] { reject(); });
  mView = bar->addMenu(U("Просмотр"));
  mView->setObjectName("mView");
  item(mView, "mStatistics", "Статистика по радиопакетам в ТДВ-Э", [this] { ShowStatistics(); });
  mGraph = item(mView, "mGraph", "График", [this] { UpdateGraphLayout(); }, true);
  // The handler reads mDebug when the item is chosen, by which time the member has been set;
  // capturing the pointer by value here would copy it before the assignment.
  mDebug = item(mView, "mDebug", "Отладка", [this] { SetDebugPage(mDebug->isChecked()); }, true);
  QAction* chart = item(mView, "mNoiseChart", "Окно уровня фона", [this] { OpenNoiseChart(); });
  chart->setShortcut(Qt::Key_F7);
  mSettings = bar->addMenu(U("&Настройки"));
  mSettings->setObjectName("mSettings");
  QMenu* profiles = mSettings->addMenu(U("Профиль настройки ТДВ-Э"));
  profiles->setObjectName("mProfiles");
  item(profiles, "mProfileSave", "Сохранить...", [this] { SaveProfile(); });
  item(profiles, "mProfileDelete", "Удалить...", [this] { DeleteProfile(); });
  item(profiles, "mProfileExport", "Экспорт в файл...", [this] {
    DialogRequest r;
    r.kind = "savefile";
    r.text = "Файл настроек (*.ini)|*.ini";
    r.value = "ini";
    const DialogAnswer a = foundation::RunDialog(r);
    if (a.button == IDOK && !a.value.empty() && !SaveProfileTo(a.value, "Profile"))
      Box("Не удалось записать файл " + a.value, "Ошибка", MB_OK | MB_ICONERROR);
  });
  item(profiles, "mProfileImport", "Импорт из файла...", [this] {
    DialogRequest r;
    r.kind = "openfile";
    r.text = "Файл настроек (*.ini)|*.ini";
    const DialogAnswer a = foundation::RunDialog(r);
    if (a.button == IDOK && !a.value.empty()) LoadProfileFrom(a.value, "Profile");
  });
  // Needs no handler of its own: AddPacket looks at the check mark each time a packet comes in.
  // mBeep and mPacketsFile work the same way.
  mNewPacket = item(mSettings, "mNewPacket", "Перемещать указатель на последний пакет", [] {}, true);
  item(mSettings, "mPeriod", "Период опроса", [this] { SetPollPeriod(); });
  mBeep = item(mSettings, "mBeep", "Звук при приеме пакета", [] {}, true);
  item(mSettings, "mPassword", "Задать пароль", [this] { SetPassword(); });
  mFonLevel = item(mSettings, "mFonLevel", "Показывать уровень фона", [this] { UpdateNoiseLine(); }, true);
  mLevelLine = item(mSettings, "mLevelLine", "Показать уровень...", [this] { ToggleLevelLine(); }, true);
  // Hides the counter and stops its reading together, so the line carries no exchanges for a
  // number that nobody sees.
  mErrorCrc = item(mSettings, "mErrorCrc", "Показывать количество пакетов с ошибочной CRC", [this] {
    GroupCrc->setVisible(mErrorCrc->isChecked());
    thread_->read_crc_errors = mErrorCrc->isChecked();
  }, true);
  mPacketsFile = item(mSettings, "mPacketsFile", "Сохранять полученные пакеты в файл  \"LoraPackets.dat\"", [] {}, true);
  mJournal = bar->addMenu(U("&Журнал"));
  mJournal->setObjectName("mJournal");
  mLog = item(mJournal, "mLog", "Вести журнал", [this] { log_->enable(mLog->isChecked()); }, true);
  QAction* clear = item(mJournal, "mClearLog", "Очистить журнал", [this] { log_->clear(); });
  clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
  mClearLogOnStart = item(mJournal, "mClearLogOnStart", "Очищать журнал при запуске программы", [] {}, true);
  QAction* view = item(mJournal, "mViewLog", "Просмотр журнала", [this] { log_->show(this, "Журнал ТДВ-К-LoRa ..."); });
  view->setShortcut(Qt::Key_F12);
  // The shortcuts are added to the window itself, so they do not hang on a menu being shown;
  // FormCreate can hide the journal menu.
  for (QAction* a : {chart, clear, view}) addAction(a);
}

// Restores the settings and then starts the worker. Without a settings file each value takes the
// default written beside it.
void TFormLoRa::FormCreate() {
  TFastIniFile* ini = ParamsIni;
  auto flag = [ini](const char* key, bool def) { return ini ? ini->ReadBool(kLoraSection, key, def) : def; };
  if (ini) {
    Graph->LoadSettings(kLoraGraphSection, ini);
    // A missing section means that no graph settings were ever stored, and the window's own line
    // colour and kind are used instead of what LoadSettings left.
    if (!ini->SectionExists(kLoraGraphSection)) {
      Graph->CurLineColor = 0xFF00FF;
      Graph->SetKind(2);
    }
    foundation::LoadForm(*ini, this);
    std::vector<int> widths(7);
    for (int c = 0; c < 7; ++c) widths[c] = StringGrid1->columnWidth(c);
    // Widths of 4 pixels or less are ignored, since such a column could hardly be seen or grabbed.
    // The columns are fitted to their texts afterwards.
    if (ini->LoadColumnWidths(kLoraSection, "StringGrid1", widths))
      for (int c = 0; c < 7; ++c)
        if (widths[c] > 4) StringGrid1->setColumnWidth(c, widths[c]);
    foundation::FitColumnsNow(StringGrid1);
  } else {
    Graph->CurLineColor = 0xFF00FF;
    Graph->SetKind(2);
  }
  // The graph is never squeezed below the height its level labels need to
  // stand apart; the window opens with room for the graph's first height
  // below the pages, as far as the screen allows.
  PanelGraph->setMinimumHeight(
      std::max(1, frame_graph::LabelsHeight(Graph->QHorTextes, QFontMetrics(Graph->font()).height())));
  // With a least height of 600, a graph height of 187 and a panel minimum of 90, the wanted height
  // is 600 + 97 = 697. A screen with 680 free lowers it to 680, but it does not go below the 600
  // the controls need.
  int wanted = minimumSizeHint().height() + std::max(0, graph_height_ - PanelGraph->minimumHeight());
  if (const QScreen* shown_on = QGuiApplication::primaryScreen())
    wanted = std::min(wanted, std::max(minimumSizeHint().height(), shown_on->availableGeometry().height()));
  if (height() < wanted) resize(width(), wanted);
  SetGraphHeight(graph_height_);
  mLog->setChecked(flag("Log", false));
  mNewPacket->setChecked(flag("NewPacket", true));
  // Within a day; one below the least the period box takes (10 ms: -1,
  // 0, a hand-written 7) reads as 100 ms, and a text that is no number
  // alone ("7x") as the default.
  const int period =
      ini ? foundation::ReadStoredBounded(*ini, kLoraSection, "Period", 100, 0, foundation::kLongestPollPeriodMs) : 100;
  period_ms_ = period < kLeastPollPeriodMs ? 100 : static_cast<uint32_t>(period);
  mBeep->setChecked(flag("Beep", false));
  mFonLevel->setChecked(flag("FonLevel", true));
  mErrorCrc->setChecked(flag("ErrorCRC", false));
  GroupCrc->setVisible(mErrorCrc->isChecked());
  Graph->Level2On = flag("LevelLine2", false);
  Graph->Level2Value = ini ? std::clamp(ini->ReadInteger(kLoraSection, "LevelLine2Value", 0), 0, 164) : 0;
  Graph->Level2Color = 0x0000FF;
  mLevelLine->setChecked(Graph->Level2On);
  mGraph->setChecked(flag("PanelGraph", true));
  password_ = ini ? foundation::ReadSettingSecret(*ini, kLoraSection, "Pass", "lora/modem", "58302947") : "58302947";
  mUseColor->setChecked(flag("UseColor", true));
  mClearLogOnStart->setChecked(flag("ClearLogOnStart", true));
  const int height = ini ? ini->ReadInteger(kLoraSection, "GraphHeight", 187) : 187;
  // A stored height outside 40 to 1000 is pulled to the nearer end, so a damaged entry can neither
  // hide the graph nor push the pages away.
  SetGraphHeight(std::clamp(height, 40, 1000));
  EditAutoText->setText(U(ini ? ini->ReadString(kLoraSection, "AutoText", "MESSAGE") : "MESSAGE"));
  CheckAddCnt->setChecked(flag("AddCnt", false));
  EditAutoPeriod->setText(U(ini ? ini->ReadString(kLoraSection, "AutoPeriod", "1000") : "1000"));
  mDebug->setChecked(flag("TsDebug", false));
  // setChecked does not emit triggered, so the menu handler has not run and the page must be
  // switched here.
  SetDebugPage(mDebug->isChecked());
  mPacketsFile->setChecked(flag("PacketsFile", false));
  send_color_ = ini ? foundation::ReadStoredColour(*ini, kLoraSection, "SendPacketColor", 0x0080FF) : 0x0080FF;
  // Clearing comes before the log is enabled below, so entries of this session are not lost.
  if (mClearLogOnStart->isChecked()) log_->clear();
  // Outside a service copy the journal starts switched off and hidden, whatever was stored.
  // Ctrl+Shift+L brings the menu back for the session.
  if (!IsServiceCopy()) {
    mLog->setChecked(false);
    mJournal->menuAction()->setVisible(false);
  }
  if (mLog->isChecked()) log_->enable(true);
  // The worker reads these values from its first step on, so they are set before Start.
  thread_->read_crc_errors = mErrorCrc->isChecked();
  thread_->read_noise = mFonLevel->isChecked();
  thread_->period_ms = period_ms_;
  thread_->Start();
  FillProfiles();
  UpdateNoiseLine();
  // The graph's own menu: the colour of sent-packet marks.
  if (Graph->PopupMenu2) {
    QAction* colour = Graph->PopupMenu2->addAction(U("Цвет передаваемых пакетов"));
    colour->setObjectName("pmSendColor");
    connect(colour, &QAction::triggered, this, [this] {
      DialogRequest r;
      r.kind = "color";
      r.value = std::to_string(send_color_);
      const DialogAnswer a = foundation::RunDialog(r);
      if (a.button != IDOK) return;
      // An answer that is no number from 0 to 0xFFFFFF leaves the colour unchanged.
      if (const auto c = foundation::ReadFieldInteger(a.value, 0, 0xFFFFFF, false)) {
        send_color_ = static_cast<uint32_t>(*c);
        Graph->update();
      }
    });
  }
  // Comes after the stored widths and so replaces the one for column 0: the number column starts
  // wide enough for six digits and the mark of the newest packet.
  StringGrid1->setColumnWidth(0, StringGrid1->fontMetrics().horizontalAdvance(" 999999 >> "));
}

// The page exists exactly when there is a fifth tab, so asking twice for the same state changes
// nothing.
void TFormLoRa::SetDebugPage(bool on) {
  const int index = PageControl1->count() > 4 ? 4 : -1;
  if (on && index < 0) PageControl1->addTab(BuildDebugPage(), U("Отладка  "));
  if (!on && index >= 0) {
    QWidget* page = PageControl1->widget(4);
    PageControl1->removeTab(4);
    // The page is deleted later by the event loop, but its pointers are cleared at once, so that
    // AddMessage does not write into a list that is going away.
    page->deleteLater();
    ListMessages = nullptr;
    ModemShapes.fill(nullptr);
    LabelCodingRate = nullptr;
  }
}

void TFormLoRa::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  UpdateGraphLayout();
  // Once the window is laid out, the graph panel takes its stored height.
  QTimer::singleShot(0, this, [this] { SetGraphHeight(graph_height_); });
  // The worker is told to read packets only by this timer, so packets are not read before the
  // window is first shown.
  Timer1->start();
}

void TFormLoRa::StoreSettings() {
  TFastIniFile* ini = ParamsIni;
  if (!ini) return;
  foundation::StoreForm(*ini, this);
  std::vector<int> widths;
  for (int c = 0; c < 7; ++c) widths.push_back(StringGrid1->columnWidth(c));
  ini->StoreColumnWidths(kLoraSection, "StringGrid1", widths);
  ini->WriteBool(kLoraSection, "Log", mLog->isChecked());
  ini->WriteBool(kLoraSection, "NewPacket", mNewPacket->isChecked());
  ini->WriteInteger(kLoraSection, "Period", static_cast<int>(period_ms_));
  ini->WriteBool(kLoraSection, "Beep", mBeep->isChecked());
  ini->WriteBool(kLoraSection, "FonLevel", mFonLevel->isChecked());
  ini->WriteBool(kLoraSection, "ErrorCRC", mErrorCrc->isChecked());
  ini->WriteBool(kLoraSection, "LevelLine2", Graph->Level2On);
  ini->WriteInteger(kLoraSection, "LevelLine2Value", Graph->Level2Value);
  // Tests isHidden and not isVisible, because a panel inside a window that is itself not shown
  // also counts as not visible and would be stored as switched off.
  ini->WriteBool(kLoraSection, "PanelGraph", !PanelGraph->isHidden());
  foundation::WriteSettingSecret(*ini, kLoraSection, "Pass", "lora/modem", password_);
  ini->WriteBool(kLoraSection, "UseColor", mUseColor->isChecked());
  ini->WriteBool(kLoraSection, "ClearLogOnStart", mClearLogOnStart->isChecked());
  ini->WriteInteger(kLoraSection, "GraphHeight", GraphHeight());
  ini->WriteString(kLoraSection, "AutoText", EditAutoText->text().toStdString());
  ini->WriteBool(kLoraSection, "AddCnt", CheckAddCnt->isChecked());
  ini->WriteString(kLoraSection, "AutoPeriod", EditAutoPeriod->text().toStdString());
  ini->WriteBool(kLoraSection, "TsDebug", mDebug->isChecked());
  ini->WriteBool(kLoraSection, "PacketsFile", mPacketsFile->isChecked());
  Graph->SaveSettings(kLoraGraphSection, ini);
}

void TFormLoRa::closeEvent(QCloseEvent* event) {
  // Stored before the dialog closes, because GraphHeight takes the panel's real height only while
  // the panel is visible.
  StoreSettings();
  QDialog::closeEvent(event);
}

void TFormLoRa::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  if (event->key() == Qt::Key_L && (event->modifiers() & Qt::ShiftModifier) && (event->modifiers() & Qt::ControlModifier)) {
    mJournal->menuAction()->setVisible(true);
    return;
  }
  QDialog::keyPressEvent(event);
}

// Sees the events of the whole program, so each branch first makes sure that the event belongs to
// this window. Returning true swallows the event, and that is done only for the frequency label.
bool TFormLoRa::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LabelFrequency && event->type() == QEvent::MouseButtonPress && LabelFrequency->isEnabled()) {
    EditFrequency();
    return true;
  }
  // The level-line keys reach the window before its controls, which still
  // get them: one look per key, at the widget that has the focus.
  if (event->type() == QEvent::KeyPress && Graph && Graph->Level2On) {
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = focus ? focus : this;
    // A key that a control does not take travels up to its parents and passes this filter again;
    // counting it at the focus widget alone moves the line once per press. Keys typed in other
    // windows are left out.
    if (watched == target && (target == this || isAncestorOf(target))) {
      const QString text = static_cast<QKeyEvent*>(event)->text();
      if (text.size() == 1 && QString("*+-/").contains(text[0])) LevelLineKey(text[0].toLatin1());
    }
  }
  return QDialog::eventFilter(watched, event);
}

std::string TFormLoRa::PanelText(int panel) const {
  return panel >= 0 && panel < 5 ? StatusBar1[panel]->text().toStdString() : std::string();
}

// ---- Thread reports ----

void TFormLoRa::LogText(const std::string& text) {
  if (log_ && log_->on()) log_->write_text(text);
}

void TFormLoRa::SetLed(uint32_t colour) { LoraPaint(Led, colour); }

// The flags are also kept, since Timer1Timer needs them to tell whether received bytes are
// waiting. A set bit is painted green, a clear one gray.
void TFormLoRa::ShowModemStatus(uint8_t state, uint8_t flags) {
  modem_state_ = state;
  flags_ = flags;
  StatusBar1[3]->setText(U(radionet_lora::ModemStateText(state)));
  for (int bit = 0; bit < 8; ++bit) LoraPaint(Shapes[bit], (flags >> bit) & 1 ? 0x00FF00 : 0x808080);
  ShapeCaptions[0]->setText(U(radionet_lora::StatusFlagCaption(0, flags)));
}

void TFormLoRa::ShowBufferCounts(uint16_t in_receiver, uint8_t in_transmitter) {
  LabelRx->setText(QString::number(in_receiver));
  // With 600 bytes waiting the label shows 600 and the bar stays full at 511; Qt would ignore a
  // value beyond the bar's range and leave the old one standing.
  BarRx->setValue(std::min<int>(in_receiver, BarRx->maximum()));
  LabelTx->setText(QString::number(in_transmitter));
  BarTx->setValue(std::min<int>(in_transmitter, BarTx->maximum()));
}

void TFormLoRa::ShowCrcErrors(uint16_t count) { LabelCrc->setText(QString::number(count)); }

void TFormLoRa::ShowNoiseLevel(uint8_t rssi_code) {
  if (destroying_) return;
  const double average = noise_.Add(rssi_code);
  StatusBar1[2]->setText(U(radionet_lora::NoiseFloorText(average)));
  if (mFonLevel->isChecked()) {
    Graph->Level1On = true;
    Graph->Level1Color = 0x0000FF;
    // The fraction is cut towards zero before the shift to graph units: an average of -103.6
    // becomes -103 and is drawn at 61.
    Graph->Level1Value = static_cast<int32_t>(std::trunc(average)) + 164;
    Graph->update();
  }
  // The chart gets the single reading, while the status bar and the graph's line show the average.
  if (GraphFon) GraphFon->AddNoiseLevel(static_cast<float>(static_cast<int>(rssi_code) - 164));
}

// Takes packets from the worker and from ReplayRecords alike: stores, draws, logs and counts each
// one and puts it into the next row of the ring. A packet without data is ignored and does not
// count.
void TFormLoRa::AddPacket(const LORA_PACKET& packet) {
  if (packet.Length == 0) return;
  if (mPacketsFile->isChecked()) radionet_lora::AppendLoraPacket(PacketsFilePath(), packet);
  const double level = radionet_lora::PacketLevel(packet.Rssi, packet.Snr);
  Graph->AddValue(radionet_lora::PacketLevelSample(level));
  if (mBeep->isChecked()) PlayWaveFile("Packet.wav");
  if (log_->on()) {
    log_->write_text(" Принят пакет длиной: " + std::to_string(packet.Length) + " Уровень: " +
                     std::to_string(packet.Rssi) + " ( snr: " + std::to_string(packet.Snr) + ")");
    log_->write_in_bytes(packet.Data.data(), std::min<size_t>(packet.Length, radionet_lora::kLoraMaxData));
  }
  ++packet_counter_;
  LabelPackets->setText(QString::number(packet_counter_));
  // The row that was newest loses its mark and keeps its plain number: when packet 5 arrives, the
  // row before shows "4" and the new one "5 >>". With an empty table there is no such row, and the
  // index would be -1.
  if (current_row_ != 0) StringGrid1->item(current_row_ - 1, 0)->setText(QString::number(packet_counter_ - 1));
  // After row 100 the ring starts over, so packet 101 of a freshly cleared table replaces the one
  // in row 1.
  if (++current_row_ >= kLoraRows) current_row_ = 1;
  const QString mark = QString::number(packet_counter_) + " >>";
  StringGrid1->item(current_row_ - 1, 0)->setText(mark);
  const int wide = StringGrid1->fontMetrics().horizontalAdvance(mark);
  // The column only grows here. It leaves 8 pixels for the cell's margins and widens by slightly
  // more than needed, so it does not change with each new digit.
  if (wide > StringGrid1->columnWidth(0) - 8) StringGrid1->setColumnWidth(0, wide + 10);
  rows_[current_row_] = packet;
  ShowPacketRow(current_row_);
  if (mNewPacket->isChecked()) StringGrid1->selectRow(current_row_ - 1);
}

// Takes the row number from 1 and fills the table row above it from rows_. It is called for a new
// packet and again for filled rows when the level line is switched.
void TFormLoRa::ShowPacketRow(int row) {
  const LORA_PACKET& p = rows_[row];
  const int r = row - 1;
  StringGrid1->item(r, 1)->setText(U(radio::PacketTimeText(p.Time)));
  const double level = radionet_lora::PacketLevel(p.Rssi, p.Snr);
  std::string level_text = radionet_lora::OneDecimalText(level);
  if (Graph->Level2On) {
    const double line = Graph->Level2Value - 164;
    // Shows how far the packet lies from the line. With the line at 104, which is -60 dBm, a level
    // of -50 gives +10; a level of -70 gives -10, where the number brings its own sign.
    level_text += (level > line ? "  / +" : "  / ") + radionet_lora::OneDecimalText(level - line);
  }
  StringGrid1->item(r, 2)->setText(U(level_text));
  StringGrid1->item(r, 3)->setText(U(radionet_lora::PacketSnrText(p.Snr)));
  StringGrid1->item(r, 4)->setText(U(radionet_lora::PacketDataText(p)));
  StringGrid1->item(r, 5)->setText(QString());
  StringGrid1->item(r, 6)->setText(QString());
  // A packet's time, level and data whole: the columns grow to the texts,
  // never narrower than set; the grid scrolls sideways.
  foundation::FitColumnsNow(StringGrid1);
  StringGrid1->viewport()->update();
}

// Gives the rows back their plain numbers 1 to 100 and drops the packets held in memory. The
// packets file and the block's buffer are not touched.
void TFormLoRa::ClearTable() {
  for (int row = 1; row < kLoraRows; ++row) {
    StringGrid1->item(row - 1, 0)->setText(QString::number(row));
    for (int c = 1; c < 7; ++c) {
      StringGrid1->item(row - 1, c)->setText(QString());
    }
  }
  current_row_ = 0;
  packet_counter_ = 0;
  LabelPackets->setText("0");
  // A Length of 0 marks a row as empty, which is what ToggleLevelLine tests before it rewrites a
  // row.
  rows_.fill(LORA_PACKET{});
  StringGrid1->selectRow(0);
}

// ---- Pause handshake and the window's own exchanges ----

bool TFormLoRa::PauseThread() {
  // Asks the worker to park and waits until it reports so. The worker finishes its current step
  // first, and the wait lasts about 10 seconds at most (1000 turns of 10 ms). After a true result
  // the caller must call ResumeThread on each way out.
  thread_->SetPause(true);
  SetLed(radionet_lora::kLedWhite);
  // The loop below blocks this thread, so the white light has to be painted now.
  QCoreApplication::processEvents();
  for (int i = 0; i < 1000; ++i) {
    if (thread_->paused()) {
      SetLed(radionet_lora::kLedYellow);
      QCoreApplication::processEvents();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The request is taken back on a timeout, otherwise the worker would park later with nobody to
  // release it.
  thread_->SetPause(false);
  return false;
}

void TFormLoRa::ResumeThread() {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  thread_->SetPause(false);
}

// The window's own exchange, made directly on the connection; it must run before the worker starts
// or while the worker is parked. The answer bytes stay in answer1_ and answer2_ until the next
// call, so a caller has to use them first.
bool TFormLoRa::Exchange(uint8_t data, uint8_t command) {
  if (log_ && log_->on()) log_->write_text("ESC3 Команда=" + std::to_string(command) + " data=" + std::to_string(data));
  bool ok = false;
  if (connection_)
    ok = connection_->LineExchange(address_, data, command, 0, &answer1_, &answer2_, link_layer::TestOprosAttempts(), 1);
  // Each exchange weighs 5 percent: one failure takes 100 down to 95, a second one to 90.25, and a
  // success after the first failure gives 95.25.
  quality_ = quality_ * 0.95f + (ok ? 100.0f : 0.0f) * 0.05f;
  // The average comes ever closer to 100 without reaching it, and the cut to a whole number would
  // then keep showing 99.
  if (quality_ >= 99.0f) quality_ = 100.0f;
  StatusBar1[1]->setText(U("Oбмен УЛЗ: " + std::to_string(static_cast<int>(quality_)) + " %"));
  if (log_ && log_->on())
    log_->write_text(ok ? "Ответ: " + std::to_string(answer1_) + "," + std::to_string(answer2_) : "Нет ответа...");
  return ok;
}

// Refused unless the worker is parked, since the two would otherwise use the connection at the
// same time. Value is left alone on failure.
bool TFormLoRa::ReadRegister(uint8_t address, uint8_t& value) {
  if (!thread_->paused()) {
    AddMessage("Нет доступа...");
    return false;
  }
  return thread_->ReadRegister(address, value);
}

bool TFormLoRa::WriteEpromByte(uint8_t address, uint8_t value) {
  if (!thread_->paused()) {
    AddMessage("Нет доступа...");
    return false;
  }
  if (thread_->WriteEpromByte(address, value)) return true;
  AddMessage(foundation::CFormat("Не удалось записать в EPROM[0x%02X]=%02X", address, value));
  return false;
}

// Writes to the debug page if it exists and to the log if that is on; with neither, the text is
// dropped.
void TFormLoRa::AddMessage(const std::string& text) {
  if (ListMessages) ListMessages->addItem(U(text));
  if (log_ && log_->on()) log_->write_text(text);
}

// ---- Timers, sending, options ----

void TFormLoRa::Timer1Timer() {
  // Runs every 100 ms. Packets are left in the block while the state page is in front and are read
  // as soon as another page is chosen.
  const bool first_page = PageControl1->currentIndex() == 0;
  thread_->read_packets = !first_page;
  // A zero sample moves the graph on while nothing is being received. When waiting bytes are being
  // read, AddPacket supplies the sample instead.
  if (first_page || !(flags_ & radionet_lora::kFlagBytesWaiting)) Graph->AddValue(0);
}

void TFormLoRa::SendMessage() {
  // The radio carries text in code page 1251. The block's transmit buffer
  // and the thread's length byte take at most 255 bytes: a longer text is
  // refused rather than cut or wrapped, and so is a character that code
  // page has no byte for (it would go out as some other byte).
  const std::string text = EditMessage->text().toStdString();
  const std::optional<std::string> bytes = radionet_lora::MessageBytes(text);
  if (!bytes) {
    // MessageBytes gives no reason for a refusal, so the length is measured again to choose the
    // right message.
    const bool too_long = cp::Utf8ToCp1251(text).size() > 255;
    StatusBar1[4]->setText(U(too_long ? "Не более 255 байтов" : "Недопустимый символ в тексте"));
    return;
  }
  thread_->QueueSend(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  // Draws the sent packet as one full-height spike in the sending colour, set apart from its
  // neighbours by zeros.
  Graph->AddValue(0);
  Graph->AddValue(164, send_color_);
  Graph->AddValue(0);
}

// Runs whether or not automatic sending is on, so ticking the box takes effect at the next tick
// without starting anything.
void TFormLoRa::AutoSendTick() {
  if (CheckAuto->isChecked()) {
    if (EditAutoText->text().isEmpty()) EditAutoText->setText("MESSAGE");
    QString message = EditAutoText->text();
    if (CheckAddCnt->isChecked()) {
      // The upper limit leaves room for the increment: 2147483646 is still followed by 2147483647.
      // With "7" in the field the text becomes "MESSAGE 7" and the field shows 8; a text that is
      // no number in range counts as 1.
      const auto counter = foundation::ReadFieldInteger(EditCounter->text().toStdString(), 0, 2147483646, false);
      const int64_t n = counter ? *counter : 1;
      message += " " + QString::number(n);
      EditCounter->setText(QString::number(n + 1));
    }
    EditMessage->setText(message);
    SendMessage();
  }
  // A period outside 50 to 6000000 ms, or one that is no number, falls back to one second.
  const auto period = foundation::ReadFieldInteger(EditAutoPeriod->text().toStdString(), 50, 6000000, false);
  TimerAuto->start(period ? static_cast<int>(*period) : 1000);
}

void TFormLoRa::SetPollPeriod() {
  DialogRequest r;
  r.kind = "input";
  r.caption = "Период опроса";
  r.text = "Введите значение в миллисекундах (50...1000)";
  r.value = std::to_string(period_ms_);
  const DialogAnswer a = foundation::RunDialog(r);
  if (a.button != IDOK) return;
  // Above 9 ms, as the block's firmware copes with, and within a day (a
  // longer one polls no more, and the stored period is a signed number).
  const auto value = foundation::ReadFieldInteger(a.value, kLeastPollPeriodMs, foundation::kLongestPollPeriodMs, false);
  if (!value) return;
  period_ms_ = static_cast<uint32_t>(*value);
  // The window's copy is the one stored at closing; the worker's is read again during its wait, so
  // a shorter period acts on the wait in progress.
  thread_->period_ms = period_ms_;
}

void TFormLoRa::SetPassword() {
  DialogRequest r;
  r.kind = "input";
  r.caption = "Пароль";
  r.text = "Введите пароль - 8 символов";
  r.value = password_;
  const DialogAnswer a = foundation::RunDialog(r);
  if (a.button == IDOK) password_ = a.value;
}

void TFormLoRa::CreateShortcut() {
  // The shortcut names the site by its number, so it needs a valid index in the site list.
  if (site_index_ < 0 || site_index_ >= SiteCount) {
    Box("Объект не выбран.", "Внимание", MB_OK | MB_ICONWARNING);
    return;
  }
  std::string folder = shortcut_folder;
  if (folder.empty()) folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
  const std::string name = "ТДВ-Э-LoRa";
  // Sites are counted from 1 on the command line: index 0 gives obj1. The -connect switch is the
  // one ShowLoraWorkbench looks for to end the program together with the window.
  const std::string arguments = foundation::CFormat("obj%d -connect -adr%d", site_index_ + 1, address_);
  // CreateShellLink reports success as 0. It is not called when no folder could be determined.
  const bool ok = !folder.empty() && CreateShellLink(QCoreApplication::applicationFilePath().toStdString(), ProgramFolder,
                                                     folder + "/" + name + ".lnk", "", arguments) == 0;
  if (!ok)
    Box("Ошибка создания ярлыка \"" + name + "\"", "Ошибка", MB_OK | MB_ICONERROR);
  else
    Box("Ярлык \"" + name + "\" успешно создан", "Информация", MB_OK | MB_ICONINFORMATION);
}

// ---- Graph and noise floor ----

void TFormLoRa::SetGraphHeight(int height) {
  graph_height_ = height;
  // Before the first layout the splitter may be lower than the graph itself; the sum is then
  // raised so that the pages keep 200 pixels. A height of 187 in a splitter of 100 gives 387,
  // shared as 200 and 187.
  const int total = std::max(Splitter->height(), height + 200);
  Splitter->setSizes({total - height, height});
}

int TFormLoRa::GraphHeight() const {
  // The panel's height once the window was laid out, else the one set.
  return PanelGraph->isVisible() && PanelGraph->height() >= 40 ? PanelGraph->height() : graph_height_;
}

void TFormLoRa::UpdateGraphLayout() {
  PanelGraph->setVisible(mGraph->isChecked());
  Graph->setVisible(mGraph->isChecked());
}

// Switches the drawn line and the worker's noise readings together, so without the line no
// exchanges are spent on the level.
void TFormLoRa::UpdateNoiseLine() {
  Graph->Level1On = mFonLevel->isChecked();
  Graph->Level1Color = 0x0000FF;
  thread_->read_noise = mFonLevel->isChecked();
  Graph->update();
}

// The click has already flipped the menu's check mark, so the graph's own flag decides between on
// and off, and the mark is set to match on each way out.
void TFormLoRa::ToggleLevelLine() {
  if (Graph->Level2On) {
    Graph->Level2On = false;
    mLevelLine->setChecked(false);
  } else {
    DialogRequest r;
    r.kind = "input";
    r.caption = "Линия уровня";
    r.text = "Введите значение в децибелах (-163...0)";
    // A value of 0 stands for a line not placed yet, and -60 is offered. Otherwise the current
    // value is shown in dBm: 104 gives -60.
    r.value = Graph->Level2Value == 0 ? "-60" : std::to_string(Graph->Level2Value - 164);
    const DialogAnswer a = foundation::RunDialog(r);
    if (a.button != IDOK) {
      mLevelLine->setChecked(false);
      return;
    }
    // The line is only drawn (nothing goes to the block): a text that is no
    // number counts as 0 dBm, a value outside the range puts it at -60 dBm.
    const auto number = foundation::ReadFieldInteger(a.value, INT32_MIN, INT32_MAX, false);
    const int64_t typed = number ? *number : 0;
    const int64_t db = typed < -163 || typed > 0 ? -60 : typed;
    mLevelLine->setChecked(true);
    Graph->Level2Color = 0x0000FF;
    // Typing -90 gives 74 on the graph's scale, -200 falls back to -60 and gives 104, and a text
    // that is no number gives 164.
    Graph->Level2Value = static_cast<int32_t>(db + 164);
    Graph->Level2On = true;
  }
  Graph->update();
  // The level text of a row includes its distance from the line, so filled rows are written again
  // whenever the line comes or goes.
  for (int row = 1; row < kLoraRows; ++row)
    if (rows_[row].Length != 0) ShowPacketRow(row);
}

// Star and slash jump to fixed places, 120 (-44 dBm) and 60 (-104 dBm); plus and minus move by 1
// dB. The limit of 1 to 164 keeps the line between -163 and 0 dBm.
void TFormLoRa::LevelLineKey(char key) {
  if (!Graph->Level2On) return;
  int v = Graph->Level2Value;
  if (key == '*') v = 120;
  if (key == '+') ++v;
  if (key == '-') --v;
  if (key == '/') v = 60;
  Graph->Level2Value = std::clamp(v, 1, 164);
  StatusBar1[4]->setText(U("Линия уровня=" + std::to_string(Graph->Level2Value - 164)));
  Graph->update();
}

// The chart is shared through GraphFon: an existing one is shown again with its data, a new one
// becomes a child of this window. From then on ShowNoiseLevel feeds it.
void TFormLoRa::OpenNoiseChart() {
  if (!GraphFon) {
    GraphFon = new TGraphFon(this);
    GraphFon->setWindowTitle(U("Уровень фона"));
    GraphFon->AxisTitle = U("Уровень фона, дБ");
  }
  GraphFon->show();
  GraphFon->SetVerticalRange(-165, 0);
}

// ---- Packet files ----

void TFormLoRa::SavePacketsFile() {
  DialogRequest r;
  r.kind = "savefile";
  r.text = "Файлы радиопакетов LoRa (*.lrpk)|*.lrpk";
  r.value = "lrpk";
  const DialogAnswer a = foundation::RunDialog(r);
  if (a.button != IDOK || a.value.empty()) return;
  // The source is the packets file on disk and not the table, so packets that arrived while
  // mPacketsFile was off are not in it.
  switch (radionet_lora::SaveLrpkFile(PacketsFilePath(), a.value)) {
    case radionet_lora::LrpkSave::kFailed: Box("Не удается создать файл...", a.value, MB_OK | MB_ICONERROR); break;
    // No whole record (or no packet kept in this run): no file is made, and
    // the operator must not take it for saved.
    case radionet_lora::LrpkSave::kNoSource:
    case radionet_lora::LrpkSave::kNothing:
      Box("Нет записанных пакетов: файл не создан", a.value, MB_OK | MB_ICONWARNING);
      break;
    case radionet_lora::LrpkSave::kSaved: break;
  }
}

void TFormLoRa::OpenPacketsFile() {
  DialogRequest r;
  r.kind = "openfile";
  r.text = "Файлы радиопакетов LoRa (*.lrpk)|*.lrpk";
  const DialogAnswer a = foundation::RunDialog(r);
  if (a.button != IDOK || a.value.empty()) return;
  std::vector<LORA_PACKET> records;
  const radionet_lora::LrpkLoad result = radionet_lora::LoadLrpkFile(a.value, records);
  // A name with another extension is passed over without a message; the other failures are
  // explained to the operator.
  if (result == radionet_lora::LrpkLoad::kOtherExtension) return;
  if (result != radionet_lora::LrpkLoad::kLoaded) {
    Box(radionet_lora::LrpkLoadMessage(result), a.value, MB_OK | MB_ICONERROR);
    return;
  }
  ReplayRecords(records);
}

// Sends the records through AddPacket, so they are counted, drawn and listed like received ones.
// Events are processed after each record to keep the window alive, and the menus are disabled
// meanwhile so that no second file can be opened in the middle of the loop.
void TFormLoRa::ReplayRecords(const std::vector<LORA_PACKET>& records) {
  for (QMenu* m : {mFile, mView, mSettings, mJournal}) m->setEnabled(false);
  for (const LORA_PACKET& p : records) {
    AddPacket(p);
    QCoreApplication::processEvents();
  }
  for (QMenu* m : {mFile, mView, mSettings, mJournal}) m->setEnabled(true);
}

// ---- Debug page and statistics ----

void TFormLoRa::ReadVersion() {
  if (!PauseThread()) return;
  std::vector<uint8_t> answer;
  // Register 0x42 of the SX1276 holds the chip's version; the second byte gives the chip the clock
  // pulses to answer with.
  const uint8_t request[2] = {0x42, 0};
  uint8_t value = 0;
  if (thread_->SpiTransfer(request, answer) && radionet_lora::ReadSpiAnswer(answer, value)) {
    AddMessage(foundation::CFormat("Версия SX1276: 0x%02X", value));
  } else {
    LogText("Не удается выполнить команду 20...");
    StatusBar1[4]->setText(U("Не удается выполнить команду 20..."));
  }
  ResumeThread();
}

void TFormLoRa::RefreshModemStatus() {
  if (!PauseThread()) return;
  uint8_t value = 0;
  if (ReadRegister(0x18, value)) {
    // Shape 0 shows bit 4 and shape 4 shows bit 0. A value of 0x12 has bits 4 and 1 set and lights
    // shapes 0 and 3.
    for (int i = 0; i < 5; ++i) LoraPaint(ModemShapes[i], (value >> (4 - i)) & 1 ? 0x00FF00 : 0x808080);
    LabelCodingRate->setText(U(radionet_lora::CodingRateText(value)));
  } else {
    AddMessage("Ошибка чтения регистра REG_LR_MODEMSTAT");
    // Yellow marks the state as unknown, so that old lights are not taken for the present state.
    for (QLabel* s : ModemShapes) LoraPaint(s, 0x00FFFF);
    LabelCodingRate->setText(QString());
  }
  ResumeThread();
}

void TFormLoRa::DumpRegisters() {
  if (ListMessages) ListMessages->clear();
  AddMessage("LoRa регистры:");
  if (!PauseThread()) return;
  // Starts at 1 because register 0 of the SX1276 is its FIFO port, where a read takes out a data
  // byte. The first failed read ends the dump, and the lines already listed stay.
  for (int reg = 0x01; reg <= 0x6F; ++reg) {
    uint8_t value = 0;
    if (!ReadRegister(static_cast<uint8_t>(reg), value)) {
      AddMessage(radionet_lora::RegisterErrorLine(static_cast<uint8_t>(reg)));
      break;
    }
    AddMessage(radionet_lora::RegisterLine(static_cast<uint8_t>(reg), value));
  }
  ResumeThread();
}

void TFormLoRa::DumpEprom() {
  if (ListMessages) ListMessages->clear();
  if (!PauseThread()) return;
  // The blocks are read into a copy, and image_ is replaced only after the last one arrived, so a
  // broken read cannot leave a mixture of old and new bytes in it.
  radionet_lora::EpromImage read = image_;
  bool ok = true;
  for (int start = 0; start < 256 && ok; start += radionet_lora::kEpromBlock) {
    std::vector<uint8_t> answer;
    const uint8_t request[2] = {static_cast<uint8_t>(start), radionet_lora::kEpromBlock};
    ok = thread_->BlockCommand(radionet_lora::kLoraEpromRead, request, answer) &&
         radionet_lora::ReadEpromAnswer(answer, static_cast<uint8_t>(start), read);
  }
  // The worker goes on before the outcome is looked at, so the early return on failure does not
  // leave it parked.
  ResumeThread();
  if (!ok) return;
  image_ = read;
  for (const std::string& line : radionet_lora::EpromDumpLines(image_)) AddMessage(line);
}

void TFormLoRa::ShowStatistics() {
  if (!PauseThread()) {
    Box("Нет доступа к потоку...", "ВНИМАНИЕ", MB_OK | MB_ICONWARNING);
    return;
  }
  uint16_t values[3] = {};
  const uint8_t asks[3] = {radionet_lora::kCountGood, radionet_lora::kCountCrcErrors, radionet_lora::kCountLost};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    // Each counter gets up to 20 tries, on top of the attempts inside the exchange. If one still
    // fails, no statistics are shown, since a partial set would mislead.
    for (int attempt = 0; attempt < 20 && !ok; ++attempt) ok = Exchange(asks[i], radionet_lora::kLoraCounts);
    if (!ok) {
      StatusBar1[4]->setText(U("Не удается прочитать данные ..."));
      ResumeThread();
      return;
    }
    // The low byte comes first: answers 44 and 1 make 1 * 256 + 44 = 300.
    values[i] = static_cast<uint16_t>(answer2_ << 8 | answer1_);
  }
  // Polling resumes before the box opens, as the box can stay open for any length of time.
  ResumeThread();
  Box(radionet_lora::ReceptionStatisticsText(values[0], values[1], values[2]), "Статистика радиоприема в блоке ТДВ-Э",
      MB_OK);
}

// ---- Opening ----

int ShowLoraWorkbench(QWidget* owner, int32_t /*site_index*/, uint8_t line_address) {
  // The form lives in the inner block so that its destructor has stopped the worker and released
  // the connection before the program is asked to close below.
  int result = QDialog::Rejected;
  {
    // The window works on the connected site, which its desktop shortcut
    // connects to again.
    TFormLoRa form(owner, line_address, ConnectedSiteIndex);
    result = foundation::ExecModal(form);
  }
  // Opened through the desktop shortcut: the program ends with the window.
  if (QCoreApplication::arguments().contains("-connect")) {
    // The closing is queued, so this function returns to its caller before the owner begins to
    // close.
    if (owner) QMetaObject::invokeMethod(owner, "close", Qt::QueuedConnection);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "MainForm") QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
  }
  return result;
}

// Makes the window available under its class name in the registry of line-block windows. Until
// this has run, that registry has no entry from here.
void RegisterLoraWindows() {
  devkit::AddLineBlockWindowClass("TFormLoRa", &ShowLoraWorkbench);
}

}  // namespace radionet_lora_ui
