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
  // DataFolder is shared by the whole program; it points at the temporary folder for this test and
  // is put back at the end.
  DataFolder = dir.path();
  std::array<SDs1990Key, kKeyCount> empty{};
  SaveKeyFile(dir.File("empty.key"), empty);
  std::ifstream in(dir.File("empty.key"));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The save writes an entry for every key up to 99, empty ones included. Without them the load
  // below would find nothing to put over key 3.
  EXPECT_NE(text.find("99=0000000000000000"), std::string::npos);
  std::array<SDs1990Key, kKeyCount> keys{};
  keys[3] = Ds1990KeyFromText("66000000FBC52B01");
  std::array<uint8_t, kKeyCount> changed{};
  ASSERT_TRUE(LoadKeyFile(dir.File("empty.key"), keys, changed));
  // Only entries whose value differs are marked: key 3 held another key, while key 2 was already
  // the same.
  EXPECT_EQ(changed[3], 1);
  EXPECT_EQ(changed[2], 0);
  EXPECT_EQ(keys[3].code[7], 0);
  // A gap ends the loading.
  { std::ofstream gap(dir.File("gap.key")); gap << "[Keys]\r\n0=0F07060504030201\r\n2=66000000FBC52B01\r\n"; }
  // Cleared first, since marks from the previous load would otherwise be mistaken for new ones.
  changed = {};
  ASSERT_TRUE(LoadKeyFile(dir.File("gap.key"), keys, changed));
  EXPECT_EQ(changed[0], 1);
  // Number 1 is missing, so reading ends after key 0 and key 2 is never reached.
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
  // The target starts out equal to the file, yet all three flags are set below: for loops they
  // follow from loading, not from a difference as with keys.
  LoopRecord back = loops;
  std::array<std::string, 8> read{};
  ASSERT_TRUE(LoadLoopFile(dir.File("a.shl"), back, read));
  EXPECT_EQ(back.OhrMask[0], 60);
  EXPECT_EQ(back.ShType[1], 5);
  EXPECT_EQ(read[0], "Дверь");
  EXPECT_TRUE(back.ohr_changed && back.sk_changed && back.type_changed);
  // Missing keys keep the values.
  { std::ofstream part(dir.File("b.shl")); part << "[SkMask]\r\n0=30\r\n"; }
  // Only one middle threshold is in the file, so OhrMask must still hold the 60 it had.
  LoopRecord partial = loops;
  ASSERT_TRUE(LoadLoopFile(dir.File("b.shl"), partial, read));
  EXPECT_EQ(partial.SkMask[0], 30);
  EXPECT_EQ(partial.OhrMask[0], 60);
}

// A value no byte holds is never cut to 8 bits: its whole loop keeps what it
// had and is named with the key and the range; the other loops load.
TEST(KeyLoopFiles, LoopValuesOutsideAByteRefuseTheirLoop) {
  testsupport::TempDir dir;
  // OhrMask has 16 entries, two for each loop, so key k belongs to loop k / 2: key 2 to loop 1 and
  // key 15 to loop 7. In the other two sections the key is the loop number.
  const struct {
    const char* name;
    const char* section;
    int key;
    const char* value;
    int loop;  // the loop refused (0..7)
  } cases[] = {{"300 as a lower threshold", "OhrMask", 2, "300", 1},
               {"-1 as an upper threshold", "OhrMask", 15, "-1", 7},
               {"256 as a middle threshold", "SkMask", 3, "256", 3},
               {"-1 as a type", "ShType", 5, "-1", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopRecord loops;
    // The old values (100 and up, 150 and up, type 1) never meet the new ones (10 and up, type 2),
    // so each check can tell a kept value from a loaded one.
    for (int i = 0; i < 16; ++i) loops.OhrMask[i] = static_cast<uint8_t>(100 + i);
    for (int i = 0; i < 8; ++i) {
      loops.SkMask[i] = static_cast<uint8_t>(150 + i);
      loops.ShType[i] = 1;
    }
    const LoopRecord before = loops;
    // Every loop gets new values from the file; one of them is out of range.
    std::string text;
    for (const char* section : {"OhrMask", "SkMask", "ShType"}) {
      text += "[" + std::string(section) + "]\r\n";
      const int count = std::string(section) == "OhrMask" ? 16 : 8;
      for (int k = 0; k < count; ++k) {
        const bool bad = std::string(section) == c.section && k == c.key;
        // Good entries are 10 + k for the thresholds and 2 for the types; just one entry of the
        // whole file gets the bad text.
        text += std::to_string(k) + "=" + (bad ? std::string(c.value) : std::to_string(std::string(section) == "ShType" ? 2 : 10 + k)) + "\r\n";
      }
    }
    const std::string path = dir.File("range.shl");
    { std::ofstream file(path, std::ios::binary); file << text; }
    std::array<std::string, 8> names{};
    std::array<std::string, 8> refused{};
    // One refused loop does not fail the load. The result is still true, and the reason stands in
    // that loop's own string.
    ASSERT_TRUE(LoadLoopFile(path, loops, names, nullptr, &refused));
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(i);
      // The loop is kept in all three tables, whichever one held the bad value. With 300 at key 2,
      // loop 1 keeps 102, 103, 151 and type 1, while loop 0 takes 10, 11, 10 and 2.
      const bool kept = i == c.loop;
      EXPECT_EQ(refused[static_cast<size_t>(i)].empty(), !kept);
      EXPECT_EQ(loops.OhrMask[2 * i], kept ? before.OhrMask[2 * i] : 10 + 2 * i);
      EXPECT_EQ(loops.OhrMask[2 * i + 1], kept ? before.OhrMask[2 * i + 1] : 10 + 2 * i + 1);
      EXPECT_EQ(loops.SkMask[i], kept ? before.SkMask[i] : 10 + i);
      EXPECT_EQ(loops.ShType[i], kept ? before.ShType[i] : 2);
    }
    EXPECT_EQ(refused[static_cast<size_t>(c.loop)], "[" + std::string(c.section) + "] " + std::to_string(c.key) +
                                                        ": Значение «" + c.value +
                                                        "» не принято: введите число от 0 до 255");
  }
}

}  // namespace
