#pragma once
// Stands in for the main window in the editors' tests: counts the
// program-write requests posted to it (queued, as the main window's) while
// it lives.

#include <QEvent>
#include <QObject>

#include "foundation/window_message.h"
#include "services/main_window_services.h"

namespace editorstest {

struct WriteRequests : QObject, services::MainWindowServices {
  WriteRequests() { previous = services::InstallMainWindowServices(this); }
  ~WriteRequests() override { services::InstallMainWindowServices(previous); }
  bool RequestProgramWrite() override { return foundation::PostWindowMessage(this, kWriteProgramMessage, 0, 0); }
  bool event(QEvent* e) override {
    if (e->type() == TWindowMessageEvent::EventType() &&
        static_cast<TWindowMessageEvent*>(e)->Message() == kWriteProgramMessage) {
      ++count;
      return true;
    }
    return QObject::event(e);
  }
  int count = 0;
  services::MainWindowServices* previous = nullptr;
};

}  // namespace editorstest
