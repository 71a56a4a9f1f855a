/*
 * Mirrors a panel block on screen and passes lamp and buzzer presses to the core. The poll timer
 * ticks the core and redraws buttons, texts and the status frame, while a separate display timer
 * advances and redraws the lamps. A press changes nothing on screen by itself; the redraw comes
 * with a later timer tick.
 */
#include "lines/ui/zmi_test_form.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegion>
#include <QStatusBar>
#include <QTimer>

#include "ui_zmi_test_form.h"
#include "foundation/ui/qt_text.h"

TZMITestForm* ZMITestForm = nullptr;

namespace {

using foundation::U;

// A label shown as a round lamp of `colour`.
void ShowRound(QLabel* label, lines::Colour colour) {
  // Called on each tick, so an unchanged lamp is skipped. The fill flag is tested as well, so a
  // label that already reports the colour but was not yet filled still gets its paint and its
  // round mask. The mask uses the label's size at that moment.
  if (lines::PaintedColour(label) == colour && label->autoFillBackground()) return;
  lines::PaintBackground(label, colour);
  label->setMask(QRegion(0, 0, label->width(), label->height(), QRegion::Ellipse));
}

}  // namespace

TZMITestForm::TZMITestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "ЗМИ без ID", lines::ZmiTest::kTimerMs),
      ui_(std::make_unique<Ui::TZMITestForm>()),
      core_(address) {
  ui_->setupUi(this);
  ui_->MainLayout->addWidget(StatusBar);
  Lamp = {ui_->Lamp1, ui_->Lamp2, ui_->Lamp3, ui_->Lamp4, ui_->Lamp5, ui_->Lamp6, ui_->Lamp7};
  Button = {ui_->Button1, ui_->Button2, ui_->Button3, ui_->Button4, ui_->Button5, ui_->Button6, ui_->Button7};
  LabelTemperature = ui_->LabelTemperature;
  LabelBuzzer = ui_->LabelBuzzer;
  BtnBuzzer = ui_->BtnBuzzer;
  BtnClose = ui_->BtnClose;
  lines::PaintText(LabelTemperature, lines::Colour::kLime);
  for (int i = 0; i < lines::ZmiTest::kLamps; ++i) {
    // One bit per lamp: index 3 gets 8.
    Lamp[i]->setProperty("Tag", 1 << i);
    // A QLabel has no clicked signal, so presses are caught in eventFilter.
    Lamp[i]->installEventFilter(this);
    ShowRound(Lamp[i], lines::Colour::kScrollBar);
    ShowRound(Button[i], lines::Colour::kScrollBar);
  }
  connect(BtnBuzzer, &QPushButton::clicked, this, [this] { BtnBuzzerClick(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });
  DisplayTimer = new QTimer(this);
  DisplayTimer->setObjectName("DisplayTimer");
  DisplayTimer->setInterval(lines::ZmiTest::kDisplayMs);
  connect(DisplayTimer, &QTimer::timeout, this, [this] { DisplayTimerTimer(); });
  DisplayTimer->start();

  setWindowTitle(QString::fromStdString(core_.Open()));
  StartPolling();
}

TZMITestForm::~TZMITestForm() = default;

// A press of whichever mouse button on a lamp is turned into its index and consumed by returning
// true. Other events go on to the base class, which may have its own use for them.
bool TZMITestForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress)
    for (int i = 0; i < lines::ZmiTest::kLamps; ++i)
      if (watched == Lamp[i]) {
        LampMouseDown(i);
        return true;
      }
  return TLineBlockForm::eventFilter(watched, event);
}

void TZMITestForm::LampMouseDown(int index) { core_.ClickLamp(index); }

void TZMITestForm::BtnBuzzerClick() { core_.ClickBuzzer(); }

void TZMITestForm::TimerTimer() {
  core_.Tick();
  ShowPoll();
}

void TZMITestForm::ShowPoll() {
  for (int i = 0; i < lines::ZmiTest::kLamps; ++i)
    ShowRound(Button[i], core_.buttons()[i] ? lines::Colour::kLime : lines::Colour::kScrollBar);
  // An empty text means the last shown value stays on the label.
  if (!core_.temperature_text().empty()) LabelTemperature->setText(U(core_.temperature_text()));
  if (!core_.buzzer_text().empty()) LabelBuzzer->setText(U(core_.buzzer_text()));
  ShowFrame(core_.frame());
}

void TZMITestForm::DisplayTimerTimer() {
  core_.DisplayTick();
  ShowLamps();
}

void TZMITestForm::ShowLamps() {
  for (int i = 0; i < lines::ZmiTest::kLamps; ++i) ShowRound(Lamp[i], core_.lamps()[i]);
}
