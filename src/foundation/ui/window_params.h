#pragma once
// Window placement and window parameters for Qt windows: one call in a
// window's constructor or show handler restores its bounds and a numbered
// list of values from "position.ini" (PositionFileName), one call in its
// close handler saves them. The section is the window's object name (its
// class name when it has none), so all windows of one class share it. The
// file work is in foundation/window_placement.h.

#include <cstdint>
#include <string>

#include "foundation/my_ini_file.h"
#include "foundation/window_placement.h"

class QAction;
class QWidget;

namespace foundation {

// Section name of a window: its object name, or its class name.
std::string FormSectionName(const QWidget* form);

// Bounds of the whole desktop (all screens).
TDesktopArea DesktopArea();

}  // namespace foundation

// FitWindowToDesktop on the current desktop.
bool FitWindowToDesktop(int& left, int& top, int& width, int& height);

// Reads the bounds and applies them when they were saved (fitted to the
// desktop); a window shown for the first time keeps its designed bounds.
void LoadFormPlacement(TMYIniFile& ini, QWidget* form);
void SaveFormPlacement(TMYIniFile& ini, const QWidget* form);

// Restore the placement, then PARAM1..PARAM<count> into the array (a missing
// key gives 0 or ""). A null array or a count of 0 restricts the call to the
// placement. Failures are silent. A stored number that is damaged, or
// beyond `ranges[i]` when given, leaves its entry as the window filled it
// (foundation::ReadWindowParams): fill the array with the window's defaults.
void LoadFormParams(QWidget* form, int32_t* params, int count,
                    const foundation::WindowParamRange* ranges = nullptr);
void LoadFormParamsFloat(QWidget* form, double* params, int count);
void LoadFormParamsText(QWidget* form, std::string* params, int count);
void LoadFormParams(QWidget* form);
// Save the placement and PARAM1..PARAM<count>.
void SaveFormParams(const QWidget* form, const int32_t* params, int count);
void SaveFormParamsFloat(const QWidget* form, const double* params, int count);
void SaveFormParamsText(const QWidget* form, const std::string* params, int count);
void SaveFormParams(const QWidget* form);

// Shows the recent-documents list of `ini_file_name` in ten menu items: the
// path as the caption, the item visible exactly when the path is not empty.
void FillLastDocumentsMenu(const std::string& ini_file_name, QAction* const items[kLastDocumentCount]);
