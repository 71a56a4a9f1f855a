#pragma once
// Window tests: the picture of a window or widget, saved where the test
// wants one for a person to look at.

#include <string>

class QWidget;

namespace testsupport {

// Saves the widget's picture as <build folder>/<name>.png (artifact_png.h);
// its path, "" when it could not be saved. A shown widget is first checked
// for texts wider than their room (TextFaults, layout_check.h): each one
// found fails the test.
std::string Screenshot(QWidget& widget, const std::string& name);

}  // namespace testsupport
