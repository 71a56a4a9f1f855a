#include "lines/ui/frame_tuo_input.h"

#include <QHBoxLayout>
#include <QLabel>

TFrameTuoInput::TFrameTuoInput(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  Number = new QLabel(this);
  Number->setObjectName("Number");
  Number->setMinimumWidth(16);
  Image = new QLabel(this);
  Image->setObjectName("Image");
  Image->setFixedSize(18, 18);
  LabelValue = new QLabel(QStringLiteral("---"), this);
  LabelValue->setObjectName("LabelValue");
  LabelValue->setMinimumWidth(40);
  LabelValue->setToolTip(QString::fromUtf8("Длительность нуля фазного сигнала"));
  LabelU = new QLabel(QStringLiteral("---"), this);
  LabelU->setObjectName("LabelU");
  LabelU->setMinimumWidth(220);
  LabelU->setToolTip(QString::fromUtf8("Ориентировочное значение напряжения (очень не точно !)"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->addWidget(Number);
  layout->addWidget(Image);
  layout->addWidget(LabelValue);
  layout->addWidget(LabelU, 1);
}

TFrameTuoInput::~TFrameTuoInput() = default;
