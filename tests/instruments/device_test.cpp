// The instrument base, the connection check of rs_device and the factory.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "instruments/device_factory.h"
#include "instruments/device_windows.h"
#include "link/raw_serial_connection.h"
#include "instruments/device_types.h"
#include "instruments/meter_devices.h"
#include "support/data_folder.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

// Takes ownership of the raw pointer that the factory returns. A type number outside the table,
// such as 42, gives an empty pointer, so callers pass known types or check the result.
std::unique_ptr<rs_device> MakeRsDevice(uint32_t type) { return std::unique_ptr<rs_device>(CreateDevice(type)); }

TEST(Device, FieldsAndValidity) {
  auto d = MakeRsDevice(1);
  // Starts non-empty to show that is_valid() clears the text even when there is nothing to report.
  std::string errors = "x";
  EXPECT_TRUE(d->is_valid(&errors));  // new: every field valid although empty
  EXPECT_EQ(errors, "");
  // Setting an empty text is not the same as leaving a field alone: it marks the field invalid.
  // The messages then come in the fixed order name, connection, directory, address, each with its
  // own line end.
  d->set_name("");
  d->set_conn("");
  d->set_dir("");
  d->set_addr("");
  EXPECT_FALSE(d->is_valid(&errors));
  EXPECT_EQ(errors,
            "Не установлено название\r\nНе установлено подключение\r\nНе установлена директория\r\n"
            "Не установлен адрес\r\n");
  // The literal stands for C:\dev followed by two backslashes, and both are trimmed.
  d->set_dir("C:\\dev\\\\");
  EXPECT_EQ(d->get_dir().value, "C:\\dev");
  // Trimming leaves nothing here, yet the field stays valid, unlike after set_dir("").
  d->set_dir("\\");
  EXPECT_EQ(d->get_dir().value, "");
  EXPECT_TRUE(d->get_dir().valid);
  d->set_access_time("t");
  d->set_lasterr("e");
  EXPECT_EQ(d->get_access_time().value, "t");
  EXPECT_EQ(d->get_lasterr().value, "e");

  // Names are case-sensitive, and setting one again drops its old entry and appends the new one.
  // "A=1" goes to position 0 and "a=2" to 1; then "A=3" replaces "A=1" and lands behind "a=2", at
  // 1 again. The returned text is that position.
  EXPECT_EQ(d->set_param("A", "1"), "0");
  EXPECT_EQ(d->set_param("a", "2"), "1");
  EXPECT_EQ(d->set_param("A", "3"), "1");
  EXPECT_EQ(d->params, (std::vector<std::string>{"a=2", "A=3"}));
  EXPECT_EQ(d->get_param("A"), "3");
  EXPECT_EQ(d->get_param("B"), "");

  auto copy = MakeRsDevice(1);
  copy->set_name("keep");
  // Makes the source's name invalid, so the check after assign() shows that the validity is copied
  // over "keep" along with the text.
  d->set_name("");
  copy->assign(*d);
  EXPECT_FALSE(copy->get_name().valid);
  EXPECT_EQ(copy->params, d->params);
  // Not a return to the state of a new instrument, whose fields are valid: the address, invalid
  // since assign(), is still invalid afterwards.
  copy->clear();
  EXPECT_TRUE(copy->params.empty());
  EXPECT_FALSE(copy->get_addr().valid);
}

TEST(Device, ConnectionTextAgainstGrammarAndMask) {
  // The text is well formed, but rawtcp is not among this type's connection types, so it is
  // dropped and reported as not set. udp parses as type 6, which is the one bit set in the type's
  // mask, 0x40.
  auto only_udp = MakeRsDevice(13);
  only_udp->set_conn("rawtcp,10.0.0.5");
  EXPECT_EQ(only_udp->get_conn().value, "");
  EXPECT_EQ(only_udp->connection.type, 0);
  EXPECT_EQ(only_udp->get_conn().error, "Не установлено подключение\r\n");
  only_udp->set_conn("udp,10.0.0.5");
  EXPECT_TRUE(only_udp->get_conn().valid);
  EXPECT_EQ(only_udp->connection.type, 6);

  auto d = MakeRsDevice(1);
  d->set_conn("com3");
  // Establishes a parsed connection first, so that the fall back to type 0 after the bad text is
  // visible.
  ASSERT_EQ(d->connection.type, 1);
  // The blank breaks the grammar, which gives a different message from a well-formed text of a
  // type that is not allowed.
  d->set_conn("com 3");
  EXPECT_FALSE(d->get_conn().valid);
  EXPECT_EQ(d->get_conn().error, "Неправильное подключение\r\n");
  EXPECT_EQ(d->connection.type, 0);
  EXPECT_FALSE(d->is_conn_string_valid());

  d->set_conn("drbf,Дом,3,7:0:0");
  // Changing the parsed settings does not touch the text until apply_com_settings() writes them
  // back, here turning 7:0:0 into 6:0:0. A connection without line settings, such as rawtcp, keeps
  // its text.
  d->connection.settings[0] = 6;
  d->apply_com_settings();
  EXPECT_EQ(d->get_conn().value, "drbf,Дом,3,6:0:0");
  d->set_conn("rawtcp,h,50");
  d->apply_com_settings();
  EXPECT_EQ(d->get_conn().value, "rawtcp,h,50");
}

TEST(Device, BaseJobsSayTheyAreNotSupported) {
  // Type 0 is made as plain rs_device, so the base versions of the jobs answer. They get by
  // without a transceiver, hence the null pointers.
  auto d = MakeRsDevice(0);
  std::string text;
  EXPECT_EQ(d->test_link(nullptr, &text), kStatusInvalid);
  EXPECT_EQ(text, "Проверка связи не поддерживается");
  // A leftover serial number must not survive a failed read, even when the job is not supported at
  // all.
  d->serial = "1";
  EXPECT_FALSE(d->read_serial(nullptr, &text));
  EXPECT_EQ(text, "Получение серийного номера не поддерживается");
  EXPECT_EQ(d->serial, "");
  EXPECT_EQ(d->status, kStatusNotTested);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Этот прибор не подлежит настройке", IDOK);
  // Telling the operator that nothing can be set up still counts as success.
  EXPECT_TRUE(d->configure_checked(&text));
  EXPECT_FALSE(d->get_access_time().value.empty());
}

TEST(Device, SettingUpAnEthernetController) {
  // The settings window is the Ethernet blocks' family's, registered as the
  // type's set-up tool: configure hands it the instrument and no line (it
  // probes over its own transceiver); with none registered the operator is
  // told, never that the controller cannot be set up.
  for (const auto& [type, name] : {std::pair<uint32_t, const char*>{13, "ЛБН-Е"}, {14, "БНМ-Е"}}) {
    auto d = MakeRsDevice(type);
    d->set_name("e");
    d->set_conn("udp,127.0.0.1:1030");
    // Collects instrument and line for each call, to show that the opener runs exactly once and
    // gets this very instrument.
    std::vector<std::pair<const rs_device*, int32_t>> calls;
    instruments::SetDeviceToolOpener(instruments::DeviceTool::kSetup, type, [&](rs_device& device, int32_t line) {
      calls.emplace_back(&device, line);
      // The opener's false does not make configure_checked() fail.
      return false;
    });
    std::string text;
    EXPECT_TRUE(d->configure_checked(&text)) << text;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, d.get());
    EXPECT_EQ(calls[0].second, 0);
    // An empty function withdraws the opener. That sets up the second half of the test, and it
    // must happen before calls goes out of scope, because the opener refers to it.
    instruments::SetDeviceToolOpener(instruments::DeviceTool::kSetup, type, {});
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(std::string("Окно прибора \"") + name + "\"", IDOK);
    EXPECT_TRUE(d->configure_checked(&text)) << text;
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text.find("не подлежит настройке"), std::string::npos);
  }
}

TEST(Factory, ClassesCaptionsAndDefaults) {
  EXPECT_EQ(CreateDevice(42), nullptr);
  EXPECT_EQ(CreateDefaultDevice(42), nullptr);
  // Types 0 to 41 exist; 42 is the first number past the table. A new instrument of each type has
  // to be valid before any field is set.
  for (uint32_t t = 0; t < 42; ++t) {
    SCOPED_TRACE(t);
    auto d = MakeRsDevice(t);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, t);
    EXPECT_EQ(d->addr_caption(), instruments::GetDeviceAddrCaption(t));
    EXPECT_TRUE(d->is_valid());
  }
  auto m203 = MakeRsDevice(24);
  EXPECT_NE(dynamic_cast<device_MERC203*>(m203.get()), nullptr);
  // typeid tells the real class only through a reference to the object, not through the pointer.
  // Types 13 and 14 must share one class, and it must not be the base.
  const auto made13 = MakeRsDevice(13);
  const auto made14 = MakeRsDevice(14);
  const rs_device& d13 = *made13;
  const rs_device& d14 = *made14;
  EXPECT_NE(typeid(d13), typeid(rs_device));
  EXPECT_EQ(typeid(d13), typeid(d14));

  // Has to be in place before the default instruments are made, because their directory is built
  // from it: "/data/" gives "/data/devices".
  testsupport::ScopedDataFolder data_folder("/data/");
  std::unique_ptr<rs_device> tem(CreateDefaultDevice(1));
  EXPECT_EQ(tem->get_name().value, "none");
  EXPECT_TRUE(tem->get_addr().valid);
  EXPECT_EQ(tem->get_dir().value, "/data/devices");
  std::unique_ptr<rs_device> merc(CreateDefaultDevice(5));
  // The default address suits type 1 but lies outside 1 to 240 for this type, so a default
  // instrument may still need an address from the operator.
  EXPECT_EQ(merc->get_addr().error, "Адрес должен быть числом от 1 до 240\r\n");
}

// The stored instrument lives in the per-window settings file "params.ini":
// while the main window lives, in the program's own copy of it (ParamsIni),
// which is written back at the end and would otherwise put its old content
// over a section written beside it; the window placement file is not it.
TEST(Factory, StoredInstrumentIsWrittenBackEvenUnchanged) {
  testsupport::TempDir dir;
  testsupport::ScopedDataFolder data_folder(dir.path());
  PositionFileName = dir.File("position.ini");
  // Kept so that the global can be put back; it points to a local object further down.
  TFastIniFile* const kept = ParamsIni;
  EXPECT_THROW(device_stored("X", 42), int);
  {
    TFastIniFile params(dir.File("params.ini"));
    ParamsIni = &params;
    {
      // The section does not exist yet, so the instrument starts from the defaults. Its changes
      // are stored when it goes out of scope, which is why each device_stored has its own block.
      device_stored first("DEVICE-GOUF2", 26);
      EXPECT_EQ(first.get()->get_name().value, "none");
      first.get()->set_addr("17");
    }
    {
      device_stored untouched("DEVICE-GOUF2", 26);
      // Read back from what the first object stored. This one changes nothing, and the section
      // still has to be there afterwards.
      EXPECT_EQ(untouched.get()->get_addr().value, "17");
      EXPECT_EQ(untouched.get()->type, 26u);
    }
    EXPECT_EQ(params.ReadString("DEVICE-GOUF2", "addr", ""), "17");
    // Written at once, not only when the program ends.
    EXPECT_NE(testsupport::ReadFileBytes(dir.File("params.ini")).find("[DEVICE-GOUF2]"), std::string::npos);
    // Must come before params is destroyed at the end of this block, or the global would point to
    // a dead object.
    ParamsIni = kept;
  }
  EXPECT_EQ(testsupport::ReadFileBytes(PositionFileName).find("[DEVICE-GOUF2]"), std::string::npos);
  // Without the main window: the data folder's "params.ini" for the call.
  {
    // A null pointer plays the part of the absent main window; the 17 found next must then come
    // from the file on disk.
    ParamsIni = nullptr;
    {
      device_stored alone("DEVICE-GOUF2", 26);
      EXPECT_EQ(alone.get()->get_addr().value, "17");
      alone.get()->set_addr("18");
    }
    device_stored again("DEVICE-GOUF2", 26);
    EXPECT_EQ(again.get()->get_addr().value, "18");
    ParamsIni = kept;
  }
}

// Adds nothing to the base; it exists so that dynamic_cast can tell whether the registered maker
// was used.
class Registered : public rs_device {};

TEST(Factory, RegistrationPointForOtherSubsystems) {
  EXPECT_FALSE(instruments::RegisterDeviceClass(42, [] { return static_cast<rs_device*>(new Registered); }));
  ASSERT_TRUE(instruments::RegisterDeviceClass(19, [] { return static_cast<rs_device*>(new Registered); }));
  auto d = MakeRsDevice(19);
  EXPECT_NE(dynamic_cast<Registered*>(d.get()), nullptr);
  // The maker does not set the type, so the factory must do it after calling it.
  EXPECT_EQ(d->type, 19u);
  // A null maker removes the registration and brings back the type's former class. Without this,
  // later tests would get Registered for type 19.
  instruments::RegisterDeviceClass(19, nullptr);
  EXPECT_EQ(dynamic_cast<Registered*>(MakeRsDevice(19).get()), nullptr);
}

TEST(DeviceWindows, OpenerRunsBetweenConnectAndDisconnect) {
  auto d = MakeRsDevice(5);
  // No opener: no family registered the type's window.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Окно прибора \"Меркурий 230\" не поддерживается: семейство приборов этого типа не зарегистрировано", IDOK);
    d->show_window();
  }
  int opened = 0;
  // A value the opener is not expected to receive, so the final check proves that the line was
  // passed.
  int32_t line = -1;
  instruments::SetDeviceWindowOpener(5, [&](rs_device& device, int32_t at) {
    EXPECT_EQ(&device, d.get());
    line = at;
    ++opened;
  });
  // A connection that cannot be made: its text in an error box, no window.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Установление связи с прибором не поддерживается", IDOK);
    d->show_window();
  }
  EXPECT_EQ(opened, 0);
  // An instrument with its own connection: the window gets line 1.
  TRawRS232Connection own;
  // Only lent to the instrument: own is a local object and must stay alive while the pointer is
  // set.
  d->own_connection = &own;
  d->show_window();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(line, 1);
  // own is destroyed before d, so the pointer is cleared first and d is not left with a dangling
  // one.
  d->own_connection = nullptr;
  // The opener refers to local variables, so it is withdrawn before they go out of scope.
  instruments::SetDeviceWindowOpener(5, nullptr);
  EXPECT_EQ(instruments::FindDeviceWindowOpener(5), nullptr);
}

}  // namespace
