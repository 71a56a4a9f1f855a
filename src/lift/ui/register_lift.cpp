#include "lift/ui/register_lift.h"

#include "devkit/ui/family_kit.h"
#include "lift/ui/pusko_nal_form.h"

namespace lift_ui {

// The line search's kind of a lift dispatch block.
constexpr uint8_t kLiftBlockKind = 24;

void RegisterLift() {
  devkit::AddLineBlockWindow(kLiftBlockKind, devkit::LineBlockCommand::kSetup, &OpenCommissioningWindow);
}

}  // namespace lift_ui
