#include "gasstand/ui/line_stand_hold.h"

#include "link/controller_connection.h"
#include "services/current_connection.h"

namespace gasstand_ui {

LineStandHold::LineStandHold(uint8_t address) {
  if (address == 0) return;
  held_ = true;
  saved_retry_question_ = AskOnRetryExhausted;
  AskOnRetryExhausted = 0;
  connection_ = CurrentConnection;
  if (connection_) connection_->BeginUse();
}

LineStandHold::~LineStandHold() { Release(); }

void LineStandHold::Release() {
  if (!held_) return;
  held_ = false;
  if (connection_) connection_->EndUse();
  AskOnRetryExhausted = saved_retry_question_;
}

}  // namespace gasstand_ui
