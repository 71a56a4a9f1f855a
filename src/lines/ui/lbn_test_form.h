#pragma once
// "ЛБН": the test and set-up window of the ЛБН blocks of the thirties --
// raw and masked inputs (a click on a mask picture steps that input's
// mask), the channel readings in the unit chosen, the line voltage, the
// smoke threshold DXX, the block type, the LEDs, the buzzer, the smoke-loop
// reset, temperature and lid.

#include <array>
#include <cstdint>

#include <QPixmap>

#include "lines/lbn_test.h"
#include "lines/ui/line_block_form.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

class TLbnTestForm : public TLineBlockForm {
 public:
  TLbnTestForm(QWidget* owner, uint8_t address);
  ~TLbnTestForm() override;

  void TimerTimer() override;
  void MClick(int tag);
  void TrackBarChange();
  void Calc_DXXClick();
  void KEY_SET_DXXClick();
  lines::LbnTest& core() { return core_; }

  std::array<QPixmap, 4> Image;  // Image0..Image3: the two-bit states
  std::array<QLabel*, 9> K{};    // the raw inputs
  std::array<QPushButton*, 9> M{};  // the masks (tag 1..9)
  std::array<QLabel*, 9> L{};    // the triggers after masking
  QLabel* LP = nullptr;
  QLabel* LL = nullptr;
  QLabel* BUZZ = nullptr;
  QCheckBox* C1 = nullptr;  // buzzer
  QCheckBox* C2 = nullptr;  // right LED
  QCheckBox* C3 = nullptr;  // left LED
  QSlider* TrackBar = nullptr;
  QGroupBox* TypeGroup = nullptr;
  QRadioButton* ID_36 = nullptr;
  QRadioButton* ID_37 = nullptr;
  QRadioButton* ID_38 = nullptr;
  QGroupBox* UnitGroup = nullptr;
  std::array<QRadioButton*, 4> UnitRadio{};
  QGroupBox* ChannelGroup = nullptr;
  std::array<QLabel*, lines::LbnTest::kChannels> Channel{};
  QGroupBox* DxxGroup = nullptr;
  QLabel* ADC_DXX = nullptr;
  QLineEdit* Ed_DXX = nullptr;
  QPushButton* Calc_DXX = nullptr;
  QPushButton* KEY_SET_DXX = nullptr;
  QPushButton* Button1 = nullptr;  // "Сброс"
  QGroupBox* SmokeGroup = nullptr;
  QLabel* TempLabel = nullptr;
  QLabel* TamperLabel = nullptr;
  QLabel* ULabel = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  void ShowIdentity();
  void ShowImages(const std::array<int, 9>& states, bool masks);

  lines::LbnTest core_;
};

extern TLbnTestForm* LbnTestForm;
