// Two programs on one data folder would each write back the site files
// they loaded at start and undo the other's changes. A second start on a
// held folder says which process holds it and ends before it writes a file;
// once the holder lets go, the program starts on the folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/folder_lock.h"
#include "support/run_program.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

// Every file under the folder with its bytes and its change time.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    files[path] = (entry.is_regular_file() ? testsupport::ReadFileBytes(path) : std::string("<folder>")) + "|" +
                  std::to_string(std::filesystem::last_write_time(entry.path()).time_since_epoch().count());
  }
  return files;
}

TEST(SecondStart, HeldDataFolderIsRefusedWithTheHolderAndLeftUntouched) {
  testsupport::TempDir home;
  const std::string data = home.File("data/ormix/");
  std::filesystem::create_directories(data + "obj1");
  std::filesystem::create_directories(home.File("config"));
  testsupport::WriteFileBytes(data + "ormix.ini", "[OBJECT1]\r\nName=Объект А\r\nCfgPath=obj1\r\n");
  testsupport::WriteFileBytes(data + "obj1/object.par", "[OBJECT]\r\nName=Объект А\r\n");
  testsupport::ScopedEnv xdg_data("XDG_DATA_HOME", home.File("data"));
  testsupport::ScopedEnv xdg_config("XDG_CONFIG_HOME", home.File("config"));
  testsupport::ScopedEnv platform("QT_QPA_PLATFORM", std::string("offscreen"));
  testsupport::ScopedEnv splash("ORMIX_NOSPLASH", std::string("1"));
  // A start that is not refused ends after its first window is drawn.
  testsupport::ScopedEnv quit("ORMIX_QUIT_AFTER_START", std::string("1"));

  // This test is the first program on the folder.
  sys::FolderLock first;
  ASSERT_EQ(first.Acquire((data + "ormix.lock").c_str()), sys::FolderLock::Result::kHeld);
  const auto before = FolderSnapshot(data);
  {
    testsupport::RunningProgram second({ORMIX_PROGRAM});
    EXPECT_TRUE(second.WaitForOutput(
        "Папка данных " + data + " уже открыта другой копией программы (процесс " + std::to_string(::getpid()) + ")",
        120000))
        << second.Output();
    EXPECT_EQ(second.Output().find("first paint after"), std::string::npos) << second.Output();
  }  // the refused program is stopped here, its box still open
  EXPECT_EQ(FolderSnapshot(data), before);

  // The holder has ended: the program starts on the folder and writes its log.
  first.Release();
  ASSERT_TRUE(testsupport::RunProgram({ORMIX_PROGRAM}, home.File("output.txt")))
      << testsupport::ReadFileBytes(home.File("output.txt"));
  EXPECT_NE(testsupport::ReadFileBytes(home.File("output.txt")).find("first paint after"), std::string::npos)
      << testsupport::ReadFileBytes(home.File("output.txt"));
  EXPECT_NE(testsupport::ReadFileBytes(data + "ormix.log"), "");
}

}  // namespace
