/*
 * Keeps one voltage in the spin box and shows it again as text and as a bar. Changes from the bar,
 * the label's dialog and the callers all pass through SetVolts, and UpdateView redraws both views
 * from the box.
 */
#include "lift/ui/porog_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>

#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"
#include "lift/commissioning.h"

TFramePorogLK::TFramePorogLK(QWidget* parent) : QGroupBox(parent) {
  auto* layout = new QHBoxLayout(this);
  LabelValue = new QLabel(QStringLiteral("---"), this);
  LabelValue->setObjectName("LabelValue");
  LabelValue->installEventFilter(this);
  UpDown = new QSpinBox(this);
  UpDown->setObjectName("UpDown");
  // The range bounds whatever SetVolts is given, so GetByte converts a voltage of 1..95 even if
  // the stored byte meant another.
  UpDown->setRange(1, 95);
  UpDown->setValue(1);
  Bar = new QWidget(this);
  Bar->setObjectName("Bar");
  Bar->setMinimumSize(120, 14);
  Bar->installEventFilter(this);
  layout->addWidget(LabelValue);
  layout->addWidget(UpDown);
  layout->addWidget(Bar, 1);
  connect(UpDown, &QSpinBox::valueChanged, this, [this] { UpdateView(); });
}

void TFramePorogLK::SetByte(uint8_t stored) { SetVolts(lift::ByteToVolts(stored)); }
void TFramePorogLK::SetVolts(int32_t volts) {
  UpDown->setValue(volts);
  // The box sends no signal when its value stays the same, so without this call SetVolts(1) on a
  // new frame would leave "---" in the label.
  UpdateView();
}
uint8_t TFramePorogLK::GetByte() const { return static_cast<uint8_t>(lift::VoltsToByte(UpDown->value())); }
int32_t TFramePorogLK::Volts() const { return UpDown->value(); }

void TFramePorogLK::UpdateView() {
  LabelValue->setText(QString::asprintf("%2d  В", UpDown->value()));
  Bar->update();
}

bool TFramePorogLK::SetVoltsText(const std::string& text) {
  const auto volts = foundation::ReadFieldInteger(text, 1, 95);
  if (!volts) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, 1, 95), MB_OK | MB_ICONERROR);
    return false;
  }
  SetVolts(static_cast<int32_t>(*volts));
  return true;
}

// Paints the bar and takes presses for two plain child widgets. On a bar 200 wide 24 V fills 24 *
// 200 / 95 = 50 pixels, and a press at x = 100 sets 100 * 95 / 200 = 47 V.
bool TFramePorogLK::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Bar && event->type() == QEvent::Paint) {
    QPainter p(Bar);
    p.fillRect(Bar->rect(), Qt::white);
    p.fillRect(QRect(0, 0, UpDown->value() * Bar->width() / 95, Bar->height()), QColor(0x00, 0x80, 0x00));
    return true;
  }
  if (watched == Bar && event->type() == QEvent::MouseButtonPress) {
    const int x = static_cast<QMouseEvent*>(event)->position().toPoint().x();
    SetVolts(std::max(1, std::min(95, x * 95 / std::max(1, Bar->width()))));
    return true;
  }
  if (watched == LabelValue && event->type() == QEvent::MouseButtonPress) {
    DialogRequest r;
    r.kind = "input";
    r.caption = "Ввод напряжения";
    r.text = "Задайте пороговое напряжение в вольтах";
    r.value = std::to_string(UpDown->value());
    const DialogAnswer a = foundation::RunDialog(r);
    if (a.button == IDOK) SetVoltsText(a.value);
    return true;
  }
  return QGroupBox::eventFilter(watched, event);
}
