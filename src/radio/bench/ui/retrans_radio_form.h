#pragma once
// "Настройка приемопередатчика": the radio settings of an older
// retransmitter (power, deviation, carrier divider, receiver bandwidth and
// gain); the headings of the settings the retransmitter had stored are lime.

#include <QDialog>

#include "radio/bench/retrans_radio.h"

class QLabel;
class QSpinBox;

class TRadioSetup : public QDialog {
 public:
  explicit TRadioSetup(QWidget* owner);

  void SetSettings(const radio::RetransRadioSettings& settings);
  // The settings as edited (the kept bytes as they were given).
  radio::RetransRadioSettings GetSettings() const;

  QLabel* LabelTrans;
  QLabel* LabelFr;
  QLabel* LabelRec;
  QSpinBox* TrackBarPower;
  QSpinBox* TrackBarDev;
  QSpinBox* UpDownF;
  QSpinBox* TrackBarBw;
  QSpinBox* TrackBarLNA;

 private:
  radio::RetransRadioSettings given_;
};
