#pragma once
// "Настройка приемопередатчика  TRC105": a newer retransmitter's transmitter
// filter and power, receiver filters, IF gain and deviation, and its
// carrier and wake-up channels from the TRC105 channel table; headings of
// what it had stored are lime.
// "Настройка ретранслятора ": the retransmitter's set-up block, EPROM
// 15..31: four mode flags, the radio password with its check byte and the
// network number edited, the main retransmitter and zone shown; 15..25
// returned with whether anything changed.

#include <QDialog>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "radio/bench/retrans_trc105.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;

class TRadioSetup_105 : public QDialog {
 public:
  explicit TRadioSetup_105(QWidget* owner);

  // The settings as read (channels whose registers are not in the table
  // show the standard ones) and as edited.
  void SetSettings(const radio::Trc105Settings& settings);
  radio::Trc105Settings GetSettings() const;

  void SetTxControl(uint8_t tx);
  uint8_t GetTxControl() const;
  void SetFilters(uint8_t filters);
  uint8_t GetFilters() const;
  void SetGainDeviation(uint8_t byte);
  uint8_t GetGainDeviation() const;
  // The first channel of the table with these registers (-1: none).
  static int FindChannel(int r, int p, int s);
  // 'R', 'P' or 'S' of the carrier channel (false) or the wake-up one.
  uint8_t ChannelRegister(bool wake, char letter) const;
  void SpeedButtonFrClick();
  void SpeedButtonWUClick();

  QLabel* LabelTrans;
  QLabel* LabelSet2;
  QLabel* LabelSet3;
  QLabel* LabelFr;
  QLabel* LabelWake;
  QSlider* TrackBarPower;
  QSlider* TrackBarTxFilt;
  QSlider* TrackBarDev;
  QSlider* TrackBarGain;
  QSlider* TrackBarRc;
  QSlider* TrackBarBw;
  QSlider* TrackBarF;
  QSlider* TrackBarWU;
  QSpinBox* UpDownF;
  QSpinBox* UpDownWU;
  QLabel* LabelPowerValue;
  QLabel* LabelTxFiltValue;
  QLabel* LabelDevValue;
  QLabel* LabelGainValue;
  QLabel* LabelRcValue;
  QLabel* LabelBwValue;
  QLabel* LabelFValue;
  QLabel* LabelWUValue;

 private:
  void ShowValue();

  radio::Trc105Settings given_;
};

inline constexpr const char* kRetransDefaultPassword = "58302947";

class TRetransParams : public QDialog {
 public:
  explicit TRetransParams(QWidget* owner);

  // The 17 bytes of EPROM 15..31 (fewer: the rest 0xFF).
  void SetParams(std::span<const uint8_t> bytes);
  // Bytes 0..10 for EPROM 15..25; true when anything changed.
  bool GetParams(std::span<uint8_t, radio::kRetransParamsWritten> out) const;
  // The stored password and whether its check byte holds; the default
  // "58302947" when it does not.
  std::pair<std::string, bool> PasswordText() const;
  static uint8_t PasswordSum(std::span<const uint8_t> bytes);
  // "Записать": a new password must have 8 characters.
  void ButtonOkClick();
  // The workbench's calls.
  void SetBytes(std::span<const uint8_t> bytes);
  std::vector<uint8_t> GetBytes() const;
  bool Changed() const;

  std::array<uint8_t, radio::kRetransParamsRead> StoredParams{};
  QCheckBox* CheckBoxDebug;
  QCheckBox* CheckBoxTerminal;
  QCheckBox* CheckBoxStoreRetr;
  QCheckBox* CheckBoxTampers;
  QLabel* LabelMainRetr;
  QLabel* LabelZona;
  QLineEdit* EditPass;
  QSpinBox* UpDownMasterNum;
};
