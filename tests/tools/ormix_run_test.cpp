// "tools/ormix run" on a tree of its own: the script beside an empty
// package list, the demo folder and a built program that records the locale
// it was started in; cmake, locale and locale-gen are stand-ins on PATH, and
// the list of locales to make is a file of the test. The program starts
// under ru_RU.UTF-8 whatever the caller's locale, the locale is made first
// when the system lacks it, and a locale that cannot be made is said and
// the program starts all the same.

#include <gtest/gtest.h>

#include <sys/stat.h>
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

void WriteScript(const std::string& path, const std::string& text) {
  WriteFileBytes(path, "#!/bin/sh\n" + text);
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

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
    for (const char* folder : {"tools", "demo", "build", "build/src", "build/src/app", "bin"})
      ASSERT_EQ(::mkdir(tree.File(folder).c_str(), 0755), 0) << folder;
    const std::string script = ReadFileBytes(testsupport::SourceFile("tools/ormix"));
    ASSERT_FALSE(script.empty());
    WriteFileBytes(tree.File("tools/ormix"), script);
    ASSERT_EQ(::chmod(tree.File("tools/ormix").c_str(), 0755), 0);
    WriteFileBytes(tree.File("tools/debian-packages.txt"), "# nothing to install here\n");
    WriteFileBytes(tree.File("demo/ormix.iss"), "");
    WriteFileBytes(tree.File("build/src/app/ormix_late_widgets.so"), "");
    // The program: the locale it runs in and its arguments.
    WriteScript(tree.File("build/src/app/ormix"),
                "printf '%s %s\\n' \"$LANG\" \"$LC_ALL\" > \"$ORMIX_RUN_RECORD\"\n"
                "printf '%s\\n' \"$@\" >> \"$ORMIX_RUN_RECORD\"\n");
    WriteFileBytes(tree.File("locales"), c.locales);
    WriteFileBytes(tree.File("locale.gen"), c.locale_gen);
    WriteScript(tree.File("bin/cmake"), "exit 0\n");
    WriteScript(tree.File("bin/sudo"), "exec \"$@\"\n");
    WriteScript(tree.File("bin/locale"), "cat '" + tree.File("locales") + "'\n");
    WriteScript(tree.File("bin/locale-gen"),
                "echo made >> '" + tree.File("made") + "'\n" +
                    (c.locale_gen_exit == 0 ? "echo ru_RU.utf8 >> '" + tree.File("locales") + "'\nexit 0\n"
                                            : std::string("exit 1\n")));

    const char* path = std::getenv("PATH");
    testsupport::ScopedEnv stubs("PATH", tree.File("bin") + ":" + (path ? path : "/usr/bin:/bin"));
    testsupport::ScopedEnv lang("LANG", std::string("C.UTF-8"));
    testsupport::ScopedEnv all("LC_ALL", std::string("C.UTF-8"));
    testsupport::ScopedEnv gen("ORMIX_LOCALE_GEN", tree.File("locale.gen"));
    testsupport::ScopedEnv record("ORMIX_RUN_RECORD", tree.File("record"));
    testsupport::ScopedEnv cache("CCACHE_DIR", tree.File("ccache"));
    const bool ran = testsupport::RunProgram({"bash", tree.File("tools/ormix"), "run", "obj1"}, tree.File("out"));
    const std::string out = ReadFileBytes(tree.File("out"));
    EXPECT_TRUE(ran) << out;
    EXPECT_EQ(ReadFileBytes(tree.File("record")), std::string(c.started_in) + "\nobj1\n") << out;
    EXPECT_EQ(ReadFileBytes(tree.File("locale.gen")), c.locale_gen_after);
    EXPECT_EQ(!ReadFileBytes(tree.File("made")).empty(), c.made);
    EXPECT_EQ(out.find("The locale ru_RU.UTF-8 could not be made") != std::string::npos, c.locale_gen_exit != 0)
        << out;
    // The program ran as "run" promises: a copy beside the demo's marker.
    EXPECT_FALSE(ReadFileBytes(tree.File("build/demo/ormix")).empty());
    EXPECT_EQ(::access(tree.File("build/demo/ormix.iss").c_str(), F_OK), 0);
  }
}

}  // namespace
