// The indexed section reads and writes as the settings file itself does.

#include "radionet/positions/section_index.h"

#include <gtest/gtest.h>

#include "foundation/fast_ini_file.h"

namespace {

using radionet_positions::SectionIndex;

// Compares the index with the file on the same data: repeated keys, letter case, defaults,
// unchanged values, and entries or sections that do not exist yet.
TEST(SectionIndex, ReadsAndWritesAsTheSettingsFileDoes) {
  TFastIniFile ini("", true);
  ini.LoadFromBytes("[S]\r\nPosX0=1.5\r\nposx0=9\r\nName0=Вход\r\nCnt=2\r\n");
  const SectionIndex keys(ini, "S");
  // Two entries differ in case alone; the first wins, so the value is 1.5 and not 9.
  EXPECT_DOUBLE_EQ(keys.ReadFloat("POSX0", 0), ini.ReadFloat("S", "POSX0", 0)) << "the first entry, any case";
  EXPECT_EQ(keys.ReadString("name0", ""), "Вход");
  EXPECT_EQ(keys.ReadInteger("Cnt", 0), 2);
  EXPECT_EQ(keys.ReadInteger("Missing", 7), 7);
  // Reading an absent section gives the defaults and must not create it, or the file would count
  // as modified.
  const SectionIndex none(ini, "Absent");
  EXPECT_EQ(none.ReadString("Cnt", "x"), "x");
  EXPECT_FALSE(ini.Modified());
  {
    SectionIndex write(ini, "S", true);
    write.WriteInteger("CNT", 2);
    EXPECT_FALSE(ini.Modified()) << "the same value changes nothing";
    write.WriteFloat("PosX0", 2.25);
    write.WriteInteger("Cnt", 3);
    write.WriteString("New0", "a");
    write.WriteString("New0", "b");
  }
  EXPECT_TRUE(ini.Modified());
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "PosX0", 0), 2.25);
  EXPECT_EQ(ini.ReadString("S", "PosX0", ""), "2.250000");
  EXPECT_EQ(ini.ReadInteger("S", "Cnt", 0), 3);
  EXPECT_EQ(ini.ReadString("S", "New0", ""), "b");
  // Four entries were loaded; New0 makes five, because its second write finds the entry just
  // appended.
  EXPECT_EQ(ini.FindSection("S")->Count(), 5) << "one entry appended";
  {
    SectionIndex added(ini, "T", true);
    added.WriteInteger("Cnt", 1);
  }
  EXPECT_EQ(ini.ReadInteger("T", "Cnt", 0), 1);
  ini.LoadFromBytes({});
}

}  // namespace
