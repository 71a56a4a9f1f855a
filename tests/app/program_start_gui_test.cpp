// The program's start maps only what its first window needs: the libraries
// loaded on first use (libcurl, libxlsxwriter, QScintilla and Qt Print
// Support through the module of late widgets, QtKeychain and the Secret
// Service's library through the module of the late keyring) and Qt's
// image-format plugins (read with the first picture that is not built in)
// are not loaded, as the dynamic loader itself reports (LD_DEBUG=files) for
// a start that ends after the main window's first paint.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Sets an environment variable for the test and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// What the dynamic loader wrote for the start, every file of the folder.
std::string LoaderReport(const std::string& folder) {
  std::string report;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("loader.", 0) == 0)
      report += testsupport::ReadFileBytes(entry.path().string());
  }
  return report;
}

TEST(ProgramStart, LoadsNoLibraryOfFirstUse) {
  testsupport::TempDir home;
  std::filesystem::create_directories(home.File("data"));
  std::filesystem::create_directories(home.File("config"));
  std::filesystem::create_directories(home.File("debug"));
  ScopedEnv data("XDG_DATA_HOME", home.File("data"));
  ScopedEnv config("XDG_CONFIG_HOME", home.File("config"));
  ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  ScopedEnv splash("ORMIX_NOSPLASH", "1");
  ScopedEnv quit("ORMIX_QUIT_AFTER_START", "1");
  ScopedEnv debug("LD_DEBUG", "files");
  ScopedEnv debug_output("LD_DEBUG_OUTPUT", home.File("debug/loader"));
  ASSERT_TRUE(testsupport::RunProgram({ORMIX_PROGRAM}, home.File("output.txt")))
      << testsupport::ReadFileBytes(home.File("output.txt"));

  // It ended after its first window was drawn, not at the showing.
  EXPECT_NE(testsupport::ReadFileBytes(home.File("output.txt")).find("first paint after"), std::string::npos)
      << testsupport::ReadFileBytes(home.File("output.txt"));

  const std::string report = LoaderReport(home.File("debug"));
  // The loader names each library it opens ("file=libQt6Widgets.so.6 ...").
  ASSERT_NE(report.find("file=libQt6Widgets.so.6"), std::string::npos) << report.substr(0, 2000);
  for (const char* late :
       {"libqscintilla2", "libQt6PrintSupport", "libcurl", "libxlsxwriter", "ormix_late_widgets", "libQt6Svg",
        "libQt6Multimedia", "ormix_late_sound", "libqt6keychain", "ormix_late_keyring", "libsecret"}) {
    SCOPED_TRACE(late);
    EXPECT_EQ(report.find(std::string("file=") + late), std::string::npos);
  }
  // The plugins are opened by their whole path.
  const size_t plugin = report.find("/imageformats/");
  EXPECT_EQ(plugin, std::string::npos) << report.substr(plugin < 300 ? 0 : plugin - 300, 600);
}

}  // namespace
