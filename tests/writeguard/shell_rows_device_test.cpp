// The write guard's rows of the main window (write_guard.h): the control
// program the program editor saves is compiled and written into the
// connected site's controller (shell::WriteSiteProgram), against the
// controller simulator behind a UDP port.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "controllers/udp_connection.h"
#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "shell/program_write.h"
#include "sim/controller_sim.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

// The site "Дом" (site 0) with its "object.src" of two commands, in a
// fresh data folder; the program's logs there too.
class ShellGuardSite {
 public:
  ShellGuardSite() {
    testsupport::EnsureApp();
    DataFolder = dir_.path();
    ProgramLogFileName = dir_.File("ormix.log");
    OperatorLogFileName = dir_.File("operator.log");
    EXPECT_TRUE(sys::MakeFolders(dir_.File("site1/")));
    testsupport::WriteFileBytes(dir_.File("site1/object.src"),
                                cp::Utf8ToCp1251("MOV MEM(1), 5\r\nADDS MEM(1),5\r\nEND\r\n"));
    saved_count_ = SiteCount;
    saved_ = SiteRecords[0];
    ResetObjectSetup(SiteRecords[0]);
    SiteRecords[0].Name = "Дом";
    SiteRecords[0].Folder = dir_.File("site1/");
    SiteCount = 1;
    ready = server.ok() && connection.Open() && connection.Connect();
    connection.SetVersionNumber(250);
    connection.EndUse();
  }
  ~ShellGuardSite() {
    SiteRecords[0] = saved_;
    SiteCount = saved_count_;
  }
  ShellGuardSite(const ShellGuardSite&) = delete;
  ShellGuardSite& operator=(const ShellGuardSite&) = delete;

  std::map<uint16_t, sim::Record5> Records() {
    return controller.WithState([](sim::ControllerState& s) { return s.records; });
  }

 private:
  testsupport::TempDir dir_;
  testsupport::ScopedDataFolder saved_folders_;
  SObjectRecord saved_;
  int saved_count_ = 0;

 public:
  testsupport::AskFlag quiet{0};
  sim::ControllerSim controller{250};
  sim::SimNetServer server{controller, sim::SimNetServer::Protocol::kUdp, 0};
  TUDPConnection connection{"127.0.0.1," + std::to_string(server.Port())};
  bool ready = false;
};

// The program is the operator's own (the file just saved); nothing else
// goes. The controller never answered, or another operator put another
// program into it and then it answered nothing: an error box, and the
// controller keeps what it holds.
void ShellGuardProgramWrite(Case c) {
  ShellGuardSite site;
  ASSERT_TRUE(site.ready) << site.connection.GetLastErrorText();
  sim::ControllerSim& controller = site.controller;
  if (c == Case::kChangedThenSilent) {
    // The controller answered this visit (the identification read).
    uint8_t id[12];
    ASSERT_TRUE(site.connection.BeginUse() && site.connection.ReadId(id));
    site.connection.EndUse();
    controller.WithState([](sim::ControllerState& s) {
      s.records[0] = sim::Record5{9, 9, 9, 9, 9};
      return 0;
    });
  }
  const auto held = site.Records();
  controller.SetFault(sim::Fault::kNoReply);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка записи программы автоуправления в ФНВ: ", IDOK);
  const SProgramWriteResult result = shell::WriteSiteProgram(site.connection, 0);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.written, 0);
  EXPECT_EQ(site.Records(), held) << "the controller keeps its program";
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

}  // namespace

WRITE_GUARD_FAMILY(shell) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"program_write", "Редактор программ", "выход с изменениями (запись программы автоуправления в ФНВ)",
          "command 80 from record 0, the compiled program of the site's object.src", kBothCases,
          &ShellGuardProgramWrite},
  };
}
