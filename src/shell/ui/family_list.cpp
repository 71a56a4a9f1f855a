// The one list of the device families: each family folder has its
// Register<Family>() (its instrument windows and menu entries, made through
// the device kit); a new family is one line here.

#include "shell/ui/family_list.h"

#include "devkit/ui/family_kit.h"
#include "lines/ui/register_line_blocks.h"
#include "meters/ui/register_meters.h"
#include "modbus/ui/register_modbus.h"
#include "multiline/ui/register_multiline.h"
#include "network/ui/register_network.h"
#include "panels/ui/register_panels.h"

void shell::RegisterFamilies() {
  devkit::RegisterFamily("lines", &lines::RegisterLineBlocks);
  devkit::RegisterFamily("panels", &panels_ui::RegisterPanels);
  devkit::RegisterFamily("network", &network::RegisterNetwork);
  devkit::RegisterFamily("modbus", &modbus::RegisterModbus);
  devkit::RegisterFamily("meters", &meters::RegisterMeters);
  devkit::RegisterFamily("multiline", &multiline::RegisterMultiline);
}
