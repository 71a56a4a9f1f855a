#include "panels/ui/register_panels.h"

#include "devkit/ui/family_kit.h"
#include "panels/ui/uvl_form.h"

namespace {

// The registry's type of the fire and guard operator panel.
constexpr uint32_t kUvlInstrumentType = 12;

}  // namespace

void panels_ui::RegisterPanels() {
  devkit::AddWindowOpener(kUvlInstrumentType, [](QWidget* main_window, rs_device& device, int32_t) {
    panels_ui::ShowUvlWindow(main_window, device);
  });
}
