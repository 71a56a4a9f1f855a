/*
 * Drives a line test window whose exchange and counting are done by core_, while the form copies
 * the results into widgets. The constructor opens the core, paints a first picture and only then
 * starts polling; after that each timer tick runs core_.Tick() and Show(). The two radio buttons
 * switch the core's mode and give the timer the interval for that mode.
 */
#include "lines/ui/uvl_test_form.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

#include "ui_uvl_test_form.h"
#include "foundation/ui/qt_text.h"

TUvlTestForm* UvlTestForm = nullptr;

namespace {
using foundation::U;
}  // namespace

TUvlTestForm::TUvlTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "Пульт", lines::UvlTest::kLinkMs),
      ui_(std::make_unique<Ui::TUvlTestForm>()),
      core_(address) {
  ui_->setupUi(this);
  ui_->MainLayout->addWidget(StatusBar);
  Lamp = {ui_->Lamp1, ui_->Lamp2, ui_->Lamp3, ui_->Lamp4, ui_->Lamp5, ui_->Lamp6, ui_->Lamp7, ui_->Lamp8};
  Bar = {ui_->Bar00, ui_->Bar80, ui_->Bar55, ui_->BarFF};
  LabelIdentity = ui_->LabelIdentity;
  LabelSend = ui_->LabelSend;
  LabelRequests = ui_->LabelRequests;
  LabelNoAnswers = ui_->LabelNoAnswers;
  LabelErrors = ui_->LabelErrors;
  LabelStatus = ui_->LabelStatus;
  RadioState = ui_->RadioState;
  RadioLink = ui_->RadioLink;
  BtnClose = ui_->BtnClose;
  for (QLabel* lamp : Lamp) lines::PaintBackground(lamp, lines::Colour::kGrey);
  connect(RadioState, &QRadioButton::clicked, this, [this] { StateClick(); });
  connect(RadioLink, &QRadioButton::clicked, this, [this] { LinkClick(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });

  QApplication::setOverrideCursor(Qt::WaitCursor);
  setWindowTitle(U(core_.Open()));
  QApplication::restoreOverrideCursor();
  LabelIdentity->setText(U(core_.identity_text()));
  Show();
  StartPolling();
}

TUvlTestForm::~TUvlTestForm() = default;

void TUvlTestForm::StateClick() {
  // setChecked() does not emit clicked, so clearing the other button does not run LinkClick() in
  // turn.
  RadioLink->setChecked(false);
  core_.SetStateMode(true);
  // The interval is read after SetStateMode(), since it is asked of the core anew for each mode.
  Timer->setInterval(core_.interval_ms());
}

void TUvlTestForm::LinkClick() {
  RadioState->setChecked(false);
  core_.SetStateMode(false);
  Timer->setInterval(core_.interval_ms());
}

void TUvlTestForm::TimerTimer() {
  core_.Tick();
  Show();
}

void TUvlTestForm::Show() {
  // Upper-case hex without prefix or padding: 0x55 shows as "55", 10 as "A", 0 as "0".
  LabelSend->setText(QString::number(core_.expected(), 16).toUpper());
  LabelRequests->setText(QString::number(core_.requests()));
  LabelNoAnswers->setText(QString::number(core_.no_answers()));
  LabelErrors->setText(QString::number(core_.wrong_answers()));
  LabelStatus->setText(U(core_.link_text()));
  for (int i = 0; i < 4; ++i) Bar[i]->setValue(static_cast<int>(core_.qualities()[i]));
  for (int i = 0; i < 8; ++i) lines::PaintBackground(Lamp[i], core_.lamps()[i]);
  // An empty status text leaves the previous status message standing.
  if (!core_.status_text().empty()) ShowStatus(core_.status_text(), core_.hint());
}
