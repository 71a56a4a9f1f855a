#pragma once
// "ЗОД-В": the video emergency-call block's setup and diagnostics window --
// the call button, case sensor, +12 V and optical-contact lamps, the
// temperature and uptime, the +12 V and recorder-contact buttons, the sound
// phrase and self test, and the loudspeaker volume (up-down, track bar and
// percentage). Two status panels: the poll counts and the latest message.
// The layout is zodv_setup_form.ui. It has a taskbar button of its own.

#include <array>
#include <cstdint>
#include <memory>

#include "devkit/ui/poll_window.h"
#include "lines/zodv_setup.h"

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace Ui {
class TZodvSetupForm;
}

class TZodvSetupForm : public devkit::TPollWindow {
 public:
  TZodvSetupForm(QWidget* owner, uint8_t address);
  ~TZodvSetupForm() override;

  void TimerTimer();
  void EditVolumeChange();
  lines::ZodvSetup& core() { return core_; }

  QTimer* Timer = nullptr;
  QStatusBar* StatusBar = nullptr;
  // The lamps in the core's order (lines::ZodvSetup::Lamp).
  std::array<QLabel*, lines::ZodvSetup::kLamps> Lamp{};
  QLabel* LabelTemperature = nullptr;
  QLabel* LabelUptime = nullptr;
  QLabel* LabelPercent = nullptr;
  QSpinBox* EditVolume = nullptr;
  QSlider* TrackBarVolume = nullptr;
  QPushButton* BtnPowerOn = nullptr;
  QPushButton* BtnPowerOff = nullptr;
  QPushButton* BtnContactClose = nullptr;
  QPushButton* BtnContactOpen = nullptr;
  QPushButton* BtnSelfTest = nullptr;
  QPushButton* BtnPhrase = nullptr;
  QPushButton* BtnClose = nullptr;

 protected:
  void Tick() final { TimerTimer(); }
  void FormClose() override;

 private:
  void ShowMessage();
  void ShowVolume();

  std::unique_ptr<Ui::TZodvSetupForm> ui_;
  lines::ZodvSetup core_;
};

extern TZodvSetupForm* ZodvSetupForm;
