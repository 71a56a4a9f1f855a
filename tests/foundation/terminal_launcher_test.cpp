#include "foundation/terminal_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/program_globals.h"
#include "platform/serial_device.h"
#include "support/data_folder.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::ReadRecordedArguments;
using testsupport::RecordArgumentsScript;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using testsupport::WriteShellScript;

// HOME points at a temporary folder; "putty" is a stand-in in the program
// folder that records its arguments.
class PuttyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(dir.File("home").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("bin").c_str(), 0755), 0);
    WriteShellScript(dir.File("bin/putty"), RecordArgumentsScript(dir.File("args")));
    ProgramFolder = dir.File("bin/");
  }

  std::string Session(const std::string& file) { return ReadFileBytes(dir.File("home/.putty/sessions/" + file)); }

  // Has to stay the first member: members are built in declaration order, and the HOME value below
  // is taken from it.
  TempDir dir;
  ScopedEnv home{"HOME", dir.File("home")};
  ScopedEnv puttydir{"PUTTYDIR", std::nullopt};
  ScopedEnv xdg{"XDG_CONFIG_HOME", std::nullopt};
  testsupport::ScopedDataFolder folders_;
};

TEST_F(PuttyTest, TelnetSessionFileAndCommandLine) {
  ASSERT_TRUE(StartPuttyTelnetSession("ormixtelnet", "10.0.0.5", 23));
  EXPECT_EQ(Session("ormixtelnet"),
            "Protocol=telnet\nHostName=10.0.0.5\nPortNumber=23\nTermWidth=100\nTermHeight=40\n");
  auto args = ReadRecordedArguments(dir.File("args"));
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (std::vector<std::string>{"-load", "ormixtelnet"}));
  struct stat st{};
  ASSERT_EQ(::stat(dir.File("home/.putty/sessions").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Keys already in the file change in place, so TermWidth goes from 80 to 100 on its own line, and
// foreign keys such as FontName keep value and position. Missing keys are appended at the end.
TEST_F(PuttyTest, SecondCallRewritesOnlyItsOwnValues) {
  ASSERT_EQ(::mkdir(dir.File("home/.putty").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.File("home/.putty/sessions").c_str(), 0700), 0);
  WriteFileBytes(dir.File("home/.putty/sessions/ormixtelnet"),
                 "HostName=old.host\nFontName=client:Monospace 12\nTermWidth=80\nScrollbackLines=2000\n");
  ASSERT_TRUE(StartPuttyTelnetSession("ormixtelnet", "10.0.0.6", 2323));
  EXPECT_EQ(Session("ormixtelnet"),
            "HostName=10.0.0.6\nFontName=client:Monospace 12\nTermWidth=100\nScrollbackLines=2000\n"
            "Protocol=telnet\nPortNumber=2323\nTermHeight=40\n");
}

// The file name is escaped, blank to %20 and slash to %2F, since a bare slash would point into a
// subfolder. The -load argument keeps the plain name.
TEST_F(PuttyTest, RawSessionAndEscapedSessionName) {
  ASSERT_TRUE(StartPuttyRawSession("ormix raw/1", "192.168.1.10", 4001));
  EXPECT_EQ(Session("ormix%20raw%2F1"),
            "Protocol=raw\nHostName=192.168.1.10\nPortNumber=4001\nTermWidth=100\nTermHeight=40\n");
  auto args = ReadRecordedArguments(dir.File("args"));
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (std::vector<std::string>{"-load", "ormix raw/1"}));
}

// A session file holds one value per line, so a line break inside a host, serial line or session
// name would add a line of its own.
TEST_F(PuttyTest, ControlCharactersAreRefusedWithoutWritingOrStarting) {
  EXPECT_FALSE(StartPuttyTelnetSession("ormixtelnet", "10.0.0.5\nProxyTelnetCommand=evil", 23));
  EXPECT_FALSE(StartPuttyRawSession("ormixraw", "host\r", 23));
  EXPECT_FALSE(StartPuttyTelnetSession("ormix\ntelnet", "10.0.0.5", 23));
  EXPECT_FALSE(StartPuttySerialSession("COM1\nHostName=x", 9600, 0, 8, 0, 2));
  EXPECT_EQ(Session("ormixtelnet"), "");
  EXPECT_EQ(Session("ormixraw"), "");
  EXPECT_EQ(Session("ormixcom"), "");
  EXPECT_EQ(ReadFileBytes(dir.File("args")), "");
}

// SerialLine gets the mapped device, while the title keeps the COM7 given by the caller. Stop bits
// are counted in halves, so 4 means two stop bits.
TEST_F(PuttyTest, SerialSessionValuesAndTitle) {
  sys::SetComPortMap({{7, "/dev/ttyUSB3"}});
  ASSERT_TRUE(StartPuttySerialSession("COM7", 19200, 2, 8, 2, 4));
  // The map is not a fixture member, so it is emptied by hand, before the checks below can end the
  // test early.
  sys::SetComPortMap({});
  EXPECT_EQ(Session("ormixcom"),
            "Protocol=serial\nSerialLine=/dev/ttyUSB3\nSerialSpeed=19200\nSerialFlowControl=2\nSerialDataBits=8\n"
            "SerialParity=2\nSerialStopHalfbits=4\nWinTitle=COM7 скорость 19200 управление RTS/CTS\n");
  auto args = ReadRecordedArguments(dir.File("args"));
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (std::vector<std::string>{"-load", "ormixcom"}));
}

TEST_F(PuttyTest, UnknownFlowControlIsWrittenAndNamed) {
  // Flow control 7 is outside the named values 0..3: the number is still written as given, and
  // only the title falls back to the unknown text.
  ASSERT_TRUE(StartPuttySerialSession("/dev/ttyS0", 9600, 7, 7, 0, 2));
  const std::string text = Session("ormixcom");
  EXPECT_NE(text.find("SerialFlowControl=7\n"), std::string::npos) << text;
  EXPECT_NE(text.find("SerialLine=/dev/ttyS0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("WinTitle=/dev/ttyS0 скорость 9600 управление unknown flow control !\n"), std::string::npos)
      << text;
  const char* names[] = {"Нет", "Xon/Xoff", "RTS/CTS", "DSR/DTR"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(foundation::PuttyFlowControlName(i), names[i]);
  EXPECT_EQ(foundation::PuttyFlowControlName(-1), "unknown flow control !");
}

TEST_F(PuttyTest, MissingPuttyGivesFalse) {
  ProgramFolder = dir.File("nowhere/");
  // PATH is redirected too, so that a putty installed on the machine cannot be picked up.
  ScopedEnv path("PATH", dir.File("nowhere"));
  EXPECT_FALSE(StartPuttyTelnetSession("ormixtelnet", "10.0.0.5", 23));
}

// The folders are created from the weakest rule to the strongest: ~/.putty is the default, an
// existing ~/.config/putty replaces it, an existing ~/.putty wins over that, and PUTTYDIR beats
// them all.
TEST_F(PuttyTest, SessionsFolderFollowsPuttysOwnRules) {
  EXPECT_EQ(foundation::PuttySessionsFolder(), dir.File("home/.putty/sessions/"));
  ASSERT_EQ(::mkdir(dir.File("home/.config").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.File("home/.config/putty").c_str(), 0755), 0);
  EXPECT_EQ(foundation::PuttySessionsFolder(), dir.File("home/.config/putty/sessions/"));
  ASSERT_EQ(::mkdir(dir.File("home/.putty").c_str(), 0755), 0);
  EXPECT_EQ(foundation::PuttySessionsFolder(), dir.File("home/.putty/sessions/"));
  ScopedEnv own("PUTTYDIR", dir.File("own"));
  EXPECT_EQ(foundation::PuttySessionsFolder(), dir.File("own/sessions/"));
  EXPECT_EQ(foundation::PuttySessionFileName(""), dir.File("own/sessions/Default%20Settings"));
}

TEST_F(PuttyTest, UnwritableSessionsFolderFailsTelnetButNotSerial) {
  // A plain file stands where a parent folder is needed, so no folder can be created below it.
  WriteFileBytes(dir.File("blocker"), "x");
  ScopedEnv own("PUTTYDIR", dir.File("blocker/putty"));
  EXPECT_FALSE(StartPuttyTelnetSession("ormixtelnet", "10.0.0.5", 23));
  EXPECT_EQ(ReadFileBytes(dir.File("args")), "");
  // The serial session starts PuTTY on what it has saved itself.
  EXPECT_TRUE(StartPuttySerialSession("/dev/ttyS0", 9600, 0, 8, 0, 2));
  EXPECT_TRUE(ReadRecordedArguments(dir.File("args")));
}

}  // namespace
