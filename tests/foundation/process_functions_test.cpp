/*
 * Exercises the helpers that start programs, write desktop links, and deal with paths, data
 * folders, error texts and times. They give Windows-style results on a Linux system, so the tests
 * compare exit codes, HRESULT values and texts exactly. Real shell children and a stub terminal
 * that records its arguments take the place of the programs started. Temporary folders and scoped
 * environment variables keep the files apart from those of the account. An error box must be
 * announced with Expect() before the call that shows it.
 */
#include "foundation/process_functions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "foundation/program_globals.h"
#include "platform/win_errors.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::ReadRecordedArguments;
using testsupport::RecordArgumentsScript;
using testsupport::ScopedEnv;
using testsupport::ScriptedDialogs;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using testsupport::WriteShellScript;

TEST(RunProcess, MissingProgramFailsWithFileNotFound) {
  uint32_t code = 0;
  // A marker value: a failed start must leave the caller's variable alone.
  uint32_t pid = 77;
  EXPECT_FALSE(RunProcess({"ormix-no-such-program"}, SW_SHOWNORMAL, true, &code, nullptr, &pid));
  EXPECT_EQ(code, win::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(pid, 77u);  // untouched
  // The output pointers may be null, on failure too.
  EXPECT_FALSE(RunProcess({"/nonexistent/program"}, SW_SHOWNORMAL, false, nullptr, nullptr, nullptr));
}

TEST(RunProcess, WaitedProgramGivesItsExitCode) {
  uint32_t code = 0;
  uint32_t pid = 0;
  EXPECT_TRUE(RunProcess({"/bin/sh", "-c", "exit 3"}, SW_SHOWNORMAL, true, &code, nullptr, &pid));
  EXPECT_EQ(code, 3u);
  EXPECT_GT(pid, 0u);
}

TEST(RunProcess, WithoutWaitReportsStillActiveAndRunsInFolder) {
  TempDir dir;
  uint32_t code = 0;
  uint32_t pid = 0;
  const std::string folder = dir.path();
  // The sleep keeps the child alive past the return of RunProcess. It writes under another name
  // and then renames, so the reader below never sees a half-written file.
  EXPECT_TRUE(RunProcess({"/bin/sh", "-c", "sleep 0.2; pwd > out.tmp; mv out.tmp out"}, SW_SHOWMAXIMIZED, false,
                         &code, folder.c_str(), &pid));
  // Without the wait there is no exit code yet, and STILL_ACTIVE is given in its place.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_GT(pid, 0u);
  std::string text;
  testsupport::WaitUntil([&] {
    text = ReadFileBytes(dir.File("out"));
    return !text.empty();
  });
  // The folder name ends with a slash and pwd prints none, so the last character is cut before
  // comparing.
  EXPECT_EQ(text, folder.substr(0, folder.size() - 1) + "\n");
}

// Puts a script named "term" in a temporary folder that writes its arguments to "args". Each test
// names its terminal through ORMIX_TERMINAL, and dialogs answers the error boxes.
class StartTelnetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteShellScript(dir.File("term"), RecordArgumentsScript(dir.File("args")));
  }
  TempDir dir;
  ScriptedDialogs dialogs;
};

TEST_F(StartTelnetTest, RunsTelnetInTerminalWithHostAndPort) {
  ScopedEnv env("ORMIX_TERMINAL", dir.File("term"));
  ASSERT_TRUE(StartTelnet("10.0.0.5 2323"));
  auto got = ReadRecordedArguments(dir.File("args"));
  ASSERT_TRUE(got);
  // The text is split at the space, so host and port reach telnet as separate arguments.
  EXPECT_EQ(*got, (std::vector<std::string>{"-e", "telnet", "10.0.0.5", "2323"}));
}

TEST_F(StartTelnetTest, HostAlone) {
  ScopedEnv env("ORMIX_TERMINAL", dir.File("term"));
  ASSERT_TRUE(StartTelnet("router.local"));
  auto got = ReadRecordedArguments(dir.File("args"));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (std::vector<std::string>{"-e", "telnet", "router.local"}));
}

TEST_F(StartTelnetTest, OptionLikeOrBrokenHostIsRefusedWithErrorBox) {
  ScopedEnv env("ORMIX_TERMINAL", dir.File("term"));
  // Refused are a host that starts with a dash, which telnet would take for an option, an empty
  // one, a second word that is no port, a line break inside, and more than two words.
  for (const char* host : {"-l root 10.0.0.5", "", "10.0.0.5 -x", "10.0.0.5\n23", "a b c"}) {
    dialogs.Expect("Ошибка запуска программы: ", IDOK);
    EXPECT_FALSE(StartTelnet(host)) << host;
    EXPECT_NE(dialogs.Shown().back().text.find("[87]"), std::string::npos) << dialogs.Shown().back().text;
  }
  // The terminal was never started, so its script left no record.
  EXPECT_EQ(ReadFileBytes(dir.File("args")), "");
}

TEST_F(StartTelnetTest, MissingTerminalShowsCommandLineAndCode) {
  ScopedEnv env("ORMIX_TERMINAL", dir.File("no-terminal"));
  // The box quotes the whole command line and ends with the error code in brackets, here 2 for a
  // file not found.
  dialogs.Expect("Ошибка запуска программы: " + dir.File("no-terminal") + " -e telnet 10.0.0.5 23 [2]", IDOK);
  EXPECT_FALSE(StartTelnet("10.0.0.5 23"));
  // The mask 0xF0 keeps the icon bits of the flags and drops those for the buttons.
  EXPECT_EQ(dialogs.Shown().back().flags & 0xF0, static_cast<unsigned>(MB_ICONERROR));
}

TEST(CreateShellLink, WritesExecutableDesktopEntry) {
  TempDir dir;
  const std::string link = dir.File("Modbus tool.lnk");
  // The ending .lnk gives way to .desktop. With no folder given, Path is the folder of the
  // program. The program name is quoted for its space, and the percent sign is doubled because a
  // single one starts a field code in Exec.
  EXPECT_EQ(CreateShellLink("/opt/my tools/ormix", "", link, "Инструмент Modbus", "obj3 -connect \"-adr 5\" 50%"),
            0);
  const std::string path = dir.File("Modbus tool.desktop");
  std::string text = ReadFileBytes(path);
  EXPECT_EQ(text,
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Инструмент Modbus\nComment=Инструмент Modbus\n"
            "Exec=\"/opt/my tools/ormix\" obj3 -connect \"-adr 5\" 50%%\nPath=/opt/my tools\nTerminal=false\n");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // Nothing is left under the .lnk name itself.
  EXPECT_TRUE(ReadFileBytes(link).empty());
}

TEST(CreateShellLink, QuotesReservedCharactersAndKeepsGivenFolder) {
  TempDir dir;
  EXPECT_EQ(CreateShellLink("/usr/bin/ormix", "/srv/work", dir.File("x"), "", "$HOME `id` a\\b"), 0);
  std::string text = ReadFileBytes(dir.File("x.desktop"));
  // With an empty description the name falls back to that of the file, and the Comment line is
  // left out.
  EXPECT_NE(text.find("Name=x\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Comment="), std::string::npos) << text;
  // Quoted with \$ \` \\ and then the value escaping doubles each backslash.
  EXPECT_NE(text.find("Exec=/usr/bin/ormix \"\\\\$HOME\" \"\\\\`id\\\\`\" \"a\\\\\\\\b\"\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Path=/srv/work\n"), std::string::npos);
}

TEST(CreateShellLink, RefusesControlCharactersAndReportsWriteErrors) {
  TempDir dir;
  // The desktop file is line-based, so a line break in the description would add a second Exec
  // line of its own. Such text is refused before a file is written.
  EXPECT_EQ(CreateShellLink("/usr/bin/ormix", "", dir.File("a.lnk"), "line\nExec=evil", ""), E_INVALIDARG_);
  EXPECT_EQ(CreateShellLink("/usr/bin/ormix", "", dir.File("a.lnk"), "", "x\ny"), E_INVALIDARG_);
  EXPECT_EQ(ReadFileBytes(dir.File("a.desktop")), "");
  int32_t rc = CreateShellLink("/usr/bin/ormix", "", dir.File("missing/a.lnk"), "", "");
  // Failures are negative HRESULT values; the missing folder gives the one made from the
  // file-not-found code.
  EXPECT_LT(rc, 0);
  EXPECT_EQ(rc, foundation::HresultFromWin32(win::ERROR_FILE_NOT_FOUND));
}

TEST(PathHelpers, TrailingSeparatorAndFullPath) {
  struct Case {
    std::string in, out;
  };
  // An empty path stays empty: adding a slash would turn it into the root folder. One that already
  // ends in a slash gets no second.
  for (const auto& c : {Case{"", ""}, Case{"/a", "/a/"}, Case{"/a/", "/a/"}, Case{"a b", "a b/"}}) {
    std::string p = c.in;
    AddTrailingBackslash(p);
    EXPECT_EQ(p, c.out);
  }
  EXPECT_TRUE(IsFullPath("/home/user"));
  EXPECT_TRUE(IsFullPath("/"));
  EXPECT_FALSE(IsFullPath("sites/a"));
  EXPECT_FALSE(IsFullPath(""));
  // A drive letter does not make a full path here; only a leading slash does.
  EXPECT_FALSE(IsFullPath("C:\\sites"));
}

TEST(GetExeFileName, NamesTheRunningProgram) {
  std::string exe = GetExeFileName();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(IsFullPath(exe));
  EXPECT_EQ(exe.find("/./"), std::string::npos);
  EXPECT_EQ(::access(exe.c_str(), X_OK), 0);
}

TEST(GetAppDataFolder, CommonAndAccountFoldersWithSubFolder) {
  TempDir dir;
  ScopedEnv data("XDG_DATA_HOME", dir.File("data"));
  ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
  // True picks the data folder and false the config one. The folder is created on the way, and the
  // result ends with a slash with or without a sub-folder.
  EXPECT_EQ(GetAppDataFolder(true, "", "/default/"), dir.File("data/"));
  struct stat st{};
  EXPECT_EQ(::stat(dir.File("data").c_str(), &st), 0);
  EXPECT_EQ(GetAppDataFolder(true, "ormix", "/default/"), dir.File("data/ormix/"));
  EXPECT_EQ(::stat(dir.File("data/ormix").c_str(), &st), 0);
  EXPECT_EQ(GetAppDataFolder(false, "ormix", "/default/"), dir.File("config/ormix/"));
  EXPECT_EQ(::stat(dir.File("config/ormix").c_str(), &st), 0);
}

TEST(GetAppDataFolder, DefaultWhenFolderCannotBeMade) {
  TempDir dir;
  // A regular file stands where a folder is needed, so creating one below it fails whatever rights
  // the test runs with.
  WriteFileBytes(dir.File("file"), "x");
  ScopedEnv data("XDG_DATA_HOME", dir.File("file/below"));
  EXPECT_EQ(GetAppDataFolder(true, "ormix", "/default/"), "/default/");
}

TEST(GetFileVersionParts, NoVersionResourceOnThisSystem) {
  // Preset to 9 to show that the call clears all four.
  uint16_t a = 9, b = 9, c = 9, d = 9;
  EXPECT_EQ(GetFileVersionParts(GetExeFileName(), &a, &b, &c, &d), 0);
  EXPECT_EQ(a + b + c + d, 0);
}

TEST(SystemErrorText, KeepsTrailingLineBreak) {
  // The line break belongs to the text, so a caller that puts it inside a sentence must cut it
  // off. An unknown code gives an empty string.
  EXPECT_EQ(SystemErrorText(2), "Не удается найти указанный файл.\r\n");
  EXPECT_EQ(SystemErrorText(10061), "Подключение не установлено, т.к. конечный компьютер отверг запрос на подключение.\r\n");
  EXPECT_EQ(SystemErrorText(0xDEADu), "");
}

TEST(DateTime, FileTimeConversionAndUtcNow) {
  // 1601-01-01 is day -109205; 1899-12-30 is 0; 1970-01-01 is 25569.
  EXPECT_DOUBLE_EQ(FileTimeToDateTime(0), -109205.0);
  // File time counts steps of 100 ns, 864000000000 to a day, so 109205 days after 1601-01-01 is
  // day 0. Half that number of steps, added below, gives the .5 of noon.
  EXPECT_DOUBLE_EQ(FileTimeToDateTime(109205ull * 864000000000ull), 0.0);
  EXPECT_DOUBLE_EQ(FileTimeToDateTime(116444736000000000ull), 25569.0);
  EXPECT_DOUBLE_EQ(FileTimeToDateTime(116444736000000000ull + 432000000000ull), 25569.5);
  const double expected = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;
  // The two clocks are read one after the other, so five seconds of difference are allowed.
  EXPECT_NEAR(UtcNow(), expected, 5.0 / 86400.0);
}

TEST(GetTimeZoneBias, EastWestAndDaylight) {
  {
    // TZ counts hours west as positive, so -3 lies east. The bias is UTC minus local time in
    // minutes: -180 here, and 300 for EST5.
    ScopedEnv tz("TZ", "MSK-3");  // three hours east, no daylight saving
    EXPECT_EQ(GetTimeZoneBias(), -180);
  }
  {
    ScopedEnv tz("TZ", "EST5");
    EXPECT_EQ(GetTimeZoneBias(), 300);
  }
  {
    // Daylight saving the whole year: standard -1 h, daylight -2 h.
    ScopedEnv tz("TZ", "XST-1XDT-2,J1/0,J365/25");
    // The daylight offset counts, not the standard one: two hours east give -120, where standard
    // time would give -60.
    EXPECT_EQ(GetTimeZoneBias(), -120);
  }
  ScopedEnv tz("TZ", "UTC0");
  EXPECT_EQ(GetTimeZoneBias(), 0);
}

}  // namespace
