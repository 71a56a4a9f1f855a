#pragma once
// Requests that windows of any subsystem post to the main window, in place
// of PostMessage to its handle. The shell registers its main window at
// start-up; without one (tests of a single window, command-line tools) a
// request goes nowhere and the call says so.

#include <cstdint>

class QObject;

// WM_USER+101: compile the site's "object.src" and write the program into
// the controller. Posted by the program editor and the program generator
// after they saved a changed program; both parameters 0.
inline constexpr uint32_t kWriteProgramMessage = 0x0400 + 101;

namespace services {

// The window that receives the requests (nullptr removes it).
void SetMainWindow(QObject* window);
QObject* MainWindow();

// Queues kWriteProgramMessage for the main window and returns at once; false
// when no main window is registered.
bool PostProgramWriteRequest();

}  // namespace services
