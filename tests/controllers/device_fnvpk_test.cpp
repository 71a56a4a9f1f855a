// The controller family's instrument class in the instrument factory and the
// registry.

#include "controllers/device_fnvpk.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/my_ini_file.h"
#include "instruments/device_factory.h"
#include "instruments/device_registry.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

TEST(DeviceFnvPk, FactoryBuildsItAndTheRegistryKeepsIt) {
  controllers::RegisterControllerDeviceClasses();
  std::unique_ptr<rs_device> made(CreateDevice(19));
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<device_FNVPK*>(made.get()), nullptr);
  EXPECT_EQ(made->type, 19u);
  EXPECT_EQ(made->addr_caption(), "");
  // Other types stay with their own classes.
  std::unique_ptr<rs_device> other(CreateDevice(18));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(dynamic_cast<device_FNVPK*>(other.get()), nullptr);

  testsupport::TempDir dir;
  const std::string path = dir.File("ormix.ini");
  {
    device_registry registry;
    made->set_name("ФНВ-ПК на входе");
    made->set_conn("udp,10.0.0.7:4001");
    made->set_dir(dir.path());
    registry.devices.push_back(std::move(made));
    registry.devices.emplace_back(CreateDefaultDevice(18));
    TMYIniFile file(path);
    registry.save(file);
    ASSERT_TRUE(file.UpdateFile());
  }
  TMYIniFile file(path);
  device_registry loaded;
  loaded.load(file);
  ASSERT_EQ(loaded.devices.size(), 2u);
  auto* fnvpk = dynamic_cast<device_FNVPK*>(loaded.devices[0].get());
  ASSERT_NE(fnvpk, nullptr);
  EXPECT_EQ(fnvpk->type, 19u);
  EXPECT_EQ(fnvpk->get_name().value, "ФНВ-ПК на входе");
  EXPECT_EQ(fnvpk->get_conn().value, "udp,10.0.0.7:4001");
  EXPECT_EQ(fnvpk->addr_caption(), "");
  EXPECT_EQ(dynamic_cast<device_FNVPK*>(loaded.devices[1].get()), nullptr);
}

// Opening a ФНВ-ПК from the instrument list says that its configuration is
// not supported and why (nothing describes its protocol), never that the
// window is missing from this version or that no family registered it.
TEST(DeviceFnvPk, OpeningItSaysItsConfigurationIsNotSupportedAndWhy) {
  controllers::RegisterControllerDeviceClasses();
  std::unique_ptr<rs_device> made(CreateDefaultDevice(19));
  ASSERT_NE(made, nullptr);
  made->set_conn("udp,127.0.0.1:9");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Окно настройки ФНВ-ПК не поддерживается: протокол настройки ФНВ-ПК программе не известен.", IDOK);
  std::string errors;
  made->delete_after_use = false;
  EXPECT_TRUE(made->open_window(&errors)) << errors;
  ASSERT_EQ(dialogs.Shown().size(), 1u);
}

}  // namespace
