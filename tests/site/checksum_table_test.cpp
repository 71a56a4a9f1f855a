// The checksums of the site files as one table, each value cross-checked
// with python3-crcmod where it is a standard CRC: the CRC-16 step
// ("xmodem"), the Dallas CRC-8 of touch-memory keys ("crc-8-maxim"), the
// link and zone checksums and the order in which a program command's bytes
// enter its CRC.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/checksums.h"
#include "site/controller_records.h"
#include "site/ds1990_key.h"
#include "site/ohr_zones.h"
#include "site/trace_list.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// crcmod's value of a predefined CRC over the bytes, or -1 when python3 or
// crcmod is missing.
long Crcmod(const std::string& name, const std::vector<uint8_t>& bytes) {
  testsupport::TempDir dir;
  std::string list;
  for (uint8_t b : bytes) list += std::to_string(b) + ",";
  const std::string script = "import crcmod.predefined as p\nprint(p.mkCrcFun('" + name + "')(bytes([" + list + "])))\n";
  if (!testsupport::RunProgram({"/usr/bin/python3", "-c", script}, dir.File("out"))) return -1;
  return std::stol(testsupport::ReadFileBytes(dir.File("out")));
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(ChecksumTable, StandardCrcsAgreeWithCrcmod) {
  struct Row {
    const char* what;
    const char* crcmod_name;
    std::vector<uint8_t> bytes;
    long ours;
  };
  const std::vector<uint8_t> check = Bytes("123456789");
  const std::vector<uint8_t> key = {0x01, 0xB8, 0x3C, 0x5A, 0x12, 0x00, 0x00};
  // Links {15,1,2,3,4} {255,103,10,0,11}: length, device 1, device 2,
  // channel 1, channel 2 of each.
  TTraceList links(4);
  STrace a;
  a.length = 15, a.channel1 = 2, a.device1 = 1, a.channel2 = 4, a.device2 = 3;
  STrace b;
  b.length = 255, b.channel1 = 103, b.device1 = 10, b.channel2 = 0, b.device2 = 11;
  links.Add(a);
  links.Add(b);
  links.AddEmpty();
  // Zone members: device, channel, zone of each up to the end member.
  TOhrZoneItemList members(4);
  SOhrZoneItem m1;
  m1.device = 3, m1.channel = 1, m1.zone = 1;
  SOhrZoneItem m2;
  m2.device = 4, m2.channel = 2, m2.zone = 200;
  SOhrZoneItem end;
  end.device = 255, end.zone = 9;
  members.Add(m1, false);
  members.Add(m2, false);
  members.Add(end, false);
  // Program commands: the opcode, then each 16-bit operand low byte first
  // (the command holds them high byte first).
  SProgCommand program[3];
  const uint8_t c0[5] = {0x10, 0x12, 0x34, 0x56, 0x78};
  const uint8_t c1[5] = {0x21, 0x00, 0x05, 0xAB, 0xCD};
  std::memcpy(program[0].bytes, c0, 5);
  std::memcpy(program[1].bytes, c1, 5);
  program[2].bytes[0] = 0xFF;

  const std::vector<Row> rows = {
      {"CRC-16 step over 123456789", "xmodem", check, foundation::Crc16Xmodem(check)},
      {"Dallas CRC-8 of a key", "crc-8-maxim", key, foundation::OneWireCrc8(key.data(), static_cast<int>(key.size()))},
      {"links", "xmodem", {15, 1, 3, 2, 4, 255, 10, 11, 103, 0}, links.Crc()},
      {"zone members", "xmodem", {3, 1, 1, 4, 2, 200}, members.Crc()},
      {"program", "xmodem", {0x10, 0x34, 0x12, 0x78, 0x56, 0x21, 0x05, 0x00, 0xCD, 0xAB},
       CrcProgramCommands(program, 3)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const long expected = Crcmod(row.crcmod_name, row.bytes);
    ASSERT_GE(expected, 0) << "python3-crcmod is needed";
    EXPECT_EQ(row.ours, expected);
  }
  EXPECT_EQ(foundation::Crc16Xmodem(check), 0x31C3);
  EXPECT_EQ(links.Sum(), 15 + 1 + 2 + 3 + 4 + 255 + 103 + 10 + 0 + 11);
  EXPECT_EQ(members.Sum(), 3 + 1 + 1 + 4 + 2 + 200);
}

TEST(TouchMemoryKey, CodesTextsAndListLines) {
  uint8_t code[8] = {0x01, 0xB8, 0x3C, 0x5A, 0x12, 0x00, 0x00, 0};
  code[7] = foundation::OneWireCrc8(code, 7);
  EXPECT_TRUE(IsValidDs1990Code(code));
  for (int bit = 0; bit < 64; ++bit) {
    uint8_t changed[8];
    std::memcpy(changed, code, 8);
    changed[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(IsValidDs1990Code(changed)) << bit;
  }
  const std::string hex = Ds1990CodeToHex(code);
  EXPECT_EQ(hex.size(), 16u);
  EXPECT_EQ(hex.substr(hex.size() - 4), "B801");  // byte 7 first, byte 0 last
  uint8_t back[8] = {};
  EXPECT_TRUE(ParseDs1990Code(back, hex));
  EXPECT_EQ(std::memcmp(back, code, 8), 0);
  std::string lower = hex;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(ParseDs1990Code(back, lower));
  EXPECT_EQ(Ds1990CodeToHex(back), hex);

  const uint8_t zero[8] = {};
  EXPECT_FALSE(IsValidDs1990Code(zero));
  SDs1990Key empty;
  EXPECT_EQ(Ds1990KeyToText(empty), "0000000000000000 - нет");

  SDs1990Key key = Ds1990KeyFromText(hex + "tail that is not kept");
  EXPECT_EQ(std::memcmp(key.code, code, 8), 0);
  for (size_t i = 0; i < sizeof key.name; ++i) EXPECT_EQ(key.name[i], 0);
  EXPECT_EQ(Ds1990KeyToText(key), hex + " - Ключ без имени");
  key.SetName("Вахта");
  EXPECT_EQ(Ds1990KeyToText(key), hex + " - Вахта");
  key.SetName(std::string(100, 'x'));
  EXPECT_EQ(std::string(key.name).size(), 63u);
  // A short text: the missing positions count as 0.
  SDs1990Key shorter = Ds1990KeyFromText("12");
  EXPECT_EQ(shorter.code[7], 0x12);
  EXPECT_EQ(shorter.code[0], 0);
  EXPECT_FALSE(IsValidDs1990Code(shorter.code));
}

}  // namespace
