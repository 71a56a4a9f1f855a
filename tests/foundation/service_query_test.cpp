/*
 * Tests the service queries against a shell script that takes the place of systemctl, so no real
 * unit is touched. Each test passes the script's path and a marker folder through
 * ServiceManagerPaths, then asks through a TSCM object or IsServiceRunning and compares the answer
 * with the script's table. The script logs its calls, which lets the tests prove that some
 * requests never start it at all.
 */
#include "foundation/service_query.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteShellScript;

// A stand-in systemctl: "show --property=LoadState --property=ActiveState
// -- <unit>" prints the two properties listed for the unit in its table,
// the way systemd does ("not-found" and "inactive" for a unit it does not
// know), and records every call.
class ServiceQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(dir.File("systemd").c_str(), 0755), 0);
    // The call is logged before its arguments are checked, so even a malformed one leaves a trace.
    // ActiveState is printed ahead of LoadState, the reverse of the request, so the reader has to
    // go by property name and not by line position.
    WriteShellScript(dir.File("systemctl"),
                     "echo \"$@\" >> '" + dir.File("calls") + "'\n"
                     "[ \"$1\" = show ] && [ \"$2\" = --property=LoadState ] && "
                     "[ \"$3\" = --property=ActiveState ] && [ \"$4\" = -- ] || exit 1\n"
                     "load=loaded\n"
                     "case \"$5\" in\n"
                     "  vdgate.service) active=active ;;\n"
                     "  busy) active=activating ;;\n"
                     "  stopping) active=deactivating ;;\n"
                     "  broken) active=failed ;;\n"
                     "  stopped) active=inactive ;;\n"
                     "  odd) active=something-new ;;\n"
                     "  masked-unit) load=masked; active=inactive ;;\n"
                     "  *) load=not-found; active=inactive ;;\n"
                     "esac\n"
                     "printf 'ActiveState=%s\\nLoadState=%s\\n' \"$active\" \"$load\"\n");
    paths.systemctl = dir.File("systemctl");
    paths.runtime_marker = dir.File("systemd");
  }
  // The configured unit name lives outside the fixture; an empty name removes it so that it cannot
  // affect later tests.
  void TearDown() override { foundation::SetServiceUnitName("VoiceGate", ""); }

  TempDir dir;
  ServiceManagerPaths paths;
};

TEST_F(ServiceQueryTest, StatesOfUnits) {
  struct Case {
    const char* name;
    bool opened;
    uint32_t state;
    bool running;
  };
  // Opening succeeds only for a loaded unit in a known state, and only SERVICE_RUNNING counts as
  // running: "busy" opens but is still pending.
  const Case cases[] = {
      {"vdgate.service", true, SERVICE_RUNNING, true},
      {"busy", true, SERVICE_START_PENDING, false},
      {"stopping", true, SERVICE_STOP_PENDING, false},
      {"broken", true, SERVICE_STOPPED, false},
      {"stopped", true, SERVICE_STOPPED, false},
      {"unknown-unit", false, 0, false},  // systemd does not know it
      {"masked-unit", false, 0, false},   // its configuration is not loaded
      {"odd", false, 0, false},
  };
  for (const auto& c : cases) {
    TSCM scm(paths);
    ASSERT_TRUE(scm.ManagerOpen());
    EXPECT_EQ(scm.OpenService(c.name), c.opened) << c.name;
    if (c.opened) EXPECT_EQ(scm.CurrentState(), c.state) << c.name;
    // Closing succeeds even where the open was refused.
    EXPECT_TRUE(scm.CloseService());
    EXPECT_EQ(IsServiceRunning(c.name, paths), c.running) << c.name;
  }
}

TEST_F(ServiceQueryTest, ConfiguredUnitName) {
  // Without a configured unit the name is used as it stands, and the script knows no "VoiceGate".
  // Once mapped, the same query reaches vdgate.service, which is active.
  EXPECT_FALSE(IsServiceRunning("VoiceGate", paths));
  foundation::SetServiceUnitName("VoiceGate", "vdgate.service");
  EXPECT_EQ(foundation::ServiceUnitName("VoiceGate"), "vdgate.service");
  EXPECT_TRUE(IsServiceRunning("VoiceGate", paths));
  foundation::SetServiceUnitName("VoiceGate", "");
  EXPECT_EQ(foundation::ServiceUnitName("VoiceGate"), "VoiceGate");
}

TEST_F(ServiceQueryTest, NamesThatAreNoUnitNamesNeverReachSystemctl) {
  for (const char* name : {"", "--all", "-H evil", "a b", "x;reboot", "line\nbreak", ".hidden"})
    EXPECT_FALSE(IsServiceRunning(name, paths)) << name;
  // Only the script writes this log, so empty content means it was never started.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("calls")), "");
}

TEST_F(ServiceQueryTest, WithoutSystemdNothingRuns) {
  ServiceManagerPaths no_systemd = paths;
  // The marker and the program are taken away in turn. Without the marker the working script must
  // not be called; with the marker present, a missing program must simply read as not running.
  no_systemd.runtime_marker = dir.File("no-such-folder");
  TSCM scm(no_systemd);
  EXPECT_FALSE(scm.ManagerOpen());
  EXPECT_FALSE(scm.OpenService("vdgate.service"));
  EXPECT_FALSE(IsServiceRunning("vdgate.service", no_systemd));

  ServiceManagerPaths no_systemctl = paths;
  no_systemctl.systemctl = dir.File("missing-systemctl");
  EXPECT_FALSE(IsServiceRunning("vdgate.service", no_systemctl));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("calls")), "");
}

}  // namespace
