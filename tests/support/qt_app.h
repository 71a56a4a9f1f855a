#pragma once
// GUI tests share one QApplication per test program (offscreen platform).

class QApplication;

namespace testsupport {

// Creates the program's QApplication on first use and returns it.
QApplication& EnsureApp();

}  // namespace testsupport
