/*
 * Runs real programs, mostly /bin/sh and small scripts in a temporary folder, to check how
 * processes are started, waited for, captured and used to open documents. SpawnProcess returns 0
 * or an errno value and hands out a pid, which WaitProcess or WaitProcessFor then collects;
 * RunAndCapture does it all in one call. The OpenDocument tests name a script in ORMIX_OPENER and
 * read back the arguments it recorded.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>

#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadRecordedArguments;
using testsupport::RecordArgumentsScript;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteShellScript;

// A failed start is the call's own return value, not an exit code of a child. An absent path, a
// name not found on PATH and an empty argument vector give the same ENOENT.
TEST(SpawnProcess, MissingProgramReportsENOENT) {
  pid_t pid = -1;
  EXPECT_EQ(sys::SpawnProcess({"/nonexistent/ormix-no-such-program"}, "", &pid), ENOENT);
  EXPECT_EQ(sys::SpawnProcess({"ormix-no-such-program-on-path"}, "", &pid), ENOENT);
  EXPECT_EQ(sys::SpawnProcess({}, "", &pid), ENOENT);
}

TEST(SpawnProcess, WaitGivesExitCodeAndSignalDeath) {
  pid_t pid = -1;
  ASSERT_EQ(sys::SpawnProcess({"/bin/sh", "-c", "exit 3"}, "", &pid), 0);
  EXPECT_EQ(sys::WaitProcess(pid), 3);
  ASSERT_EQ(sys::SpawnProcess({"/bin/sh", "-c", "kill -TERM $$"}, "", &pid), 0);
  // Death by a signal is reported the way shells do it, as 128 plus the signal number: SIGTERM is
  // 15, so 143. A plain exit code, like the 3 above, comes through as it is.
  EXPECT_EQ(sys::WaitProcess(pid), 128 + 15);
}

TEST(SpawnProcess, ArgumentsArriveUnchangedAndFolderIsSet) {
  TempDir dir;
  WriteShellScript(dir.File("rec"), RecordArgumentsScript(dir.File("args")));
  pid_t pid = -1;
  // Shell characters are plain text in an argument vector.
  const std::vector<std::string> args = {"a b", "$(touch x)", "'q'", ";", ""};
  // The program's own path goes first; the script records only what follows it, so the result is
  // compared with args and not argv.
  std::vector<std::string> argv = {dir.File("rec")};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_EQ(sys::SpawnProcess(argv, dir.path(), &pid), 0);
  EXPECT_EQ(sys::WaitProcess(pid), 0);
  auto got = ReadRecordedArguments(dir.File("args"));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, args);
  EXPECT_TRUE(testsupport::ReadFileBytes(dir.File("x")).empty());

  ASSERT_EQ(sys::SpawnProcess({"/bin/sh", "-c", "pwd > here"}, dir.path(), &pid), 0);
  EXPECT_EQ(sys::WaitProcess(pid), 0);
  std::string here = testsupport::ReadFileBytes(dir.File("here"));
  // dir.path() ends with a slash and pwd prints none, so the last character is cut: "/tmp/d/" is
  // expected as "/tmp/d" and a newline.
  EXPECT_EQ(here, dir.path().substr(0, dir.path().size() - 1) + "\n");
}

TEST(SpawnProcess, ChildInheritsNoExtraDescriptors) {
  std::string out;
  int code = -1;
  ASSERT_EQ(sys::RunAndCapture({"/bin/sh", "-c", "ls /proc/self/fd | wc -l"}, 10000, &out, &code), 0);
  // 0, 1, 2 and the descriptor ls opens on /proc/self/fd.
  EXPECT_LE(std::stoi(out), 4) << out;
}

TEST(WaitProcessFor, TimesOutOnRunningProcess) {
  pid_t pid = -1;
  ASSERT_EQ(sys::SpawnProcess({"/bin/sleep", "5"}, "", &pid), 0);
  int code = 0;
  auto start = std::chrono::steady_clock::now();
  // A timeout leaves the child running and uncollected, so the pid stays valid for the kill and
  // the second wait below.
  EXPECT_FALSE(sys::WaitProcessFor(pid, 100, &code));
  // Well under the 5 seconds of the sleep, which proves the wait did not last until the child
  // ended.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ::kill(pid, SIGKILL);
  EXPECT_TRUE(sys::WaitProcessFor(pid, 10000, &code));
  EXPECT_EQ(code, 128 + SIGKILL);
}

TEST(RunAndCapture, CapturesOutputExitCodeAndKillsOnTimeout) {
  std::string out;
  int code = -1;
  ASSERT_EQ(sys::RunAndCapture({"/bin/sh", "-c", "echo hello; echo err >&2; exit 4"}, 10000, &out, &code), 0);
  // Only standard output is captured; "err" went to standard error and must not appear.
  EXPECT_EQ(out, "hello\n");
  EXPECT_EQ(code, 4);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sys::RunAndCapture({"/bin/sleep", "30"}, 200, &out, &code), ETIMEDOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(sys::RunAndCapture({"ormix-no-such-program"}, 1000, &out, &code), ENOENT);
  // The last argument caps what is kept: of 100000 bytes 1000 stay, and the call still succeeds.
  // The output is larger than a default Linux pipe holds (65536 bytes), so a child left blocked on
  // a full pipe would show up as a timeout.
  ASSERT_EQ(sys::RunAndCapture({"/bin/sh", "-c", "head -c 100000 /dev/zero"}, 10000, &out, &code, 1000), 0);
  EXPECT_EQ(out.size(), 1000u);
}

// GoogleTest builds a new fixture for each test, so scripts and recorded arguments do not carry
// over.
class OpenDocumentTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(OpenDocumentTest, PathWithBlankReachesOpenerAsOneArgument) {
  WriteShellScript(dir.File("opener"), RecordArgumentsScript(dir.File("args")));
  ScopedEnv env("ORMIX_OPENER", dir.File("opener"));
  EXPECT_EQ(sys::DocumentOpenerProgram(), dir.File("opener"));
  auto result = sys::OpenDocument("/tmp/a b.txt");
  EXPECT_TRUE(result.accepted);
  // Reading at once works because OpenDocument waits a while for the opener, and this script ends
  // within that time.
  auto got = ReadRecordedArguments(dir.File("args"));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::vector<std::string>{"/tmp/a b.txt"});
}

TEST_F(OpenDocumentTest, LeadingDashIsNotAnOption) {
  WriteShellScript(dir.File("opener"), RecordArgumentsScript(dir.File("args")));
  ScopedEnv env("ORMIX_OPENER", dir.File("opener"));
  EXPECT_TRUE(sys::OpenDocument("--help").accepted);
  auto got = ReadRecordedArguments(dir.File("args"));
  ASSERT_TRUE(got);
  // "./" keeps the name pointing at the same file while an opener can no longer take it for an
  // option.
  EXPECT_EQ(*got, std::vector<std::string>{"./--help"});
}

TEST_F(OpenDocumentTest, OpenerFailureAndMissingOpener) {
  WriteShellScript(dir.File("opener"), "exit 3\n");
  {
    // The inner block ends this setting before the same variable is set again below.
    ScopedEnv env("ORMIX_OPENER", dir.File("opener"));
    auto result = sys::OpenDocument("/tmp/x.pdf");
    EXPECT_FALSE(result.accepted);
    // start_error tells the two failures apart: 0 here, as the opener ran and exited with 3, but
    // ENOENT below, where it never started.
    EXPECT_EQ(result.start_error, 0);
    EXPECT_EQ(result.exit_code, 3);
  }
  ScopedEnv env("ORMIX_OPENER", dir.File("missing-opener"));
  auto result = sys::OpenDocument("/tmp/x.pdf");
  EXPECT_FALSE(result.accepted);
  EXPECT_EQ(result.start_error, ENOENT);
}

TEST_F(OpenDocumentTest, OpenerStillRunningCountsAsAccepted) {
  WriteShellScript(dir.File("opener"), "sleep 3\nexit 1\n");
  ScopedEnv env("ORMIX_OPENER", dir.File("opener"));
  auto start = std::chrono::steady_clock::now();
  // The wait is 200 ms and the script fails only after 3 seconds, so its exit code 1 comes too
  // late to count. Returning within 2 seconds shows the caller is not held up by a slow opener.
  EXPECT_TRUE(sys::OpenDocument("/tmp/x.pdf", 200).accepted);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
