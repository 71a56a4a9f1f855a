/*
 * Draws a live sample buffer as four strips and drives the sampling from one timer. The strips own
 * no data: each paints from the frame's core_, so a change becomes visible through Repaint. The
 * timer runs from construction on, once a second between runs and at the chosen period during one,
 * and TimerTick hands each tick to core_.Tick and shows its result. StartClick and StopClick keep
 * the buttons, the timer interval and the owner's running_changed callback in step with the core.
 * SetMode switches the meaning of the flag bits, the captions and the thresholds.
 */
#include "lift/ui/live_ig_frame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"

namespace {

// Indexed by floor number modulo 10, so floor 12 has the colour of floor 2 and floor 10 that of
// floor 0.
constexpr uint32_t kLiveFloorColors[10] = {0xFFFFFF, 0xF91C21, 0xD1D5C8, 0xB7E6E3, 0xBDDFBE,
                                           0xDEBCE0, 0xE1C0BB, 0xBBC0E1, 0xD1D2CA, 0x55F2F2};

// One strip of the view, painted from the frame's buffers; while the view
// runs, a magenta cursor marks the column of the next sample on every strip.
class LiveStrip final : public QWidget {
 public:
  using Painter = std::function<void(QPainter&)>;
  // The view pointer and the captures of the paint function refer to the frame that owns the strip
  // as a child, so a strip must not be painted without its frame. The two extra columns are the
  // left and right border: sample i is drawn at x = i + 1.
  LiveStrip(QWidget* parent, const char* name, int height, const lift::LiveView* view, Painter paint)
      : QWidget(parent), view_(view), paint_(std::move(paint)) {
    setObjectName(name);
    setFixedSize(lift::kLiveSamples + 2, height);
  }

 protected:
  // Background and border come first, then the samples, and the cursor last so that no sample
  // covers it. The painter still has a black pen and white brush when paint_ begins.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(0, 0, width() - 1, height() - 1);
    paint_(p);
    if (view_->Running()) {
      p.setPen(QColor(255, 0, 255));
      p.drawLine(view_->position + 1, 1, view_->position + 1, height() - 2);
    }
  }

 private:
  const lift::LiveView* view_;
  Painter paint_;
};

}  // namespace

TFrameLiveIg::TFrameLiveIg(QWidget* parent, ZfrLink* link) : QWidget(parent) {
  setObjectName("FrameLiveIg");
  core_.link = link;
  auto* layout = new QGridLayout(this);

  // The height of 258 is 256 rows for the values plus two border rows. A value of 255 runs from y
  // = 256 up to y = 1, just inside the border; a zero draws nothing.
  PaintGraph = new LiveStrip(this, "PaintGraph", 258, &core_, [this](QPainter& p) {
    const auto& c = core_;
    for (int i = 0; i < lift::kLiveSamples; ++i) {
      const int v = c.values[static_cast<size_t>(i)];
      if (v) p.drawLine(i + 1, 256, i + 1, 256 - v);
    }
    // The thresholds are asked for at each paint, so the lines follow the fields of the owner. An
    // unset callback simply gives no lines.
    std::vector<std::pair<int, uint32_t>> lines;
    if (c.ig && ig_thresholds) {
      const auto t = ig_thresholds();
      lines = {{t[0], 0x0000FF}, {t[1], 0x008000}, {t[2], 0xFF0000}};
    } else if (!c.ig && ifgz_thresholds) {
      const auto t = ifgz_thresholds();
      lines = {{t[0], 0x0000FF}, {t[1], 0x0000FF}, {t[2], 0x00FF00}, {t[3], 0x00FF00}};
    }
    for (const auto& [value, color] : lines) {
      const int low = value & 0xFF;
      // A line for zero would lie on the base of the graph, so none is drawn.
      if (low == 0) continue;
      p.setPen(foundation::WinColor(color));
      p.drawLine(1, 256 - low, lift::kLiveSamples, 256 - low);
    }
  });
  // Makes a strip for one bit of the flag bytes. The bit is chosen at paint time from core_.ig, so
  // a change of mode needs a repaint and no new widget: PaintFlag1 shows bit 3 in one mode and bit
  // 0 in the other.
  auto flag_strip = [this](const char* name, int bit_ig, int bit_ifgz) {
    return new LiveStrip(this, name, 6, &core_, [this, bit_ig, bit_ifgz](QPainter& p) {
      const int bit = core_.ig ? bit_ig : bit_ifgz;
      for (int i = 0; i < lift::kLiveSamples; ++i)
        if ((core_.flags[static_cast<size_t>(i)] >> bit) & 1) p.drawLine(i + 1, 1, i + 1, 4);
    });
  };
  PaintFlag1 = flag_strip("PaintFlag1", 3, 0);
  PaintFlag2 = flag_strip("PaintFlag2", 2, 1);
  PaintFloor = new LiveStrip(this, "PaintFloor", 18, &core_, [this](QPainter& p) {
    const auto& f = core_.floors;
    // After a change of floor a tick in the change's colour narrows over
    // the next five columns; a later change starts it again.
    constexpr int kMiddle = 9;
    // Holds half the height of the next tick. After a change at column i it is 5, so the following
    // columns are marked 5, 4, 3, 2 and 1 rows above and below the middle, and then the marks end.
    int tick = 0;
    uint32_t tick_color = 0;
    for (int i = 0; i < lift::kLiveSamples; ++i) {
      const int floor = f[static_cast<size_t>(i)];
      // The buffer is treated as a ring: the first column is compared with the last one, so a
      // difference between them is marked as a change at the left edge.
      const int previous = f[static_cast<size_t>(i == 0 ? lift::kLiveSamples - 1 : i - 1)];
      const bool change = floor != previous;
      const uint32_t color = change ? (floor == 1 ? 0x00FF00 : 0x0000FF) : kLiveFloorColors[floor % 10];
      p.setPen(foundation::WinColor(color));
      p.drawLine(i + 1, 1, i + 1, 16);
      if (!change && tick > 0) {
        p.setPen(foundation::WinColor(tick_color));
        p.drawLine(i + 1, kMiddle - tick, i + 1, kMiddle + tick);
        --tick;
      }
      if (change) {
        tick = 5;
        tick_color = color;
      }
      if (change && floor != 0) {
        const QString text = QString::number(floor);
        // The number is placed left of the line of change: for i = 40 the box starts at x = 26 and
        // is 13 wide, while the line stands at x = 41. Near the left edge the box is held at x =
        // 1. A change to floor 0 gets no number.
        const QRect box(std::max(1, i - 14), 3, 13, 12);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(box);
        p.drawText(box, Qt::AlignCenter, text);
      }
    }
  });

  auto* mode = new QGroupBox(foundation::U("Запись"), this);
  mode->setObjectName("RadioGroupMode");
  auto* mode_layout = new QHBoxLayout(mode);
  RadioIg = new QRadioButton(foundation::U("ИГ"), mode);
  RadioIg->setObjectName("RadioIg");
  RadioIfgz = new QRadioButton(foundation::U("ИФГЗ"), mode);
  RadioIfgz->setObjectName("RadioIfgz");
  mode_layout->addWidget(RadioIg);
  mode_layout->addWidget(RadioIfgz);
  RadioIg->setChecked(true);

  auto* period = new QGroupBox(foundation::U("Период (мс)"), this);
  period->setObjectName("GroupPeriod");
  auto* period_layout = new QHBoxLayout(period);
  SpinPeriod = new QSpinBox(period);
  SpinPeriod->setObjectName("SpinPeriod");
  SpinPeriod->setRange(50, 2000);
  SpinPeriod->setSingleStep(50);
  SpinPeriod->setValue(100);
  period_layout->addWidget(SpinPeriod);

  auto* floor_box = new QGroupBox(foundation::U("Текущий этаж лифта"), this);
  floor_box->setObjectName("GroupFloor");
  auto* floor_layout = new QHBoxLayout(floor_box);
  SpinFloor = new QSpinBox(floor_box);
  SpinFloor->setObjectName("SpinFloor");
  SpinFloor->setRange(1, 255);
  SpinFloor->setValue(1);
  ButtonUp = new QPushButton(foundation::U("▲"), floor_box);
  ButtonUp->setObjectName("ButtonUp");
  ButtonUp->setToolTip(foundation::U("Направление движения кабины лифта - вверх"));
  ButtonDown = new QPushButton(foundation::U("▼"), floor_box);
  ButtonDown->setObjectName("ButtonDown");
  ButtonDown->setToolTip(foundation::U("Направление движения кабины лифта - вниз"));
  // The group is exclusive, so pressing one direction releases the other. That is why listening to
  // ButtonUp alone, further down, is enough to learn of both.
  auto* direction = new QButtonGroup(this);
  for (QPushButton* b : {ButtonUp, ButtonDown}) {
    b->setCheckable(true);
    direction->addButton(b);
    floor_layout->addWidget(b);
  }
  floor_layout->insertWidget(0, SpinFloor);
  ButtonUp->setChecked(true);

  CheckBoxLoopMode = new QCheckBox(foundation::U("Циклически до нажатия \"   Стоп\""), this);
  CheckBoxLoopMode->setObjectName("CheckBoxLoopMode");
  CheckBoxRecord = new QCheckBox(foundation::U("Записывать в файл"), this);
  CheckBoxRecord->setObjectName("CheckBoxRecord");
  auto button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(foundation::U(caption), this);
    b->setObjectName(name);
    return b;
  };
  ButtonStart = button("ButtonStartLive", "   Старт");
  ButtonStop = button("ButtonStopLive", "   Стоп");
  ButtonPause = button("ButtonPause", "Пауза");
  ButtonBrowseStart = button("ButtonBrowseStart", "<<");
  ButtonBrowseStart->setToolTip(foundation::U("Продвижение по файлу к началу..."));
  ButtonBrowseEnd = button("ButtonBrowseEnd", ">>");
  ButtonBrowseEnd->setToolTip(foundation::U("Продвижение по файлу к концу..."));
  ButtonStop->setEnabled(false);
  ButtonPause->setEnabled(false);
  LabelFlag1 = new QLabel(this);
  LabelFlag1->setObjectName("LabelFlag1");
  LabelFlag2 = new QLabel(this);
  LabelFlag2->setObjectName("LabelFlag2");

  layout->addWidget(PaintGraph, 0, 0, 1, 2);
  layout->addWidget(LabelFlag1, 1, 0);
  layout->addWidget(PaintFlag1, 1, 1);
  layout->addWidget(LabelFlag2, 2, 0);
  layout->addWidget(PaintFlag2, 2, 1);
  layout->addWidget(PaintFloor, 3, 1);
  auto* controls = new QVBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{mode, period, floor_box, CheckBoxLoopMode, CheckBoxRecord,
                                                    ButtonStart, ButtonPause, ButtonStop})
    controls->addWidget(w);
  auto* browse = new QHBoxLayout;
  browse->addWidget(ButtonBrowseStart);
  browse->addWidget(ButtonBrowseEnd);
  controls->addLayout(browse);
  controls->addStretch();
  layout->addLayout(controls, 0, 2, 4, 1);

  // The two radio buttons exclude each other, so RadioIg's signal also reports a choice of
  // RadioIfgz, as false. It was checked before this connection existed, hence the explicit
  // SetMode(true) at the end of the constructor.
  connect(RadioIg, &QRadioButton::toggled, this, [this](bool on) { SetMode(on); });
  connect(ButtonStart, &QPushButton::clicked, this, [this] { StartClick(); });
  connect(ButtonStop, &QPushButton::clicked, this, [this] { StopClick(); });
  connect(ButtonPause, &QPushButton::clicked, this, [this] { PauseClick(); });
  connect(CheckBoxLoopMode, &QCheckBox::toggled, this, [this](bool on) { core_.loop = on; });
  connect(CheckBoxRecord, &QCheckBox::toggled, this, [this](bool on) { core_.SetRecord(on); });
  connect(SpinFloor, &QSpinBox::valueChanged, this, [this](int v) { core_.current_floor = v; });
  connect(ButtonUp, &QPushButton::toggled, this, [this](bool on) { core_.up = on; });
  connect(ButtonBrowseEnd, &QPushButton::clicked, this, [this] {
    core_.BrowseToEnd();
    Repaint();
  });
  connect(ButtonBrowseStart, &QPushButton::clicked, this, [this] {
    core_.BrowseToStart();
    Repaint();
  });

  timer_ = new QTimer(this);
  timer_->setObjectName("TimerLive");
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, [this] { TimerTick(); });
  timer_->start();
  SetMode(true);
}

// Changes the captions together with core_.ig because the flag strips pick their bits by it. The
// floor strip and the floor group are shown only in the ИГ mode.
void TFrameLiveIg::SetMode(bool ig) {
  core_.ig = ig;
  LabelFlag1->setText(foundation::U(ig ? "РОД" : "Мал.Скор."));
  LabelFlag2->setText(foundation::U(ig ? "РТО" : "Бол.Скор."));
  PaintFloor->setVisible(ig);
  SpinFloor->parentWidget()->setVisible(ig);
  Repaint();
}

void TFrameLiveIg::Repaint() {
  for (QWidget* w : {PaintGraph, PaintFlag1, PaintFlag2, PaintFloor}) w->update();
}

// The browse buttons make sense only with a record on disk, so the owner calls this when the page
// opens and StopClick after a run that may have made one.
void TFrameLiveIg::UpdateBrowseButtons() {
  const bool there = core_.RecordExists();
  ButtonBrowseStart->setVisible(there);
  ButtonBrowseEnd->setVisible(there);
}

// The floor is taken from the box before the core starts, so the run begins with what the user
// sees. The period is read here and its group locked until StopClick, because the interval is not
// set again during a run.
void TFrameLiveIg::StartClick() {
  core_.current_floor = SpinFloor->value();
  core_.Start();
  Repaint();
  ButtonStart->setEnabled(false);
  ButtonStop->setEnabled(true);
  ButtonPause->setEnabled(true);
  ButtonPause->setText(foundation::U("Пауза"));
  timer_->setInterval(SpinPeriod->value());
  SpinPeriod->parentWidget()->setEnabled(false);
  if (running_changed) running_changed(true);
}

// Used by the button, by TimerTick when the core reports the end, and by the owner on closing. It
// returns the timer to its one-second pace but does not stop it.
void TFrameLiveIg::StopClick() {
  core_.Stop();
  ButtonStart->setEnabled(true);
  ButtonStop->setEnabled(false);
  ButtonPause->setEnabled(false);
  ButtonPause->setText(foundation::U("Пауза"));
  timer_->setInterval(1000);
  SpinPeriod->parentWidget()->setEnabled(true);
  if (running_changed) running_changed(false);
  Repaint();
  UpdateBrowseButtons();
}

// Only flips the core's flag and the caption; the timer goes on ticking during a pause.
void TFrameLiveIg::PauseClick() {
  core_.paused = !core_.paused;
  ButtonPause->setText(foundation::U(core_.paused ? "Далее" : "Пауза"));
}

// Skips a tick while another series uses the link, and busy_ keeps a tick from being entered again
// if events are handled inside core_.Tick. Idle and unanswered ticks change nothing on screen.
void TFrameLiveIg::TimerTick() {
  if (busy_ || lift::LinkSeriesRunning()) return;
  busy_ = true;
  const auto result = core_.Tick();
  if (result != lift::LiveView::TickResult::kIdle && result != lift::LiveView::TickResult::kNoAnswer) {
    {
      // Without the blocker valueChanged would write the box's number back to the core, and the
      // box holds numbers to 1..255, so another floor value would be replaced by the limit.
      const QSignalBlocker block(SpinFloor);
      SpinFloor->setValue(core_.current_floor);
    }
    if (result == lift::LiveView::TickResult::kStopped) StopClick();
    Repaint();
  }
  busy_ = false;
}
