// Channel tiles: decoding of the registers in every register type and byte
// order, the number check, the table's channel column and the recorder's
// description of the slave read back by the DEVICE.INI reader.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "modbus/channel_tiles.h"
#include "modbus/register_search.h"
#include "recorder/device_ini.h"

namespace {

using modbus::ByteOrder;
using modbus::TileRecord;

// Number, address, scaling, bit and comment keep TileRecord's defaults, so each test sets the ones
// its expected text depends on.
TileRecord MakeTile(int32_t reg_type, int32_t chan_type, int32_t kind = modbus::kTileHoldingRegisters) {
  TileRecord t;
  t.reg_type = reg_type;
  t.chan_type = chan_type;
  t.func_type = kind;
  return t;
}

// The four flags are adjacent bools, so a swapped pair at a call still compiles and only shows as
// a wrong decoded value. In the cases below leb swaps the bytes of a float's registers, lebw those
// of a single word, ler puts the low register first, and led matters for four-register doubles.
ByteOrder Order(bool leb, bool ler, bool lebw, bool led) {
  ByteOrder o;
  o.leb = leb;
  o.ler = ler;
  o.lebw = lebw;
  o.led = led;
  return o;
}

struct DecodeCase {
  const char* name;
  int32_t reg_type;
  int32_t chan_type;
  // Four registers hold the widest type, a double; a case that lists fewer gets zeros for the
  // rest.
  uint16_t regs[4];
  ByteOrder order;
  // The value is raw * mul + add: register 0xFFFF read as signed is -1, and -1 * 0.5 + 1 gives
  // 0.5.
  double mul;
  double add;
  // Counted from the lowest bit and used by bit channels. A boolean channel looks at the whole
  // register instead: 0x0100 with bit 0 still gives 1.
  int32_t bit;
  const char* text;
};

class TileDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TileDecoding, GivesTheChannelValue) {
  const DecodeCase& c = GetParam();
  TileRecord t = MakeTile(c.reg_type, c.chan_type);
  t.mul = c.mul;
  t.add = c.add;
  t.bit_num = c.bit;
  EXPECT_EQ(modbus::DecodeTileValue(t, c.regs, c.order), c.text);
}

// With all flags clear the high byte comes first, and in two-register values the high register:
// {0x0001, 0x0000} is 65536. A double sent high register first needs led as well, as the channel
// column test shows.
const ByteOrder kBig = Order(false, false, false, false);

// 0x3F80 followed by 0 is the float 1.0; with ler set the pair becomes 0x00003F80, a value so
// small that it prints as 0.0. All ones on an unsigned pair wrap to -1 on an integer channel,
// while a float channel keeps 4294967295. The double starting 0x7FE0 is 2^1023, far outside an
// integer channel, and gives 0. Bit 3 is set in 0x0008 but not in 0x0010, which is bit 4.
// 0x7FC00000 is a NaN and must give the error text, not a number.
INSTANTIATE_TEST_SUITE_P(
    Table, TileDecoding,
    ::testing::Values(
        DecodeCase{"WordBig", modbus::kRegW, modbus::kChanWord, {0x1234}, kBig, 1, 0, 0, "4660 (0x1234)"},
        DecodeCase{"WordLittle", modbus::kRegW, modbus::kChanWord, {0x1234}, Order(false, false, true, false), 1, 0,
                   0, "13330 (0x3412)"},
        DecodeCase{"FloatBig", modbus::kRegF, modbus::kChanFloat, {0x3F80, 0}, kBig, 1, 0, 0, "1.0"},
        DecodeCase{"FloatRegsLittle", modbus::kRegF, modbus::kChanFloat, {0x3F80, 0}, Order(false, true, false, false),
                   1, 0, 0, "0.0"},
        DecodeCase{"FloatBytesLittle", modbus::kRegF, modbus::kChanFloat, {0x803F, 0}, Order(true, false, false, false),
                   1, 0, 0, "1.0"},
        DecodeCase{"SignedInteger", modbus::kRegS, modbus::kChanInteger, {0xFFFF}, kBig, 1, 0, 0, "-1"},
        DecodeCase{"SignedScaled", modbus::kRegS, modbus::kChanFloat, {0xFFFF}, kBig, 0.5, 1, 0, "0.5"},
        DecodeCase{"UnsignedOnInteger", modbus::kRegU, modbus::kChanInteger, {0xFFFF, 0xFFFF}, kBig, 1, 0, 0, "-1"},
        DecodeCase{"UnsignedOnFloat", modbus::kRegU, modbus::kChanFloat, {0xFFFF, 0xFFFF}, kBig, 1, 0, 0,
                   "4294967295.0"},
        DecodeCase{"SignedPairBigFirstHigh", modbus::kRegI, modbus::kChanInteger, {0x0001, 0x0000}, kBig, 1, 0, 0,
                   "65536"},
        DecodeCase{"DoubleRegsLittle", modbus::kRegD, modbus::kChanDouble, {0, 0, 0, 0x3FF0},
                   Order(false, true, false, false), 1, 0, 0, "1.0"},
        DecodeCase{"DoubleOnHugeInteger", modbus::kRegD, modbus::kChanInteger, {0, 0, 0, 0x7FE0},
                   Order(false, true, false, false), 1, 0, 0, "0"},
        DecodeCase{"BitSet", modbus::kRegW, modbus::kChanBit, {0x0008}, kBig, 1, 0, 3, "1"},
        DecodeCase{"BitClear", modbus::kRegW, modbus::kChanBit, {0x0010}, kBig, 1, 0, 3, "0"},
        DecodeCase{"BooleanZero", modbus::kRegS, modbus::kChanBoolean, {0}, kBig, 1, 0, 5, "0"},
        DecodeCase{"BooleanAny", modbus::kRegS, modbus::kChanBoolean, {0x0100}, kBig, 1, 0, 0, "1"},
        DecodeCase{"NotANumber", modbus::kRegF, modbus::kChanFloat, {0x7FC0, 0}, kBig, 1, 0, 0, "FLOAT ERROR"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(ChannelTiles, RegisterCountsAndTypes) {
  EXPECT_EQ(modbus::TileRegisterCount(MakeTile(modbus::kRegD, 0)), 4);
  EXPECT_EQ(modbus::TileRegisterCount(MakeTile(modbus::kRegF, 0)), 2);
  // A discrete input tile takes one register whatever its register type says; a coil tile still
  // follows the type.
  EXPECT_EQ(modbus::TileRegisterCount(MakeTile(modbus::kRegF, 0, modbus::kTileDiscreteInputs)), 1);
  EXPECT_EQ(modbus::TileRegisterCount(MakeTile(modbus::kRegF, 0, modbus::kTileCoils)), 2);
  EXPECT_EQ(modbus::RegTypeLetter(5), "D");
  // D, at 5, is the last letter; an index past it gives an empty string.
  EXPECT_EQ(modbus::RegTypeLetter(6), "");
  // An unsigned pair defaults to a float channel, since its upper half would turn negative on an
  // integer one.
  EXPECT_EQ(modbus::ChanTypeFromRegType(modbus::kRegU), modbus::kChanFloat);
  EXPECT_EQ(modbus::ChanTypeFromRegType(modbus::kRegI), modbus::kChanInteger);
  // These are the Modbus function codes: 2 reads discrete inputs, 1 reads coils.
  EXPECT_EQ(modbus::TileReadFunction(modbus::kTileDiscreteInputs), 2);
  EXPECT_EQ(modbus::TileReadFunction(modbus::kTileCoils), 1);
  // Channel numbers run from 0 to 1023, and values outside are pulled to the nearer end.
  EXPECT_EQ(modbus::ClampChannelNumber(-5), 0);
  EXPECT_EQ(modbus::ClampChannelNumber(5000), 1023);
}

// Addresses stay at their default, so a test of the order by address must set them itself.
std::vector<TileRecord> Numbered(std::initializer_list<int32_t> numbers) {
  std::vector<TileRecord> tiles;
  for (int32_t n : numbers) {
    TileRecord t;
    t.number = n;
    tiles.push_back(t);
  }
  return tiles;
}

// Numbers must start at 0 and leave no gap, and the message names the first one missing. Two tiles
// may share a number because the DEVICE.INI text can join them into one channel.
TEST(ChannelTiles, NumberCheckAndNextNumber) {
  EXPECT_EQ(modbus::CheckChannelNumbers({}), "Нет каналов...");
  EXPECT_EQ(modbus::CheckChannelNumbers(Numbered({1, 2})), "Нет нулевого канала...");
  EXPECT_EQ(modbus::CheckChannelNumbers(Numbered({0, 1, 3})), "Нет канала с номером 2 ...");
  EXPECT_EQ(modbus::CheckChannelNumbers(Numbered({0, 0, 1, 1, 2})), "");
  // One rule for every number: a third tile is one too many.
  EXPECT_EQ(modbus::CheckChannelNumbers(Numbered({0, 0, 0})), "Много каналов с номером 0 ...");
  EXPECT_EQ(modbus::CheckChannelNumbers(Numbered({0, 1, 1, 1})), "Много каналов с номером 1 ...");
  EXPECT_EQ(modbus::NextChannelNumber({}), 0);
  // The next number is the highest one plus 1, not the first gap: 0 and 7 give 8. It stops at
  // 1023.
  EXPECT_EQ(modbus::NextChannelNumber(Numbered({0, 7})), 8);
  EXPECT_EQ(modbus::NextChannelNumber(Numbered({1023})), 1023);
  // Tiles sort by number and then by address, so the two tiles numbered 1 come out as address 2,
  // address 9, and number 3 goes last.
  std::vector<TileRecord> tiles = Numbered({3, 1, 1});
  tiles[1].address = 9;
  tiles[2].address = 2;
  modbus::SortTiles(tiles);
  EXPECT_EQ(tiles[0].address, 2);
  EXPECT_EQ(tiles[1].address, 9);
  EXPECT_EQ(tiles[2].number, 3);
}

// --- The table's channel column ---

modbus::VariableTable TableOf(std::initializer_list<std::pair<int32_t, uint16_t>> registers,
                              int32_t code = modbus::kHoldingRegisters) {
  modbus::VariableTable table;
  for (const auto& [address, value] : registers) {
    table.Append(address, code, "");
    table.SetVariableValue(table.Count() - 1, value);
    // Mark 1 counts the row as read. With -1 the row would show no value and would be missing for
    // a wider type that needs it.
    table.SetReadMark(table.Count() - 1, 1);
  }
  return table;
}

TEST(ChannelColumn, DecodesTheRegistersOfTheTable) {
  const ByteOrder big = Order(false, false, false, false);
  auto w = TableOf({{5, 0x1234}});
  // Unlike the tile text, the column shows a W value without its hex form; U below does carry it.
  EXPECT_EQ(modbus::ChannelValueText(w, 5, modbus::kHoldingRegisters, modbus::kRegW, big), "4660");
  EXPECT_EQ(modbus::ChannelValueText(w, 5, modbus::kHoldingRegisters, modbus::kRegW, Order(false, false, true, false)),
            "13330");
  auto f = TableOf({{10, 0x3F80}, {11, 0}});
  EXPECT_EQ(modbus::ChannelValueText(f, 10, modbus::kHoldingRegisters, modbus::kRegF, big), "1.0");
  auto u = TableOf({{0, 0xFFFF}, {1, 0xFFFF}});
  EXPECT_EQ(modbus::ChannelValueText(u, 0, modbus::kHoldingRegisters, modbus::kRegU, big), "4294967295 (0xFFFFFFFF)");
  auto d = TableOf({{0, 0x3FF0}, {1, 0}, {2, 0}, {3, 0}});
  // The high register comes first here, so led must be set; with it clear the same four registers
  // print as 0.0.
  EXPECT_EQ(modbus::ChannelValueText(d, 0, modbus::kHoldingRegisters, modbus::kRegD, Order(false, false, false, true)),
            "1.0");
  EXPECT_EQ(modbus::ChannelValueText(d, 0, modbus::kHoldingRegisters, modbus::kRegD, big), "0.0");
  // A float at 10 also needs register 11. The text names the absent address in decimal and hex
  // instead of decoding half a value.
  auto half = TableOf({{10, 0x3F80}});
  EXPECT_EQ(modbus::ChannelValueText(half, 10, modbus::kHoldingRegisters, modbus::kRegF, big),
            "Нет регистра 11 (0x000B)");
  // A row is looked up by address and type together, so holding register 10 does not answer for
  // coil 10.
  EXPECT_EQ(modbus::ChannelValueText(half, 10, modbus::kCoils, modbus::kRegW, big), "Нет coil 10 (0x000A)");
  EXPECT_EQ(modbus::ChannelValueText(half, 10, modbus::kHoldingRegisters, -1, big), "");
}

TEST(ChannelColumn, RowTextFollowsTheLetterAndTheReadMark) {
  auto table = TableOf({{0, 0xFFFF}, {1, 0xFFFF}});
  table.MutableRow(0).channel = "U";
  // The byte order has no effect on the texts expected here, because both registers hold 0xFFFF.
  const ByteOrder big;
  EXPECT_EQ(modbus::RowChannelValueText(table, 0, big), "4294967295 (0xFFFFFFFF)");
  table.MutableRow(0).channel = "u";
  // Type letters are case sensitive: "u" is no type, and the row stays blank.
  EXPECT_EQ(modbus::RowChannelType(table, 0), -1);
  EXPECT_EQ(modbus::RowChannelValueText(table, 0, big), "");
  table.MutableRow(0).channel = "W";
  table.SetReadMark(0, -1);
  EXPECT_EQ(modbus::RowChannelValueText(table, 0, big), "");
  // A failed read of the second register shows as a missing register.
  table.MutableRow(0).channel = "F";
  // Row 0 is marked read again, so that only the failed register 1 can cause the message.
  table.SetReadMark(0, 1);
  table.SetReadMark(1, -1);
  EXPECT_EQ(modbus::RowChannelValueText(table, 0, big), "Нет регистра 1 (0x0001)");
}

// --- DEVICE.INI text ---

TEST(DeviceIniText, ChannelLinesByteExact) {
  TileRecord plain = MakeTile(modbus::kRegW, modbus::kChanWord);
  plain.number = 0;
  plain.address = 0;
  // Addresses count from 0 but are written from 1 behind the type digit: holding register 0
  // becomes 400001. An empty comment is replaced by a default text.
  EXPECT_EQ(modbus::TileDeviceIniLine(plain, 1, false, ""), "REG1.0=400001\t\t\t\t\t;Описание канала");
  TileRecord f = MakeTile(modbus::kRegF, modbus::kChanFloat, modbus::kTileInputRegisters);
  f.number = 3;
  f.address = 0;
  // A multiplier of 1 with an addend of 0 is left out of the line. The addend stands after the
  // multiplier, so the next case writes both, as 2.0,-1.5.
  f.mul = 0.1;
  f.comment = "T";
  EXPECT_EQ(modbus::TileDeviceIniLine(f, 1, false, ""), "REG1.3=\"300001,F->FLOAT,0.1\"\t\t\t;T");
  f.mul = 2;
  f.add = -1.5;
  EXPECT_EQ(modbus::TileDeviceIniLine(f, 1, false, ""), "REG1.3=\"300001,F->FLOAT,2.0,-1.5\"\t\t\t;T");
  TileRecord coil = MakeTile(modbus::kRegW, modbus::kChanWord, modbus::kTileCoils);
  coil.number = 2;
  coil.address = 4;
  coil.comment = "c";
  EXPECT_EQ(modbus::TileDeviceIniLine(coil, 1, false, ""), "WREG1.2=\"C5\"\t\t\t\t\t;c");
  coil.chan_type = modbus::kChanBoolean;
  // A writable tile gets the two-way arrow <-> in place of ->.
  coil.write = true;
  EXPECT_EQ(modbus::TileDeviceIniLine(coil, 1, false, ""), "WREG1.2=\"\"C5\",W<->BOOLEAN,0\"\t\t\t;c");
  TileRecord offset = MakeTile(modbus::kRegW, modbus::kChanWord);
  offset.number = 0;
  // With the third argument set the address is written without the added 1, so address 1 gives
  // 400001.
  offset.address = 1;
  EXPECT_EQ(modbus::TileDeviceIniLine(offset, 1, true, "").substr(0, 13), "REG1.0=400001");
  TileRecord high = MakeTile(modbus::kRegW, modbus::kChanWord, modbus::kTileInputRegisters);
  high.number = 0;
  // The top address gives 300000 + 65535 + 1 = 365536, still six digits. The tab in the expected
  // text proves that the number ends there.
  high.address = 65535;
  EXPECT_EQ(modbus::TileDeviceIniLine(high, 1, false, "").substr(0, 14), "REG1.0=365536\t");
}

TEST(DeviceIniText, PairsAndPortLines) {
  modbus::DeviceIniInputs in;
  in.tcp = true;
  in.slave = 17;
  in.has_tcp_port = true;
  in.tcp_host = "10.0.0.5";
  in.tcp_port = 502;
  std::vector<std::string> lines = modbus::BuildDeviceIniText(in, {});
  // The checks below index into the lines, so a wrong count must stop the test here.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[1], ";Работа с устройством MODBUS TCP");
  EXPECT_EQ(lines[5], "ADDR0=17");
  EXPECT_EQ(lines[7], "PORT=\"TCP:10.0.0.5\"");
  EXPECT_EQ(lines.back(), "LED=1");
  // Port 502, the standard Modbus TCP port, is left out of the PORT line; any other, like 4001, is
  // appended.
  in.tcp_port = 4001;
  EXPECT_EQ(modbus::BuildDeviceIniText(in, {})[7], "PORT=\"TCP:10.0.0.5:4001\"");
  // Without a TCP port the PORT line disappears and the later lines move up, so index 7 now holds
  // PERIOD.
  in.has_tcp_port = false;
  EXPECT_EQ(modbus::BuildDeviceIniText(in, {})[7], "PERIOD=1");
  in.tcp = false;
  in.baud = 9600;
  EXPECT_EQ(modbus::BuildDeviceIniText(in, {})[6], "SPEED=9600");

  // Tiles of number 5 at 0, 1 and 2: the first two pair, the third stands
  // alone under the same number.
  std::vector<TileRecord> tiles;
  // The first tile's channel type and comment describe the pair: addresses 0 and 1 become 400001
  // with WW->INTEGER, and x1 is not written. Address 2 gives 400003.
  for (int32_t a = 0; a < 3; ++a) {
    TileRecord t = MakeTile(modbus::kRegW, a == 0 ? modbus::kChanInteger : modbus::kChanWord);
    t.number = 5;
    t.address = a;
    t.comment = "x" + std::to_string(a);
    tiles.push_back(t);
  }
  lines = modbus::BuildDeviceIniText(in, tiles);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[13], "REG1.5=\"400001,WW->INTEGER\"\t\t\t;x0");
  EXPECT_EQ(lines[14], "REG1.5=400003\t\t\t\t\t;x2");
}

TEST(DeviceIniText, ReadsBackAsSectionDirectAndBlockMdbs) {
  modbus::DeviceIniInputs in;
  std::vector<TileRecord> tiles;
  for (int32_t a = 0; a < 2; ++a) {
    TileRecord t = MakeTile(modbus::kRegF, modbus::kChanFloat);
    t.number = a;
    // A float takes two registers, so the tiles stand at 0 and 2.
    t.address = 2 * a;
    tiles.push_back(t);
  }
  const std::string text = modbus::JoinDeviceIniText(modbus::BuildDeviceIniText(in, tiles));
  recorder::TextLines input(text);
  recorder::DI_LINE line;
  int32_t blocks = 0;
  int32_t reg_lines = 0;
  // Starts at -1, so that a missing ADDR0 line fails the comparison with the slave address.
  int32_t address = -1;
  std::string block;
  std::string section;
  while (recorder::ReadDeviceIniLine(line, input)) {
    if (line.is_block) {
      ++blocks;
      block = line.name;
      section = line.section;
      continue;
    }
    // Only plain lines of the first block are matched; headings would otherwise reach the key
    // checks.
    if (line.is_section || line.is_channel || line.block_counter != 1) continue;
    // Runs on every remaining line, so the test relies on address staying unchanged when the key
    // differs.
    recorder::MatchKeyInt("ADDR0", line.text, address);
    if (recorder::MatchKey("REG1.", line.text)) ++reg_lines;
  }
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(block, "MDBS");
  EXPECT_EQ(section, "DIRECT");
  EXPECT_EQ(address, in.slave);
  EXPECT_EQ(reg_lines, 2);
}

}  // namespace

namespace {

struct SearchCheckCase {
  int32_t step, first, last;
  const char* text;
};

// A register search from 0 to 0 is refused, while a slave search may cover a single address, such
// as 7 to 7. Slave 254 is too high to start from, and 256 too high to end at.
TEST(SearchChecks, RegisterAndSlaveRanges) {
  const SearchCheckCase registers[] = {
      {0, 0, 5, "Неправильно задано значение приращение адреса!"},
      {1, -1, 5, "Неправильно задано значение начального адреса!"},
      {1, 0, -1, "Неправильно задано значение конечного адреса!"},
      {1, 0, 0, "Неправильно заданы значения адресов!"},
      {1, 5, 6, ""},
  };
  for (const auto& c : registers) EXPECT_EQ(modbus::CheckRegisterSearch(c.step, c.first, c.last), c.text);
  EXPECT_EQ(modbus::CheckSlaveSearch(7, 7), "");
  EXPECT_EQ(modbus::CheckSlaveSearch(254, 255), "Неправильно задано значение начального адреса Slave...");
  EXPECT_EQ(modbus::CheckSlaveSearch(1, 256), "Неправильно задано значение конечного адреса Slave...");
  EXPECT_EQ(modbus::CheckSlaveSearch(9, 8), "Неправильно заданы значения Slave адресов...");
  // The flag selects hex: the address is then padded to four digits, while the value is
  // right-aligned to eight places in both forms.
  EXPECT_EQ(modbus::RegisterResultLine(true, 16, 3, 0x00FF), "0010:      FF");
  EXPECT_EQ(modbus::RegisterResultLine(false, 16, 3, 0x00FF), "16:     255");
  EXPECT_EQ(modbus::SearchExceptionText(6), "Server  Busy");
  // A code without a text of its own is shown by its number.
  EXPECT_EQ(modbus::SearchExceptionText(12), "Error code: 12");
}

}  // namespace
