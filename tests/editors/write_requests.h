#pragma once
// Stands in for the main window in the editors' tests: counts the
// program-write requests posted to it while it lives.

#include <QEvent>
#include <QObject>

#include "foundation/window_message.h"
#include "services/main_window_requests.h"

namespace editorstest {

struct WriteRequests : QObject {
  WriteRequests() { services::SetMainWindow(this); }
  ~WriteRequests() override { services::SetMainWindow(nullptr); }
  bool event(QEvent* e) override {
    if (e->type() == TWindowMessageEvent::EventType() &&
        static_cast<TWindowMessageEvent*>(e)->Message() == kWriteProgramMessage) {
      ++count;
      return true;
    }
    return QObject::event(e);
  }
  int count = 0;
};

}  // namespace editorstest
