#pragma once
// "Тест блока ЛБН-С": the ЛБН-С block's test and adjustment window -- the
// loops' states and modes, supply, temperature and lid on "Состояние"; the
// block's Touch Memory key table, LED 2 and the key reader on "Ключи ТМ";
// the adjustment checks of a newly made block with their test lamps, the
// readings, the alarm settings and the serial number on "Наладка". Its
// exchanges go through the window core's worker thread while the window
// keeps processing its messages.

#include <array>
#include <cstdint>
#include <functional>

#include "devkit/ui/poll_window.h"
#include "multiline/lbns_test.h"

class QButtonGroup;
class QCheckBox;
class QListWidget;
class QProgressBar;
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
  // The key page's handlers and its view of the core's list.
  void ButtonADDClick();
  void ButtonDelClick();
  void ListKeyDblClick();
  void ButtonSaveClick();
  void Button1Click();
  void ShowKeys();
  multiline::LbnsTest& core() { return core_; }
  // The speaker's tone (frequency in Hz, length in ms): the adjustment
  // verdict sounds 1000, 2000 and 3000 Hz when every test lamp is lime.
  std::function<void(int, int)> Beep;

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
  // "Режим питания шлейфов" (hidden): 0 "Постоянный", 1 "Переменный".
  QButtonGroup* ModePower = nullptr;
  QComboBox* MODE_TM1 = nullptr;
  QLabel *LabelSerNum = nullptr, *LabelDate = nullptr, *Led_SerNum = nullptr;
  // "Ключи ТМ".
  QListWidget* ListKey = nullptr;
  QPushButton *ButtonADD = nullptr, *ButtonDel = nullptr, *ButtonSave = nullptr, *Button1 = nullptr;
  QButtonGroup* ModeLED2 = nullptr;
  QLabel *KEY = nullptr, *NumKey = nullptr, *L_PRG = nullptr;
  QProgressBar* PRG_TAB = nullptr;

 protected:
  void Tick() override { Timer1Timer(); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* MakeKeyPage();

  multiline::LbnsTest core_;
};

extern TTestLbns* TestLbns;
