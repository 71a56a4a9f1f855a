// "cmake --install" into a folder of the test: the program and its modules
// go in stripped, each with its debug information in bin/.debug/ under the
// name its .gnu_debuglink gives; the recorder editor's "device.txt" lies
// beside the program; the desktop entry names the installed program and a
// valid icon; and the installed program starts from there.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/source_files.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

// The section headers of an ELF file, as readelf lists them.
std::string Sections(const testsupport::TempDir& dir, const std::string& file) {
  const std::string out = dir.File("sections.txt");
  ::unlink(out.c_str());
  EXPECT_TRUE(testsupport::RunProgram({"readelf", "-S", "--wide", file}, out)) << testsupport::ReadFileBytes(out);
  return testsupport::ReadFileBytes(out);
}

TEST(Install, ProgramStrippedWithItsDebugFilesDesktopEntryIconAndBlockCatalogue) {
  testsupport::TempDir dir;
  const std::string prefix = dir.File("prefix");
  ASSERT_TRUE(testsupport::RunProgram({ORMIX_CMAKE, "--install", ORMIX_BUILD_DIR, "--prefix", prefix},
                                      dir.File("install.txt")))
      << testsupport::ReadFileBytes(dir.File("install.txt"));
  const std::string bin = prefix + "/bin/";

  for (const std::string name :
       {"ormix", "ormix_late_widgets.so", "ormix_late_charts.so", "ormix_late_sound.so", "ormix_late_keyring.so"}) {
    SCOPED_TRACE(name);
    const std::string stripped = Sections(dir, bin + name);
    EXPECT_EQ(stripped.find(".debug_"), std::string::npos) << stripped;
    EXPECT_NE(stripped.find(".gnu_debuglink"), std::string::npos) << stripped;
    const std::string debug = Sections(dir, bin + ".debug/" + name + ".debug");
    EXPECT_NE(debug.find(".debug_line"), std::string::npos) << debug;
    // The link names that file.
    const std::string link = dir.File("link.bin");
    ASSERT_TRUE(testsupport::RunProgram(
        {"objcopy", "--dump-section", ".gnu_debuglink=" + link, bin + name, dir.File("copy.bin")}));
    EXPECT_EQ(testsupport::ReadFileBytes(link).rfind(name + ".debug", 0), 0u);
  }
  struct stat program {};
  ASSERT_EQ(::stat((bin + "ormix").c_str(), &program), 0);
  EXPECT_TRUE(program.st_mode & S_IXUSR);

  EXPECT_EQ(testsupport::ReadFileBytes(bin + "device.txt"),
            testsupport::ReadFileBytes(testsupport::SourceFile("demo/device.txt")));

  const std::string entry = prefix + "/share/applications/ormix.desktop";
  const std::string text = testsupport::ReadFileBytes(entry);
  EXPECT_NE(text.find("\nExec=" + bin + "ormix\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=ormix\n"), std::string::npos) << text;
  EXPECT_TRUE(testsupport::RunProgram({"desktop-file-validate", entry}, dir.File("validate.txt")))
      << testsupport::ReadFileBytes(dir.File("validate.txt"));
  EXPECT_NE(testsupport::ReadFileBytes(prefix + "/share/icons/hicolor/scalable/apps/ormix.svg").find("<svg"),
            std::string::npos);

  // The installed program starts from its folder and draws its window.
  std::filesystem::create_directories(dir.File("data"));
  std::filesystem::create_directories(dir.File("config"));
  testsupport::ScopedEnv data("XDG_DATA_HOME", dir.File("data"));
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
  testsupport::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  testsupport::ScopedEnv splash("ORMIX_NOSPLASH", "1");
  testsupport::ScopedEnv quit("ORMIX_QUIT_AFTER_START", "1");
  ASSERT_TRUE(testsupport::RunProgram({bin + "ormix"}, dir.File("start.txt")))
      << testsupport::ReadFileBytes(dir.File("start.txt"));
  EXPECT_NE(testsupport::ReadFileBytes(dir.File("start.txt")).find("first paint after"), std::string::npos);
}

}  // namespace
