#pragma once
// TFPomp: "Управление MK100/1100-2012", the fan of the gas flow bench:
// the three flow presets, stop, the maximum, random and changing values,
// the port and the maximum control, and the fan's speed from the period it
// reports. One window at most (`FPomp`), opened by the radio block
// workbench; it stays on top of the others.

#include <QWidget>

#include <memory>

#include "gasverify/fan_drive.h"

class COM;
class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

namespace gasverify_ui {

class TFPomp final : public QWidget {
 public:
  explicit TFPomp(QWidget* owner);
  ~TFPomp() override;

  void SpeedButtonQmaxClick();
  void SpeedButton02QmaxClick();
  void SpeedButtonQminClick();
  void SpeedButtonStopClick();
  void mMaxClick();
  void mRandomClick();
  void mVariableClick();
  void mFullMaxClick();
  void mComClick();
  void mMaxCtrlClick();
  // One 500 ms tick (the window's timer calls it).
  void TimerTick();

  gasverify::FanDrive& Drive() { return *drive_; }
  QTimer* Timer() const { return timer_; }

  QSpinBox* EditQ[3];  // "Qmax", "0.2 Qmax", "Qmin"
  QPushButton* ButtonStart[3];
  QLabel* Indicator[3];
  QPushButton* SpeedButtonStop;
  QProgressBar* ProgressBar1;
  QLabel* StatusBar1[3];

 protected:
  void closeEvent(class QCloseEvent* event) override;

 private:
  void StartPreset(int preset);
  void Send(uint8_t value);
  void ShowState();

  std::unique_ptr<COM> port_;
  std::unique_ptr<gasverify::FanDrive> drive_;
  QTimer* timer_;
};

extern TFPomp* FPomp;
// The one window, made on first use (the workbench its owner) and shown.
TFPomp* OpenFPomp(QWidget* owner);

}  // namespace gasverify_ui
