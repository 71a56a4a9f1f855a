#pragma once
// TFramePorogLK: one input threshold of the lift controller in volts
// (1..95): a value label, an up-down and a bar that a press sets.

#include <QGroupBox>

#include <cstdint>
#include <string>

class QLabel;
class QSpinBox;

class TFramePorogLK : public QGroupBox {
  Q_OBJECT

 public:
  explicit TFramePorogLK(QWidget* parent);

  void SetByte(uint8_t stored);
  void SetVolts(int32_t volts);
  uint8_t GetByte() const;
  int32_t Volts() const;
  void UpdateView();
  // The label's input dialog's text: a whole number of volts 1..95 is set;
  // anything else is refused with a box that tells the range, and the
  // threshold stays. False when refused.
  bool SetVoltsText(const std::string& text);

  QLabel* LabelValue = nullptr;
  QSpinBox* UpDown = nullptr;
  QWidget* Bar = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
