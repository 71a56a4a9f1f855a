#pragma once
// The controller held for a line action: the connection in use and the
// controller's own line poll off while the object lives; the poll goes back
// on (when it was on) and the connection is released however the action
// ends.

#include <cstdint>

#include "link/controller_connection.h"

namespace link_layer {

class LineHold {
 public:
  explicit LineHold(TZVDConnection& connection) : connection_(connection) {
    connection_.BeginUse();
    polling_was_on_ = connection_.SetPolling(false);
  }
  ~LineHold() {
    if (polling_was_on_) connection_.SetPolling(true);
    connection_.EndUse();
  }
  LineHold(const LineHold&) = delete;
  LineHold& operator=(const LineHold&) = delete;

 private:
  TZVDConnection& connection_;
  int32_t polling_was_on_ = 0;
};

}  // namespace link_layer
