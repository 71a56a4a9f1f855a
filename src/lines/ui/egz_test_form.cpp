/*
 * Builds and refreshes two detector windows, a single-channel and a two-channel one, over a shared
 * base that owns the core. The base makes the state panel, turns slider movements into thresholds
 * and copies the core's readings into labels, lamps and chart. Each constructor builds its widgets
 * first, then opens the core, shows its state and starts polling, in that order. The two-channel
 * window adds a log, a history page and a gain setting, and suspends the core's work by a flag
 * while another page is in front.
 */
#include "lines/ui/egz_test_form.h"
#include "foundation/ui/qt_text.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "devkit/ui/pumped_waits.h"
#include "foundation/dialog_seam.h"

// This pointer and the next start null; the constructors below do not set them.
TEgzTestForm* EgzTestForm = nullptr;
TEgz2sTst* Egz2sTst = nullptr;

namespace {

using foundation::U;

// The minimum width keeps a label with no text yet from collapsing and shifting the layout when
// its first value arrives.
QLabel* NamedLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setMinimumWidth(60);
  return label;
}

// The order is the core's series index: 0 and 2 are the measured channels, 1 and 3 their
// thresholds. The colours below follow the same order, and the history chart borrows entries 2 and
// 0.
const char* const kSeriesNames[lines::EgzTest::kSeries] = {"Right", "Right Porog", "Left", "Left Porog"};
const QColor kSeriesColours[lines::EgzTest::kSeries] = {QColor(200, 0, 0), QColor(255, 140, 0), QColor(0, 0, 200),
                                                        QColor(0, 160, 0)};

}  // namespace

TEgzFormBase::TEgzFormBase(QWidget* owner, uint8_t address, bool two_channel)
    : TLineBlockForm(owner, "ЕГЗ без ID",
                     two_channel ? lines::EgzTest::kTwoChannelTimerMs : lines::EgzTest::kTimerMs),
      core_(address, two_channel) {
  // The core reaches Qt through these two hooks. processEvents() delivers pending clicks and
  // repaints, so a handler of this window can run before the core call that used the hook has
  // returned.
  core_.process_messages = [] { QCoreApplication::processEvents(); };
  core_.beep = [] { QApplication::beep(); };
}

// Must run before Show() or ShowThresholds(), which use the widgets made here without null checks.
// The caller places the returned panel in its own layout.
QWidget* TEgzFormBase::BuildStatePanel(QWidget* parent) {
  const bool two = core_.two_channel();
  auto* panel = new QWidget(parent);
  OpdChart = new lines::LevelChart(panel);
  OpdChart->setObjectName("OpdChart");
  // The two-channel chart reaches below zero as well, in line with its left slider, which runs
  // over negative positions.
  OpdChart->SetRange(two ? -260 : 0, 260);
  TempLabel = NamedLabel(panel, "TempLabel");
  ULabel = NamedLabel(panel, two ? "ULINE" : "ULabel");
  LALabel = NamedLabel(panel, "LALabel");
  LCLabel = NamedLabel(panel, "LCLabel");
  RALabel = NamedLabel(panel, "RALabel");
  RCLabel = NamedLabel(panel, "RCLabel");
  LPorogLabel = NamedLabel(panel, "LPorogLabel");
  RPorogLabel = NamedLabel(panel, "RPorogLabel");
  SL = NamedLabel(panel, two ? "srL" : "SL");
  SR = NamedLabel(panel, two ? "srR" : "SR");
  for (QLabel* lamp : {SL, SR}) {
    lamp->setFixedSize(28, 22);
    lamp->setAlignment(Qt::AlignCenter);
    lamp->setFrameShape(QFrame::Box);
    lines::PaintBackground(lamp, lines::Colour::kWhite);
  }
  LTrackBar = new QSlider(Qt::Vertical, panel);
  LTrackBar->setObjectName("LTrackBar");
  RTrackBar = new QSlider(Qt::Vertical, panel);
  RTrackBar->setObjectName("RTrackBar");
  if (two) {
    // The left slider holds the threshold negated: position -120 means threshold 120. Both ranges
    // stop at 250, so the casts to uint8_t lose nothing.
    LTrackBar->setRange(-250, 0);
    RTrackBar->setRange(0, 250);
    connect(LTrackBar, &QSlider::valueChanged, this, [this](int position) {
      core_.SetLeftThreshold(static_cast<uint8_t>(-position));
      LTrackBar->setToolTip(QString::number(-position));
      LPorogLabel->setText(QString::number(-position));
    });
    connect(RTrackBar, &QSlider::valueChanged, this, [this](int position) {
      core_.SetRightThreshold(static_cast<uint8_t>(position));
      RTrackBar->setToolTip(QString::number(position));
      RPorogLabel->setText(QString::number(position));
    });
  } else {
    // Here both sliders run against the threshold: position 150 gives 200 - 150 = 50, and position
    // 200 gives 0. The result stays within 0 to 200 and fits a byte.
    LTrackBar->setRange(0, 200);
    RTrackBar->setRange(0, 200);
    connect(LTrackBar, &QSlider::valueChanged, this, [this](int position) {
      core_.SetLeftThreshold(static_cast<uint8_t>(200 - position));
      LPorogLabel->setText(QString::number(200 - position));
    });
    connect(RTrackBar, &QSlider::valueChanged, this, [this](int position) {
      core_.SetRightThreshold(static_cast<uint8_t>(200 - position));
      RPorogLabel->setText(QString::number(200 - position));
    });
  }
  auto* channels = new QGridLayout;
  channels->addWidget(new QLabel(U("Левый"), panel), 0, 1);
  channels->addWidget(new QLabel(U("Правый"), panel), 0, 2);
  channels->addWidget(new QLabel(U("Порог"), panel), 1, 0);
  channels->addWidget(LPorogLabel, 1, 1);
  channels->addWidget(RPorogLabel, 1, 2);
  channels->addWidget(new QLabel(U("Амплитуда"), panel), 2, 0);
  channels->addWidget(LALabel, 2, 1);
  channels->addWidget(RALabel, 2, 2);
  channels->addWidget(new QLabel(U("Частота"), panel), 3, 0);
  channels->addWidget(LCLabel, 3, 1);
  channels->addWidget(RCLabel, 3, 2);
  channels->addWidget(SL, 4, 1);
  channels->addWidget(SR, 4, 2);
  auto* side = new QVBoxLayout;
  side->addLayout(channels);
  side->addWidget(TempLabel);
  side->addWidget(ULabel);
  side->addStretch(1);
  auto* row = new QHBoxLayout(panel);
  row->addWidget(LTrackBar);
  row->addWidget(OpdChart, 1);
  row->addWidget(RTrackBar);
  row->addLayout(side);
  return panel;
}

void TEgzFormBase::ShowThresholds() {
  // The widgets are rewritten when the core's thresholds_taken() value has changed, not at each
  // tick, so a slider the operator is dragging is not pulled back by the poll.
  if (thresholds_shown_ == core_.thresholds_taken()) return;
  thresholds_shown_ = core_.thresholds_taken();
  const int left = core_.left_threshold();
  const int right = core_.right_threshold();
  LPorogLabel->setText(QString::number(left));
  RPorogLabel->setText(QString::number(right));
  // The blockers last to the end of the function. Without them setValue() would run the slider
  // handlers and send the value back to the core as if the operator had moved it. In the
  // single-channel window a threshold of 230 asks for position -30, which the slider clamps to 0;
  // the handler would then turn it into 200, while the label has to keep 230.
  const QSignalBlocker block_left(LTrackBar);
  const QSignalBlocker block_right(RTrackBar);
  if (core_.two_channel()) {
    LTrackBar->setValue(-left);
    RTrackBar->setValue(right);
  } else {
    LTrackBar->setValue(200 - left);
    RTrackBar->setValue(200 - right);
  }
}

void TEgzFormBase::Show() {
  ShowThresholds();
  TempLabel->setText(U(core_.temperature_text()));
  ULabel->setText(U(core_.voltage_text()));
  LALabel->setText(QString::number(core_.left_amplitude()));
  LCLabel->setText(QString::number(core_.left_frequency()));
  RALabel->setText(QString::number(core_.right_amplitude()));
  RCLabel->setText(QString::number(core_.right_frequency()));
  lines::PaintBackground(SL, core_.left_trigger());
  lines::PaintBackground(SR, core_.right_trigger());
  // The single-channel window shows its triggers by colour alone, so its lamps keep no text.
  if (core_.two_channel()) {
    SL->setText(U(core_.left_trigger_text()));
    SR->setText(U(core_.right_trigger_text()));
  }
  // The last argument is true for the two measured channels and false for their threshold series.
  for (int s = 0; s < lines::EgzTest::kSeries; ++s)
    OpdChart->SetSeries(s, U(kSeriesNames[s]), kSeriesColours[s], core_.series(s), s == 0 || s == 2);
  ShowFrame(core_.frame());
}

void TEgzFormBase::OpenTakingEvents() {
  // The opening pause and reads take the program's events while a silent
  // block is awaited, as the ticks do.
  std::string caption;
  // The widgets must exist by now, since events handled during the waits can reach their handlers.
  // The poll timer starts later, after the constructor's first Show().
  devkit::RunWithPumpedWaits(*this, [this, &caption] { caption = core_.Open(); });
  setWindowTitle(U(caption));
}

// One poll: the core works first, then the window shows the result.
void TEgzFormBase::TimerTimer() {
  core_.Tick();
  Show();
}

TEgzTestForm::TEgzTestForm(QWidget* owner, uint8_t address) : TEgzFormBase(owner, address, false) {
  QWidget* state = BuildStatePanel(this);
  CB3D = new QCheckBox(U("3D"), this);
  CB3D->setObjectName("CB3D");
  connect(CB3D, &QCheckBox::toggled, this, [this](bool on) { OpdChart->Set3D(on); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(state, 1);
  layout->addWidget(CB3D);
  layout->addWidget(StatusBar);
  // Opening follows the layout, and polling follows the first Show(), so the first tick finds a
  // complete window.
  OpenTakingEvents();
  Show();
  StartPolling();
}

TEgzTestForm::~TEgzTestForm() = default;

TEgz2sTst::TEgz2sTst(QWidget* owner, uint8_t address) : TEgzFormBase(owner, address, true) {
  Pages = new QTabWidget(this);
  Pages->setObjectName("Pages");
  QWidget* state = new QWidget(Pages);
  QWidget* panel = BuildStatePanel(state);
  UDC1 = NamedLabel(state, "UDC1");
  UDC2 = NamedLabel(state, "UDC2");
  auto* state_layout = new QVBoxLayout(state);
  state_layout->addWidget(panel, 1);
  auto* dc = new QHBoxLayout;
  dc->addWidget(UDC1);
  dc->addWidget(UDC2);
  dc->addStretch(1);
  state_layout->addLayout(dc);
  Pages->addTab(state, U("Состояние"));

  QWidget* extra = new QWidget(Pages);
  ListBox1 = new QListWidget(extra);
  ListBox1->setObjectName("ListBox1");
  STOP = new QCheckBox(U("STOP"), extra);
  READ = new QPushButton(U("READ"), extra);
  HistoryChart = new lines::LevelChart(extra);
  HistoryChart->SetRange(0, 260);
  const std::deque<lines::ChartPoint> zeros = [] {
    std::deque<lines::ChartPoint> points;
    for (int i = 0; i < 16; ++i) points.push_back({static_cast<double>(i), 0, ""});
    return points;
  }();
  HistoryChart->SetSeries(0, U("Left"), kSeriesColours[2], zeros, false);
  HistoryChart->SetSeries(1, U("Right"), kSeriesColours[0], zeros, false);
  auto* extra_layout = new QHBoxLayout(extra);
  auto* extra_side = new QVBoxLayout;
  extra_side->addWidget(STOP);
  extra_side->addWidget(READ);
  extra_side->addWidget(HistoryChart, 1);
  extra_layout->addWidget(ListBox1, 1);
  extra_layout->addLayout(extra_side, 1);
  Pages->addTab(extra, U("Дополнительные параметры"));

  QWidget* setup = new QWidget(Pages);
  ZUM = new QGroupBox(U("Цифровое усиление"), setup);
  ZUM->setObjectName("ZUM");
  auto* zum = new QVBoxLayout(ZUM);
  static const char* const kGains[3] = {"x1", "x2", "x4"};
  for (int i = 0; i < 3; ++i) {
    ZumItems[i] = new QRadioButton(U(kGains[i]), ZUM);
    // Lets all three buttons be unchecked, as ShowGain() needs when the core's index matches none
    // of them. The handler below keeps the choice single.
    ZumItems[i]->setAutoExclusive(false);
    zum->addWidget(ZumItems[i]);
    connect(ZumItems[i], &QRadioButton::clicked, this, [this, i] {
      for (int k = 0; k < 3; ++k) ZumItems[k]->setChecked(k == i);
    });
  }
  SV = new QCheckBox(U("Тревога только по 2 каналам"), setup);
  SV->setObjectName("SV");
  SAVE_ZUM = new QPushButton(U("записать"), setup);
  SAVE_ZUM->setObjectName("SAVE_ZUM");
  auto* setup_layout = new QVBoxLayout(setup);
  setup_layout->addWidget(ZUM);
  setup_layout->addWidget(SV);
  setup_layout->addWidget(SAVE_ZUM);
  setup_layout->addStretch(1);
  Pages->addTab(setup, U("Настройка"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Pages, 1);
  layout->addWidget(StatusBar);
  connect(READ, &QPushButton::clicked, this, [this] { READClick(); });
  connect(SAVE_ZUM, &QPushButton::clicked, this, [this] { SAVE_ZUMClick(); });
  // Both handlers work out the whole condition, so neither undoes the other: with STOP ticked,
  // coming back to page 0 leaves the core stopped. They are connected after the pages are added
  // because the first addTab() already emits currentChanged, at a moment when STOP has not been
  // created.
  connect(STOP, &QCheckBox::toggled, this, [this] { core_.stopped = STOP->isChecked() || Pages->currentIndex() != 0; });
  connect(Pages, &QTabWidget::currentChanged, this,
          [this] { core_.stopped = STOP->isChecked() || Pages->currentIndex() != 0; });

  OpenTakingEvents();
  // Called after the opening and after a write, but not from Show(), so polling does not wipe out
  // a gain the operator has picked and not yet saved.
  ShowGain();
  Show();
  StartPolling();
}

TEgz2sTst::~TEgz2sTst() = default;

void TEgz2sTst::Show() {
  TEgzFormBase::Show();
  UDC1->setText(U(core_.right_dc_text()));
  UDC2->setText(U(core_.left_dc_text()));
  // The lines written since the last show (those the core still keeps), and
  // the list held to the core's limit: a test left polling for a shift
  // keeps no more lines than the core does.
  const auto& log = core_.log();
  // log_written() is a running total, while the log itself drops old lines. If 5 lines were
  // written since the last show and the log holds 3, unseen is 5 and fresh is 3, so the loop index
  // starts at 0 and cannot wrap below it.
  const uint64_t unseen = core_.log_written() - log_shown_;
  const size_t fresh = static_cast<size_t>(std::min<uint64_t>(unseen, log.size()));
  for (size_t i = log.size() - fresh; i < log.size(); ++i) ListBox1->addItem(U(log[i]));
  log_shown_ = core_.log_written();
  while (static_cast<size_t>(ListBox1->count()) > lines::EgzTest::kLogLimit) delete ListBox1->takeItem(0);
}

// Puts the core's gain state into the setup page, replacing whatever the operator had chosen
// there. Yellow marks a gain write in progress.
void TEgz2sTst::ShowGain() {
  for (int i = 0; i < 3; ++i) ZumItems[i]->setChecked(core_.gain_index() == i);
  SV->setChecked(core_.alarm_by_both());
  ZUM->setEnabled(core_.gain_enabled());
  SAVE_ZUM->setEnabled(core_.gain_enabled());
  if (core_.gain_writing())
    lines::PaintBackground(ZUM, lines::Colour::kYellow);
  else
    lines::PaintBackground(ZUM, lines::Colour::kButtonFace);
}

void TEgz2sTst::READClick() {
  core_.ReadHistory();
  Show();
}

void TEgz2sTst::SAVE_ZUMClick() {
  // With no button checked the index stays 0, the entry for x1.
  int index = 0;
  for (int i = 0; i < 3; ++i)
    if (ZumItems[i]->isChecked()) index = i;
  // The timer stays off through the write and the message box, so no poll of this window comes
  // between them. The start() at the end must be reached on success and on failure alike, or the
  // window stops updating.
  Timer->stop();
  lines::PaintBackground(ZUM, lines::Colour::kYellow);
  if (!core_.WriteGain(index, SV->isChecked()))
    foundation::MessageBoxText("Не удалось прочитать усиление перед записью.\nНичего не записано.",
                               MB_OK | MB_ICONERROR);
  // Brings the buttons back to what the core holds, so after a failed write the operator's choice
  // does not stay on screen as if it had been stored.
  ShowGain();
  Timer->start();
}
