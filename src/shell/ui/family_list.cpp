// The one list of the device families: each family folder has its
// Register<Family>() (its instrument windows and menu entries, made through
// the device kit); a new family is one line here.

#include "shell/ui/family_list.h"

#include "channeltree/ui/ch_tree_form.h"
#include "devkit/ui/family_kit.h"
#include "electricity/ui/register_electricity.h"
#include "engineering/ui/register_engineering.h"
#include "heat/ui/register_heat.h"
#include "intercom/ui/register_intercom.h"
#include "lighting/ui/register_lighting.h"
#include "logger/ui/register_logger.h"
#include "gas/ui/register_gas_windows.h"
#include "lift/ui/register_lift.h"
#include "lines/ui/register_line_blocks.h"
#include "modbus/ui/register_modbus.h"
#include "multiline/ui/register_multiline.h"
#include "gasstand/ui/dimel_form.h"
#include "gasstand/ui/filore_form.h"
#include "gasstand/ui/gpt79804_form.h"
#include "gasstand/ui/safety_stand_form.h"
#include "gasstand/ui/turon_form.h"
#include "gasverify/ui/wired_gas_meter_form.h"
#include "network/ui/register_network.h"
#include "panels/ui/register_panels.h"
#include "radiobench/ui/register_radio.h"
#include "radio/tdve/tdve_receivers.h"
#include "radionet/lora/ui/lora_form.h"
#include "radionet/map/ui/register_radio_map.h"
#include "recorder/ui/register_recorder.h"

// Hands the kit one key and one plain function for each family. AddFamilyEntries walks the kit's
// lists of windows, tools and menu entries, so BuildWindow calls this first. The keys in the list
// all differ, and a new row needs a key of its own.
void shell::RegisterFamilies() {
  devkit::RegisterFamily("lines", &lines::RegisterLineBlocks);
  devkit::RegisterFamily("panels", &panels_ui::RegisterPanels);
  devkit::RegisterFamily("network", &network::RegisterNetwork);
  devkit::RegisterFamily("modbus", &modbus::RegisterModbus);
  devkit::RegisterFamily("electricity", &electricity::RegisterElectricity);
  devkit::RegisterFamily("lift", &lift_ui::RegisterLift);
  // Only registers the family here; the channel tree itself is started later, by
  // TMainForm::Startup, once the settings have been read.
  devkit::RegisterFamily("channels", &channels_ui::RegisterChannels);
  devkit::RegisterFamily("recorder", &recorder::RegisterRecorder);
  devkit::RegisterFamily("multiline", &multiline::RegisterMultiline);
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  devkit::RegisterFamily("gas", &gas_ui::RegisterGas);
  devkit::RegisterFamily("gasverify", &gasverify_ui::RegisterWiredGasMeter);
  // Five registrations share one key, so they are wrapped in a lambda. The unary plus turns it
  // into a plain function pointer, like the arguments of the other rows; this works only while the
  // lambda captures nothing.
  devkit::RegisterFamily("gasstand", +[] {
    gasstand_ui::RegisterGpt79804();
    gasstand_ui::RegisterFilore();
    gasstand_ui::RegisterDimel();
    gasstand_ui::RegisterTuron();
    gasstand_ui::RegisterSafetyStand();
  });
  devkit::RegisterFamily("intercom", &intercom_ui::RegisterIntercom);
  devkit::RegisterFamily("radio", &radio_ui::RegisterRadio);
  devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
  devkit::RegisterFamily("lighting", &lighting_ui::RegisterLighting);
  // This row installs receivers from radio/tdve, not from a ui folder. It has a key of its own,
  // apart from "radio" above, and goes through the same registration as the families with windows.
  devkit::RegisterFamily("radio_tdve", &radio_tdve::InstallTdveReceivers);
  devkit::RegisterFamily("logger", &logger_ui::RegisterLogger);
  devkit::RegisterFamily("radionet_lora", &radionet_lora_ui::RegisterLoraWindows);
  devkit::RegisterFamily("radio_map", &radionet_ui::RegisterRadioMap);
}
