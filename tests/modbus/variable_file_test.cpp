// The ".modbus" variable file: round trip, the section rules when reading,
// broken files.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modbus/variable_file.h"
#include "support/run_program.h"
#include "support/scoped_locale.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using modbus::VariableFile;
using modbus::VariableTable;

// A full disk half-way through a save: false, and the list saved before is
// still there whole.
TEST(VariableFile, AFailedSaveKeepsTheOldList) {
  testsupport::TempDir dir;
  const std::string path = dir.File("list.modbus");
  VariableTable table;
  table.Append(0x10, modbus::kHoldingRegisters, "Давление");
  ASSERT_TRUE(modbus::SaveVariables(path, table, VariableFile(), false));
  // The raw bytes are kept, not the parsed rows, so a file that was cut short or only partly
  // rewritten fails the comparison too.
  const std::string saved = testsupport::ReadFileBytes(path);
  // The table now differs from the file, so a second save that got through would change the bytes
  // and be noticed.
  table.Append(0x11, modbus::kHoldingRegisters, "Расход");
  {
    // The fault lasts only for this block, so the read-back after it runs on a working file.
    testsupport::ScopedWriteFault full_disk(path, 10);
    EXPECT_FALSE(modbus::SaveVariables(path, table, VariableFile(), false));
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path), saved);
}

// The bytes on disk are checked before the reload, because a mistake shared by writer and reader
// would pass a plain round trip.
TEST(VariableFile, VariablesAndTilesReloadEqual) {
  testsupport::TempDir dir;
  VariableTable table;
  table.hex_address = true;
  table.offset = true;
  table.Append(0x10, modbus::kHoldingRegisters, "Температура");
  table.Append(3, modbus::kCoils, "");
  table.SetVariableValue(0, 1234);
  // An error text does not survive the trip: the file gets Val=0, and the reloaded cell reads "0".
  table.SetValueText(1, "Illegal Data Address");
  table.MutableRow(0).channel = "F";
  VariableFile extra;
  extra.order.leb = true;
  extra.order.led = false;
  modbus::TileRecord tile;
  tile.comment = "Насос";
  tile.number = 12;
  tile.address = 40;
  tile.reg_type = 2;
  tile.func_type = 1;
  tile.chan_type = 5;
  // 0.5 and -3.25 are exact both in binary and with six decimals, so the %f form loses nothing of
  // them.
  tile.mul = 0.5;
  tile.add = -3.25;
  tile.bit_num = 7;
  tile.compact = true;
  extra.tiles = {tile, modbus::TileRecord()};
  const std::string path = dir.File("list.modbus");
  ASSERT_TRUE(modbus::SaveVariables(path, table, extra, true));

  const std::string bytes = testsupport::ReadFileBytes(path);
  // One unbroken search string pins the order of the keys and the CRLF line ends as well as the
  // values. HEXREG stands for hex_value and HEXADR for hex_address.
  EXPECT_NE(bytes.find("[SETUP]\r\nLEB=1\r\nLER=0\r\nLEBW=0\r\nLED=0\r\nOFFSET=1\r\nHEXREG=0\r\nHEXADR=1\r\n"),
            std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("Mul=0.500000"), std::string::npos) << "floating values in the %f form";
  // The address is stored in decimal even though hex_address is on; the loader applies the view
  // form again, which is why 0x10 comes back as "0x0010" below.
  EXPECT_NE(bytes.find("[1]\r\nAdr=3\r\nDes=\r\nType=0\r\nVal=0\r\n"), std::string::npos)
      << "an error text is stored as 0";

  VariableTable loaded;
  VariableFile loaded_extra;
  // Starts as false, so the true expected below has to come from the loader.
  bool channels = false;
  ASSERT_TRUE(modbus::LoadVariables(path, &loaded, &loaded_extra, &channels));
  EXPECT_TRUE(channels);
  EXPECT_TRUE(loaded.hex_address);
  EXPECT_TRUE(loaded.offset);
  EXPECT_FALSE(loaded.hex_value);
  EXPECT_TRUE(loaded_extra.order.leb);
  EXPECT_FALSE(loaded_extra.order.led);
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.Row(0).address, "0x0010");
  EXPECT_EQ(loaded.Row(0).description, "Температура");
  EXPECT_EQ(loaded.Row(0).value, "1234");
  EXPECT_EQ(loaded.Row(0).channel, "F");
  EXPECT_EQ(loaded.Row(1).value, "0");
  ASSERT_EQ(loaded_extra.tiles.size(), 2u);
  const modbus::TileRecord& t = loaded_extra.tiles[0];
  EXPECT_EQ(t.comment, "Насос");
  EXPECT_EQ(t.number, 12);
  EXPECT_EQ(t.address, 40);
  EXPECT_EQ(t.reg_type, 2);
  EXPECT_EQ(t.func_type, 1);
  EXPECT_EQ(t.chan_type, 5);
  EXPECT_DOUBLE_EQ(t.mul, 0.5);
  EXPECT_DOUBLE_EQ(t.add, -3.25);
  EXPECT_EQ(t.bit_num, 7);
  EXPECT_TRUE(t.compact);
  EXPECT_EQ(loaded_extra.tiles[1].comment, "Описание канала");
}

// The file's floating values carry a point on a Russian desktop too, and
// every digit of a large one.
TEST(VariableFile, FloatsKeepThePointAndEveryDigit) {
  // The locale has to cover both the save and the load: number formatting and parsing that follow
  // LC_NUMERIC would use a comma here, giving -3,250000.
  testsupport::ScopedLocale russian_numbers(LC_NUMERIC, testsupport::kRussianLocale);
  testsupport::TempDir dir;
  VariableTable table;
  VariableFile extra;
  modbus::TileRecord tile;
  // In the %f form this takes about sixty digits before the point, so a short fixed buffer would
  // cut it.
  tile.mul = 1e60;
  tile.add = -3.25;
  extra.tiles = {tile};
  const std::string path = dir.File("list.modbus");
  ASSERT_TRUE(modbus::SaveVariables(path, table, extra, false));
  const std::string bytes = testsupport::ReadFileBytes(path);
  EXPECT_NE(bytes.find("Add=-3.250000\r\n"), std::string::npos) << bytes;
  VariableTable loaded;
  VariableFile loaded_extra;
  bool channels = false;
  ASSERT_TRUE(modbus::LoadVariables(path, &loaded, &loaded_extra, &channels));
  ASSERT_EQ(loaded_extra.tiles.size(), 1u);
  // Compared exactly, without a tolerance: the integer part is written out in full, so parsing it
  // must give the same double.
  EXPECT_EQ(loaded_extra.tiles[0].mul, 1e60);
  EXPECT_EQ(loaded_extra.tiles[0].add, -3.25);
}

TEST(VariableFile, VarKeysAreWrittenOnlyWithTheChannelColumns) {
  testsupport::TempDir dir;
  VariableTable table;
  table.Append(1, 2, "");
  // The channel is filled in, so a missing "Var=" is due to the false passed to SaveVariables and
  // not to an empty cell.
  table.MutableRow(0).channel = "W";
  const std::string path = dir.File("a.modbus");
  ASSERT_TRUE(modbus::SaveVariables(path, table, VariableFile(), false));
  EXPECT_EQ(testsupport::ReadFileBytes(path).find("Var="), std::string::npos);
}

TEST(VariableFile, EmptyTableWritesOnlySetupAndTiles) {
  testsupport::TempDir dir;
  VariableFile extra;
  // One default tile is enough to get a [Chan0] section; tiles are numbered from 0 independently
  // of the rows.
  extra.tiles.resize(1);
  const std::string path = dir.File("empty.modbus");
  ASSERT_TRUE(modbus::SaveVariables(path, VariableTable(), extra, false));
  const std::string bytes = testsupport::ReadFileBytes(path);
  // This search cannot hit "[Chan0]" by accident, since the bracket must stand directly before the
  // zero.
  EXPECT_EQ(bytes.find("[0]"), std::string::npos);
  EXPECT_NE(bytes.find("[SETUP]"), std::string::npos);
  EXPECT_NE(bytes.find("[Chan0]"), std::string::npos);
}

// Rows are taken as [0], [1] and on until a number is missing. There is no [2], so address 99 in
// [3] never gets in, while [1] still becomes row 1 although it stands first in the text. The
// broken line is skipped and does not fail the load.
TEST(VariableFile, ReaderFindsSectionsByNameAndStopsAtAGap) {
  // Sections out of order, a gap after "1", missing keys, a broken line.
  const std::string text =
      "[1]\r\nAdr=20\r\n[Chan1]\r\nAdr=9\r\n[0]\r\nType=3\r\nDes=first\r\ngarbage line\r\n"
      "[3]\r\nAdr=99\r\n[Chan0]\r\nNumber=5\r\nMul=2,5\r\n[SETUP]\r\nHEXREG=1\r\n";
  VariableTable table;
  // A row already in the table shows that a successful load replaces the contents and does not
  // append to them.
  table.Append(1, 1, "old row");
  VariableFile extra;
  bool channels = false;
  ASSERT_TRUE(modbus::LoadVariablesFromBytes(text, "a.modbus", &table, &extra, &channels));
  EXPECT_FALSE(channels);
  EXPECT_TRUE(table.hex_value);
  ASSERT_EQ(table.Count(), 2) << "the row after the gap is ignored, the old rows are gone";
  // A missing Adr key gives address 0, unlike a missing Val key, which leaves its cell empty.
  EXPECT_EQ(table.Row(0).address, "0");
  EXPECT_EQ(table.Row(0).type, 3);
  EXPECT_EQ(table.Row(0).description, "first");
  EXPECT_EQ(table.Row(1).address, "20");
  EXPECT_EQ(table.Row(1).value, "") << "no Val key: the value stays empty";
  ASSERT_EQ(extra.tiles.size(), 2u);
  EXPECT_EQ(extra.tiles[0].number, 5);
  // The reader accepts a decimal comma, "2,5", although the writer puts a point.
  EXPECT_EQ(extra.tiles[0].mul, 2.5);
  // The number counts on from the previous tile, 5 + 1 = 6, and not from the section's own index
  // 1.
  EXPECT_EQ(extra.tiles[1].number, 6) << "a tile without a number takes the next one";
  EXPECT_EQ(extra.tiles[1].address, 9);

  // A tile at the last channel number: the next tile takes it too rather
  // than a number past the list.
  ASSERT_TRUE(modbus::LoadVariablesFromBytes("[Chan0]\r\nNumber=1023\r\n[Chan1]\r\nAdr=1\r\n", "b.modbus", &table,
                                             &extra, &channels));
  // The same extra is loaded again, so a count of 2 also shows that the earlier tiles were
  // replaced.
  ASSERT_EQ(extra.tiles.size(), 2u);
  EXPECT_EQ(extra.tiles[1].number, 1023);
}

// Register addresses as column 0 shows them: with the +1 offset the last
// register is 65536, without it 65535; one past is refused with its line.
TEST(VariableFile, TheLastRegisterLoadsInEitherAddressForm) {
  VariableTable table;
  VariableFile extra;
  bool channels = false;
  std::string error;
  ASSERT_TRUE(modbus::LoadVariablesFromBytes("[SETUP]\r\nOFFSET=1\r\n[0]\r\nAdr=65536\r\n", "a.modbus", &table,
                                             &extra, &channels, &error))
      << error;
  // With the offset on, the request address is one less than the shown one: 65536 - 1 = 65535, the
  // highest 16-bit address.
  EXPECT_EQ(table.RequestAddress(0), 65535);
  EXPECT_FALSE(modbus::LoadVariablesFromBytes("[SETUP]\r\nOFFSET=0\r\n[0]\r\nAdr=65536\r\n", "b.modbus", &table,
                                              &extra, &channels, &error));
  // Section headers count as lines: [SETUP] is 1, OFFSET=0 is 2, [0] is 3, and the refused address
  // is 4.
  EXPECT_EQ(error, "Файл b.modbus не загружен: неверное значение в строке 4: Adr=65536");
  EXPECT_EQ(table.Row(0).address, "65536") << "the refused file changed the table";
}

TEST(VariableFile, MissingFileLeavesTheTable) {
  VariableTable table;
  // This row would be lost if the loader cleared the table before it knew that the file can be
  // opened.
  table.Append(4, 2, "");
  VariableFile extra;
  bool channels = false;
  EXPECT_FALSE(modbus::LoadVariables("/nonexistent/x.modbus", &table, &extra, &channels));
  EXPECT_EQ(table.Count(), 1);
}

}  // namespace
