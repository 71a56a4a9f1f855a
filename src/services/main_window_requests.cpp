#include "services/main_window_requests.h"

#include <QObject>
#include <QPointer>

#include "foundation/window_message.h"

namespace {

// A guarded pointer: a request posted after the main window is gone finds
// nothing rather than a dangling object.
QPointer<QObject>& Registered() {
  static QPointer<QObject> window;
  return window;
}

}  // namespace

void services::SetMainWindow(QObject* window) { Registered() = window; }

QObject* services::MainWindow() { return Registered().data(); }

bool services::PostProgramWriteRequest() {
  return foundation::PostWindowMessage(MainWindow(), kWriteProgramMessage, 0, 0);
}
