#pragma once
// The radio family's registration: the TDV-E workbench from the line
// search's test of a TDV-E and from the registered TDV-E instrument.

namespace radio_ui {
void RegisterRadio();
// The object positions window of the line search (positions_host.cpp).
void RegisterPositionsWindows();
}  // namespace radio_ui
