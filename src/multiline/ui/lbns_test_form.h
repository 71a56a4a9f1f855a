#pragma once
// "Тест блока ЛБН-С": the ЛБН-С block's test and adjustment window -- the
// loops' states and modes, supply, temperature and lid on "Состояние"; the
// adjustment checks of a newly made block with their test lamps, the
// readings, the alarm settings and the serial number on "Наладка". Its
// exchanges go through the window core's worker thread while the window
// keeps processing its messages.

#include <array>
#include <cstdint>

#include "devkit/ui/poll_window.h"
#include "multiline/lbns_test.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TTestLbns : public devkit::TPollWindow {
 public:
  TTestLbns(QWidget* owner, uint8_t address);
  ~TTestLbns() override;

  void Timer1Timer();
  void ShowCore();
  multiline::LbnsTest& core() { return core_; }

  QTabWidget* PageControl1 = nullptr;
  QLabel *LabelVoltage = nullptr, *LabelTemp = nullptr, *LabelLid = nullptr;
  std::array<QLabel*, 8> LabelChState{};
  std::array<QComboBox*, 8> ComboChMode{};
  QLabel *ULINE = nullptr, *TMPR = nullptr, *TAMP = nullptr, *LAST_KEY = nullptr, *UREF = nullptr;
  std::array<QLabel*, 8> K{}, TK{}, a{}, m{};
  std::array<QComboBox*, 8> ComboChMode2{};
  std::array<QLabel*, 8> LedSh{}, LedKz{};
  // Led_U, Led_T, Led_Open, Led_Key, Led_Uref.
  std::array<QLabel*, 5> Leds{};
  QPushButton* RES = nullptr;
  QCheckBox *Atmpr = nullptr, *Atamper = nullptr;
  QRadioButton *TamperOptic = nullptr, *TamperMechanic = nullptr;
  QComboBox* MODE_TM1 = nullptr;
  QLabel *LabelSerNum = nullptr, *LabelDate = nullptr, *Led_SerNum = nullptr;

 protected:
  void Tick() override { Timer1Timer(); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  multiline::LbnsTest core_;
};

extern TTestLbns* TestLbns;
