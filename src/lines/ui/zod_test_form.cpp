/*
 * Runs the test window of an emergency-call block on top of a core object. Clicks in the choice
 * groups are handed to the core at once, and each poll ticks the core and redraws the window from
 * its state. The microphone test is separate: its bars and texts change only after the test
 * button's call returns, so polls leave its last result on screen. The constructor gives the core
 * its wait function and groups the radio buttons before opening it, because the first redraw needs
 * those groups.
 */
#include "lines/ui/zod_test_form.h"
#include "foundation/ui/widget_functions.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "ui_zod_test_form.h"
#include "foundation/ui/qt_text.h"

TZodTestForm* ZodTestForm = nullptr;

namespace {

using foundation::U;

// The radio buttons of `box`, numbered in their order, as one group.
QButtonGroup* ChoiceGroup(QGroupBox* box) {
  // Ids count from 0 in the order findChildren returns the buttons, and the core's item numbers
  // are these ids, so reordering the radio buttons in the layout changes what a pick means. The
  // box is the group's parent and deletes it.
  auto* group = new QButtonGroup(box);
  int item = 0;
  for (QRadioButton* radio : box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) group->addButton(radio, item++);
  return group;
}

// Selects `item` of `group` (-1: none).
void Select(QButtonGroup* group, int item) {
  // An id without a button, such as -1, gives null and leads to the clearing below. setChecked
  // does not emit idClicked, so showing the core's choice is not taken for a new pick.
  if (QAbstractButton* button = group->button(item)) {
    if (!button->isChecked()) button->setChecked(true);
    return;
  }
  // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
  // while the marks are cleared.
  group->setExclusive(false);
  for (QAbstractButton* button : group->buttons()) button->setChecked(false);
  group->setExclusive(true);
}

void ShowLamp(QLabel* lamp, lines::Colour colour) {
  lines::PaintBackground(lamp, colour);
  lamp->setFrameShape(QFrame::Box);
}

}  // namespace

TZodTestForm::TZodTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "ЗОД без ID", lines::ZodTest::kTimerMs),
      ui_(std::make_unique<Ui::TZodTestForm>()),
      core_(address) {
  ui_->setupUi(this);
  foundation::ShowOnTaskbar(this);  // a taskbar button of its own
  ui_->MainLayout->addWidget(StatusBar);
  // Keeps the window alive during the core's pauses by processing events until the time is up.
  // Timer ticks and clicks are delivered too, so slots of this window can run before the waiting
  // core call has returned.
  core_.wait = [](int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
  };
  Lamp = {ui_->Lamp1, ui_->Lamp2, ui_->Lamp3, ui_->Lamp4, ui_->Lamp5, ui_->Lamp6, ui_->Lamp7};
  for (QLabel* lamp : Lamp) ShowLamp(lamp, lines::Colour::kLime);
  LabelU = ui_->LabelU;
  LabelFnvU = ui_->LabelFnvU;
  LabelFnvI = ui_->LabelFnvI;
  LabelSignal = ui_->LabelSignal;
  LabelNoise = ui_->LabelNoise;
  LabelKey = ui_->LabelKey;
  LabelKeyTime = ui_->LabelKeyTime;
  ProgressBarSignal = ui_->ProgressBarSignal;
  ProgressBarNoise = ui_->ProgressBarNoise;
  ProgressBarQuality = ui_->ProgressBarQuality;
  BtnTest = ui_->BtnTest;
  BtnPhrase = ui_->BtnPhrase;
  RadioGroupSensitivity = ui_->RadioGroupSensitivity;
  RadioGroupVolume = ui_->RadioGroupVolume;
  RadioGroupVideo = ui_->RadioGroupVideo;
  RadioGroupRelay = ui_->RadioGroupRelay;
  RadioGroupMode = ui_->RadioGroupMode;
  RadioGroupLed = ui_->RadioGroupLed;
  GroupBoxExtra = ui_->GroupBoxExtra;
  GroupBoxKeys = ui_->GroupBoxKeys;
  for (QLabel* label : {LabelU, LabelFnvU, LabelFnvI, LabelSignal, LabelNoise}) label->setAutoFillBackground(true);
  Sensitivity = ChoiceGroup(RadioGroupSensitivity);
  Volume = ChoiceGroup(RadioGroupVolume);
  Video = ChoiceGroup(RadioGroupVideo);
  Relay = ChoiceGroup(RadioGroupRelay);
  Mode = ChoiceGroup(RadioGroupMode);
  ChoiceGroup(RadioGroupLed);
  // A click only marks the group; the next poll sends the pick.
  connect(Sensitivity, &QButtonGroup::idClicked, this, [this](int item) { core_.ChooseSensitivity(item); });
  connect(Volume, &QButtonGroup::idClicked, this, [this](int item) { core_.ChooseVolume(item); });
  connect(Video, &QButtonGroup::idClicked, this, [this](int item) { core_.ChooseVideo(item); });
  connect(Relay, &QButtonGroup::idClicked, this, [this](int item) { core_.ChooseRelay(item); });
  connect(Mode, &QButtonGroup::idClicked, this, [this](int item) { core_.ChooseMode(item); });
  connect(BtnTest, &QPushButton::clicked, this, [this] { BtnTestClick(); });
  connect(BtnPhrase, &QPushButton::clicked, this, [this] { BtnPhraseClick(); });

  const std::string caption = core_.Open();
  // With an empty caption the title, the extra box and the two group states stay as the layout set
  // them; the choices are still shown below.
  if (!caption.empty()) {
    setWindowTitle(U(caption));
    GroupBoxExtra->setVisible(core_.extended());
    RadioGroupMode->setEnabled(core_.modes_enabled());
    RadioGroupLed->setEnabled(core_.modes_enabled());
  }
  ShowChoices();
  StartPolling();
}

TZodTestForm::~TZodTestForm() = default;

// Runs at opening and on each poll. Items 1 and 2 are fetched by id and used without a null check,
// so the sensitivity box needs at least two radio buttons and the volume box three. The star is
// only part of the button's text. The relay and mode groups are not touched here, so their marks
// stay as clicked.
void TZodTestForm::ShowChoices() {
  RadioGroupSensitivity->setEnabled(core_.sensitivity_enabled());
  Sensitivity->button(1)->setText(core_.sensitivity_starred() ? QString::fromUtf8("Средняя (1.5 В)*")
                                                             : QString::fromUtf8("Средняя (1.5 В)"));
  Select(Sensitivity, core_.sensitivity_item());
  Volume->button(2)->setText(core_.volume_starred() ? QString::fromUtf8("Высокая *") : QString::fromUtf8("Высокая"));
  Select(Volume, core_.volume_item());
  RadioGroupVideo->setVisible(core_.video_visible());
  Select(Video, core_.video_item());
}

void TZodTestForm::TimerTimer() {
  core_.Tick();
  ShowPoll();
}

void TZodTestForm::ShowPoll() {
  ShowChoices();
  for (int i = 0; i < lines::ZodTest::kLamps; ++i) ShowLamp(Lamp[i], core_.lamps()[i]);
  // Empty voltage and current texts leave the last reading and its colour in place, unlike the key
  // texts below, which are written even when empty and so clear their labels.
  if (!core_.voltage_text().empty()) {
    LabelU->setText(U(core_.voltage_text()));
    lines::PaintBackground(LabelU, core_.voltage_colour());
  }
  if (!core_.controller_voltage_text().empty()) LabelFnvU->setText(U(core_.controller_voltage_text()));
  if (!core_.current_text().empty()) {
    LabelFnvI->setText(U(core_.current_text()));
    lines::PaintBackground(LabelFnvI, core_.current_colour());
  }
  GroupBoxKeys->setVisible(core_.keys_visible());
  LabelKey->setText(U(core_.key_text()));
  LabelKeyTime->setText(U(core_.key_time_text()));
  ProgressBarQuality->setValue(static_cast<int>(core_.quality()));
  ShowStatus(core_.status_text(), core_.frame().hint());
}

// The bars are set each time, while an empty signal or noise text keeps the earlier one with its
// colour.
void TZodTestForm::ShowMicrophone() {
  ProgressBarSignal->setValue(core_.signal_bar());
  ProgressBarNoise->setValue(core_.noise_bar());
  if (!core_.signal_text().empty()) {
    LabelSignal->setText(U(core_.signal_text()));
    lines::PaintBackground(LabelSignal, core_.signal_colour());
  }
  if (!core_.noise_text().empty()) {
    LabelNoise->setText(U(core_.noise_text()));
    lines::PaintBackground(LabelNoise, core_.noise_colour());
  }
}

void TZodTestForm::BtnTestClick() {
  core_.RunMicrophoneTest();
  ShowMicrophone();
}

void TZodTestForm::BtnPhraseClick() { core_.PlayWaitPhrase(); }
