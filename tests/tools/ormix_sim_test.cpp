// "tools/ormix sim" on a tree of its own: the script beside an empty package
// list and two simulator sources in tests/sim/; cmake is a stand-in on PATH
// that records its arguments and, for a build, leaves the named program in
// build/tests/sim/ as a script that records its own. The named simulator is
// built in build/ with the options "run" configures it with, nothing else is
// built, and it starts with the rest of the arguments; a missing or unknown
// name is refused with the list of simulators, before any build.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/source_files.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

void WriteSimStubScript(const std::string& path, const std::string& text) {
  WriteFileBytes(path, "#!/bin/sh\n" + text);
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

// The exit status of the script run with `args` in `tree`, its output in
// tree/out.
int RunOrmix(const testsupport::TempDir& tree, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"bash", tree.File("tools/ormix")};
  argv.insert(argv.end(), args.begin(), args.end());
  ::unlink(tree.File("out").c_str());
  const pid_t pid = testsupport::SpawnProgram(argv, tree.File("out"));
  if (pid <= 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class OrmixSim : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"tools", "tests", "tests/sim", "demo", "build", "build/src", "build/src/app", "bin"})
      ASSERT_EQ(::mkdir(tree_.File(folder).c_str(), 0755), 0) << folder;
    const std::string script = ReadFileBytes(testsupport::SourceFile("tools/ormix"));
    ASSERT_FALSE(script.empty());
    WriteFileBytes(tree_.File("tools/ormix"), script);
    WriteFileBytes(tree_.File("tools/debian-packages.txt"), "# nothing to install here\n");
    WriteFileBytes(tree_.File("tests/sim/controller_sim_main.cpp"), "");
    WriteFileBytes(tree_.File("tests/sim/rs2udp_sim_main.cpp"), "");
    WriteFileBytes(tree_.File("tests/sim/controller_sim.cpp"), "");
    // "run" finds its program and the locale it wants.
    WriteFileBytes(tree_.File("demo/ormix.iss"), "");
    WriteFileBytes(tree_.File("build/src/app/ormix_late_widgets.so"), "");
    WriteFileBytes(tree_.File("build/src/app/ormix_late_charts.so"), "");
    WriteFileBytes(tree_.File("build/src/app/ormix_late_sound.so"), "");
    WriteFileBytes(tree_.File("build/src/app/ormix_late_keyring.so"), "");
    WriteSimStubScript(tree_.File("build/src/app/ormix"), "exit 0\n");
    WriteSimStubScript(tree_.File("bin/locale"), "echo ru_RU.utf8\n");
    // cmake: one line of arguments a call; a build leaves the target's
    // program, which records its arguments one a line.
    WriteSimStubScript(tree_.File("bin/cmake"),
                "echo \"$*\" >> '" + tree_.File("cmake.calls") +
                    "'\n"
                    "[ \"$1\" = --build ] || exit 0\n"
                    "while [ $# -gt 0 ] && [ \"$1\" != --target ]; do shift; done\n"
                    "[ $# -gt 1 ] || exit 0\n"
                    "mkdir -p build/tests/sim\n"
                    "printf '#!/bin/sh\\nprintf \"%%s\\\\n\" \"$@\" > \"$ORMIX_SIM_RECORD\"\\necho /dev/pts/7\\n' > "
                    "build/tests/sim/$2\n"
                    "chmod +x build/tests/sim/$2\n");
  }

  std::vector<std::string> CmakeCalls() {
    std::vector<std::string> calls;
    const std::string text = ReadFileBytes(tree_.File("cmake.calls"));
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      calls.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    ::unlink(tree_.File("cmake.calls").c_str());
    return calls;
  }

  testsupport::TempDir tree_;
};

TEST_F(OrmixSim, BuildsTheNamedSimulatorInTheRunBuildAndStartsIt) {
  const char* path = std::getenv("PATH");
  testsupport::ScopedEnv stubs("PATH", tree_.File("bin") + ":" + (path ? path : "/usr/bin:/bin"));
  testsupport::ScopedEnv record("ORMIX_SIM_RECORD", tree_.File("sim.args"));
  testsupport::ScopedEnv cache("CCACHE_DIR", tree_.File("ccache"));

  ASSERT_EQ(RunOrmix(tree_, {"run"}), 0) << ReadFileBytes(tree_.File("out"));
  const std::vector<std::string> run = CmakeCalls();
  ASSERT_EQ(run.size(), 2u);

  ASSERT_EQ(RunOrmix(tree_, {"sim", "controller_sim", "--pty", "--rows", "20"}), 0)
      << ReadFileBytes(tree_.File("out"));
  const std::vector<std::string> sim = CmakeCalls();
  ASSERT_EQ(sim.size(), 2u);
  // The same folder, configured as "run" configures it: no test program.
  EXPECT_EQ(sim[0], run[0]);
  EXPECT_NE(sim[0].find("-B build "), std::string::npos) << sim[0];
  EXPECT_NE(sim[0].find("-DORMIX_BUILD_TESTS=OFF"), std::string::npos) << sim[0];
  // Only the named simulator is built there.
  EXPECT_EQ(sim[1].substr(0, 14), "--build build ") << sim[1];
  EXPECT_EQ(sim[1].substr(sim[1].size() - 24), " --target controller_sim") << sim[1];
  // It ran with the rest of the arguments, its output the script's.
  EXPECT_EQ(ReadFileBytes(tree_.File("sim.args")), "--pty\n--rows\n20\n");
  const std::string first = ReadFileBytes(tree_.File("out"));
  EXPECT_NE(first.find("/dev/pts/7\n"), std::string::npos);
  // The first start says, before the build, that it builds for minutes.
  const size_t said = first.find("tools/ormix sim: the first start builds the simulators");
  EXPECT_NE(said, std::string::npos) << first;
  EXPECT_LT(said, first.find("/dev/pts/7")) << first;
  EXPECT_NE(first.find("minutes"), std::string::npos) << first;

  // Built once, it starts without the notice.
  ASSERT_EQ(RunOrmix(tree_, {"sim", "controller_sim"}), 0) << ReadFileBytes(tree_.File("out"));
  EXPECT_EQ(ReadFileBytes(tree_.File("out")).find("the first start"), std::string::npos)
      << ReadFileBytes(tree_.File("out"));
}

TEST_F(OrmixSim, RefusesAMissingOrUnknownNameWithTheList) {
  const char* path = std::getenv("PATH");
  testsupport::ScopedEnv stubs("PATH", tree_.File("bin") + ":" + (path ? path : "/usr/bin:/bin"));
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"sim"}, nullptr},
      {{"sim", "no_such_sim", "--pty"}, "tools/ormix sim: no simulator named \"no_such_sim\""},
      // A simulator's library source is no program.
      {{"sim", "controller_sim.cpp"}, "no simulator named \"controller_sim.cpp\""},
      {{"sim", "controller"}, "no simulator named \"controller\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "no name");
    EXPECT_EQ(RunOrmix(tree_, c.args), 2);
    const std::string out = ReadFileBytes(tree_.File("out"));
    EXPECT_NE(out.find("usage: tools/ormix sim NAME [arguments...]"), std::string::npos) << out;
    EXPECT_NE(out.find("simulators: controller_sim rs2udp_sim\n"), std::string::npos) << out;
    if (c.says) EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_TRUE(CmakeCalls().empty()) << "nothing is built";
  }
}

}  // namespace
