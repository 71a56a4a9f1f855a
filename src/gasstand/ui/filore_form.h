#pragma once
// The Filore test installation window: identifies the model once, then
// shows the installation's state, test counter, test time and readings
// every second (block command 43 of the FNV-M controllers).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "devkit/ui/poll_window.h"
#include "gasstand/ui/line_stand_hold.h"

class QLabel;
class QPushButton;

namespace gasstand_ui {

class TFormFilore : public devkit::TPollWindow {
 public:
  TFormFilore(QWidget* owner, uint8_t address);
  ~TFormFilore() override;

  // One poll of the state block.
  void Timer1Timer();
  std::optional<uint8_t> Model() const { return model_; }

  QLabel* L_STATE = nullptr;
  QLabel* L_QT = nullptr;
  QLabel* L_Time = nullptr;
  QLabel* L_Len = nullptr;
  // T1, T2, T3, I1, T4, T5, T6, I2, I3.
  std::array<QLabel*, 9> Readings{};
  QPushButton* BNT = nullptr;

 protected:
  void Tick() override { Timer1Timer(); }
  void FormClose() override;

 private:
  uint8_t address_;
  // The line held while the window is open (busy, retry question off);
  // taken before the identification.
  LineStandHold hold_;
  std::optional<uint8_t> model_;
};

// Joins the program: the line search's test window of the installation.
void RegisterFilore();

}  // namespace gasstand_ui
