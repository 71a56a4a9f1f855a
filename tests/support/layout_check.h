#pragma once
// The layout of a shown window as a person sees it: what makes a window
// unusable although every control is there. CheckLayout finds
// - two visible sibling widgets that overlap,
// - a visible widget that lies (partly) outside its parent,
// - a table column narrower than its head text (the horizontal header, or
//   for a grid that hides its header the fixed row 0 that carries its head),
// - a label, button or status message whose text does not fit (cut or
//   elided with "…"),
// - a caption, label or button text too close in colour to what is
//   behind it (white on light grey),
// - a caption with empty brackets "[]".
// Children of a scrolled viewport may lie outside it; Qt's own composite
// controls (spin boxes, combo boxes, headers, scroll bars) are not looked
// into.

#include <gtest/gtest.h>

#include <string>
#include <vector>

class QWidget;

namespace testsupport {

// Shows the window and runs the event loop until its layouts, deferred
// column widths and first paint are done.
void ShowLaidOut(QWidget* window);

// Each fault found, one line each naming the widgets (object name and
// class); empty when the window is drawn usable.
std::vector<std::string> LayoutFaults(QWidget* window);

// LayoutFaults as an assertion: EXPECT_TRUE(testsupport::CheckLayout(w)).
::testing::AssertionResult CheckLayout(QWidget* window);

}  // namespace testsupport
