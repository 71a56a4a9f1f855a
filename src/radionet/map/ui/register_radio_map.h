#pragma once
// The radio map's entries of the main window: "Карта радиоблоков ..." in
// the ФНВ menu and "Карта радиоблоков..." in "Дополнительно" (which the
// instrument list shows too); both open the map window.

namespace radionet_ui {

void RegisterRadioMap();

}  // namespace radionet_ui
