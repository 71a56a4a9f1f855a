#pragma once
// "Тест ТУО-Р": the relay unit's test window -- the inputs, the relays
// with their switch buttons and pictures, the lid, the temperature, the
// line voltage, the serial number and the link quality gauge; a status
// bar of three panels.

#include <array>
#include <cstdint>

#include "devkit/ui/poll_window.h"
#include "multiline/tuor_test.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TTestTuor : public devkit::TPollWindow {
 public:
  TTestTuor(QWidget* owner, uint8_t address);
  ~TTestTuor() override;

  void Timer1Timer();
  void Rele_ButClick(int relay);
  multiline::TuorTest& core() { return core_; }

  QTimer* Timer1 = nullptr;
  QStatusBar* StatusBar = nullptr;
  std::array<QLabel*, 4> IN{};
  std::array<QPushButton*, 4> Rele_But{};
  std::array<QLabel*, 4> Image_Rele{};
  QLabel* Rele_On_Image = nullptr;
  QLabel* Rele_Off_Image = nullptr;
  QLabel* Uipl = nullptr;
  QLabel* TAMP = nullptr;
  QLabel* TEMPER = nullptr;
  QLineEdit* SN = nullptr;
  QProgressBar* CGauge1 = nullptr;

 protected:
  void Tick() override { Timer1Timer(); }

 private:
  void ShowRelays();
  void ShowPanels();

  multiline::TuorTest core_;
};

extern TTestTuor* TestTuor;
