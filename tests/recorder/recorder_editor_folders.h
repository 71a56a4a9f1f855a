#pragma once
// The folders the DEVICE.INI editor works in, for the tests that reach a
// recorder: a working folder made the current one (the editor keeps
// "Dr.ini" and its working copy there), the program folder with the block
// descriptions "device.txt", the data folder, and the recorder's own tree
// with DEVICE.INI under mnt/dos/ini. Texts are given in UTF-8 and written
// in code page 1251, as the recorder keeps them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace testsupport {

class RecorderEditorFolders : public ::testing::Test {
 protected:
  // Call from SetUp.
  void PrepareFolders(const std::string& device_txt, const std::string& device_ini, const std::string& local_copy) {
    EnsureApp();
    char* previous = getcwd(nullptr, 0);
    previous_cwd_ = previous;
    free(previous);
    ASSERT_EQ(chdir(work_.path().c_str()), 0);
    ProgramFolder = program_.path();
    PositionFileName = data_.File("position.ini");
    LastDevFileName = data_.File("lastdev.ini");
    WriteFileBytes(program_.File("device.txt"), cp::Utf8ToCp1251(device_txt));
    std::filesystem::create_directories(root_.path() + "mnt/dos/ini");
    WriteFileBytes(RemoteFile(), cp::Utf8ToCp1251(device_ini));
    WriteFileBytes(work_.File("local.ini"), cp::Utf8ToCp1251(local_copy));
  }
  // Call from TearDown.
  void LeaveFolders() { EXPECT_EQ(chdir(previous_cwd_.c_str()), 0); }

  // DEVICE.INI as the recorder holds it.
  std::string RemoteFile() const { return root_.path() + "mnt/dos/ini/device.ini"; }

  TempDir work_;
  TempDir program_;
  TempDir data_;
  TempDir root_;
  ScopedDataFolder folders_{data_.path()};
  std::string previous_cwd_;
};

}  // namespace testsupport
