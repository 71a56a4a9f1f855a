#include "site/legend_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/checksums.h"
#include "platform/codepage.h"
#include "site/equipment_table.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::string LegendListFixture(const std::string& name) { return testsupport::SourceFile("tests/site/data/" + name); }

std::string LegendListCp(const std::string& utf8) { return cp::Utf8ToCp1251(utf8); }

TEST(LegendFile, GoldenRoundTripIsByteIdentical) {
  const std::string golden = ReadFileBytes(LegendListFixture("object.leg"));
  ASSERT_FALSE(golden.empty());
  TLegendList list(300);
  ASSERT_TRUE(list.LoadFromFile(LegendListFixture("object.leg")));
  EXPECT_EQ(list.count(), 16);
  EXPECT_FALSE(list.IsModified());
  EXPECT_EQ(list.stored_crc, list.Crc(true));
  EXPECT_EQ(list.GetText(2, 0), "Насосная $196$196 щит");
  EXPECT_EQ(cp::Utf8ToCp1251(list.GetText(13, 0)).size(), 147u);
  TempDir dir;
  ASSERT_TRUE(list.SaveToFile(dir.File("object.leg")));
  EXPECT_EQ(ReadFileBytes(dir.File("object.leg")), golden);
}

TEST(LegendFile, LineFormsAndComments) {
  TempDir dir;
  WriteFileBytes(dir.File("a.leg"), LegendListCp("  3 ,\t 1 ,  Дверь   ; комментарий\r\n"
                                       "4,0,Первая\r\n"
                                       "4,0,Вторая\r\n"
                                       "xx\r\n"
                                       "5,2\r\n"
                                       "\r\n"
                                       "6,0,без конца строки"));
  TLegendList list(300);
  ASSERT_TRUE(list.LoadFromFile(dir.File("a.leg")));
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.GetText(3, 1), "Дверь");
  EXPECT_EQ(list.GetText(4, 0), "Вторая");  // the later line wins
  EXPECT_EQ(list.GetText(6, 0), "без конца строки");
  EXPECT_EQ(list.GetTextOr(9, 9, "нет"), "нет");
}

// A legend line whose row or channel is damaged refuses the whole file
// naming the file and the line, and the legends shown are kept (the old
// reader put "7x,0,..." on row 7 and dropped "300,0,..." without a word).
TEST(LegendFile, DamagedRowOrChannelRefusesTheFileNamingItsLine) {
  TempDir dir;
  const std::string path = dir.File("object.leg");
  for (const bool channel : {false, true}) {
    for (const char* damage : {"abc", "", "7x", "-1", "256", "300", "70000"}) {
      SCOPED_TRACE(std::string(channel ? "channel " : "row ") + "\"" + damage + "\"");
      const std::string line = channel ? std::string("2,") + damage + ",Лестница" : std::string(damage) + ",0,Лестница";
      WriteFileBytes(path, LegendListCp("1,0,Холл\r\n" + line + "\r\n3,1,Дверь\r\n"));
      TLegendList list(300);
      ASSERT_TRUE(list.Add(9, 0, "shown"));
      std::string error;
      EXPECT_FALSE(list.LoadFromFile(path, &error));
      EXPECT_EQ(error.rfind("Файл " + path + " не загружен: неверное значение в строке 2: ", 0), 0u) << error;
      EXPECT_EQ(list.count(), 1);
      EXPECT_EQ(list.GetText(9, 0), "shown");
    }
  }
  // Every row and channel the list writes reads back.
  TLegendList all(300);
  ASSERT_TRUE(all.Add(0, 0, "zero"));
  ASSERT_TRUE(all.Add(255, 255, "top"));
  ASSERT_TRUE(all.SaveToFile(path));
  TLegendList back(300);
  std::string error;
  ASSERT_TRUE(back.LoadFromFile(path, &error)) << error;
  EXPECT_EQ(back.GetText(0, 0), "zero");
  EXPECT_EQ(back.GetText(255, 255), "top");
}

TEST(LegendFile, OverLongLineTruncatedFileAndMissingFile) {
  TempDir dir;
  // A line longer than the 199-character piece: the text is cut to 149
  // characters and the rest of the line makes no legend of its own, even
  // when it looks like one.
  std::string line = "7,0," + std::string(200, 'a') + "8,0,tail";
  std::string truncated = "1,0,Холл\r\n2,0,Лестн";  // cut in the middle of a line
  WriteFileBytes(dir.File("long.leg"), line + "\r\n" + LegendListCp(truncated));
  TLegendList list(300);
  ASSERT_TRUE(list.LoadFromFile(dir.File("long.leg")));
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.GetText(7, 0), std::string(149, 'a'));
  EXPECT_FALSE(list.Exists(8, 0));
  EXPECT_EQ(list.GetText(2, 0), "Лестн");
  // A file cut right after the row: too short to be a legend line.
  WriteFileBytes(dir.File("cut.leg"), "1,0,A\r\n2,");
  ASSERT_TRUE(list.LoadFromFile(dir.File("cut.leg")));
  EXPECT_EQ(list.count(), 1);
  EXPECT_FALSE(list.LoadFromFile(dir.File("missing.leg")));
  EXPECT_EQ(list.count(), 0);
}

TEST(LegendFile, ChangedFileGivesADifferentStoredChecksum) {
  // "object.leg" carries no checksum of its own; the loader records the
  // list's CRC, which tells a changed file from the one whose CRC the site
  // keeps.
  TLegendList original(300);
  ASSERT_TRUE(original.LoadFromFile(LegendListFixture("object.leg")));
  std::string bytes = ReadFileBytes(LegendListFixture("object.leg"));
  bytes[bytes.find(LegendListCp("Серверная"))] = LegendListCp("Ц")[0];
  TempDir dir;
  WriteFileBytes(dir.File("object.leg"), bytes);
  TLegendList changed(300);
  ASSERT_TRUE(changed.LoadFromFile(dir.File("object.leg")));
  EXPECT_EQ(changed.count(), original.count());
  EXPECT_NE(changed.stored_crc, original.stored_crc);
  EXPECT_NE(changed.Sum(), original.Sum());
}

TEST(LegendList, ControllerBlockWithOemEscapes) {
  // Row 1, channel 0: "A", box character 196, "Б" (OEM 0x81); then 0xFF.
  const std::vector<uint8_t> block = {1, 0, 'A', 196, 0x81, 0, 0xFF};
  TLegendList list(300);
  EXPECT_EQ(list.LoadFromBlock(block.data(), static_cast<int>(block.size()), true), 1);
  EXPECT_EQ(list.GetText(1, 0), "A$196Б");
  EXPECT_TRUE(list.IsModified());
  uint8_t out[16] = {};
  const int n = list.SaveToBlock(out, sizeof out, true);
  ASSERT_EQ(n, 7);
  EXPECT_EQ(std::vector<uint8_t>(out, out + n), block);
  // A budget of exactly the records writes no end byte; one more writes it.
  EXPECT_EQ(list.SaveToBlock(out, 6, true), 6);
  EXPECT_EQ(list.SaveToBlock(out, 7, true), 7);
  EXPECT_EQ(out[6], 0xFF);
  // A short block is read as far as it goes.
  const std::vector<uint8_t> cut = {2, 1, 'x', 'y'};
  EXPECT_EQ(list.LoadFromBlock(cut.data(), static_cast<int>(cut.size()), false), 2);
  EXPECT_EQ(list.GetText(2, 1), "xy");
}

TEST(LegendList, PackedSizesAndChecksumsOfEmptyList) {
  SLegend two(0, 0, "$196$196");
  EXPECT_EQ(two.PackedSize(true), 5);
  EXPECT_EQ(two.PackedSize(false), 11);
  TLegendList list(300);
  EXPECT_EQ(list.Sum(), 255);
  EXPECT_EQ(list.Crc(true), Crc16Step(255, 0));
  EXPECT_EQ(list.PackedSize(true), 1);
  ASSERT_TRUE(list.Add(1, 0, "Б"));
  // Sum: row + channel + OEM byte of "Б" (0x81), plus 255.
  EXPECT_EQ(list.Sum(), 1 + 0 + 0x81 + 255);
  uint16_t crc = Crc16Step(1, 0);
  crc = Crc16Step(0, crc);
  crc = Crc16Step(0x81, crc);
  crc = Crc16Step(0, crc);
  EXPECT_EQ(list.Crc(true), Crc16Step(255, crc));
}

// The controller holds its legends as the block the program writes (one byte
// per "$nnn" escape) and sums or CRCs what it holds: over the whole block,
// its closing 0xFF included, that is the 16-bit sum and the CRC-16/XMODEM of
// the block's bytes. The program's checksum 2 must come out the same.
TEST(LegendList, ChecksumsAreThoseOfTheBytesTheControllerHolds) {
  const char* const kFiles[] = {
      "1,0,Щит\r\n",                                        // no escapes
      "1,0,$196$196$196 Щит 1\r\n2,3,$200$205$188\r\n",    // box drawing, as the file keeps it
      "4,0,$176$215 $179\r\n5,1,$1 $12x\r\n",              // the range's ends; broken escapes stay text
  };
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    TLegendList list(300);
    ASSERT_TRUE(list.LoadFromBytes(cp::Utf8ToCp1251(file)));
    std::vector<uint8_t> block(static_cast<size_t>(list.PackedSize(true)));
    ASSERT_EQ(list.SaveToBlock(block.data(), static_cast<int>(block.size()), true), static_cast<int>(block.size()));
    ASSERT_EQ(block.back(), 0xFF);
    uint16_t sum = 0;
    for (uint8_t b : block) sum = static_cast<uint16_t>(sum + b);
    EXPECT_EQ(list.Sum(), sum);
    EXPECT_EQ(list.Crc(true), foundation::Crc16Xmodem(block));
    EXPECT_EQ(list.stored_crc, foundation::Crc16Xmodem(block));
  }
}

TEST(LegendList, RowRenumbering) {
  TLegendList list(1);
  ASSERT_TRUE(list.Add(0, 0, "zero"));
  ASSERT_TRUE(list.Add(2, 0, "two"));
  ASSERT_TRUE(list.Add(3, 1, "three"));
  EXPECT_EQ(list.capacity(), 301);
  EXPECT_FALSE(list.DeleteRow(1));  // no legend on row 1: the rest still moves down
  EXPECT_EQ(list.GetText(1, 0), "two");
  EXPECT_EQ(list.GetText(2, 1), "three");
  EXPECT_TRUE(list.InsertRowNumber(1));
  EXPECT_EQ(list.GetText(2, 0), "two");
  EXPECT_TRUE(list.DeleteRow(0));
  EXPECT_EQ(list.count(), 2);
  list.Delete(1, 0);
  EXPECT_EQ(list.count(), 1);
  list.DeleteAt(5);  // outside: nothing
  EXPECT_EQ(list.count(), 1);
  char buffer[4];
  ASSERT_TRUE(list.CopyText(2, 1, sizeof buffer, buffer));
  EXPECT_EQ(std::string(buffer), "thr");
}

}  // namespace
