/*
 * Shows and drives one block's tests in a tabbed window. A 200 ms timer looks at the page in view
 * and leaves a matching command for the exchange thread, whose handlers bring the replies back to
 * be drawn. The settings are read before the state, because ranges, loop texts and zone lamps
 * depend on the thresholds and types in them. Clicks do not wait for the block either: they paint
 * the wished state and leave a request in the thread's fields or queues. Lamp colours double as
 * state, and a yellow lamp means unknown. The thread starts on the first show and must end before
 * the widgets it reports to.
 */
#include "network/ui/lbne_test_form.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QHeaderView>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/access_password.h"
#include "foundation/secret_store.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "network/ui/ohr_set_form.h"
#include "link/link_settings.h"
#include "network/drbf_settings.h"
#include "network/lbne_texts.h"
#include "network/ui/loop_editor_forms.h"

namespace {

// Colours as 0xRRGGBB. They are more than looks: RelayClick and ZoneClick compare them, with
// yellow for a state not known and lime for on.
constexpr uint32_t kLbneLime = 0x00FF00, kLbneSilver = 0xC0C0C0, kLbneYellow = 0xFFFF00, kLbneRed = 0xFF0000,
                   kLbneLightRed = 0xFF8080;

// Paints through the style sheet and also keeps the background as a number, so the state can be
// read back without parsing the style. Padding to six hex digits matters: lime, 0x00FF00, has to
// come out as #00ff00 and not as #ff00.
void LbnePaint(QWidget* w, uint32_t background, uint32_t text = 0) {
  w->setStyleSheet(QString("background-color: #%1; color: #%2;")
                       .arg(background, 6, 16, QChar('0'))
                       .arg(text, 6, 16, QChar('0')));
  w->setProperty("lamp", background);
}

// A widget that LbnePaint has not touched has no such property and reads as 0, which is none of
// the lamp colours above.
uint32_t LbneLampColour(const QWidget* w) { return w->property("lamp").toUInt(); }

// A new lamp starts yellow, so the click handlers ignore it until a state reply has painted it.
QToolButton* LbneLamp(QWidget* parent, const QString& name, const QString& text = QString()) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setMinimumSize(22, 22);
  LbnePaint(b, kLbneYellow);
  return b;
}

// The HEX block offered until the engineer typed another one.
constexpr const char* kLbneDefaultPacket = "55,01,FE,0F,01,03,00,00,01,97";

// The section of a block's loop names in the per-window settings.
std::string LbneLoopSection(const ZIB_FIND_INFO_DRBF& r) {
  // Address bytes 192, 168, 0 and 5 give "IP192_168_0_5".
  return "IP" + std::to_string(r.Ip.b[0]) + "_" + std::to_string(r.Ip.b[1]) + "_" + std::to_string(r.Ip.b[2]) + "_" +
         std::to_string(r.Ip.b[3]);
}

}  // namespace

// The loop number comes in counted from 0 and is shown and named from 1, so loop 0 becomes
// "FrameSh1" with the label "1".
TFrameSh::TFrameSh(QWidget* owner, int loop) : QWidget(owner) {
  setObjectName(QString("FrameSh%1").arg(loop + 1));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  LabelNumber = new QLabel(QString::number(loop + 1), this);
  grid->addWidget(LabelNumber, 0, 0, 2, 1);
  // The band of the ranges above the bar.
  auto* band = new QWidget(this);
  band->setObjectName("RangeBand");
  band->setFixedHeight(6);
  // These three frames are in no layout, because they overlap; Redraw places them by hand to match
  // the width of the bar.
  ShapeNeispr = new QFrame(band);
  ShapeNorma = new QFrame(band);
  ShapeSrab = new QFrame(band);
  grid->addWidget(band, 0, 1);
  ProgressBar1 = new QProgressBar(this);
  // The range is that of a whole byte, so SetValue can pass the block's code on without scaling.
  ProgressBar1->setRange(0, 255);
  ProgressBar1->setTextVisible(false);
  grid->addWidget(ProgressBar1, 1, 1);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setMinimumWidth(80);
  grid->addWidget(Label1, 0, 2, 2, 1);
  // No thresholds are known yet, so the band stays empty until the settings have been read.
  ShowRanges(false);
}

// The bar takes the code as it is, and the label takes the resistance text worked out from the
// same code.
void TFrameSh::SetValue(uint8_t value) {
  ProgressBar1->setValue(value);
  Label1->setText(foundation::U(network::LoopResistanceText(value)));
}

// The values are kept and not just drawn, since a resize has to work the band out again without a
// new reply from the block.
void TFrameSh::SetRanges(uint8_t lower, uint8_t upper, uint8_t middle, int type, int firmware) {
  lower_ = lower, upper_ = upper, middle_ = middle, type_ = type, firmware_ = firmware;
  Redraw();
}

// Switching on draws from the values SetRanges last kept, so the two methods may be called in
// either order.
void TFrameSh::ShowRanges(bool on) {
  ranges_ = on;
  for (QFrame* f : {ShapeNeispr, ShapeNorma, ShapeSrab}) f->setVisible(on);
  if (on) Redraw();
}

// Turns thresholds into pixels of the bar's present width. LbneLoopRanges gives the left edges,
// widths and colours; the first frame fills the whole band as the background and the other two lie
// over it.
void TFrameSh::Redraw() {
  if (!ranges_) return;
  const int width = ProgressBar1->width();
  const network::LoopRanges r = network::LbneLoopRanges(width, lower_, upper_, middle_, type_, firmware_);
  // The frames keep their last place and colour in this case.
  if (r.unchanged) return;
  ShapeNeispr->setGeometry(0, 0, width, 6);
  LbnePaint(ShapeNeispr, r.background);
  ShapeNorma->setGeometry(r.normal_left, 0, r.normal_width, 6);
  LbnePaint(ShapeNorma, r.normal_colour);
  ShapeSrab->setVisible(r.alarm_shown);
  ShapeSrab->setGeometry(r.alarm_left, 0, r.alarm_width, 6);
  LbnePaint(ShapeSrab, kLbneRed);
  // The frame raised last lies on top, so the normal range covers the alarm range where the two
  // overlap.
  ShapeSrab->raise();
  ShapeNorma->raise();
}

// A release over the number, the bar or the text counts as well, since those widgets pass mouse
// events they do not use on to their parent.
void TFrameSh::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (OnClick) OnClick();
}

// The ranges are placed in pixels, so a new width makes the old places wrong.
void TFrameSh::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Redraw();
}

// The pages are built before the tab signal is connected and the saved form is loaded, because
// both work on finished widgets. There is no exchange thread until FormShow, so whatever a click
// can reach has to check thread_ first.
TLbneTest::TLbneTest(QWidget* owner, const ZIB_FIND_INFO_DRBF& record) : QDialog(owner), record_(record) {
  setObjectName("LbneTest");
  setWindowTitle(foundation::U(record.VersionH == 2 ? "Тесты БНМ-Е" : "Тесты ЛБН-Е"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  auto* root = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setUsesScrollButtons(false);  // the window opens wide enough for every page's caption
  root->addWidget(PageControl1);
  TabState = new QWidget;
  auto* page = new QGridLayout(TabState);
  page->addWidget(new QLabel(foundation::U("Шлейф (+)"), TabState), 0, 0);
  page->addWidget(new QLabel(foundation::U("Состояние"), TabState), 0, 1);
  page->addWidget(new QLabel(foundation::U("Тип"), TabState), 0, 2);
  page->addWidget(new QLabel(foundation::U("Шлейф (-)"), TabState), 0, 3);
  for (int i = 0; i < 8; ++i) {
    const auto k = static_cast<size_t>(i);
    Loops[k] = new TFrameSh(TabState, i);
    // The index is captured by value, since the click comes long after this loop has ended.
    Loops[k]->OnClick = [this, i] { LoopClick(i); };
    StateLabels[k] = new QLabel("?", TabState);
    StateLabels[k]->setObjectName(QString("LabelState%1").arg(i + 1));
    StateLabels[k]->setAlignment(Qt::AlignCenter);
    StateLabels[k]->setMinimumWidth(90);
    TypeLabels[k] = new QLabel(TabState);
    TypeLabels[k]->setObjectName(QString("LabelType%1").arg(i + 1));
    // The negative side has a band and a bar of its own. Its range frame starts hidden, and
    // StateReceived places and shows it for the loops where a negative range applies.
    auto* minus = new QWidget(TabState);
    auto* ml = new QVBoxLayout(minus);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setSpacing(0);
    auto* band = new QWidget(minus);
    band->setFixedHeight(6);
    MinusShapes[k] = new QFrame(band);
    MinusShapes[k]->hide();
    LbnePaint(MinusShapes[k], kLbneLime);
    MinusBars[k] = new QProgressBar(minus);
    MinusBars[k]->setRange(0, 255);
    MinusBars[k]->setTextVisible(false);
    ml->addWidget(band);
    ml->addWidget(MinusBars[k]);
    MinusLabels[k] = new QLabel("?", TabState);
    MinusLabels[k]->setObjectName(QString("LabelMinus%1").arg(i + 1));
    page->addWidget(Loops[k], i + 1, 0);
    page->addWidget(StateLabels[k], i + 1, 1);
    page->addWidget(TypeLabels[k], i + 1, 2);
    page->addWidget(minus, i + 1, 3);
    page->addWidget(MinusLabels[k], i + 1, 4);
  }
  auto* side = new QGridLayout;
  for (int r = 0; r < 4; ++r) {
    Rele[static_cast<size_t>(r)] = LbneLamp(TabState, QString("Rele%1").arg(r + 1), QString("Р%1").arg(r + 1));
    // A relay's lamp is also its switch. Lamps 0 to 3 pass their own index to RelayClick, and the
    // TM lamp below passes 4.
    connect(Rele[static_cast<size_t>(r)], &QToolButton::clicked, this, [this, r] { RelayClick(r); });
    side->addWidget(Rele[static_cast<size_t>(r)], 0, r);
  }
  TmLed = LbneLamp(TabState, "TmLed", "TM");
  connect(TmLed, &QToolButton::clicked, this, [this] { RelayClick(4); });
  side->addWidget(TmLed, 0, 4);
  TmLed->setVisible(record.VersionH != 1);  // an ЛБН-Е has no key reader's LED
  // The lid, smoke reset and negative supply lamps only show the state; no click is connected to
  // them.
  LedLid = LbneLamp(TabState, "LedLid");
  LabelLid = new QLabel("?", TabState);
  side->addWidget(LedLid, 1, 0);
  side->addWidget(LabelLid, 1, 1, 1, 4);
  LedDH = LbneLamp(TabState, "LedDH");
  side->addWidget(LedDH, 2, 0);
  side->addWidget(new QLabel(foundation::U("Сброс дымовых"), TabState), 2, 1, 1, 4);
  LedMinus = LbneLamp(TabState, "LedMinus");
  side->addWidget(LedMinus, 3, 0);
  side->addWidget(new QLabel(foundation::U("Отрицательное питание"), TabState), 3, 1, 1, 4);
  LabelSN = new QLabel(foundation::U("Сер.номер: ?"), TabState);
  LabelSN->setObjectName("LabelSN");
  LabelRef = new QLabel("U=?", TabState);
  LabelRef->setObjectName("LabelRef");
  LabelTemp = new QLabel(TabState);
  LabelTemp->setObjectName("LabelTemp");
  LabelTemp->hide();
  side->addWidget(LabelSN, 4, 0, 1, 5);
  side->addWidget(LabelRef, 5, 0, 1, 5);
  side->addWidget(LabelTemp, 6, 0, 1, 5);
  ButtonSmokeReset = new QPushButton(foundation::U("Сброс шлейфов"), TabState);
  connect(ButtonSmokeReset, &QPushButton::clicked, this, [this] {
    // This does not wait for ThreadIdle, so it takes the place of a periodic request that is still
    // waiting.
    if (thread_) thread_->RequestedCommand = network::kLbneSmokeReset;
  });
  side->addWidget(ButtonSmokeReset, 7, 0, 1, 5);
  ButtonLoopSettings = new QPushButton(foundation::U("Настройка шлейфов"), TabState);
  ButtonLoopSettings->setObjectName("ButtonLoopSettings");
  // Stays hidden until F2 is pressed, see keyPressEvent.
  ButtonLoopSettings->hide();
  connect(ButtonLoopSettings, &QPushButton::clicked, this, [this] { LoopSettingsClick(); });
  side->addWidget(ButtonLoopSettings, 11, 0, 1, 5);
  GroupZones = new QGroupBox(foundation::U("Взятие"), TabState);
  GroupAlarms = new QGroupBox(foundation::U("Тревога"), TabState);
  auto* zl = new QHBoxLayout(GroupZones);
  auto* al = new QHBoxLayout(GroupAlarms);
  for (int z = 0; z < 8; ++z) {
    ZoneLamps[static_cast<size_t>(z)] = LbneLamp(GroupZones, QString("LedZone%1").arg(z + 1), QString::number(z + 1));
    connect(ZoneLamps[static_cast<size_t>(z)], &QToolButton::clicked, this, [this, z] { ZoneClick(z); });
    zl->addWidget(ZoneLamps[static_cast<size_t>(z)]);
    AlarmLamps[static_cast<size_t>(z)] = LbneLamp(GroupAlarms, QString("LedAlarm%1").arg(z + 1), QString::number(z + 1));
    al->addWidget(AlarmLamps[static_cast<size_t>(z)]);
  }
  ButtonReset = new QPushButton(foundation::U("Сброс"), TabState);
  ButtonDisarm = new QPushButton(foundation::U("Снять"), TabState);
  ButtonArm = new QPushButton(foundation::U("Взять"), GroupZones);
  zl->addWidget(ButtonArm);
  // Zone numbers 0 to 7 belong to the lamps above. The numbers 8, 9 and 255 address the whole
  // block instead: sound off, disarm and arm, each with the value 0.
  connect(ButtonReset, &QPushButton::clicked, this, [this] { Zone(8, 0, "Выключение звука БНМ ОК..."); });
  connect(ButtonDisarm, &QPushButton::clicked, this, [this] { Zone(9, 0, "Снятие с охраны БНМ ОК..."); });
  connect(ButtonArm, &QPushButton::clicked, this, [this] { Zone(255, 0, "Взятие на охрану БНМ ОК..."); });
  side->addWidget(GroupZones, 8, 0, 1, 5);
  side->addWidget(GroupAlarms, 9, 0, 1, 5);
  side->addWidget(ButtonReset, 10, 0, 1, 2);
  side->addWidget(ButtonDisarm, 10, 2, 1, 3);
  // Which blocks have zones is known only from a state reply, so these stay hidden until
  // StateReceived finds one that does.
  for (QWidget* w : {static_cast<QWidget*>(GroupZones), static_cast<QWidget*>(GroupAlarms),
                     static_cast<QWidget*>(ButtonReset), static_cast<QWidget*>(ButtonDisarm)})
    w->hide();
  side->setRowStretch(12, 1);
  page->addLayout(side, 0, 5, 9, 1);
  PageControl1->addTab(TabState, foundation::U("Состояние"));

  TabLoop = new QWidget;
  auto* loop = new QGridLayout(TabLoop);
  const char* loop_titles[] = {"Послано блоков:", "Потеряно блоков:", "Получено без ошибок:", "Качество связи:"};
  // The addresses of the members let one loop create the labels and store them. The three arrays
  // are matched by index and must keep the same order.
  QLabel** loop_labels[] = {&LabelBlock, &LabelErrBlock, &LabelGoodBlock, &LabelProc};
  const char* loop_names[] = {"LabelBlock", "LabelErrBlock", "LabelGoodBlock", "LabelProc"};
  for (int i = 0; i < 4; ++i) {
    loop->addWidget(new QLabel(foundation::U(loop_titles[i]), TabLoop), i, 0);
    *loop_labels[i] = new QLabel("0", TabLoop);
    (*loop_labels[i])->setObjectName(loop_names[i]);
    (*loop_labels[i])->setMinimumWidth(120);
    loop->addWidget(*loop_labels[i], i, 1);
  }
  loop->setRowStretch(4, 1);
  loop->setColumnStretch(2, 1);
  PageControl1->addTab(TabLoop, foundation::U("Тест-петля ETHERNET"));

  TabRs = new QWidget;
  auto* rs = new QGridLayout(TabRs);
  // StateReceived fills these rows by index from LbneSerialCounters, so the order here must stay
  // that of the counters it returns.
  const char* rs_titles[] = {"Принято байт:", "Передано байт:", "Размер буфера приёма:", "Размер буфера передачи:",
                             "Ошибок чётности:", "Переполнений приёма:", "Ошибок приёма:"};
  const char* rs_names[] = {"LabelInRx", "LabelInTx", "LabelRxSize", "LabelTxSize", "LabelParityErrorCnt",
                            "LabelRxOverErrorCnt", "LabelRxErrorCnt"};
  for (int i = 0; i < 7; ++i) {
    rs->addWidget(new QLabel(foundation::U(rs_titles[i]), TabRs), i, 0);
    RsLabels[static_cast<size_t>(i)] = new QLabel("?", TabRs);
    RsLabels[static_cast<size_t>(i)]->setObjectName(rs_names[i]);
    rs->addWidget(RsLabels[static_cast<size_t>(i)], i, 1);
  }
  ButtonClearError = new QPushButton(foundation::U("Очистить ошибки"), TabRs);
  ButtonClearError->setObjectName("ButtonClearError");
  connect(ButtonClearError, &QPushButton::clicked, this, [this] { ButtonClearErrorClick(); });
  rs->addWidget(ButtonClearError, 7, 0, 1, 2, Qt::AlignHCenter);
  rs->setRowStretch(8, 1);
  PageControl1->addTab(TabRs, foundation::U("Состояние RS-232"));
  BuildSerialPages();
  BuildKeyAndModbusPages();

  TabCounters = new QWidget;
  auto* cnt = new QGridLayout(TabCounters);
  StringGridCnt = new QTableWidget(8, 2, TabCounters);
  StringGridCnt->setObjectName("StringGridCnt");
  StringGridCnt->setHorizontalHeaderLabels({foundation::U("Канал"), foundation::U("Значение")});
  StringGridCnt->verticalHeader()->hide();
  StringGridCnt->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int r = 0; r < 8; ++r) {
    StringGridCnt->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
    // The cell items are made now because CountersReceived writes through item(r, 1), which gives
    // null for a cell that was never set.
    StringGridCnt->setItem(r, 1, new QTableWidgetItem);
  }
  cnt->addWidget(StringGridCnt, 0, 0, 9, 1);
  for (int i = 0; i < 8; ++i) {
    CounterLamps[static_cast<size_t>(i)] = LbneLamp(TabCounters, QString("ShapeCnt%1").arg(i + 1), QString::number(i + 1));
    cnt->addWidget(CounterLamps[static_cast<size_t>(i)], i, 1);
  }
  LabelCntInfo = new QLabel(TabCounters);
  LabelCntInfo->setObjectName("LabelCntInfo");
  LabelCntTime = new QLabel(TabCounters);
  LabelCntTime->setObjectName("LabelCntTime");
  cnt->addWidget(LabelCntInfo, 9, 0, 1, 2);
  cnt->addWidget(LabelCntTime, 10, 0, 1, 2);
  // Counters only in a ЛБН-Е (mode 1) of firmware 4 and above.
  if (record.VersionH == 1 && record.VersionL > 3) PageControl1->addTab(TabCounters, foundation::U("Счётчики"));
  StringGridCnt->setSelectionMode(QAbstractItemView::SingleSelection);
  BuildLogPage();
  // A page's show actions run once when it comes into view. Once the window
  // is shown the tick knows the page too; before that, the first tick runs
  // them again for the page it finds, with the exchange thread there.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (thread_) last_page_ = PageControl1->currentWidget();
    PageShown();
  });

  LabelLocalNetInterface = new QLabel(foundation::U(link_layer::LocalBindAddress()), this);
  LabelLocalNetInterface->setObjectName("LabelLocalNetInterface");
  root->addWidget(LabelLocalNetInterface);
  auto* status = new QHBoxLayout;
  // Panel 0 holds the block's address, panel 1 the socket's text, and panel 3 the command and
  // reply messages.
  for (size_t p = 0; p < StatusPanels.size(); ++p) {
    StatusPanels[p] = new QLabel(this);
    StatusPanels[p]->setObjectName(QString("StatusPanel%1").arg(p));
    StatusPanels[p]->setFrameShape(QFrame::StyledPanel);
    status->addWidget(StatusPanels[p], p == 0 ? 1 : 3);
  }
  root->addLayout(status);
  StatusPanels[0]->setText(foundation::U(IpToStr(record.Ip)));
  timer_ = new QTimer(this);
  // Five ticks a second. The timer is only set up here; FormShow starts it once there is a thread
  // to ask.
  timer_->setInterval(200);
  connect(timer_, &QTimer::timeout, this, [this] { Timer1Timer(); });
  foundation::KeepGridColumnsFitted(this);
  hex_block_ = kLbneDefaultPacket;
  // Without a settings file the defaults stay, and done stores nothing.
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, this);
    hex_block_ = ParamsIni->ReadString(objectName().toStdString(), "Packet", hex_block_);
    // The access code is kept in the keyring, not in the settings file.
    const std::string kept =
        foundation::ReadSettingSecret(*ParamsIni, objectName().toStdString(), "KalibPass", foundation::kServiceAccessName);
    // An empty answer must not wipe a code that was entered elsewhere earlier in this run.
    if (!kept.empty()) foundation::ServiceAccessKept() = kept;
  }
}

TLbneTest::~TLbneTest() { StopThreads(); }

// The timers stop first, so that no tick asks for more work while the connections go down. The
// thread's handlers hold this window's pointer and write to its labels, so the thread has to be
// gone before the child widgets are. It runs from done and again from the destructor; resetting an
// empty pointer does nothing.
void TLbneTest::StopThreads() {
  if (timer_) timer_->stop();
  if (timer2_) timer2_->stop();
  ModbusClose();
  tcp_.reset();
  thread_.reset();
}

void TLbneTest::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A show event comes again when the window is hidden and shown, and the thread must not be
  // started a second time.
  if (!shown_) FormShow();
}

// Starts the exchange. shown_ is set before anything else, so a further show event does not come
// back in here.
void TLbneTest::FormShow() {
  shown_ = true;
  int attempts = Attempts < 1 ? 1 : Attempts;
  // Twenty is the least number of attempts used: a value of 3 becomes 20, while 35 stays 35.
  if (attempts < 20) attempts = 20;
  // The handlers have to be complete before the thread is built, since h is moved into it and
  // cannot be added to afterwards.
  network::LbneHandlers h;
  h.socket_text = [this](const std::string& t) { StatusPanels[1]->setText(foundation::U(t)); };
  h.command_text = [this](const std::string& t) { StatusPanels[3]->setText(foundation::U(t)); };
  h.state = [this](const network::LbneState& s) { StateReceived(s); };
  h.state_failed = [this] { StateFailed(); };
  h.settings = [this](const network::LbneSettings& s) { SettingsReceived(s); };
  h.counters = [this](const network::LbneCounters& c, bool ok) { CountersReceived(c, ok); };
  h.keys = [this](const network::LbneKeyTable& t) { KeysReceived(t); };
  h.journal_record = [this](uint32_t time, uint16_t flags) { JournalRecord(time, flags); };
  h.journal_failed = [this] { JournalFailed(); };
  thread_ = std::make_unique<network::TLbneEthernetThread>(record_, Broadcast, attempts, std::move(h));
  thread_->Start();
  EnsureTcpClient();
  for (int r = 0; r < 4; ++r)
    Rele[static_cast<size_t>(r)]->setToolTip(foundation::U(network::LbneRelayHint(RelayBlock, r)));
  // A БНМ-Е that gives its serial port to the panel has no serial pages.
  if (record_.VersionH == 2 && record_.VersionL >= 4 && (RelayBlock[21] & 1))
    for (QWidget* tab : {TabRs, TabRsLoop}) PageControl1->setTabVisible(PageControl1->indexOf(tab), false);
  // The timers start last, when the thread that the ticks ask is in place.
  timer_->start();
  timer2_->start();
}

// Accepting, rejecting and closing the window all end here. The threads stop before the form is
// stored, and settings_saved_ keeps a repeated call from storing twice. An empty access code is
// not written, so the one kept earlier stays.
void TLbneTest::done(int result) {
  StopThreads();
  if (ParamsIni && !settings_saved_) {
    settings_saved_ = true;
    foundation::StoreForm(*ParamsIni, this);
    ParamsIni->WriteString(objectName().toStdString(), "Packet", hex_block_);
    // The service code as last entered, for this window and the radio block
    // window alike, kept in the keyring.
    if (!foundation::ServiceAccessKept().empty())
      foundation::WriteSettingSecret(*ParamsIni, objectName().toStdString(), "KalibPass", foundation::kServiceAccessName,
                                     foundation::ServiceAccessKept());
  }
  QDialog::done(result);
}

// Escape and F2 are handled before the page is looked at, so they work on the terminal page too,
// where other keys with text go to the terminal.
void TLbneTest::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  if (event->key() == Qt::Key_F2) {
    ButtonLoopSettings->show();
    return;
  }
  QWidget* page = PageControl1->currentWidget();
  if (page == TabCounters && event->key() == Qt::Key_W && (event->modifiers() & Qt::ControlModifier)) {
    CounterWriteKey();
    return;
  }
  if (page == TabTerminal && !event->text().isEmpty()) {
    // One key press sends one byte, the first of its Latin-1 form. Enter has text as well, so on
    // this page it goes to the terminal and does not press the dialog's default button. Keys
    // without text, such as the arrows, go on to QDialog.
    const QByteArray bytes = event->text().toLatin1();
    if (!bytes.isEmpty()) TerminalKey(static_cast<uint8_t>(bytes[0]));
    return;
  }
  QDialog::keyPressEvent(event);
}

// Both fields have to be idle. Looking at CurrentCommand alone would let the next tick overwrite a
// request that is still waiting, such as one from a relay click.
bool TLbneTest::ThreadIdle() const {
  return thread_ && thread_->CurrentCommand == network::kLbneIdle && thread_->RequestedCommand == network::kLbneIdle;
}

// Serves only the page in view. The serial loop, terminal and Modbus pages run their own step and
// return, so the exchange thread gets no periodic request while one of them is open. The other
// pages fall through to the requests further down.
void TLbneTest::Timer1Timer() {
  if (!thread_) return;
  QWidget* page = PageControl1->currentWidget();
  if (page != last_page_) {
    last_page_ = page;
    PageShown();
  }
  if (page == TabRsLoop) {
    RsLoopTick();
    return;
  }
  if (page == TabTerminal) {
    TerminalTick();
    return;
  }
  if (page == TabModBus) {
    ModbusTick();
    return;
  }
  // Leaving the Modbus page closes its connection at the next tick. The log page returns before
  // TcpDisconnect and so keeps the TCP connection, while the pages after it give it up.
  ModbusClose();
  if (page == TabLog) return;
  TcpDisconnect();
  if (page == TabLoop) {
    // The counts are shown between two exchanges and the next block is asked for straight after.
    // When the block is slow, ticks are skipped and requests do not pile up.
    if (!ThreadIdle()) return;
    ShowLoopTest();
    thread_->RequestedCommand = network::kLbneLoopBack;
    return;
  }
  if (page == TabCounters) {
    if (ThreadIdle()) thread_->RequestedCommand = network::kLbneCounters;
    return;
  }
  // The state page until the settings are read, then the state for it and
  // the serial state page.
  if (!ThreadIdle()) return;
  // While settings_read_ is false each idle tick asks for the settings again, which is how a lost
  // reply is made up for. The key page comes here as well and gets the plain state; the key read
  // that PageShown asked for goes first, since ThreadIdle fails while it waits.
  thread_->RequestedCommand =
      page == TabState && !settings_read_ ? network::kLbneReadSettings : network::kLbneState;
}

// Puts a page back to its starting state. It can run twice for the same page and also before the
// thread exists, so a step added here must bear repeating and check thread_.
void TLbneTest::PageShown() {
  QWidget* page = PageControl1->currentWidget();
  if (page == TabState || page == TabCounters) replies_ = 0;
  if (page == TabModBus) modbus_replies_ = 0;
  if (page == TabRsLoop) {
    ImageErr->show();
    ImageOk->hide();
    test_byte_ = '1';
    rs_sent_ = 0;
    rs_echoed_ = 0;
  }
  if (page == TabTerminal) ListBox1->setFocus();
  if (page == TabKeys) {
    // The old keys are cleared at once, so the list does not show them while the new read is under
    // way.
    ListBox2->clear();
    TcpDisconnect();
    if (thread_) thread_->RequestedCommand = network::kLbneReadKeys;
  }
  if (page == TabLog) pmLogClearClick();
}

void TLbneTest::ShowLoopTest() {
  // Taken once into locals, so the labels and the quality come from the same numbers even if the
  // thread goes on counting meanwhile.
  const uint32_t sent = thread_->BlocksSent, lost = thread_->BlocksLost, intact = thread_->BlocksIntact;
  // Before the first block has been sent the labels keep the zeros they were built with.
  if (sent == 0) return;
  LabelBlock->setText(QString::number(sent));
  LabelErrBlock->setText(QString::number(lost));
  LbnePaint(LabelErrBlock, lost ? kLbneRed : kLbneSilver);
  LabelGoodBlock->setText(QString::number(intact));
  LbnePaint(LabelGoodBlock, intact ? kLbneLime : kLbneSilver);
  const uint32_t q = network::LbneLinkQuality(sent, intact);
  StatusPanels[3]->setText(foundation::U("Качество связи: " + std::to_string(q) + " %"));
  // The label stops at 100, while the status panel shows the quality as it was worked out: a
  // result of 103 would read 103 % there and 100 % here.
  LabelProc->setText(QString::number(std::min<uint32_t>(q, 100)) + " %");
}

// Raises a flag of its own instead of setting RequestedCommand, so a command that is already
// waiting is not displaced.
void TLbneTest::ButtonClearErrorClick() {
  if (thread_) thread_->ClearErrors = true;
}

// counters_read_ follows the latest reply, so a single failed read makes it false again. A failure
// also empties the values and turns the lamps yellow, so old numbers are not taken for present
// ones.
void TLbneTest::CountersReceived(const network::LbneCounters& c, bool ok) {
  counters_read_ = ok;
  if (!ok) {
    StatusPanels[3]->setText(foundation::U("Не удается прочитать счётчики..."));
    for (int r = 0; r < 8; ++r) {
      StringGridCnt->item(r, 1)->setText(QString());
      StringGridCnt->item(r, 1)->setBackground(Qt::white);
      LbnePaint(CounterLamps[static_cast<size_t>(r)], kLbneYellow);
    }
    LabelCntInfo->clear();
    LabelCntTime->clear();
    return;
  }
  ++replies_;
  StatusPanels[3]->setText(foundation::U("Счётчики прочитаны..." + std::to_string(replies_)));
  for (int r = 0; r < 8; ++r) {
    StringGridCnt->item(r, 1)->setText(QString::number(network::LbneCounterValue(c, r)));
    StringGridCnt->item(r, 1)->setBackground(QColor(0, 255, 0));
    // Grey marks a counter that is stopped and lime one that runs; yellow is left for counters
    // that could not be read.
    LbnePaint(CounterLamps[static_cast<size_t>(r)], network::LbneCounterStopped(c, r) ? 0x808080 : kLbneLime);
  }
  const auto [info, time] = network::LbneCounterSavingTexts(c);
  LabelCntInfo->setText(foundation::U(info));
  LabelCntTime->setText(foundation::U(time));
}

void TLbneTest::SettingsReceived(const network::LbneSettings& read) {
  // A loop the engineer changed and the worker has not taken for writing
  // yet stays as changed: a read that was on its way does not put it back.
  const network::LbneSettings s = thread_ ? thread_->WithQueuedLoops(read) : read;
  // Bytes 0 to 7 hold one middle value a loop, 8 to 23 a lower and an upper threshold for each,
  // and 24 to 31 the types. The third loop, k = 2, thus has its middle at 2, its thresholds at 12
  // and 13 and its type at 26.
  std::copy_n(s.begin(), 8, middle_.begin());
  std::copy_n(s.begin() + 8, 16, thresholds_.begin());
  std::copy_n(s.begin() + 24, 8, types_.begin());
  // From now on the tick asks for the state instead, the ranges are drawn, and the loop dialogs
  // may open.
  settings_read_ = true;
  for (int i = 0; i < 8; ++i) {
    const auto k = static_cast<size_t>(i);
    std::string hint = network::LoopTypeName(types_[k], record_.VersionL);
    if (ParamsIni) {
      // The names are stored under numbers from 0, "ShName0" to "ShName7", although the window
      // counts its loops from 1.
      const std::string name = ParamsIni->ReadString(LbneLoopSection(record_), "ShName" + std::to_string(i), "");
      if (!name.empty()) hint += "\n" + name;
    }
    StateLabels[k]->setToolTip(foundation::U(hint));
    TypeLabels[k]->setText(foundation::U(network::LoopTypeShortName(types_[k], record_.VersionL)));
  }
}

// The reply is kept and counted whichever page is open, since RelayClick and StateFailed look at
// the last state later. Drawing is done for the page in view only, and everything after the
// TabState check belongs to the state page.
void TLbneTest::StateReceived(const network::LbneState& s) {
  state_ = s;
  have_state_ = true;
  ++replies_;
  StatusPanels[3]->setText(foundation::U("Состояние получено..." + std::to_string(replies_)));
  if (PageControl1->currentWidget() == TabRs) {
    const std::array<uint32_t, 7> serial = network::LbneSerialCounters(s);
    for (size_t i = 0; i < serial.size(); ++i) RsLabels[i]->setText(QString::number(serial[i]));
  }
  if (PageControl1->currentWidget() == TabKeys) KeysStateReceived(s);
  if (PageControl1->currentWidget() != TabState) return;
  const int firmware = s[60];
  const bool bnme = s[61] == 2;
  LabelTemp->setVisible(firmware >= 50);
  if (firmware >= 50) ShowNewFirmwarePages();
  // The low byte comes first: 0x2C in s[16] and 0x01 in s[17] make 0x012C, which is 300.
  if (firmware >= 50) LabelTemp->setText(foundation::U(network::LbneTemperatureText(static_cast<uint16_t>(s[16] | s[17] << 8))));
  LbnePaint(LedLid, s[37] ? kLbneLime : kLbneRed);
  LabelLid->setText(foundation::U(s[37] ? "Крышка закрыта" : "Крышка снята"));
  // Each result is worked out from the one before and the new byte, so the member has to live on
  // between replies.
  filtered_supply_ = network::LbneSupplyFilter(filtered_supply_, s[36]);
  // Stricter than the zones flag further down: a БНМ-Е of firmware 3 shows the zone groups, but
  // its loop labels and negative ranges are still chosen the older way. The settings are needed
  // too, as the choice rests on the loop types.
  const bool zones_new = settings_read_ && bnme && firmware >= 4;
  for (int i = 0; i < 8; ++i) {
    const auto k = static_cast<size_t>(i);
    // Loop k has its positive side code at byte 20 + k and its negative side code at 28 + k.
    Loops[k]->SetValue(s[20 + k]);
    Loops[k]->ShowRanges(settings_read_);
    if (settings_read_)
      Loops[k]->SetRanges(thresholds_[2 * k], thresholds_[2 * k + 1], middle_[k], types_[k], record_.VersionL);
    MinusBars[k]->setValue(s[28 + k]);
    MinusLabels[k]->setText(foundation::U(network::LoopResistanceText(s[28 + k])));
    const int type = types_[k];
    // The shift binds tighter than the mask, so each call gets one loop's bit: a value of 5 in
    // s[55] gives 1 for the first and the third loop and 0 for the others.
    const network::LoopLabel label = network::LbneLoopLabel(zones_new, type, s[55] >> i & 1, s[56] >> i & 1);
    StateLabels[k]->setText(foundation::U(label.text));
    LbnePaint(StateLabels[k], label.background, label.colour);
    const bool range = network::LbneNegativeRangeShown(zones_new, type, s[54] != 0);
    MinusShapes[k]->setVisible(range);
    if (range) {
      const int w = MinusBars[k]->width();
      const int lower = thresholds_[2 * k], upper = thresholds_[2 * k + 1];
      // Scales codes of 0 to 255 to the bar's width: with a width of 250, thresholds 51 and 102
      // give a left edge of 50 and a width of 50. The minimum of one pixel keeps the range visible
      // when both thresholds are equal.
      MinusShapes[k]->setGeometry(lower * w / 255, 0, std::max(1, (upper - lower) * w / 255), 6);
    }
  }
  for (int r = 0; r < 4; ++r) LbnePaint(Rele[static_cast<size_t>(r)], s[48] >> r & 1 ? kLbneLime : kLbneSilver);
  // Bit 7 is the TM LED, the same number that RelayClick sends for it.
  LbnePaint(TmLed, s[48] & 0x80 ? kLbneLime : kLbneSilver);
  LbnePaint(LedDH, s[53] ? kLbneLime : kLbneSilver);
  // The flag stays up until a state reports s[53] as zero again; only then is it dropped and the
  // message panel cleared.
  if (thread_ && thread_->SmokeReset && s[53] == 0) {
    thread_->SmokeReset = false;
    StatusPanels[3]->clear();
  }
  LbnePaint(LedMinus, s[54] ? kLbneLime : kLbneSilver);
  LabelSN->setText(foundation::U(network::LbneSerialNumberText(s[57], s[58], s[59])));
  LabelRef->setText(foundation::U(network::LbneSupplyText(filtered_supply_)));
  const bool zones = bnme && firmware >= 3;
  for (QWidget* w : {static_cast<QWidget*>(GroupZones), static_cast<QWidget*>(GroupAlarms),
                     static_cast<QWidget*>(ButtonReset), static_cast<QWidget*>(ButtonDisarm)})
    w->setVisible(zones);
  for (int z = 0; z < 8; ++z) {
    const auto k = static_cast<size_t>(z);
    LbnePaint(ZoneLamps[k], s[8] >> z & 1 ? kLbneLime : kLbneSilver);
    // Loops of type 4 or 5 get no arming lamp and so cannot be armed by a click, but their alarm
    // lamp stays.
    ZoneLamps[k]->setVisible(!(types_[k] == 4 || types_[k] == 5));
    LbnePaint(AlarmLamps[k], s[9] >> z & 1 ? kLbneRed : kLbneLime);
  }
}

// Runs on each state reply from such firmware, so it must bear repeating. The index check is
// needed for TabCounters, which the constructor adds for some blocks only; indexOf gives -1 for
// the rest.
void TLbneTest::ShowNewFirmwarePages() {
  // The newer firmware has no serial port pages and no counters.
  for (QWidget* tab : {TabRs, TabRsLoop, TabTerminal, TabCounters})
    if (PageControl1->indexOf(tab) >= 0) PageControl1->setTabVisible(PageControl1->indexOf(tab), false);
  for (QWidget* tab : {TabModBus, TabLog}) PageControl1->setTabVisible(PageControl1->indexOf(tab), true);
}

// Undoes what StateReceived drew, for the page in view. The yellow lamps also stop RelayClick and
// ZoneClick from sending anything. settings_read_ is left alone, so the next good state brings the
// ranges back without another read of the settings.
void TLbneTest::StateFailed() {
  StatusPanels[3]->setText(foundation::U("Состояние не получено..." + std::to_string(replies_)));
  if (PageControl1->currentWidget() == TabRs)
    for (QLabel* label : RsLabels) label->setText("?");
  if (PageControl1->currentWidget() == TabKeys) KeysStateFailed();
  if (PageControl1->currentWidget() != TabState) return;
  // The firmware number comes from the last good state, as this failure carries none; before a
  // first state the pages stay as they are.
  if (have_state_ && state_[60] >= 50) {
    LabelTemp->hide();
    ShowNewFirmwarePages();
  }
  LbnePaint(LedLid, kLbneYellow);
  LabelLid->setText("?");
  for (size_t k = 0; k < 8; ++k) {
    Loops[k]->SetValue(0);
    Loops[k]->ShowRanges(false);
    MinusLabels[k]->setText("?");
    MinusShapes[k]->hide();
    StateLabels[k]->setText("?");
    LbnePaint(StateLabels[k], kLbneLightRed);
  }
  for (QToolButton* lamp : Rele) LbnePaint(lamp, kLbneYellow);
  for (QToolButton* lamp : {TmLed, LedDH, LedMinus}) LbnePaint(lamp, kLbneYellow);
  LabelSN->setText(foundation::U("Сер.номер: ?"));
  LabelRef->setText("U=?");
  for (QWidget* w : {static_cast<QWidget*>(GroupZones), static_cast<QWidget*>(GroupAlarms),
                     static_cast<QWidget*>(ButtonReset), static_cast<QWidget*>(ButtonDisarm)})
    w->hide();
  for (size_t z = 0; z < 8; ++z) {
    LbnePaint(ZoneLamps[z], kLbneYellow);
    ZoneLamps[z]->hide();
    LbnePaint(AlarmLamps[z], kLbneYellow);
  }
}

// Lamps 0 to 3 are the relays, 4 is the TM LED, and any other number means LedDoor. The wished
// state is the opposite of the colour shown.
void TLbneTest::RelayClick(int lamp) {
  QToolButton* b = lamp < 4 ? Rele[static_cast<size_t>(lamp)] : lamp == 4 ? TmLed : LedDoor;
  if (!thread_ || LbneLampColour(b) == kLbneYellow) return;
  const bool on = LbneLampColour(b) != kLbneLime;
  // Painted before the block has answered; the next state reply sets the colour to what the block
  // really reports.
  LbnePaint(b, on ? kLbneLime : kLbneSilver);
  // The TM LED goes out as relay 7 and LedDoor as relay 0, so LedDoor and the first relay lamp
  // drive the same relay.
  const int relay = lamp < 4 ? lamp : lamp == 4 ? 7 : 0;
  uint8_t value = on ? 30 : 0;
  // The exception to 30 for on and 0 for off: for relay 0, when NewBnme() is false and byte 47 of
  // the last state is not zero, 30 is sent for switching off as well.
  if (relay == 0 && !NewBnme() && have_state_ && state_[47]) value = 30;
  // The number and the value are set before the command, because the thread may act on the command
  // as soon as it sees it.
  thread_->RelayNumber = static_cast<uint8_t>(relay);
  thread_->RelayValue = value;
  thread_->RequestedCommand = network::kLbneRelay;
}

// As with the relays, the flag that starts the write is raised last, after the zone, value and
// text it goes with. RequestedCommand is not touched, so a waiting command stays.
void TLbneTest::Zone(uint8_t zone, uint8_t value, const std::string& text) {
  if (!thread_) return;
  thread_->Zone = zone;
  thread_->ZoneValue = value;
  thread_->ZoneText = text;
  thread_->WriteZone = true;
}

// Sends 1 to arm and 0 to disarm, the opposite of what the lamp shows, and paints the lamp ahead
// of the reply.
void TLbneTest::ZoneClick(int zone) {
  QToolButton* b = ZoneLamps[static_cast<size_t>(zone)];
  if (LbneLampColour(b) == kLbneYellow) return;
  const bool on = LbneLampColour(b) != kLbneLime;
  LbnePaint(b, on ? kLbneLime : kLbneSilver);
  Zone(static_cast<uint8_t>(zone), on ? 1 : 0, "Управление зонами ОК...");
}

// Edits the thresholds and middle values of the eight loops in one table. It needs the settings to
// have been read, since the table is filled from them and the changes are found by comparing with
// them.
void TLbneTest::LoopSettingsClick() {
  if (!settings_read_ || !thread_) return;
  TOhrSet dialog(this);
  for (int k = 0; k < 8; ++k) {
    const auto i = static_cast<size_t>(k);
    // Loop k goes to row k + 1, with lower, upper and middle in columns 1, 2 and 3; the reading
    // back below uses the same places.
    dialog.SetCell(1, k + 1, QString::number(thresholds_[2 * i]));
    dialog.SetCell(2, k + 1, QString::number(thresholds_[2 * i + 1]));
    dialog.SetCell(3, k + 1, QString::number(middle_[i]));
  }
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  auto code = [&dialog](int column, int row) {
    // OK has refused every cell that holds no code.
    return TOhrSet::CellCode(dialog.Cell(column, row)).value_or(0);
  };
  std::array<uint8_t, 16> thresholds{};
  std::array<uint8_t, 8> middle{};
  for (int k = 0; k < 8; ++k) {
    const auto i = static_cast<size_t>(k);
    thresholds[2 * i] = code(1, k + 1);
    thresholds[2 * i + 1] = code(2, k + 1);
    middle[i] = code(3, k + 1);
  }
  // One bit for each loop that changed: edits to the first and the fourth loop give 0x09. A change
  // to either threshold marks the loop's pair.
  uint8_t thresholds_edited = 0, middle_edited = 0;
  for (size_t k = 0; k < 8; ++k) {
    if (thresholds[2 * k] != thresholds_[2 * k] || thresholds[2 * k + 1] != thresholds_[2 * k + 1])
      thresholds_edited |= static_cast<uint8_t>(1u << k);
    if (middle[k] != middle_[k]) middle_edited |= static_cast<uint8_t>(1u << k);
  }
  // The members take the edits at once, so the next state reply already draws the new ranges. The
  // two queue calls after this are made even with a mask of 0.
  if (thresholds_edited) thresholds_ = thresholds;
  if (middle_edited) middle_ = middle;
  thread_->QueueLoopThresholds(thresholds_, thresholds_edited);
  thread_->QueueSecondLoopSettings(middle_, middle_edited);
}

// Edits a single loop, type included, and does nothing when NewBnme() is false.
void TLbneTest::LoopClick(int loop) {
  if (!settings_read_ || !NewBnme() || !thread_) return;
  const auto k = static_cast<size_t>(loop);
  TFEditR2 editor(this, thresholds_[2 * k], thresholds_[2 * k + 1], middle_[k], types_[k]);
  editor.setWindowTitle(foundation::U("Настройки шлейфа ") + QString::number(loop + 1));
  editor.LoopIndex = loop;
  // Reads the bar in the window behind, which state replies keep moving while the modal editor is
  // open. An index outside the loops gives -1, which no real code can be.
  editor.LiveCode = [this](int index) {
    return index >= 0 && index < static_cast<int>(Loops.size()) ? Loops[static_cast<size_t>(index)]->ProgressBar1->value()
                                                              : -1;
  };
  if (foundation::ExecModal(editor) != QDialog::Accepted) return;
  // The mask names this loop only, 0x04 for the third one, although the queue calls below are
  // given the whole arrays. Each part is queued just when it differs, so an accepted editor
  // without changes sends nothing.
  const uint8_t bit = static_cast<uint8_t>(1u << k);
  if (editor.Type() != types_[k]) {
    types_[k] = editor.Type();
    thread_->QueueLoopTypes(types_, bit);
  }
  if (editor.Lower() != thresholds_[2 * k] || editor.Upper() != thresholds_[2 * k + 1]) {
    thresholds_[2 * k] = editor.Lower();
    thresholds_[2 * k + 1] = editor.Upper();
    thread_->QueueLoopThresholds(thresholds_, bit);
  }
  if (editor.Middle() != middle_[k]) {
    middle_[k] = editor.Middle();
    thread_->QueueSecondLoopSettings(middle_, bit);
  }
}
