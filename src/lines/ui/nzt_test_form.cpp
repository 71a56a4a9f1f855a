/*
 * Shows one polled unit: each timer tick passes the two check boxes to core_, then repaints the
 * indicators, texts and status line from what core_ holds. The constructor places the widgets and
 * fixes the minimum width before it opens core_, and starts polling last, so a tick always finds a
 * finished window.
 */
#include "lines/ui/nzt_test_form.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>

#include "foundation/ui/qt_text.h"
#include "ui_nzt_test_form.h"

TNztTestForm* NztTestForm = nullptr;

TNztTestForm::TNztTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "НЗТ1 без ID", lines::NztTest::kTimerMs),
      ui_(std::make_unique<Ui::TNztTestForm>()),
      core_(address) {
  ui_->setupUi(this);
  ui_->MainLayout->addWidget(StatusBar);
  LabelState = ui_->LabelState;
  // The order must match core_.indicators(), since TimerTimer pairs the two by index.
  Indicator = {ui_->LabelGas, ui_->LabelLow, ui_->LabelHigh, ui_->LabelPowerFault, ui_->LabelTestButton,
               ui_->LabelPower};
  LabelTemperature = ui_->LabelTemperature;
  CheckTest = ui_->CheckTest;
  CheckPower = ui_->CheckPower;
  BtnClose = ui_->BtnClose;
  lines::PaintText(LabelState, lines::Colour::kNavy);
  for (QLabel* label : Indicator) lines::PaintText(label, lines::Colour::kGrey);
  connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });
  // The status line whole in the bar on a long session over a slow line
  // (five-digit counters, a poll of seconds): the bar writes it from 6 px
  // in to 12 px before the size grip.
  const int status = QFontMetrics(StatusBar->font())
                         .horizontalAdvance(QString::fromUtf8("Обменов: 99999, Ошибок: 99999, Время опроса: 9999 мс"));
  const int grip = style()->pixelMetric(QStyle::PM_SizeGripSize, nullptr, StatusBar);
  const QMargins margins = ui_->MainLayout->contentsMargins();
  // Takes the larger width, so a wider minimum from the layout is kept. With a text of 400 px, a
  // grip of 13 and margins of 9 each the sum is 449.
  setMinimumWidth(std::max(minimumWidth(), status + 6 + 12 + grip + margins.left() + margins.right()));

  setWindowTitle(foundation::U(core_.Open()));
  StartPolling();
}

TNztTestForm::~TNztTestForm() = default;

void TNztTestForm::TimerTimer() {
  // The boxes are read on each tick, so a change takes effect at the next poll.
  core_.Tick(CheckTest->isChecked(), CheckPower->isChecked());
  for (int i = 0; i < lines::NztTest::kIndicators; ++i) lines::PaintText(Indicator[i], core_.indicators()[i]);
  // An empty text leaves the last one standing.
  if (!core_.state_text().empty()) LabelState->setText(foundation::U(core_.state_text()));
  if (!core_.temperature_text().empty()) LabelTemperature->setText(foundation::U(core_.temperature_text()));
  ShowFrame(core_.frame());
}
