#pragma once
// The electrical safety stand window ("Стенд электробезопасности"): each
// showing identifies the stand once and puts its model and line address
// into the caption. No controls and no further exchange.

#include <cstdint>

#include "devkit/ui/poll_window.h"
#include "gasstand/ui/line_stand_hold.h"

namespace gasstand_ui {

class TFormVOrorad : public devkit::TPollWindow {
 public:
  TFormVOrorad(QWidget* owner, uint8_t address);
  ~TFormVOrorad() override;

  // The identification of a showing.
  void FormShow();

 protected:
  void Tick() override {}
  void FormClose() override;
  void showEvent(QShowEvent* event) override;

 private:
  uint8_t address_;
  LineStandHold hold_;
};

// Joins the program: the line search's test window of the stand.
void RegisterSafetyStand();

}  // namespace gasstand_ui
