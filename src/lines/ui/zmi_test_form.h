#pragma once
// "ЗМИ": the panel block's test window -- the panel with its seven button
// marks (lime while pressed), seven round lamps that blink as the block's
// lamps should, the buzzer button and its mode, and the temperature. A
// mouse press on a lamp (or the buzzer button) steps its mode; the next
// poll writes it. The layout is zmi_test_form.ui.

#include <array>
#include <cstdint>
#include <memory>

#include "lines/zmi_test.h"
#include "lines/ui/line_block_form.h"

class QLabel;
class QPushButton;
class QTimer;

namespace Ui {
class TZMITestForm;
}

class TZMITestForm : public TLineBlockForm {
 public:
  TZMITestForm(QWidget* owner, uint8_t address);
  ~TZMITestForm() override;

  void TimerTimer() override;
  void DisplayTimerTimer();
  void LampMouseDown(int index);
  void BtnBuzzerClick();
  const lines::ZmiTest& core() const { return core_; }

  std::array<QLabel*, 7> Lamp{};
  std::array<QLabel*, 7> Button{};
  QLabel* LabelTemperature = nullptr;
  QLabel* LabelBuzzer = nullptr;
  QPushButton* BtnBuzzer = nullptr;
  QPushButton* BtnClose = nullptr;
  // The display timer (50 ms, running from creation).
  QTimer* DisplayTimer = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowPoll();
  void ShowLamps();

  std::unique_ptr<Ui::TZMITestForm> ui_;
  lines::ZmiTest core_;
};

extern TZMITestForm* ZMITestForm;
