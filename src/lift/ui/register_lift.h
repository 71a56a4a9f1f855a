#pragma once
// The lift family's windows in the program: the commissioning window for a
// lift dispatch block found on a line.

namespace lift_ui {

void RegisterLift();

}  // namespace lift_ui
