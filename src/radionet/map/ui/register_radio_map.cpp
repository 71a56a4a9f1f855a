/*
 * Registers two main-window entries in two different menus that share one handler, so choosing
 * either opens the map on the main window carried by the menu context.
 */
#include "radionet/map/ui/register_radio_map.h"

#include <QString>

#include "devkit/ui/family_kit.h"
#include "radionet/map/ui/map_window.h"

void radionet_ui::RegisterRadioMap() {
  const auto open = [](const devkit::MenuContext& at) { ShowRadioMap(at.main_window); };
  devkit::AddMenuEntry(devkit::MenuPath(devkit::kFnvMenu), "aRadioMap", QString::fromUtf8("Карта радиоблоков ..."),
                       open);
  devkit::AddMenuEntry(devkit::MenuPath(devkit::kAdditionalMenu), "aRadioMap2",
                       QString::fromUtf8("Карта радиоблоков..."), open);
}
