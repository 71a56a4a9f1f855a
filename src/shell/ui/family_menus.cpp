// The main window's side of the device families' registrations: their
// entries in its menus (a direct-tool entry runs the direct-tool sequence
// on it, a site entry gets the selected site) and their instrument windows.

#include <QPointer>

#include "devkit/ui/family_kit.h"
#include "instruments/device_windows.h"
#include "shell/ui/direct_tools.h"
#include "shell/ui/family_list.h"
#include "shell/ui/main_form.h"

namespace {

shell::DirectTool ToolOf(const devkit::DirectToolEntry& entry) {
  shell::DirectTool tool;
  tool.prompt = entry.prompt;
  tool.max_length = entry.max_length;
  tool.data_key = entry.data_key;
  tool.default_address = entry.default_address;
  tool.status = entry.status;
  return tool;
}

// The kit's tools and the registry's are numbered alike.
static_assert(static_cast<int>(devkit::InstrumentTool::kSetup) == static_cast<int>(instruments::DeviceTool::kSetup) &&
              static_cast<int>(devkit::InstrumentTool::kTalk) == static_cast<int>(instruments::DeviceTool::kTalk) &&
              static_cast<int>(devkit::InstrumentTool::kAdapterTest) ==
                  static_cast<int>(instruments::DeviceTool::kAdapterTest) &&
              static_cast<int>(devkit::InstrumentTool::kAdapterSetup) ==
                  static_cast<int>(instruments::DeviceTool::kAdapterSetup));

}  // namespace

void shell::AddFamilyEntries(TMainForm* form) {
  QPointer<TMainForm> owner(form);
  for (const devkit::WindowEntry& window : devkit::WindowOpeners()) {
    devkit::WindowOpener open = window.open;
    instruments::SetDeviceWindowOpener(window.instrument_type, [owner, open](rs_device& device, int32_t line) {
      open(owner.data(), device, line);
    });
  }
  for (const devkit::InstrumentToolEntry& tool : devkit::InstrumentTools()) {
    devkit::InstrumentToolOpener open = tool.open;
    instruments::SetDeviceToolOpener(static_cast<instruments::DeviceTool>(tool.tool), tool.key,
                                     [owner, open](rs_device& device, int32_t line) {
                                       return open(owner.data(), device, line);
                                     });
  }
  devkit::MenuHost host;
  host.main_window = form;
  host.top_menu = [form](int index) { return form->TopMenu(index); };
  host.selected_site = [form] { return form->SelectedSiteIndex(); };
  host.no_site = [form] { form->SetStatusText(QString::fromUtf8("Выделите объект !")); };
  host.run_direct_tool = [form](const devkit::DirectToolEntry& entry) {
    OpenDirectTool(form, ToolOf(entry), entry.make_window);
  };
  devkit::BuildFamilyMenus(host);
}

bool shell::RunStartupDirectTool(TMainForm* form, const std::string& name, const std::string* address) {
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != name || !entry.direct_tool) continue;
    // A copy: the window's modal loop may change the list of entries.
    const devkit::DirectToolEntry direct = *entry.direct_tool;
    DirectTool tool = ToolOf(direct);
    if (address) {
      tool.address_given = true;
      tool.given_address = *address;
    }
    return OpenDirectTool(form, tool, direct.make_window);
  }
  return false;
}
