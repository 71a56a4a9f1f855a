/*
 * Keeps one maker function for the whole program, which MakeLziStepView calls to build a view;
 * with none set it returns null, and setting one hands back the previous maker.
 */
#include "lines/ui/lzi_step_view.h"

#include <utility>

namespace lines {

namespace {

LziStepViewMaker& InstalledMaker() {
  static LziStepViewMaker maker;
  return maker;
}

}  // namespace

LziStepViewMaker SetLziStepViewMaker(LziStepViewMaker make) {
  return std::exchange(InstalledMaker(), std::move(make));
}

std::unique_ptr<LziStepView> MakeLziStepView(QWidget* parent) {
  const LziStepViewMaker& make = InstalledMaker();
  return make ? make(parent) : nullptr;
}

}  // namespace lines
