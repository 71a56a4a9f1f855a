#pragma once
// "АОЗ-Р": the call and fire-alarm unit's test window -- the unit's state
// drawn over its picture, its LEDs and sounder driven from the boxes, the
// line voltage, the microphone test, the noise detector, the microphone
// gain and the line receive threshold.

#include <cstdint>

#include "lines/aozr_test.h"
#include "lines/ui/line_block_form.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

class TAozrTestForm : public TLineBlockForm {
 public:
  TAozrTestForm(QWidget* owner, uint8_t address);
  ~TAozrTestForm() override;

  void TimerTimer() override;
  void RunTestControlButtonClick();
  // A box clicked: its output switched over the unit's present outputs,
  // or refused with a box (and the box back) when the unit's status cannot
  // be read just before.
  void OutputClick(QCheckBox* box, lines::AozrTest::Output output, bool on);
  void MBoostClick();
  void PorogSOSClick(int item);
  lines::AozrTest& core() { return core_; }

  QCheckBox* CheckBox5 = nullptr;  // left LED
  QCheckBox* CheckBox6 = nullptr;  // right LED
  QCheckBox* CheckBox3 = nullptr;  // call LED
  QCheckBox* CheckBox4 = nullptr;  // sounder
  QFrame* Image1 = nullptr;        // the unit's picture
  QLabel* Shape4 = nullptr;        // left LED
  QLabel* Shape2 = nullptr;        // right LED
  QLabel* Shape5 = nullptr;        // call LED
  QLabel* Shape3 = nullptr;        // call button
  QLabel* Shape6 = nullptr;        // fire-alarm handle
  QLabel* ULabel = nullptr;
  QLabel* Image = nullptr;         // alarm icon
  QPushButton* RunTestControlButton = nullptr;
  QProgressBar* SignalPG = nullptr;
  QProgressBar* NoisePG = nullptr;
  QLabel* LsigT = nullptr;
  QLabel* LnoiseT = nullptr;
  QLabel* NOISE = nullptr;
  QProgressBar* BarNoise = nullptr;
  QLabel* LNoise = nullptr;
  QCheckBox* MBoost = nullptr;
  QButtonGroup* PorogSOS = nullptr;
  QRadioButton* PorogItem[3] = {};
  QPushButton* CancelButton = nullptr;

 private:
  void ShowStatus();
  void ShowReading(const lines::AozrReading& reading, QProgressBar* bar, QLabel* text);
  void SelectThreshold();

  lines::AozrTest core_;
};

extern TAozrTestForm* AozrTestForm;
