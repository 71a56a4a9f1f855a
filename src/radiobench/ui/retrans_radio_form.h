#pragma once
// "Настройка приемопередатчика": the TRC101 radio settings of a radio
// device (an older retransmitter, a meter tile's block): output power and
// deviation of the transmitter, bandwidth and LNA gain of the receiver and
// the carrier divider, as their register bytes; the section titles of the
// settings the device had stored are lime; two profile buttons.

#include <QDialog>

#include <cstdint>

#include "radio/bench/retrans_radio.h"

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class TFrameFr;

class TRadioSetup : public QDialog {
 public:
  explicit TRadioSetup(QWidget* owner);

  void SetSettings(const radio::RetransRadioSettings& settings);
  // The settings as edited (the kept bytes as they were given).
  radio::RetransRadioSettings GetSettings() const;

  // The register bytes.
  void SetPowerDeviation(uint8_t tx);
  uint8_t GetPowerDeviation() const;
  void SetBandwidthLna(uint8_t rx);
  // Also kept as ReceiverByte.
  uint8_t GetBandwidthLna();
  void SetFrequencyDivider(int divider);
  int GetFrequencyDivider() const;
  uint8_t ReceiverByte = 0;

  QLabel* LabelTrans;
  QLabel* LabelFr;
  QLabel* LabelRec;
  QSlider* TrackBarPower;
  QSlider* TrackBarDev;
  TFrameFr* FrameFreq;  // the divider, 97..3902
  QSpinBox* UpDownF;    // the frame's
  QSlider* TrackBarBw;
  QSlider* TrackBarLNA;
  QLabel* LabelPowerValue;
  QLabel* LabelDevValue;
  QLabel* LabelFValue;
  QLabel* LabelBwValue;
  QLabel* LabelLNAValue;
  QPushButton* ButtonDefault;
  QPushButton* ButtonNarrow;

 private:
  void ShowValues();

  radio::RetransRadioSettings given_;
};

// A section title of the transceiver dialogs: lime when the device had its
// values stored (read back correctly), else white.
void RetransSetupLit(QLabel* label, bool lit);
