#pragma once
// "ЗОД": the emergency-call block's test window -- the block's state lamps
// and line voltage, the controller's line voltage and current, the
// microphone test with its bars, the "wait for an answer" phrase, the link
// quality bar, and the choice groups (volume, receiver sensitivity, video
// power, relay, key-input mode) whose picks the next poll sends; the
// extended model's key reader. The layout is zod_test_form.ui. It keeps its
// design placement and has a taskbar button of its own.

#include <array>
#include <cstdint>
#include <memory>

#include "lines/ui/line_block_form.h"
#include "lines/zod_test.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class TZodTestForm;
}

class TZodTestForm : public TLineBlockForm {
 public:
  TZodTestForm(QWidget* owner, uint8_t address);
  ~TZodTestForm() override;

  void TimerTimer() override;
  void BtnTestClick();
  void BtnPhraseClick();
  lines::ZodTest& core() { return core_; }

  // The lamps in the core's order (lines::ZodTest::Lamp).
  std::array<QLabel*, lines::ZodTest::kLamps> Lamp{};
  QLabel* LabelU = nullptr;
  QLabel* LabelFnvU = nullptr;
  QLabel* LabelFnvI = nullptr;
  QLabel* LabelSignal = nullptr;
  QLabel* LabelNoise = nullptr;
  QLabel* LabelKey = nullptr;
  QLabel* LabelKeyTime = nullptr;
  QProgressBar* ProgressBarSignal = nullptr;
  QProgressBar* ProgressBarNoise = nullptr;
  QProgressBar* ProgressBarQuality = nullptr;
  QPushButton* BtnTest = nullptr;
  QPushButton* BtnPhrase = nullptr;
  QGroupBox* RadioGroupSensitivity = nullptr;
  QGroupBox* RadioGroupVolume = nullptr;
  QGroupBox* RadioGroupVideo = nullptr;
  QGroupBox* RadioGroupRelay = nullptr;
  QGroupBox* RadioGroupMode = nullptr;
  QGroupBox* RadioGroupLed = nullptr;
  QGroupBox* GroupBoxExtra = nullptr;
  QGroupBox* GroupBoxKeys = nullptr;
  // The radio buttons of each choice group, by item.
  QButtonGroup* Sensitivity = nullptr;
  QButtonGroup* Volume = nullptr;
  QButtonGroup* Video = nullptr;
  QButtonGroup* Relay = nullptr;
  QButtonGroup* Mode = nullptr;

 protected:
  void LoadPlacement() override {}
  void SavePlacement() const override {}

 private:
  void ShowChoices();
  void ShowPoll();
  void ShowMicrophone();

  std::unique_ptr<Ui::TZodTestForm> ui_;
  lines::ZodTest core_;
};

extern TZodTestForm* ZodTestForm;
