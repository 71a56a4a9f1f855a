// Key files and loop files of the settings window's pages.

#include "network/key_loop_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/program_globals.h"
#include "support/temp_dir.h"

namespace {

using namespace network;

TEST(KeyLoopFiles, AnEmptyKeyTableClearsTheKeysItIsLoadedOver) {
  testsupport::TempDir dir;
  const std::string saved = DataFolder;
  DataFolder = dir.path();
  std::array<SDs1990Key, kKeyCount> empty{};
  SaveKeyFile(dir.File("empty.key"), empty);
  std::ifstream in(dir.File("empty.key"));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("99=0000000000000000"), std::string::npos);
  std::array<SDs1990Key, kKeyCount> keys{};
  keys[3] = Ds1990KeyFromText("66000000FBC52B01");
  std::array<uint8_t, kKeyCount> changed{};
  ASSERT_TRUE(LoadKeyFile(dir.File("empty.key"), keys, changed));
  EXPECT_EQ(changed[3], 1);
  EXPECT_EQ(changed[2], 0);
  EXPECT_EQ(keys[3].code[7], 0);
  // A gap ends the loading.
  { std::ofstream gap(dir.File("gap.key")); gap << "[Keys]\r\n0=0706050403020101\r\n2=66000000FBC52B01\r\n"; }
  changed = {};
  ASSERT_TRUE(LoadKeyFile(dir.File("gap.key"), keys, changed));
  EXPECT_EQ(changed[0], 1);
  EXPECT_EQ(changed[2], 0);
  EXPECT_FALSE(LoadKeyFile(dir.File("none.key"), keys, changed));
  DataFolder = saved;
}

TEST(KeyLoopFiles, LoopFileRoundTripMarksEverything) {
  testsupport::TempDir dir;
  LoopRecord loops;
  loops.OhrMask[0] = 60;
  loops.SkMask[7] = 132;
  loops.ShType[1] = 5;
  std::array<std::string, 8> names{"Дверь"};
  SaveLoopFile(dir.File("a.shl"), loops, names);
  LoopRecord back = loops;
  std::array<std::string, 8> read{};
  ASSERT_TRUE(LoadLoopFile(dir.File("a.shl"), back, read));
  EXPECT_EQ(back.OhrMask[0], 60);
  EXPECT_EQ(back.ShType[1], 5);
  EXPECT_EQ(read[0], "Дверь");
  EXPECT_TRUE(back.ohr_changed && back.sk_changed && back.type_changed);
  // Missing keys keep the values; values above 255 keep their low 8 bits.
  { std::ofstream part(dir.File("b.shl")); part << "[SkMask]\r\n0=300\r\n"; }
  LoopRecord partial = loops;
  ASSERT_TRUE(LoadLoopFile(dir.File("b.shl"), partial, read));
  EXPECT_EQ(partial.SkMask[0], 44);
  EXPECT_EQ(partial.OhrMask[0], 60);
}

}  // namespace
