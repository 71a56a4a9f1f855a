#pragma once
// The operator panels' part of the program: the fire and guard operator
// panel instrument opens its window.

namespace panels_ui {

void RegisterPanels();

}  // namespace panels_ui
