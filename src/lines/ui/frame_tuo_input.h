#pragma once
// One control input of the ТУО actuator block in its test window, 331 x 29
// pixels: the input's number (`LabelNum`), its lamp picture (`Image`), the
// zero duration of its phase signal (`LabelValue`) and the voltage
// estimated from it (`LabelU`). The window fills it; the frame has no
// behaviour of its own.

#include <QFrame>

class QLabel;

class TFrameTuoInput : public QFrame {
 public:
  explicit TFrameTuoInput(QWidget* parent = nullptr);
  ~TFrameTuoInput() override;

  QLabel* LabelNum = nullptr;
  QLabel* Image = nullptr;
  QLabel* LabelValue = nullptr;
  QLabel* LabelU = nullptr;
};
