#pragma once
// What a test stand's window on a controller's line holds while it is open:
// a use of the current connection (its busy marker on, so no other window's
// poll runs between the stand's commands, and a serial port open; the
// commands the window runs meanwhile nest inside it and leave both as they
// are) and the retry question off (an exhausted exchange fails quietly
// instead of asking). Address 0 is no device: nothing is taken. Release
// gives both back once; the destructor releases what is still held.

#include <cstdint>

#include "link/controller_connection.h"

namespace gasstand_ui {

class LineStandHold {
 public:
  explicit LineStandHold(uint8_t address);
  ~LineStandHold();
  LineStandHold(const LineStandHold&) = delete;
  LineStandHold& operator=(const LineStandHold&) = delete;

  void Release();

 private:
  // The connection whose use was begun: only that one's use is ended.
  TZVDConnection* connection_ = nullptr;
  bool held_ = false;
  // The retry question, off while the stand holds the line.
  RetryQuestionOff retry_question_off_{false};
};

}  // namespace gasstand_ui
