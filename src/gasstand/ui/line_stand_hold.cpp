/*
 * Borrows the line at construction and hands it back through Release, with held_ marking whether
 * anything is owed.
 */
#include "gasstand/ui/line_stand_hold.h"

#include "link/controller_connection.h"
#include "services/current_connection.h"

namespace gasstand_ui {

// When no use can be begun, connection_ stays null, yet the retry question is still held off.
LineStandHold::LineStandHold(uint8_t address) {
  if (address == 0) return;
  held_ = true;
  retry_question_off_.Hold();
  if (CurrentConnection && CurrentConnection->BeginUse()) connection_ = CurrentConnection;
}

LineStandHold::~LineStandHold() { Release(); }

// After an explicit call the destructor's own finds held_ false and does nothing.
void LineStandHold::Release() {
  if (!held_) return;
  held_ = false;
  if (connection_) connection_->EndUse();
  connection_ = nullptr;
  retry_question_off_.Release();
}

}  // namespace gasstand_ui
