/*
 * Runs the setup window of a video call block: polls show lamps, temperature and uptime, buttons
 * send commands through the core, and the volume is kept the same in a slider, a spin box and the
 * core. The spin box is the way in for volume changes: the slider feeds it, and its text change
 * passes the value to the core. Commands leave their outcome in the core's message, which
 * ShowMessage copies to the second status panel. The wait function and the signal connections are
 * set up before the core is opened, and polling starts last.
 */
#include "lines/ui/zodv_setup_form.h"
#include "foundation/ui/widget_functions.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>

#include "lines/ui/line_block_form.h"
#include "ui_zodv_setup_form.h"
#include "foundation/ui/qt_text.h"

TZodvSetupForm* ZodvSetupForm = nullptr;

namespace {

using foundation::U;

// Panels count from 0: panel 0 is 300 wide, and panel 1 takes both errors and messages. It is a
// free function because its result goes to the base constructor, before this class's members
// exist.
devkit::PollWindowSetup FrameSetup() {
  devkit::PollWindowSetup frame;
  frame.timer_ms = lines::ZodvSetup::kTimerMs;
  frame.panel_widths = {300, 50};
  frame.error_panel = 1;
  frame.message_panel = 1;
  frame.holds_connection = true;
  return frame;
}

void ShowZodvLamp(QLabel* lamp, lines::Colour colour) {
  lines::PaintBackground(lamp, colour);
  lamp->setFrameShape(QFrame::Box);
}

}  // namespace

TZodvSetupForm::TZodvSetupForm(QWidget* owner, uint8_t address)
    : devkit::TPollWindow(owner, FrameSetup()), ui_(std::make_unique<Ui::TZodvSetupForm>()), core_(address) {
  ui_->setupUi(this);
  foundation::ShowOnTaskbar(this);  // a taskbar button of its own
  Timer = PollTimer();
  StatusBar = StatusPanels();
  StatusBar->setToolTip(QString::fromUtf8("ОК."));
  ui_->MainLayout->addWidget(StatusBar);
  // Events are processed until the time is up, so the window still redraws during the core's
  // pauses. Clicks and timer ticks arrive as well and can enter the core before the waiting call
  // ends.
  core_.wait = [](int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
  };
  Lamp = {ui_->LampCall, ui_->LampCase, ui_->LampPower, ui_->LampOptical};
  for (QLabel* lamp : Lamp) ShowZodvLamp(lamp, lines::Colour::kSilver);
  LabelTemperature = ui_->LabelTemperature;
  LabelUptime = ui_->LabelUptime;
  LabelPercent = ui_->LabelPercent;
  EditVolume = ui_->EditVolume;
  TrackBarVolume = ui_->TrackBarVolume;
  BtnPowerOn = ui_->BtnPowerOn;
  BtnPowerOff = ui_->BtnPowerOff;
  BtnContactClose = ui_->BtnContactClose;
  BtnContactOpen = ui_->BtnContactOpen;
  BtnSelfTest = ui_->BtnSelfTest;
  BtnPhrase = ui_->BtnPhrase;
  BtnClose = ui_->BtnClose;
  for (QLabel* label : {LabelTemperature, LabelUptime}) lines::PaintBackground(label, lines::Colour::kInfoBackground);
  // Room for the longest uptime the block counts (65535 days).
  LabelUptime->setMinimumWidth(std::max(
      LabelUptime->minimumWidth(),
      LabelUptime->fontMetrics().horizontalAdvance(U(lines::ZodvSetup::UptimeText(65535, 23, 59, 59))) + 8));

  using Output = lines::ZodvSetup::Output;
  const std::array<std::pair<QPushButton*, Output>, 4> outputs{{{BtnPowerOn, Output::kPowerOn},
                                                                {BtnPowerOff, Output::kPowerOff},
                                                                {BtnContactClose, Output::kContactClose},
                                                                {BtnContactOpen, Output::kContactOpen}}};
  // The lambda copies the value with an initialiser because C++17 does not allow a structured
  // binding to be captured by name.
  for (const auto& [button, output] : outputs)
    connect(button, &QPushButton::clicked, this, [this, output = output] {
      core_.SwitchOutput(output);
      ShowMessage();
    });
  connect(BtnPhrase, &QPushButton::clicked, this, [this] {
    core_.PlayPhrase();
    ShowMessage();
  });
  connect(BtnSelfTest, &QPushButton::clicked, this, [this] {
    // Events delivered while the core waits could otherwise start a second test inside the first.
    BtnSelfTest->setEnabled(false);
    core_.RunSelfTest();
    BtnSelfTest->setEnabled(true);
    ShowMessage();
  });
  connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });
  // The track bar and the up-down follow each other when the operator
  // moves the one that has the focus.
  connect(TrackBarVolume, &QSlider::valueChanged, this, [this](int position) {
    // The focus test stops the two controls from answering each other when the program sets them.
    // Moving the slider to 5 sets the spin box to 5, whose text change then runs EditVolumeChange.
    if (TrackBarVolume->hasFocus()) EditVolume->setValue(position);
  });
  connect(EditVolume, &QSpinBox::valueChanged, this, [this](int position) {
    if (EditVolume->hasFocus()) TrackBarVolume->setValue(position);
  });
  connect(EditVolume, &QSpinBox::textChanged, this, [this] { EditVolumeChange(); });

  const std::string caption = core_.Open();
  if (!caption.empty()) setWindowTitle(U(caption));
  // The slider and spin box take the block's volume only if it was read. Setting the spin box to a
  // new value also runs EditVolumeChange, as the signal is already connected.
  if (core_.volume_read()) {
    TrackBarVolume->setValue(core_.volume());
    EditVolume->setValue(core_.volume());
  }
  ShowVolume();
  ShowMessage();
  StartPolling();
}

TZodvSetupForm::~TZodvSetupForm() = default;

void TZodvSetupForm::FormClose() {
  // The core is told before the base class carries on with closing.
  core_.Abandon();
  devkit::TPollWindow::FormClose();
}

void TZodvSetupForm::ShowMessage() {
  // An empty message leaves the previous one in the panel.
  if (!core_.message().empty()) SetPanel(1, core_.message());
}

void TZodvSetupForm::ShowVolume() { LabelPercent->setText(U(lines::ZodvSetup::PercentText(core_.volume()))); }

void TZodvSetupForm::EditVolumeChange() {
  // On success the slider is set from the core's volume rather than from the spin box, so it shows
  // what the core holds. The percentage is refreshed either way.
  if (core_.SetVolume(EditVolume->value())) {
    TrackBarVolume->setValue(core_.volume());
    ShowMessage();
  }
  ShowVolume();
}

// Reached from the base window's poll through Tick. Empty temperature, uptime and status texts
// keep what was last shown, while the lamps are repainted on each call.
void TZodvSetupForm::TimerTimer() {
  core_.Tick();
  for (int i = 0; i < lines::ZodvSetup::kLamps; ++i) ShowZodvLamp(Lamp[i], core_.lamps()[i]);
  if (!core_.temperature_text().empty()) {
    LabelTemperature->setText(U(core_.temperature_text()));
    lines::PaintBackground(LabelTemperature, core_.temperature_colour());
  }
  if (!core_.uptime_text().empty()) LabelUptime->setText(U(core_.uptime_text()));
  if (!core_.status_text().empty()) SetPanel(0, core_.status_text());
  ShowMessage();
}
