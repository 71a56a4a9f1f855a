#pragma once

namespace heat {

// The heat meter family: the main window's entries (with the list's
// "Тепловодосчетчики" group), the windows the line search opens through a
// line adapter and the registry instruments' windows.
void RegisterHeat();

}  // namespace heat
