/*
 * Makes the instrument of type 19 known to the instrument factory and answers a request to open it
 * with an information box.
 */
#include "controllers/device_fnvpk.h"

#include "foundation/dialog_seam.h"
#include "instruments/device_factory.h"

void device_FNVPK::show_window() {
  foundation::MessageBoxText(controllers::kFnvPkWindowText, MB_OK | MB_ICONINFORMATION);
}

namespace controllers {

namespace {
constexpr uint32_t kFnvPkType = 19;
rs_device* MakeFnvPk() { return new device_FNVPK(); }
}  // namespace

void RegisterControllerDeviceClasses() { instruments::RegisterDeviceClass(kFnvPkType, &MakeFnvPk); }

}  // namespace controllers
