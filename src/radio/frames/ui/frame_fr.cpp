/*
 * Lets the operator pick a carrier frequency as a divider, with a spin box, a slider and a button
 * for the standard value. The two controls mirror each other, and UpDownF is the one that
 * GetDivider and the label read. A change from either control or from SetDivider copies the value
 * across under syncing_, refreshes the label and then emits DividerChanged once.
 */
#include "radio/frames/ui/frame_fr.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include "foundation/number_text.h"
#include "foundation/ui/qt_text.h"
#include "radio/frames/frequency_divider.h"

TFrameFr::TFrameFr(QWidget* parent) : QGroupBox(parent) {
  setObjectName("FrameFr");
  setTitle(foundation::U("Центральная частота"));
  setMinimumSize(275, 113);
  auto* grid = new QGridLayout(this);
  LabelF = new QLabel(foundation::U("МГц"), this);
  LabelF->setObjectName("LabelF");
  QFont big("Arial");
  big.setPixelSize(20);
  big.setBold(true);
  LabelF->setFont(big);
  LabelF->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Room for the widest frequency the frame shows: no frequency is cut, and
  // the label keeps its width as the frequency changes.
  const QFontMetrics metrics(big);
  QString widest;
  for (int divider = radio_frames::kMinDivider; divider <= radio_frames::kMaxDivider; ++divider) {
    const QString text = foundation::U(
        radio_frames::FrequencyText(static_cast<uint16_t>(divider), foundation::SystemDecimalSeparator()));
    if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) widest = text;
  }
  LabelF->setText(widest);
  // The widest text is in the label only while its size is measured; the minimum width stays after
  // the text is set back.
  LabelF->setMinimumWidth(LabelF->sizeHint().width());
  LabelF->setText(foundation::U("МГц"));
  SpeedButtonFr = new QToolButton(this);
  SpeedButtonFr->setObjectName("SpeedButtonFr");
  SpeedButtonFr->setText(foundation::U("Ст."));
  SpeedButtonFr->setToolTip(foundation::U("433.920 МГц"));
  UpDownF = new QSpinBox(this);
  UpDownF->setObjectName("UpDownF");
  UpDownF->setRange(radio_frames::kMinDivider, radio_frames::kMaxDivider);
  UpDownF->setValue(radio_frames::kMinDivider);
  TrackBarF = new QSlider(Qt::Horizontal, this);
  TrackBarF->setObjectName("TrackBarF");
  TrackBarF->setRange(radio_frames::kMinDivider, radio_frames::kMaxDivider);
  TrackBarF->setValue(radio_frames::kMinDivider);
  TrackBarF->setTickInterval(200);
  TrackBarF->setTickPosition(QSlider::TicksBelow);
  grid->addWidget(SpeedButtonFr, 0, 0);
  grid->addWidget(LabelF, 0, 1);
  grid->addWidget(UpDownF, 0, 2);
  grid->addWidget(TrackBarF, 1, 0, 1, 3);
  // Connected after the ranges and first values are set, so building the frame emits no
  // DividerChanged and the label shows just the unit until the first change.
  connect(UpDownF, &QSpinBox::valueChanged, this, [this] { UpDownFClick(); });
  connect(TrackBarF, &QSlider::valueChanged, this, [this] { TrackBarFChange(); });
  connect(SpeedButtonFr, &QToolButton::clicked, this, [this] { SpeedButtonFrClick(); });
}

void TFrameFr::SetDivider(uint16_t value) {
  const uint16_t divider = radio_frames::ClampDivider(value);
  // setValue fires valueChanged at once, so without the flag the controls' handlers would copy the
  // value and emit DividerChanged on their own. An out-of-range value has been clamped by now:
  // 5000 is shown and emitted as 3902.
  syncing_ = true;
  UpDownF->setValue(divider);
  TrackBarF->setValue(divider);
  syncing_ = false;
  UpdateLabel();
  emit DividerChanged(divider);
}

uint16_t TFrameFr::GetDivider() const { return static_cast<uint16_t>(UpDownF->value()); }

void TFrameFr::UpDownFClick() {
  if (syncing_) return;
  // The copy into TrackBarF below calls TrackBarFChange, which returns at its own syncing_ test.
  syncing_ = true;
  TrackBarF->setValue(UpDownF->value());
  syncing_ = false;
  UpdateLabel();
  emit DividerChanged(GetDivider());
}

void TFrameFr::TrackBarFChange() {
  if (syncing_) return;
  syncing_ = true;
  UpDownF->setValue(TrackBarF->value());
  syncing_ = false;
  UpdateLabel();
  emit DividerChanged(GetDivider());
}

void TFrameFr::SpeedButtonFrClick() { SetDivider(radio_frames::kStandardDivider); }

void TFrameFr::UpdateLabel() {
  LabelF->setText(
      foundation::U(radio_frames::FrequencyText(GetDivider(), foundation::SystemDecimalSeparator())));
}
