#pragma once
// "Концентратор температурных датчиков ЗСФ": the temperature hub's window
// -- accounting data, the eight inputs (state, LED, ADC code, temperature),
// the line voltage, the link quality, and the settings (temperature filter,
// input modes, line-receiver threshold). It has a taskbar button of its
// own.

#include <array>
#include <cstdint>

#include "lines/zsf_test.h"
#include "lines/ui/line_block_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

class TZSFTestForm : public TLineBlockForm {
 public:
  TZSFTestForm(QWidget* owner, uint8_t address);
  ~TZSFTestForm() override;

  void TimerTimer() override;
  void BTN_WR_MODEClick();
  const lines::ZsfTest& core() const { return core_; }

  std::array<QLabel*, 8> Vinp{};
  std::array<QLabel*, 8> inp{};
  std::array<QLabel*, 8> K{};
  std::array<QLabel*, 8> V{};
  std::array<QLabel*, 8> S{};
  std::array<QCheckBox*, 8> CB{};
  QLabel* L_UL = nullptr;
  QLabel* Pulse = nullptr;
  QProgressBar* CGauge1 = nullptr;
  QLabel* LSerNum = nullptr;
  QLabel* LabelDate = nullptr;
  QLabel* LabelSerNum = nullptr;
  QCheckBox* FLTR = nullptr;
  QLabel* StatusM = nullptr;
  QComboBox* CB_POROG = nullptr;
  QPushButton* BTN_WR_MODE = nullptr;
  // The hidden pictures.
  QPixmap Img_LED_off, Img_LED_on, Img_LED_W, Img_LED_KZ, Img_LED_E;

 private:
  void ShowLed(QLabel* image, lines::ZsfTest::Led led);
  void Show();
  // The filter, mode and threshold boxes as the window last read or wrote them.
  void ShowSettings();
  lines::ZsfTest core_;
};

extern TZSFTestForm* ZSFTestForm;
