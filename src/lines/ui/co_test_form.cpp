/*
 * Shows a sensor's polled state on a designer-made layout. The constructor fills the public widget
 * pointers, opens the core for the window title and then starts polling; on each timer call the
 * core ticks first, and its link colour, channel texts and frame are then copied to the widgets.
 * The threshold slider changes only its own label.
 */
#include "lines/ui/co_test_form.h"
#include "foundation/ui/widget_functions.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>

#include "foundation/ui/qt_text.h"
#include "ui_co_test_form.h"

TCoTestForm* CoTestForm = nullptr;

TCoTestForm::TCoTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "датчик СО", lines::CoTest::kTimerMs),
      ui_(std::make_unique<Ui::TCoTestForm>()),
      core_(address) {
  ui_->setupUi(this);
  ui_->MainLayout->addWidget(StatusBar);
  LabelLink = ui_->LabelLink;
  // Position i must be the label of the core's channel i, as TimerTimer pairs them by index.
  LabelChannel = {ui_->LabelChannel0, ui_->LabelChannel1, ui_->LabelChannel2,
                  ui_->LabelChannel3, ui_->LabelChannel4, ui_->LabelChannel5};
  TrackThreshold = ui_->TrackThreshold;
  LabelThreshold = ui_->LabelThreshold;
  BtnSaveEeprom = ui_->BtnSaveEeprom;
  BtnTestIndicators = ui_->BtnTestIndicators;
  BtnClose = ui_->BtnClose;
  // No command of the sensor stands behind these: they show, they do not act.
  BtnSaveEeprom->setEnabled(false);
  BtnTestIndicators->setEnabled(false);
  for (QRadioButton* radio : ui_->GroupIndicators->findChildren<QRadioButton*>()) radio->setEnabled(false);
  lines::PaintBackground(LabelLink, core_.link_colour());
  connect(TrackThreshold, &QSlider::valueChanged, this, [this] { TrackThresholdChange(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });
  // Called once by hand because valueChanged fires only on a change; the label would otherwise
  // keep its layout text.
  TrackThresholdChange();

  setWindowTitle(foundation::U(core_.Open()));
  StartPolling();
  foundation::ShowOnTaskbar(this);  // a taskbar button of its own
}

// Out of line because the header only forward-declares the Ui class, which unique_ptr needs
// complete to delete.
TCoTestForm::~TCoTestForm() = default;

void TCoTestForm::TrackThresholdChange() {
  LabelThreshold->setText(foundation::U(lines::CoTest::SliderText(TrackThreshold->value())));
}

void TCoTestForm::TimerTimer() {
  core_.Tick();
  lines::PaintBackground(LabelLink, core_.link_colour());
  LabelLink->setToolTip(foundation::U(core_.link_hint()));
  for (int i = 0; i < lines::CoTest::kChannels; ++i) {
    // An empty text leaves the channel's last value and hint on screen.
    if (core_.channel_texts()[i].empty()) continue;
    LabelChannel[i]->setText(foundation::U(core_.channel_texts()[i]));
    LabelChannel[i]->setToolTip(foundation::U(core_.channel_hints()[i]));
  }
  ShowFrame(core_.frame());
}
