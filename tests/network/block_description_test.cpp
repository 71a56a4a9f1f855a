// Description files of the Ethernet blocks: save and load, a save over an
// older file, and the comparison's lines and count.

#include "network/block_description.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/temp_dir.h"

namespace {

// Nearly every field gets its own value, so a field written or read in the wrong place shows up
// when the record comes back.
ZIB_FIND_INFO_DRBF Sample() {
  ZIB_FIND_INFO_DRBF r;
  r.Marker = 'I';
  r.Ip = StrToIp("10.0.0.5");
  r.Mac = StrToMac("00-04-A3-01-00-05");
  r.SubNetMask = StrToIp("255.255.255.0");
  r.GateWay = StrToIp("10.0.0.1");
  r.SerNum = 5;
  r.BaudVal = 650;
  r.Flags = 0x21;
  network::SetFieldText(r.Text, 16, "Щит 5", 16);
  network::SetFieldText(r.Login, 8, "operator", 8);
  network::SetFieldText(r.Password, 8, "pw", 8);
  r.NetIp(1) = StrToIp("192.168.7.0");
  r.VersionH = 2;
  r.VersionL = 18;
  r.FlashAdrH = 129;
  return r;
}

// The older file holds a key and a section that a description does not use. Both must be gone
// after the save, which shows that saving replaces the file and does not merge into it.
TEST(BlockDescription, SavedRecordLoadsBackAndComparesEqual) {
  testsupport::TempDir dir;
  const std::string file = dir.File("00-04-A3-01-00-05.drbf");
  { std::ofstream old(file); old << "[DATA]\r\nOldKey=1\r\n[OLD]\r\nX=2\r\n"; }
  const ZIB_FIND_INFO_DRBF r = Sample();
  // The true passed here is stored in the file and must come back through by_ip, which starts as
  // false before the load.
  network::SaveBlockDescription(r, file, true);
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("OldKey"), std::string::npos);
  EXPECT_EQ(text.find("[OLD]"), std::string::npos);

  ZIB_FIND_INFO_DRBF back;
  bool by_ip = false;
  ASSERT_TRUE(network::LoadBlockDescription(file, back, by_ip));
  EXPECT_TRUE(by_ip);
  EXPECT_EQ(back.Marker, 0);  // left to the caller
  EXPECT_EQ(network::FieldText(back.Login, 8), "operator");
  EXPECT_EQ(network::FieldText(back.Text, 16), "Щит 5");
  EXPECT_EQ(IpToStr(back.NetIp(1)), "192.168.7.0");
  EXPECT_EQ(back.FlashAdrH, 129);
  std::vector<std::string> lines;
  // The result is the number of differences. With 0 the collector still gets three lines: a rule
  // of 62 dashes, the heading and the verdict.
  EXPECT_EQ(network::CompareWithDescription(r, file, "ДРБФ-Е", [&](const std::string& l) { lines.push_back(l); }), 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(62, '-'));
  // The heading names the block by its MAC and the file without its directory.
  EXPECT_EQ(lines[1], "Сравнение ДРБФ-Е: 00-04-A3-01-00-05  с файлом: 00-04-A3-01-00-05.drbf");
  EXPECT_EQ(lines[2], "Отличия не найдены...");
}

// A count of 0 or more means that the file was compared, while -1 means that there was no file to
// compare with.
TEST(BlockDescription, ANewIpIsExactlyOneDifferenceAndAMissingFileIsMinusOne) {
  testsupport::TempDir dir;
  const std::string file = dir.File("block.drbf");
  ZIB_FIND_INFO_DRBF r = Sample();
  network::SaveBlockDescription(r, file, false);
  r.Ip = StrToIp("10.0.0.77");
  std::vector<std::string> lines;
  auto collect = [&](const std::string& l) { lines.push_back(l); };
  EXPECT_EQ(network::CompareWithDescription(r, file, "ДРБФ-Е", collect), 1);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "IP:  10.0.0.77 в файле: 10.0.0.5");
  EXPECT_EQ(lines[3], "Найдено отличий:  1");
  lines.clear();
  EXPECT_EQ(network::CompareWithDescription(r, dir.File("none.drbf"), "ДРБФ-Е", collect), -1);
  EXPECT_EQ(lines.back(), "Не найден файл: " + dir.File("none.drbf"));
  ZIB_FIND_INFO_DRBF unused;
  bool by_ip = true;
  EXPECT_FALSE(network::LoadBlockDescription(dir.File("none.drbf"), unused, by_ip));
}

}  // namespace
