// The ZB-BUS window's "О модуле ..." against a real peer: Debian's pymodbus
// serving a module with an identity on one end of a socat pseudo-terminal
// pair (tests/sim/io_module_pymodbus_server.py); the basic device
// identification (function 43) is shown in the box "MODBUS" and put on the
// clipboard.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "engineering/ui/zbbus_io_module_form.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "link/raw_serial_connection.h"
#include "link/serial_modbus.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

// Runs the module window against a separate server process instead of an in-process simulator. The
// fixture starts socat, then the server on one end of the pair, and maps a COM number to the other
// end, so the window opens it like an ordinary port. It also swaps the program's global connection
// and settings pointers for its own members, and TearDown puts the old ones back. The test reads
// until the server answers and only then asks for the identification.
constexpr int kFc43Com = 86;

// Because stat follows symbolic links, a link whose target is missing still counts as absent.
bool Fc43WaitForPath(const std::string& path) {
  struct stat info {};
  return testsupport::WaitUntil([&] { return ::stat(path.c_str(), &info) == 0; });
}

class ZbFc43Peer : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    // Without this variable the script is looked up from the current directory, so the test then
    // has to run from the source root.
    const char* source = std::getenv("ORMIX_SOURCE_DIR");
    const std::string ours = dir_.File("ours");
    const std::string theirs = dir_.File("theirs");
    socat_ = testsupport::SpawnProgram({"/usr/bin/socat", "pty,raw,echo=0,link=" + ours, "pty,raw,echo=0,link=" + theirs},
                                       dir_.File("socat.out"));
    ASSERT_TRUE(Fc43WaitForPath(ours) && Fc43WaitForPath(theirs));
    server_ = testsupport::SpawnProgram(
        {"/usr/bin/python3", std::string(source ? source : ".") + "/tests/sim/io_module_pymodbus_server.py", "--port",
         theirs, "--unit", "3", "--vendor", "ORMIX-TEST", "--product", "ZB-BUS", "--version", "1.2", "--ready",
         dir_.File("ready")},
        dir_.File("server.out"));
    ASSERT_TRUE(Fc43WaitForPath(dir_.File("ready")));
    saved_map_ = sys::GetComPortMap();
    // The entry is added to a copy, which keeps the other mappings and leaves saved_map_ unchanged
    // for TearDown.
    auto map = saved_map_;
    map[kFc43Com] = ours;
    sys::SetComPortMap(map);
    saved_connection_ = CurrentConnection;
    CurrentConnection = &connection_;
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    DataFolder = dir_.path();
    ProgramFolder = dir_.path();
  }
  void TearDown() override {
    // The globals point at members of this fixture, so they are put back here, before those
    // members are destroyed.
    ParamsIni = saved_ini_;
    CurrentConnection = saved_connection_;
    sys::SetComPortMap(saved_map_);
    if (server_ > 0) testsupport::StopProgram(server_);
    if (socat_ > 0) testsupport::StopProgram(socat_);
  }

  testsupport::ScopedDataFolder saved_folders_;
  testsupport::TempDir dir_;
  // TearDown also runs when an ASSERT ends SetUp early; -1 then marks a process that was not
  // started and needs no stop.
  pid_t socat_ = -1;
  pid_t server_ = -1;
  std::map<int, std::string> saved_map_;
  TRawRS232Connection connection_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
  testsupport::ScriptedDialogs dialogs_;
};

TEST_F(ZbFc43Peer, BasicIdentificationIsShownAndCopied) {
  // The window takes its time-out from the settings while it is being constructed, so the value is
  // stored first.
  ini_->WriteInteger("FormZbBus", "TimeOut", 1000);
  engineering_ui::TFormZbModule form(nullptr, engineering::ZbBusMap(), "3", kFc43Com);
  // The server opens its end a moment after it starts: read until it
  // answers.
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    if (form.ReadModule()) return true;
    sys::Sleep(100);
    return false;
  }));
  EXPECT_EQ(form.Cell(1, 3), "1.2");
  EXPECT_EQ(form.Cell(1, 2), "19200");
  // The three values repeat the --vendor, --product and --version arguments in SetUp and must
  // change with them.
  const std::string expected = "Функция 43:\nVendorName: ORMIX-TEST\nProductCode: ZB-BUS\nVersion: 1.2";
  // The answer is queued before the click, since the box comes up during that call.
  dialogs_.Expect(expected, IDOK);
  form.mAboutClick();
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].caption, "MODBUS");
  EXPECT_EQ(dialogs_.Shown()[0].text, expected);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
  form.close();
}

}  // namespace
