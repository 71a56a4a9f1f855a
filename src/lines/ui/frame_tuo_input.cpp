/*
 * Lays out one input's row at fixed pixel positions, each label spanning the full height so that
 * the texts share one middle line; the dashes stand until the window writes values.
 */
#include "lines/ui/frame_tuo_input.h"

#include <QLabel>

namespace {
constexpr int kTuoInputWidth = 331;
constexpr int kTuoInputHeight = 29;

QLabel* TuoInputLabel(QWidget* parent, const char* name, const char* text, int x, int width) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(name);
  label->setGeometry(x, 0, width, kTuoInputHeight);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}
}  // namespace

TFrameTuoInput::TFrameTuoInput(QWidget* parent) : QFrame(parent) {
  setFixedSize(kTuoInputWidth, kTuoInputHeight);
  LabelNum = TuoInputLabel(this, "LabelNum", "1", 16, 18);
  Image = new QLabel(this);
  Image->setObjectName("Image");
  // The 21-pixel picture is centred in the row: (29 - 21) / 2 puts its top at 4.
  Image->setGeometry(36, (kTuoInputHeight - 21) / 2, 21, 21);
  Image->setAttribute(Qt::WA_TranslucentBackground);
  LabelValue = TuoInputLabel(this, "LabelValue", "------", 88, 54);
  LabelValue->setToolTip(QString::fromUtf8("Длительность нуля фазного сигнала"));
  // The last label takes the rest of the row, 331 - 144 = 187 pixels.
  LabelU = TuoInputLabel(this, "LabelU", "------", 144, kTuoInputWidth - 144);
  LabelU->setToolTip(QString::fromUtf8("Ориентировочное значение напряжения (очень не точно !)"));
}

TFrameTuoInput::~TFrameTuoInput() = default;
