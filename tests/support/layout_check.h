#pragma once
// The layout of a shown window as a person sees it: what makes a window
// unusable although every control is there. CheckLayout finds
// - two visible sibling widgets that overlap,
// - a visible widget that lies (partly) outside its parent,
// - a table column narrower than its head text (the horizontal header, or
//   for a grid that hides its header the fixed row 0 that carries its head),
// - a cell in view whose text is wider than its cell (cut or elided),
// - a label, button or status message whose text does not fit (cut or
//   elided with "…"; a status message may be carried whole by the bar's
//   hint),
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

// Only the texts wider than their room (cells in view, column heads,
// labels, buttons, the status message): what the screenshot of every
// window test is checked for (window_test.h).
std::vector<std::string> TextFaults(QWidget* window);

// LayoutFaults as an assertion: EXPECT_TRUE(testsupport::CheckLayout(w)).
::testing::AssertionResult CheckLayout(QWidget* window);

// The edit boxes in view whose text is wider than their room: the box
// scrolls it and part of it is out of sight ("РБАС УВ G4" for "ИРБАС УВ
// G4"). A window squeezed to its least width is checked for them beside
// TextFaults.
std::vector<std::string> EditTextFaults(QWidget* window);

// The window at its least width (its height kept), laid out, with what
// TextFaults and EditTextFaults find there.
std::vector<std::string> LeastWidthFaults(QWidget* window);

// Whether a column, control or label text outside the part of the window on
// screen, or a cell cut by the edge of its view, is a fault (else it is
// reported on the error output). On: every window test fails on one.
bool ViewCutsFail();
class ScopedViewCutsFail {
 public:
  ScopedViewCutsFail();
  ~ScopedViewCutsFail();
  ScopedViewCutsFail(const ScopedViewCutsFail&) = delete;
  ScopedViewCutsFail& operator=(const ScopedViewCutsFail&) = delete;

 private:
  bool saved_;
};

// Whether a tab behind the scroll arrows of its bar (or outside the part of
// the window on screen) is a fault, else it is reported on the error output
// as a view cut. On: every window test fails on one.
bool TabCutsFail();
class ScopedTabCutsFail {
 public:
  ScopedTabCutsFail();
  ~ScopedTabCutsFail();
  ScopedTabCutsFail(const ScopedTabCutsFail&) = delete;
  ScopedTabCutsFail& operator=(const ScopedTabCutsFail&) = delete;

 private:
  bool saved_;
};

}  // namespace testsupport
