/*
 * Shows the state of a block with eight inputs and eight relays and passes the operator's clicks
 * to the core object. The constructor binds the layout's widgets to members, opens the core, fills
 * the window once and starts polling. From then on a timer tick lets the core refresh its state,
 * and Show copies that state into the controls. Relay clicks and the two serial number writes go
 * the other way, through the core, and then redraw just what they concern.
 */
#include "lines/ui/tuo_test_form.h"
#include "foundation/ui/widget_functions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "lines/memory_cells.h"
#include "lines/ui/frame_tuo_input.h"
#include "ui_tuo_test_form.h"
#include "foundation/ui/qt_text.h"

// Nothing in this class assigns it: the table-row opener sets it before the window is shown modal
// and clears it afterwards.
TTuoTestForm* TuoTestForm = nullptr;

namespace {
using foundation::U;
}  // namespace

TTuoTestForm::TTuoTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "ТУО без ID", lines::TuoTest::kTimerMs),
      ui_(std::make_unique<Ui::TTuoTestForm>()),
      core_(address) {
  ui_->setupUi(this);
  foundation::ShowOnTaskbar(this);  // a taskbar button of its own
  ui_->MainLayout->addWidget(StatusBar);
  // The core's pauses keep the window alive by processing events until the time is up. A click or
  // a timer event can therefore be handled in the middle of a core call that waits.
  core_.wait = [](int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
  };
  Img_LED_on = lines::LampPicture(QColor(0, 220, 0), 16);
  Img_LED_off = lines::LampPicture(QColor(90, 90, 90), 16);
  FrameTuoInput = {ui_->FrameTuoInput1, ui_->FrameTuoInput2, ui_->FrameTuoInput3, ui_->FrameTuoInput4,
                   ui_->FrameTuoInput5, ui_->FrameTuoInput6, ui_->FrameTuoInput7, ui_->FrameTuoInput8};
  Relay = {ui_->Relay1, ui_->Relay2, ui_->Relay3, ui_->Relay4, ui_->Relay5, ui_->Relay6, ui_->Relay7, ui_->Relay8};
  GroupBoxTemperature = ui_->GroupBoxTemperature;
  LabelTemperature = ui_->LabelTemperature;
  L_UL = ui_->L_UL;
  L_UI = ui_->L_UI;
  CGauge1 = ui_->CGauge1;
  Pulse = ui_->Pulse;
  LSerNum = ui_->LSerNum;
  LabelDate = ui_->LabelDate;
  LabelESerNum = ui_->LabelESerNum;
  SpeedButtonWrSn = ui_->SpeedButtonWrSn;
  SpeedButtonESerNum = ui_->SpeedButtonESerNum;
  BtnClose = ui_->BtnClose;
  lines::PaintText(LabelTemperature, lines::Colour::kLime);
  for (int i = 0; i < 8; ++i) {
    FrameTuoInput[i]->LabelNum->setText(QString::number(i + 1));
    ShowLamp(FrameTuoInput[i]->Image, false);
    connect(Relay[i], &QPushButton::clicked, this, [this, i] { RelayClick(i); });
  }
  ShowLamp(Pulse, false);
  connect(SpeedButtonWrSn, &QPushButton::clicked, this, [this] { SpeedButtonWrSnClick(); });
  connect(SpeedButtonESerNum, &QPushButton::clicked, this, [this] { SpeedButtonESerNumClick(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });

  // Open comes first: the title is its result, and the texts below are taken from the core after
  // it. Polling starts last, when the controls hold their first values.
  setWindowTitle(U(core_.Open()));
  LSerNum->setText(U(core_.serial_text()));
  LabelDate->setText(U(core_.date_text()));
  LabelESerNum->setText(U(core_.eser_text()));
  Show();
  StartPolling();
}

TTuoTestForm::~TTuoTestForm() = default;

void TTuoTestForm::ShowLamp(QLabel* label, bool on) {
  if (on)
    lines::ShowPicture(label, Img_LED_on, "Img_LED_on");
  else
    lines::ShowPicture(label, Img_LED_off, "Img_LED_off");
}

void TTuoTestForm::ShowRelay(int index) {
  const bool on = core_.relay_on()[index];
  Relay[index]->setProperty("Tag", on ? 1 : 0);
  Relay[index]->setIcon(QIcon(on ? Img_LED_on : Img_LED_off));
  Relay[index]->setVisible(core_.relay_visible()[index]);
}

// An empty text from the core leaves the label as it was, so the last reading stays visible. The
// mains voltage is the exception and is copied even when empty.
void TTuoTestForm::Show() {
  for (int i = 0; i < 8; ++i) {
    TFrameTuoInput* frame = FrameTuoInput[i];
    frame->setVisible(core_.input_visible()[i]);
    ShowLamp(frame->Image, core_.input_on()[i]);
    if (!core_.value_texts()[i].empty()) frame->LabelValue->setText(U(core_.value_texts()[i]));
    if (!core_.voltage_texts()[i].empty()) frame->LabelU->setText(U(core_.voltage_texts()[i]));
    ShowRelay(i);
  }
  GroupBoxTemperature->setVisible(core_.temperature_visible());
  if (!core_.temperature_text().empty()) LabelTemperature->setText(U(core_.temperature_text()));
  ui_->GroupBoxLine->setVisible(core_.line_voltage_visible());
  if (!core_.line_voltage_text().empty()) L_UL->setText(U(core_.line_voltage_text()));
  L_UI->setText(U(core_.mains_voltage_text()));
  CGauge1->setValue(core_.quality());
  ShowLamp(Pulse, core_.pulse());
  if (!core_.status_text().empty()) StatusBar->showMessage(U(core_.status_text()));
}

void TTuoTestForm::TimerTimer() {
  core_.Tick();
  Show();
}

// Just this button is redrawn at once; the other controls follow at the next timer tick.
void TTuoTestForm::RelayClick(int index) {
  core_.ClickRelay(index);
  ShowRelay(index);
}

void TTuoTestForm::keyPressEvent(QKeyEvent* event) {
  // The modifiers must be exactly Shift and Ctrl: with Alt held as well the comparison fails and
  // the key goes on to the base class.
  if (event->key() == Qt::Key_S && event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier)) {
    SpeedButtonWrSn->setVisible(true);
    SpeedButtonESerNum->setVisible(true);
    return;
  }
  TLineBlockForm::keyPressEvent(event);
}

void TTuoTestForm::SpeedButtonWrSnClick() {
  std::string number;
  if (!lines::AskSerialNumberText(&number)) return;
  // The label changes in the written case alone; after a bad number or a failed write it keeps the
  // old text.
  switch (core_.WriteSerialNumber(number)) {
    case lines::TuoTest::SerialWrite::kBadNumber: ShowErrorMessage("%s", "Ошибка в серийном номере..."); return;
    case lines::TuoTest::SerialWrite::kFailed:
      ShowErrorMessage("%s", lines::SerialNotWrittenText(core_.serial_write()).c_str());
      return;
    case lines::TuoTest::SerialWrite::kWritten: LSerNum->setText(U(core_.serial_text())); return;
  }
}

void TTuoTestForm::SpeedButtonESerNumClick() {
  if (!core_.WriteNewESerNum()) {
    ShowErrorMessage("%s", lines::SerialNotWrittenText(core_.frame().eser_write()).c_str());
    return;
  }
  // Reached after a successful write, so both labels are taken from the core again; a failure has
  // returned above with the old texts in place.
  LabelDate->setText(U(core_.date_text()));
  LabelESerNum->setText(U(core_.eser_text()));
}
