#pragma once
// TFrameFr: the carrier frequency of a 433 MHz transceiver entered as its
// divider, with an up-down and a track bar that always show the same
// divider (97..3902), the frequency in MHz beside them and a button that
// sets the standard frequency (1568, 433.920 MHz).

#include <QGroupBox>

#include <cstdint>

class QLabel;
class QSlider;
class QSpinBox;
class QToolButton;

class TFrameFr final : public QGroupBox {
  Q_OBJECT
 public:
  explicit TFrameFr(QWidget* parent);

  // The value taken as unsigned and kept within 97..3902.
  void SetDivider(uint16_t value);
  uint16_t GetDivider() const;

  void UpDownFClick();
  void TrackBarFChange();
  void SpeedButtonFrClick();

  QLabel* LabelF;
  QToolButton* SpeedButtonFr;
  QSpinBox* UpDownF;
  QSlider* TrackBarF;

 signals:
  // The divider changed (by the operator or by SetDivider).
  void DividerChanged(uint16_t divider);

 private:
  void UpdateLabel();
  bool syncing_ = false;
};
