#include "controllers/device_fnvpk.h"

#include "instruments/device_factory.h"

namespace controllers {

namespace {
constexpr uint32_t kFnvPkType = 19;
rs_device* MakeFnvPk() { return new device_FNVPK(); }
}  // namespace

void RegisterControllerDeviceClasses() { instruments::RegisterDeviceClass(kFnvPkType, &MakeFnvPk); }

}  // namespace controllers
