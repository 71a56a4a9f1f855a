// "tools/ormix run" on a tree of its own: the script beside an empty
// package list, the demo folder and a built program that records the locale
// it was started in; cmake, locale and locale-gen are stand-ins on PATH, and
// the list of locales to make is a file of the test. The program starts
// under ru_RU.UTF-8 whatever the caller's locale, the locale is made first
// when the system lacks it, and a locale that cannot be made is said and
// the program starts all the same. The shell that runs the script never
// sets the locale itself (it would warn while the locale cannot be loaded).
// A second run of an unchanged tree neither configures again nor copies the
// program again.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/source_files.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

void WriteScript(const std::string& path, const std::string& text) {
  WriteFileBytes(path, "#!/bin/sh\n" + text);
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

// The tree "tools/ormix run" works on, with stand-ins on PATH: cmake logs
// its arguments to "cmake.log" and makes build/build.ninja when it
// configures; locale lists `locales`; locale-gen adds ru_RU to that list
// unless it fails.
void MakeTree(const testsupport::TempDir& tree, const std::string& locales, const std::string& locale_gen,
              int locale_gen_exit) {
  for (const char* folder : {"tools", "demo", "build", "build/src", "build/src/app", "bin", "nolocales"})
    ASSERT_EQ(::mkdir(tree.File(folder).c_str(), 0755), 0) << folder;
  const std::string script = ReadFileBytes(testsupport::SourceFile("tools/ormix"));
  ASSERT_FALSE(script.empty());
  WriteFileBytes(tree.File("tools/ormix"), script);
  ASSERT_EQ(::chmod(tree.File("tools/ormix").c_str(), 0755), 0);
  WriteFileBytes(tree.File("tools/debian-packages.txt"), "# nothing to install here\n");
  WriteFileBytes(tree.File("demo/ormix.iss"), "");
  WriteFileBytes(tree.File("build/src/app/ormix_late_widgets.so"), "widgets");
  WriteFileBytes(tree.File("build/src/app/ormix_late_charts.so"), "charts");
  WriteFileBytes(tree.File("build/src/app/ormix_late_sound.so"), "sound");
  WriteFileBytes(tree.File("build/src/app/ormix_late_keyring.so"), "keyring");
  // The program: the locale it runs in and its arguments.
  WriteScript(tree.File("build/src/app/ormix"),
              "printf '%s %s\\n' \"$LANG\" \"$LC_ALL\" > \"$ORMIX_RUN_RECORD\"\n"
              "printf '%s\\n' \"$@\" >> \"$ORMIX_RUN_RECORD\"\n");
  WriteFileBytes(tree.File("locales"), locales);
  WriteFileBytes(tree.File("locale.gen"), locale_gen);
  WriteScript(tree.File("bin/cmake"), "echo \"$*\" >> '" + tree.File("cmake.log") +
                                          "'\n"
                                          "if [ \"$1\" = -S ]; then : > \"$4/build.ninja\"; fi\n"
                                          "exit 0\n");
  WriteScript(tree.File("bin/sudo"), "exec \"$@\"\n");
  WriteScript(tree.File("bin/locale"), "cat '" + tree.File("locales") + "'\n");
  WriteScript(tree.File("bin/locale-gen"),
              "echo made >> '" + tree.File("made") + "'\n" +
                  (locale_gen_exit == 0 ? "echo ru_RU.utf8 >> '" + tree.File("locales") + "'\nexit 0\n"
                                        : std::string("exit 1\n")));
}

// The environment of a run: the stand-ins first on PATH, the caller in
// C.UTF-8, and no locale but the built-in ones loadable (LOCPATH names an
// empty folder), as on a system that lacks ru_RU: a shell that set ru_RU for
// itself would warn "setlocale: ... cannot change locale".
struct RunEnvironment {
  explicit RunEnvironment(const testsupport::TempDir& tree)
      : stubs("PATH", tree.File("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")),
        lang("LANG", std::string("C.UTF-8")),
        all("LC_ALL", std::string("C.UTF-8")),
        locpath("LOCPATH", tree.File("nolocales")),
        gen("ORMIX_LOCALE_GEN", tree.File("locale.gen")),
        record("ORMIX_RUN_RECORD", tree.File("record")),
        cache("CCACHE_DIR", tree.File("ccache")) {}
  testsupport::ScopedEnv stubs, lang, all, locpath, gen, record, cache;
};

struct RunCase {
  const char* what;
  const char* locales;      // what `locale -a` lists
  const char* locale_gen;   // the list of locales to make, before
  int locale_gen_exit;      // locale-gen's exit status
  const char* started_in;   // LANG and LC_ALL of the started program
  const char* locale_gen_after;
  bool made;                // locale-gen ran
};

TEST(OrmixRun, StartsTheProgramUnderTheRussianLocale) {
  const RunCase cases[] = {
      {"locale present", "C\nC.utf8\nru_RU.utf8\n", "# ru_RU.UTF-8 UTF-8\n", 0, "ru_RU.UTF-8 ru_RU.UTF-8",
       "# ru_RU.UTF-8 UTF-8\n", false},
      {"listed, not made", "C\nC.utf8\n", "# en_US.UTF-8 UTF-8\n# ru_RU.UTF-8 UTF-8\n", 0,
       "ru_RU.UTF-8 ru_RU.UTF-8", "# en_US.UTF-8 UTF-8\nru_RU.UTF-8 UTF-8\n", true},
      {"not listed", "C\n", "", 0, "ru_RU.UTF-8 ru_RU.UTF-8", "ru_RU.UTF-8 UTF-8\n", true},
      {"cannot be made", "C\n", "# ru_RU.UTF-8 UTF-8\n", 1, "C.UTF-8 C.UTF-8", "ru_RU.UTF-8 UTF-8\n", true},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir tree;
    MakeTree(tree, c.locales, c.locale_gen, c.locale_gen_exit);
    RunEnvironment env(tree);
    const bool ran = testsupport::RunProgram({"bash", tree.File("tools/ormix"), "run", "obj1"}, tree.File("out"));
    const std::string out = ReadFileBytes(tree.File("out"));
    EXPECT_TRUE(ran) << out;
    EXPECT_EQ(ReadFileBytes(tree.File("record")), std::string(c.started_in) + "\nobj1\n") << out;
    EXPECT_EQ(ReadFileBytes(tree.File("locale.gen")), c.locale_gen_after);
    EXPECT_EQ(!ReadFileBytes(tree.File("made")).empty(), c.made);
    EXPECT_EQ(out.find("The locale ru_RU.UTF-8 could not be made") != std::string::npos, c.locale_gen_exit != 0)
        << out;
    EXPECT_EQ(out.find("setlocale"), std::string::npos) << out;
    // The program ran as "run" promises: the program beside the demo's marker.
    EXPECT_FALSE(ReadFileBytes(tree.File("build/demo/ormix")).empty());
    EXPECT_EQ(::access(tree.File("build/demo/ormix.iss").c_str(), F_OK), 0);
    // Its modules beside it, as an installation has them.
    EXPECT_EQ(ReadFileBytes(tree.File("build/demo/ormix_late_widgets.so")), "widgets");
    EXPECT_EQ(ReadFileBytes(tree.File("build/demo/ormix_late_charts.so")), "charts");
    EXPECT_EQ(ReadFileBytes(tree.File("build/demo/ormix_late_sound.so")), "sound");
    EXPECT_EQ(ReadFileBytes(tree.File("build/demo/ormix_late_keyring.so")), "keyring");
  }
}

// Runs after the first: each step changes the tree (or nothing), runs the
// script again and says whether it configured and what program it started.
TEST(OrmixRun, AnUnchangedTreeIsNeitherConfiguredNorCopiedAgain) {
  testsupport::TempDir tree;
  MakeTree(tree, "C\nru_RU.utf8\n", "", 0);
  RunEnvironment env(tree);
  const std::string program = tree.File("build/src/app/ormix");
  const std::string placed = tree.File("build/demo/ormix");
  auto run = [&](const std::string& name) {
    ::remove(tree.File("cmake.log").c_str());
    ::remove(tree.File("record").c_str());
    const bool ran = testsupport::RunProgram({"bash", tree.File("tools/ormix"), "run", name}, tree.File("out." + name));
    EXPECT_TRUE(ran) << ReadFileBytes(tree.File("out." + name));
    EXPECT_EQ(ReadFileBytes(tree.File("record")), "ru_RU.UTF-8 ru_RU.UTF-8\n" + name + "\n");
    return ReadFileBytes(tree.File("cmake.log"));
  };
  auto configured = [](const std::string& log) { return log.find("-S . -B build") != std::string::npos; };
  auto built = [](const std::string& log) { return log.find("--build build") != std::string::npos; };

  const std::string first = run("first");
  EXPECT_TRUE(configured(first)) << first;
  EXPECT_TRUE(built(first)) << first;
  struct stat before {};
  ASSERT_EQ(::stat(placed.c_str(), &before), 0);

  // Nothing changed: the build alone (ninja configures again itself when a
  // CMakeLists.txt changed), and the program in place stays as it was.
  const std::string second = run("second");
  EXPECT_FALSE(configured(second)) << second;
  EXPECT_TRUE(built(second)) << second;
  struct stat after {};
  ASSERT_EQ(::stat(placed.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  // A new program, written as a linker writes it (a new file renamed over
  // the old): the run starts the new one.
  WriteScript(program + ".new", "echo 'new build' > \"$ORMIX_RUN_RECORD\"\n");
  ASSERT_EQ(::rename((program + ".new").c_str(), program.c_str()), 0);
  ::remove(tree.File("record").c_str());
  ASSERT_TRUE(testsupport::RunProgram({"bash", tree.File("tools/ormix"), "run"}, tree.File("out.third")))
      << ReadFileBytes(tree.File("out.third"));
  EXPECT_EQ(ReadFileBytes(tree.File("record")), "new build\n");
  EXPECT_EQ(ReadFileBytes(placed), ReadFileBytes(program));
  EXPECT_EQ(::access(tree.File("build/demo/ormix.iss").c_str(), F_OK), 0);

  // A folder that lost its configuration is configured again.
  WriteScript(program + ".new",
              "printf '%s %s\\n' \"$LANG\" \"$LC_ALL\" > \"$ORMIX_RUN_RECORD\"\n"
              "printf '%s\\n' \"$@\" >> \"$ORMIX_RUN_RECORD\"\n");
  ASSERT_EQ(::rename((program + ".new").c_str(), program.c_str()), 0);
  ASSERT_EQ(::remove(tree.File("build/build.ninja").c_str()), 0);
  const std::string fourth = run("fourth");
  EXPECT_TRUE(configured(fourth)) << fourth;
  EXPECT_TRUE(built(fourth)) << fourth;
}

// The package list is asked of dpkg in one call (one call a package took
// most of a second start's time), and only what is not installed whole goes
// to apt-get: a package dpkg does not know, and one removed with its
// configuration files left.
TEST(OrmixRun, PackagesAreAskedOfDpkgOnceAndTheMissingInstalled) {
  testsupport::TempDir tree;
  MakeTree(tree, "C\nru_RU.utf8\n", "", 0);
  WriteFileBytes(tree.File("tools/debian-packages.txt"), "# the list\ncmake\n\nqt6-base-dev\nno-such-package\n");
  // printf, not echo: dash's echo would turn the format's "\n" into a line.
  WriteScript(tree.File("bin/dpkg-query"),
              "printf '%s\\n' \"$*\" >> '" + tree.File("dpkg.log") +
                  "'\n"
                  "echo 'cmake install ok installed'\n"
                  "echo 'qt6-base-dev deinstall ok config-files'\n"
                  "echo 'dpkg-query: no packages found matching no-such-package' >&2\n"
                  "exit 1\n");
  WriteScript(tree.File("bin/apt-get"), "echo \"$*\" >> '" + tree.File("apt.log") + "'\n");
  RunEnvironment env(tree);
  ASSERT_TRUE(testsupport::RunProgram({"bash", tree.File("tools/ormix"), "run"}, tree.File("out")))
      << ReadFileBytes(tree.File("out"));
  const std::string asked = ReadFileBytes(tree.File("dpkg.log"));
  EXPECT_EQ(std::count(asked.begin(), asked.end(), '\n'), 1) << asked;
  EXPECT_NE(asked.find("cmake qt6-base-dev no-such-package"), std::string::npos) << asked;
  const std::string apt = ReadFileBytes(tree.File("apt.log"));
  EXPECT_NE(apt.find("install -y -qq qt6-base-dev no-such-package\n"), std::string::npos) << apt;
  EXPECT_EQ(apt.find("cmake"), std::string::npos) << apt;
}

}  // namespace
