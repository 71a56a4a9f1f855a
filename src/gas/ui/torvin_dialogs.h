#pragma once
// The settings dialogs of a ТОРВИН-Д sensor, opened by the sensors window
// when the values of their registers have been read: the error indication
// of the red light (register 13), the measurement periods (1026..1028) and
// the reading corrections (1029..1031). On OK each queues the writes of
// the values the operator changed; Cancel queues nothing.

#include <QDialog>

#include <array>
#include <cstdint>

#include "gas/torvin_registers.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace gas_ui {

class TFormTorvinDErr : public QDialog {
 public:
  TFormTorvinDErr(QWidget* owner, int slave, uint16_t value);
  // Register 13 with the bits the operator changed (of bits 0..3, the
  // check boxes) over the register as the sensor holds it when the write
  // goes (read again just before; nothing is written if that read fails).
  void QueueChanges(gas::TORVIND_TASK_LIST& tasks) const;
  // The register as shown: bits 0..3 from the check boxes, bits 4..15 as
  // read when the dialog opened.
  uint16_t NewValue() const;
  // The bits the operator changed.
  uint16_t ChangedBits() const { return static_cast<uint16_t>((NewValue() ^ value_) & 0x000Fu); }
  std::array<QCheckBox*, 4> bits{};

 private:
  int slave_;
  uint16_t value_;
};

class TFormTorvinDInterval : public QDialog {
 public:
  TFormTorvinDInterval(QWidget* owner, int slave, const std::array<uint16_t, 3>& periods);
  // The periods typed (seconds, ',' or '.'), x 20 and cut toward zero, of
  // the registers whose value changed. A text that is no number of
  // 0..3276.75 s is refused with its range and nothing is queued.
  bool QueueChanges(gas::TORVIND_TASK_LIST& tasks) const;
  QLineEdit* EditT = nullptr;
  QLineEdit* EditP = nullptr;
  QLineEdit* EditH = nullptr;
  // Queues the changes into the target; a refused text keeps it open.
  void accept() override;

 private:
  int slave_;
  std::array<uint16_t, 3> periods_;
  mutable gas::TORVIND_TASK_LIST* target_ = nullptr;

 public:
  // Where accept() queues the writes.
  void SetTarget(gas::TORVIND_TASK_LIST* tasks) { target_ = tasks; }
};

class TFormTorvinDCorr : public QDialog {
 public:
  TFormTorvinDCorr(QWidget* owner, int slave, const std::array<int16_t, 3>& corrections);
  // The positions that differ from the values read.
  void QueueChanges(gas::TORVIND_TASK_LIST& tasks) const;
  QLineEdit* EditT = nullptr;
  QLineEdit* EditBar = nullptr;
  QLineEdit* EditHum = nullptr;
  QSpinBox* UpDownT = nullptr;
  QSpinBox* UpDownBar = nullptr;
  QSpinBox* UpDownHum = nullptr;

 private:
  int slave_;
  std::array<int16_t, 3> corrections_;
};

}  // namespace gas_ui
