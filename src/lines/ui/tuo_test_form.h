#pragma once
// "ТУО": the actuator block's test window -- the control inputs (lamp,
// zero duration, estimated voltage), the relay buttons, temperature, line
// and mains voltages, link quality with its pulse lamp, the serial number,
// production date and electronic number, and (after Shift+Ctrl+S) the two
// "Записать" buttons. The layout is tuo_test_form.ui. It has a taskbar
// button of its own.

#include <QPixmap>

#include <array>
#include <cstdint>
#include <memory>

#include "lines/tuo_test.h"
#include "lines/ui/line_block_form.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TFrameTuoInput;

namespace Ui {
class TTuoTestForm;
}

class TTuoTestForm : public TLineBlockForm {
 public:
  TTuoTestForm(QWidget* owner, uint8_t address);
  ~TTuoTestForm() override;

  void TimerTimer() override;
  void RelayClick(int index);
  void SpeedButtonWrSnClick();
  void SpeedButtonESerNumClick();
  const lines::TuoTest& core() const { return core_; }

  std::array<TFrameTuoInput*, 8> FrameTuoInput{};
  std::array<QPushButton*, 8> Relay{};
  QGroupBox* GroupBoxTemperature = nullptr;
  QLabel* LabelTemperature = nullptr;
  QLabel* L_UL = nullptr;
  QLabel* L_UI = nullptr;
  QProgressBar* CGauge1 = nullptr;
  QLabel* Pulse = nullptr;
  QLabel* LSerNum = nullptr;
  QLabel* LabelDate = nullptr;
  QLabel* LabelESerNum = nullptr;
  QPushButton* SpeedButtonWrSn = nullptr;
  QPushButton* SpeedButtonESerNum = nullptr;
  QPushButton* BtnClose = nullptr;
  // The hidden lamp pictures every lamp takes its picture from.
  QPixmap Img_LED_on, Img_LED_off;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowLamp(QLabel* label, bool on);
  void ShowRelay(int index);
  void Show();

  std::unique_ptr<Ui::TTuoTestForm> ui_;
  lines::TuoTest core_;
};

extern TTuoTestForm* TuoTestForm;
