#pragma once
// "УО": the level-electrode block's test window -- four level electrodes
// and the common electrodes with their rods, the level states, the
// temperature, the production date and electronic serial number, the link
// lamp of the line bus.

#include <array>
#include <cstdint>

#include "lines/uo_test.h"
#include "lines/ui/line_block_form.h"

class QFrame;
class QGroupBox;
class QLabel;

class TUoTestForm : public TLineBlockForm {
 public:
  TUoTestForm(QWidget* owner, uint8_t address);
  ~TUoTestForm() override;

  void TimerTimer() override;
  // A double click on the serial label.
  void LabelSerNumDblClick();
  const lines::UoTest& core() const { return core_; }

  std::array<QLabel*, 6> e{};    // e1..e6
  std::array<QFrame*, 7> s{};    // s1..s7
  std::array<QLabel*, 4> u{};    // u1..u4
  QLabel* Tmpr = nullptr;
  QLabel* LabelDate = nullptr;
  QLabel* LabelSerNum = nullptr;
  QGroupBox* SerNumGroup = nullptr;
  QLabel* LinkLamp = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show();
  lines::UoTest core_;
};

// The global of the window's class while one is open.
extern TUoTestForm* UoTestForm;
