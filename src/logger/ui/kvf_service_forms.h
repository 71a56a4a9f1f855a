#pragma once
// The logger window's two companion windows: the production test guide
// "FormEzmTest" (a wiring picture per step, each step putting the logger
// into its test configuration) and the analog calibration window
// "Калибровка KVF" (the ADC codes read once a second, the zero and the
// divider of loops U1 and U2 found on the bench). Both are shown without
// waiting, one of each at a time, and free themselves when closed.

#include <QDialog>

#include <string>

#include "foundation/ui/ormix_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;

namespace logger_ui {

class TFormKvf;

class TFormEzmTest : public ormix_dialog {
 public:
  explicit TFormEzmTest(TFormKvf* owner);
  ~TFormEzmTest() override;

  // Shows step n (0 or above 6: 1) and applies its test preset.
  void ShowStep(int n);
  void ButtonNextClick() { ShowStep(step_ + 1 > 6 ? 1 : step_ + 1); }
  void ButtonBackClick() { ShowStep(step_ - 1 < 1 ? 1 : step_ - 1); }
  int Step() const { return step_; }
  // The picture file of a step.
  static std::string StepPicture(int n);

  QLabel* Panel1 = nullptr;
  QLabel* Image1 = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TFormKvf* kvf_;
  int step_ = 1;
};

class TFormKvfKalib : public ormix_dialog {
 public:
  explicit TFormKvfKalib(TFormKvf* owner);
  ~TFormKvfKalib() override;

  void SetReadState(bool on);
  void Timer1Timer();
  // "Ноль" and "Готово" of input 0 (U1) or 1 (U2).
  void SpeedButtonNullClick(int input);
  void SpeedButtonKClick(int input);
  int ReadCounter() const { return read_counter_; }

  QTabWidget* PageControl1 = nullptr;
  QLineEdit* Edit[2] = {};
  QPushButton* SpeedButtonNull[2] = {};
  QPushButton* SpeedButtonK[2] = {};
  QLabel* LabelAdc[2] = {};
  QLabel* LabelZero[2] = {};
  QLabel* LabelDiv[2] = {};
  QLabel* LabelValue[2] = {};
  QLabel* LabelSupply = nullptr;
  QLabel* LabelBatteryCaption = nullptr;
  QLabel* LabelBattery = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel[2] = {};
  QTimer* Timer1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The frame of the loop's analog input shows the zero and the divider.
  void ShowInFrame(int input);

  TFormKvf* kvf_;
  int read_counter_ = 0;
};

}  // namespace logger_ui
