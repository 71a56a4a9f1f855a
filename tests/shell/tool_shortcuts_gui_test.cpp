// The desktop shortcuts that the TNZ controller window and the talk-unit
// window make: each starts the program with its window's switch, which the
// start-up takes (not refused) into instrument mode with that window's
// tool; a desktop that cannot take the link says so and nothing else.

#include <gtest/gtest.h>

#include <QAction>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engineering/ui/tnz_form.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "intercom/ui/vti_form.h"
#include "link/raw_serial_connection.h"
#include "platform/folders.h"
#include "services/current_connection.h"
#include "shell/startup.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

// The fixture maps this number to its pseudo-terminal and both windows get it as their port, so
// the two uses must agree.
constexpr int kShortcutCom = 77;

// The arguments of a desktop link's command line (after the program).
std::vector<std::string> LinkArguments(const std::string& link_text) {
  std::istringstream lines(link_text);
  for (std::string line; std::getline(lines, line);) {
    // Searching backwards from position 0 tests only the start of the line, so "Exec=" further
    // inside a line does not count. The first line that matches decides the result.
    if (line.rfind("Exec=", 0) != 0) continue;
    // Words are split at white space only and the first is dropped as the program, so the
    // program's path must hold no space: "Exec=/x/prog -tnz -par=17" gives {"-tnz", "-par=17"}.
    std::istringstream words(line.substr(5));
    std::vector<std::string> arguments;
    std::string program;
    words >> program;
    for (std::string w; words >> w;) arguments.push_back(w);
    return arguments;
  }
  // A link without an "Exec=" line gives an empty list, which equals neither expected list, so the
  // comparison in the test fails.
  return {};
}

// Swaps the global connection and settings file for objects of its own and moves the home folder
// into a temporary one, so the links are made there and not on the desktop of whoever runs the
// test.
class ToolShortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(line_.ok());
    line_.MapAsCom(kShortcutCom);
    saved_connection_ = CurrentConnection;
    CurrentConnection = &connection_;
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    DataFolder = dir_.path();
    ProgramFolder = dir_.path();
  }
  void TearDown() override {
    // This runs before the members are destroyed, so the globals no longer point at ini_ and
    // connection_ when those go.
    ParamsIni = saved_ini_;
    CurrentConnection = saved_connection_;
  }
  // Runs the shortcut command of each window once.
  void MakeShortcuts() {
    {
      // The "17" given here has to come back as "-par=17" in the link. Each window has its own
      // block, so the first is destroyed before the second is made.
      engineering_ui::TFormTnz tnz(nullptr, "17", kShortcutCom);
      tnz.mShortCatClick();
    }
    {
      TFormVti vti(nullptr, kShortcutCom);
      ASSERT_NE(vti.mShortCut, nullptr);
      EXPECT_EQ(vti.mShortCut->text().toStdString(), "Создать ярлык окна на рабочем столе");
      vti.mShortCut->trigger();
    }
  }

  testsupport::ScopedDataFolder saved_folders_;
  testsupport::TempDir dir_;
  testsupport::TempDir home_;
  // Members are initialised in the order they are declared, so home_ has to stand above the two
  // variables that take their paths from it.
  testsupport::ScopedEnv home_env_{"HOME", home_.path()};
  testsupport::ScopedEnv config_env_{"XDG_CONFIG_HOME", home_.File("config")};
  testsupport::PtyPair line_;
  TRawRS232Connection connection_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
};

TEST_F(ToolShortcuts, EachWindowsShortcutStartsTheProgramIntoItsWindow) {
  ASSERT_TRUE(sys::MakeFolders(home_.File("Desktop")));
  testsupport::ScriptedDialogs dialogs;
  // The boxes are listed in the order in which MakeShortcuts makes the windows.
  dialogs.Expect("Ярлык \"ТНЗ\" успешно создан", IDOK);
  dialogs.Expect("Ярлык \"ВТИ\" успешно создан", IDOK);
  MakeShortcuts();
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  for (const DialogRequest& box : dialogs.Shown()) {
    EXPECT_EQ(box.caption, "Информация");
    EXPECT_NE(box.flags & MB_ICONINFORMATION, 0u);
  }

  const struct {
    const char* link;
    std::vector<std::string> arguments;
    bool tnz, vti;
  } links[] = {
      {"Desktop/ТНЗ.desktop", {"-tnz", "-par=17"}, true, false},
      {"Desktop/ВТИ.desktop", {"-vti"}, false, true},
  };
  for (const auto& link : links) {
    SCOPED_TRACE(link.link);
    const std::vector<std::string> arguments = LinkArguments(testsupport::ReadFileBytes(home_.File(link.link)));
    EXPECT_EQ(arguments, link.arguments);
    // The parser gets the arguments read from the link, so a switch changed on only one side, in
    // the link or in the start-up, fails here.
    const SStartupSwitches switches = shell::ParseStartupSwitches(arguments);
    EXPECT_TRUE(switches.refused.empty());
    EXPECT_TRUE(switches.instrument_mode);
    EXPECT_EQ(switches.tnz, link.tnz);
    EXPECT_EQ(switches.vti, link.vti);
    if (link.tnz) EXPECT_EQ(switches.parameter, "17");
  }
}

TEST_F(ToolShortcuts, ADesktopThatTakesNoLinkIsReported) {
  // "Desktop" is a file here: no link can be written into it.
  testsupport::WriteFileBytes(home_.File("Desktop"), "");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка создания ярлыка \"ТНЗ\"", IDOK);
  dialogs.Expect("Ошибка создания ярлыка \"ВТИ\"", IDOK);
  MakeShortcuts();
  // One box for each window: a failure must not be followed by a success message.
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  for (const DialogRequest& box : dialogs.Shown()) {
    EXPECT_EQ(box.caption, "Ошибка");
    EXPECT_NE(box.flags & MB_ICONERROR, 0u);
  }
}

}  // namespace
