#pragma once
// The step list of the talk unit's production test window, made by the
// family that owns the test's step frame when that family is in the
// program (it installs the maker at start-up). The window shows the view
// on its guided-test page in place of its own step grid and marks the steps
// in it as they are done or loaded from the archive; without a maker the
// page keeps its own grid.

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace lines {

class LziStepView {
 public:
  virtual ~LziStepView() = default;
  // The view's widget (owned by the window it was made for).
  virtual QWidget* Widget() = 0;
  // Steps 1..11 without results.
  virtual void ResetSteps() = 0;
  virtual void SelectStep(int step) = 0;
  virtual void SetStepResult(int step, bool passed, const std::string& value) = 0;
};

using LziStepViewMaker = std::function<std::unique_ptr<LziStepView>(QWidget* parent)>;

// Installs the maker (empty: none); returns the previous one.
LziStepViewMaker SetLziStepViewMaker(LziStepViewMaker make);
// A view made by the installed maker for `parent`; null without one.
std::unique_ptr<LziStepView> MakeLziStepView(QWidget* parent);

}  // namespace lines
