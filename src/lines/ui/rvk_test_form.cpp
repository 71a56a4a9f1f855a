/*
 * Shows the readings of one РВК block and its sensor switch. The constructor takes the widgets
 * from the generated layout, opens the core and starts polling; each tick then lets the core work
 * and copies its texts to the labels. The sensor box works both ways: the operator's toggle goes
 * to the core, and the core's state is put back without raising that signal.
 */
#include "lines/ui/rvk_test_form.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>

#include "foundation/ui/qt_text.h"
#include "ui_rvk_test_form.h"

TRvkTestForm* RvkTestForm = nullptr;

TRvkTestForm::TRvkTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "РВК без ID", lines::RvkTest::kTimerMs),
      ui_(std::make_unique<Ui::TRvkTestForm>()),
      core_(address) {
  ui_->setupUi(this);
  // The status bar is not part of the generated layout, so it is added once setupUi has made
  // MainLayout.
  ui_->MainLayout->addWidget(StatusBar);
  LabelState = ui_->LabelState;
  LabelTemperature = ui_->LabelTemperature;
  LabelConcentration = ui_->LabelConcentration;
  LabelChannel = {ui_->LabelChannel0, ui_->LabelChannel1, ui_->LabelChannel2, ui_->LabelChannel3};
  CheckSensorOn = ui_->CheckSensorOn;
  BtnClose = ui_->BtnClose;
  lines::PaintText(LabelConcentration, lines::Colour::kRed);
  // The window opens with room for its captions and for the widest reading
  // of each channel (the largest code the block can send): a reading that
  // grows later never takes its caption's room.
  const QFontMetrics metrics(font());
  const std::array<QLabel*, lines::RvkTest::kChannels> captions = {ui_->CaptionChannel0, ui_->CaptionChannel1,
                                                                   ui_->CaptionChannel2, ui_->CaptionChannel3};
  for (int i = 0; i < lines::RvkTest::kChannels; ++i) {
    captions[i]->setMinimumWidth(captions[i]->sizeHint().width());
    // The text for code 0xFFFF is measured in the window's font, and the label's margin is added
    // on both sides.
    LabelChannel[i]->setMinimumWidth(
        metrics.horizontalAdvance(foundation::U(lines::RvkTest::ChannelText(i, 0xFFFF))) +
        2 * LabelChannel[i]->margin());
  }
  connect(CheckSensorOn, &QCheckBox::toggled, this, [this](bool on) { core_.SetSensorOn(on); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });

  // Open gives the title and comes before the first showing of the switch and the frame, which
  // read the core's state.
  setWindowTitle(foundation::U(core_.Open()));
  ShowSensorSwitch();
  ShowFrame(core_.frame());
  StartPolling();
}

TRvkTestForm::~TRvkTestForm() = default;

void TRvkTestForm::ShowSensorSwitch() {
  // setChecked emits toggled, which is connected to SetSensorOn. Without the blocker, showing the
  // core's state would come back to the core as a command.
  const QSignalBlocker quiet(CheckSensorOn);
  CheckSensorOn->setChecked(core_.sensor_on());
}

void TRvkTestForm::TimerTimer() {
  core_.Tick();
  using foundation::U;
  // An empty text means that the core has nothing to show for that field, so the label keeps its
  // last reading.
  if (!core_.concentration_text().empty()) LabelConcentration->setText(U(core_.concentration_text()));
  for (int i = 0; i < lines::RvkTest::kChannels; ++i)
    if (!core_.channel_texts()[i].empty()) LabelChannel[i]->setText(U(core_.channel_texts()[i]));
  if (!core_.temperature_text().empty()) LabelTemperature->setText(U(core_.temperature_text()));
  if (!core_.state_text().empty()) LabelState->setText(U(core_.state_text()));
  ShowSensorSwitch();
  ShowFrame(core_.frame());
}
