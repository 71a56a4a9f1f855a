// The map settings: section "Setup" of "Map.ini" and of a map file, read
// with its defaults and written in its key order, and "Map.ini" rewritten
// from scratch as one safe replacement.

#include "radionet/map/map_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/fast_ini_file.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"

namespace {

TEST(MapSetupFile, ReadsTheSixKeysAndTheirDefaults) {
  struct Case {
    const char* text;
    MAPSETUP expected;
  };
  const Case cases[] = {
      {"", MAPSETUP{}},
      {"[Other]\r\nPicture=x\r\n", MAPSETUP{}},
      {"[Setup]\r\nPicture=C:\\plan.bmp\r\nShowPicture=1\r\nLinksVisible=1\r\nLinksBold=0\r\nLinkType=2\r\n"
       "BlockSize=3\r\n",
       MAPSETUP{"C:\\plan.bmp", 1, 1, 0, 2, 3}},
      // Missing keys read as empty or 0; a flag is any number other than 0.
      {"[setup]\r\nLinksBold=5\r\nBlockSize=1\r\n", MAPSETUP{"", 0, 0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    TFastIniFile ini("unused", true);
    ini.LoadFromBytes(c.text);
    EXPECT_EQ(radionet::ReadMapSetup(ini), c.expected) << c.text;
  }
}

TEST(MapSetupFile, MapIniIsRewrittenWithOnlyTheSetupSectionInKeyOrder) {
  testsupport::TempDir dir;
  const std::string path = dir.File("Map.ini");
  testsupport::WriteFileBytes(path, "[Old]\r\nA=1\r\n[Setup]\r\nBlockSize=1\r\nPicture=old\r\n");
  const MAPSETUP setup{"/home/plan.png", 1, 0, 1, 1, 2};
  ASSERT_TRUE(radionet::SaveMapIni(path, setup));
  EXPECT_EQ(testsupport::ReadFileBytes(path),
            "[Setup]\r\nPicture=/home/plan.png\r\nShowPicture=1\r\nLinksVisible=0\r\nLinksBold=1\r\nLinkType=1\r\n"
            "BlockSize=2\r\n");
  EXPECT_EQ(radionet::LoadMapIni(path), setup);
}

TEST(MapSetupFile, MissingMapIniGivesDefaultsAndIsNotCreated) {
  testsupport::TempDir dir;
  const std::string path = dir.File("Map.ini");
  EXPECT_EQ(radionet::LoadMapIni(path), MAPSETUP{});
  std::string bytes;
  EXPECT_FALSE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes));
}

TEST(MapSetupFile, FullDiskKeepsTheOldMapIniWhole) {
  testsupport::TempDir dir;
  const std::string path = dir.File("Map.ini");
  const std::string old_text = "[Setup]\r\nPicture=keep\r\n";
  testsupport::WriteFileBytes(path, old_text);
  sys::SetWriteFaultHookForTests([](const std::string&) { return 5L; });
  const bool saved = radionet::SaveMapIni(path, MAPSETUP{"new", 1, 1, 1, 1, 1});
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_FALSE(saved);
  EXPECT_EQ(testsupport::ReadFileBytes(path), old_text);
}

}  // namespace
