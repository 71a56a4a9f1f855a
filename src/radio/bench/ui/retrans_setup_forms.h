#pragma once
// "Настройка приемопередатчика  TRC105": a newer retransmitter's transmitter
// filter and power, its two further setting bytes and the PLL bytes of its
// carrier and wake-up frequencies; headings of what it had stored are lime.
// "Настройка ретранслятора ": the retransmitter's parameter block, EPROM
// 15..31 shown, 15..25 edited and returned with whether anything changed.

#include <QDialog>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "radio/bench/retrans_trc105.h"

class QLabel;
class QSpinBox;

class TRadioSetup_105 : public QDialog {
 public:
  explicit TRadioSetup_105(QWidget* owner);

  void SetSettings(const radio::Trc105Settings& settings);
  radio::Trc105Settings GetSettings() const;

  QLabel* LabelTrans;
  QLabel* LabelSet2;
  QLabel* LabelSet3;
  QLabel* LabelFr;
  QLabel* LabelWake;
  QSpinBox* TrackBarFilter;
  QSpinBox* TrackBarPower;
  QSpinBox* EditSet2;
  QSpinBox* EditSet3;
  std::array<QSpinBox*, 3> EditCarrier{};
  std::array<QSpinBox*, 3> EditWake{};

 private:
  radio::Trc105Settings given_;
};

class TRetransParams : public QDialog {
 public:
  explicit TRetransParams(QWidget* owner);

  // The 17 bytes of EPROM 15..31 (fewer: the rest 0xFF).
  void SetBytes(std::span<const uint8_t> bytes);
  // The 11 bytes for 15..25.
  std::vector<uint8_t> GetBytes() const;
  bool Changed() const;

  std::array<QSpinBox*, radio::kRetransParamsRead> EditBytes{};

 private:
  std::array<uint8_t, radio::kRetransParamsRead> given_{};
};
