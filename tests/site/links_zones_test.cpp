// Links ("object.trs") and guard zones ("object.ohr"): the files byte for
// byte against hand-made golden files, the list rules and both checksum
// forms (the CRC values cross-checked with python3-crcmod "xmodem").

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "outside_tools.h"
#include "platform/codepage.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/ohr_zones.h"
#include "site/trace_list.h"
#include "support/program_log.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

// Whether this build checks memory (clang says so through __has_feature,
// gcc through __SANITIZE_ADDRESS__).
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef UNDER_ADDRESS_SANITIZER
#define UNDER_ADDRESS_SANITIZER 0
#endif

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::string LinksZonesFixture(const std::string& name) { return testsupport::SourceFile("tests/site/data/" + name); }

STrace Link(uint8_t d1, uint8_t c1, uint8_t d2, uint8_t c2, uint8_t length) {
  STrace t;
  t.device1 = d1;
  t.channel1 = c1;
  t.device2 = d2;
  t.channel2 = c2;
  t.length = length;
  return t;
}

TEST(LinkFile, GoldenRoundTripAndChecksums) {
  TTraceList list(300);
  list.Add(Link(1, 2, 3, 4, 15));
  list.Add(Link(10, 103, 11, 0, 255));
  EXPECT_EQ(list.AddEmpty(), 1);
  EXPECT_EQ(list.AddEmpty(), 0);
  TempDir dir;
  ASSERT_TRUE(list.SaveToFile(dir.File("object.trs")));
  EXPECT_FALSE(list.IsModified());
  const std::string golden = ReadFileBytes(LinksZonesFixture("object.trs"));
  EXPECT_EQ(ReadFileBytes(dir.File("object.trs")), golden);
  EXPECT_EQ(sitetest::XxdHex(dir.File("object.trs")).substr(0, 40), "2020312c2020322c2020332c2020342c2031350d");
  EXPECT_TRUE(sitetest::HexLinesEndCrLf(sitetest::XxdHex(dir.File("object.trs"))));

  TTraceList back(1);  // grows while loading
  ASSERT_TRUE(back.LoadFromFile(LinksZonesFixture("object.trs")));
  ASSERT_EQ(back.count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back.at(i), list.at(i));
  EXPECT_FALSE(back.IsModified());
  // Walks stop at the empty link; CRC of length, device 1, device 2,
  // channel 1, channel 2.
  EXPECT_EQ(back.Sum(), 25 + 379);
  EXPECT_EQ(back.Crc(), 0x43ED);
  EXPECT_EQ(back.stored_crc, 0x43ED);
}

TEST(LinkFile, LoadingRules) {
  TempDir dir;
  WriteFileBytes(dir.File("a.trs"),
                 "; comment line\r\n"
                 "  5, 1, 6, 2, 10 ; a link\r\n"
                 "12\r\n"                       // fewer than 4 characters
                 "5,1,6,2,10\r\n"                // the same link again
                 "\"7\" ,\t1,8\r\n"               // missing numbers read as 0
                 "2,2,3,3,3 ;" + std::string(300, '9') + "\r\n"  // a long remark is no link
                 "1,1,1,1,20");                 // no line end
  TTraceList list(300);
  ASSERT_TRUE(list.LoadFromFile(dir.File("a.trs")));
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list.at(0), Link(5, 1, 6, 2, 10));
  EXPECT_EQ(list.at(1), Link(7, 1, 8, 0, 0));
  EXPECT_EQ(list.at(2), Link(2, 2, 3, 3, 3));
  EXPECT_EQ(list.at(3), Link(1, 1, 1, 1, 20));
  // The walk ends at the second link (length 0).
  EXPECT_EQ(list.Sum(), 10 + 1 + 5 + 2 + 6);
  // A list that starts with an empty link sums to 0.
  TTraceList empty_first(2);
  empty_first.AddEmpty();
  empty_first.Add(Link(5, 1, 6, 2, 10));
  EXPECT_EQ(empty_first.Sum(), 0);
  EXPECT_EQ(empty_first.Crc(), 0);
  // Both ends on one channel count once.
  STrace found;
  EXPECT_EQ(list.FindByDeviceChannel(1, 1, &found), 1);
  EXPECT_EQ(list.FindByDeviceChannel(6, 2, &found), 1);
  EXPECT_EQ(found, Link(5, 1, 6, 2, 10));
  EXPECT_EQ(list.FindByDeviceChannel(9, 9, &found), 0);
  // A switched-off channel is the channel + 100.
  STrace off = Link(1, 3 + kTraceChannelOff, 2, 0, 5);
  EXPECT_EQ(off.channel1 - kTraceChannelOff, 3);

  EXPECT_FALSE(list.LoadFromFile(dir.File("missing.trs")));
  EXPECT_EQ(list.count(), 0);
}

// A link line with a damaged number refuses the whole file naming the file
// and the line, and the links shown are kept (the old reader took "7x" as
// 7 and "abc" as 0: a length of 0 ends the controller's links checksum at
// that link; "300" dropped the line without a word).
TEST(LinkFile, DamagedNumberRefusesTheFileNamingItsLine) {
  TempDir dir;
  const std::string path = dir.File("object.trs");
  for (int field = 0; field < 5; ++field) {
    for (const char* damage : {"abc", "", "7x", "-1", "256", "300", "70000"}) {
      SCOPED_TRACE("number " + std::to_string(field) + " \"" + damage + "\"");
      std::string line;
      for (int i = 0; i < 5; ++i) line += (i ? "," : "") + (i == field ? std::string(damage) : std::to_string(i + 1));
      WriteFileBytes(path, "  5,  1,  6,  2, 10\r\n" + line + "\r\n  1,  1,  1,  1, 20\r\n");
      TTraceList list(300);
      ASSERT_EQ(list.Add(Link(9, 9, 9, 9, 9)), 1);
      std::string error;
      EXPECT_FALSE(list.LoadFromFile(path, &error));
      EXPECT_EQ(error.rfind("Файл " + path + " не загружен: неверное значение в строке 2: ", 0), 0u) << error;
      ASSERT_EQ(list.count(), 1);
      EXPECT_EQ(list.at(0), Link(9, 9, 9, 9, 9));
    }
  }
}

// A file of 300000 links and as many repeats loads without comparing each
// line with every link before it: the repeated ones are dropped, the order
// kept. Comparing every pair takes about half a minute for this file (and
// about 10 s for one megabyte on the machines the program runs on).
TEST(LinkFile, ManyLinksLoadQuickly) {
  // Links with every second one repeated, as a file grown by appends holds.
  const auto make = [](int count, std::vector<STrace>* links) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      const STrace link = Link(static_cast<uint8_t>(i % 251), static_cast<uint8_t>(i / 251 % 200),
                               static_cast<uint8_t>(i / 50200 + 1), 7, 15);
      links->push_back(link);
      bytes += link.Format() + "\r\n";
      if (i % 2 == 1) bytes += (*links)[static_cast<size_t>(i - 1)].Format() + "\r\n";  // a repeat
    }
    return bytes;
  };
  // Read without the index, the duplicate walk takes about half a minute
  // for these even on a quiet machine (and minutes under a sanitizer); with the index
  // well under a second, a few seconds under a sanitizer on a loaded machine.
  std::vector<STrace> links;
  const std::string bytes = make(300000, &links);
  TTraceList list(300);
  // The thread's own processor time: other work on the machine does not
  // count against it.
  const auto thread_ms = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  };
  const int64_t start = thread_ms();
  ASSERT_TRUE(list.LoadFromBytes(bytes));
  const int64_t took = thread_ms() - start;
  ASSERT_EQ(list.count(), static_cast<int>(links.size()));
  for (size_t i = 0; i < links.size(); i += 997) EXPECT_EQ(list.at(static_cast<int>(i)), links[i]) << i;
  EXPECT_EQ(list.at(list.count() - 1), links.back());
  EXPECT_FALSE(list.IsModified());
#if !UNDER_ADDRESS_SANITIZER
  // A sanitizer's checks cost many times the work itself, more so on a
  // loaded machine: the limit holds for the program as it ships.
  EXPECT_LT(took, 15000);
#else
  (void)took;
#endif
}

TEST(LinkFile, SharedIdsBecomeLinks) {
  TChannelList channels(10);
  ASSERT_TRUE(channels.AddChannel(0x0101, 1, 1, 1, 1, 0, 4, "a", "7 9"));
  ASSERT_TRUE(channels.AddChannel(0x0203, 1, 1, 1, 2, 0, 5, "b", "9"));
  ASSERT_TRUE(channels.AddChannel(0x0002, 1, 1, 1, 3, 0, 6, "c", "7"));
  TTraceList links(300);
  ASSERT_TRUE(MakeTraces(channels, &links));
  ASSERT_EQ(links.count(), 2);
  EXPECT_EQ(links.at(0), Link(4, 1, 6, 2, 15));  // id 7
  EXPECT_EQ(links.at(1), Link(4, 1, 5, 3, 15));  // id 9
  EXPECT_FALSE(MakeTraces(channels, nullptr));
}

// ---- zones

SOhrZone Zone(uint8_t number, uint8_t state, const std::string& name, uint8_t flag, uint16_t a1, uint16_t a2,
              uint16_t a3, uint16_t a4) {
  SOhrZone z;
  z.number = number;
  z.state = state;
  z.SetName(name);
  z.flag = flag;
  z.A1 = a1;
  z.A2 = a2;
  z.A3 = a3;
  z.A4 = a4;
  return z;
}

SOhrZoneItem Member(uint8_t device, uint8_t channel, uint8_t zone) {
  SOhrZoneItem m;
  m.device = device;
  m.channel = channel;
  m.zone = zone;
  return m;
}

TEST(ZoneFile, GoldenRoundTripWithOutsideTools) {
  TOhrZoneList zones(256);
  TOhrZoneItemList members(1024);
  TLegendList legends(300);
  legends.Add(3, 1, "Дверь");
  ASSERT_TRUE(zones.Add(Zone(1, 0, "Склад 1", 1, 10, 20, 30, 40), false));
  ASSERT_TRUE(zones.Add(Zone(200, 5, "Пожарная зона", 0, 65535, 0, 0, 1), false));
  members.Add(Member(3, 1, 1), false);
  members.Add(Member(9, 9, 77), false);  // no zone record: not written
  members.Add(Member(4, 2, 1), false);
  members.Add(Member(3, 1, 200), false);
  TempDir dir;
  ASSERT_TRUE(WriteObjectOhr(dir.File("object.ohr"), &zones, &members, &legends));
  const std::string golden = ReadFileBytes(LinksZonesFixture("object.ohr"));
  EXPECT_EQ(ReadFileBytes(dir.File("object.ohr")), golden);
  const std::string text = sitetest::IconvToUtf8(dir.File("object.ohr"), "CP1251");
  EXPECT_EQ(text.substr(0, text.find('\r')), "; Это файл описания зон ФНВ для ORMIX");
  EXPECT_NE(text.find("#200,  5,\"Пожарная зона\",0,65535,0,0,1\r\n  3,  1\t;\t[Дверь]\r\n"), std::string::npos);
  EXPECT_TRUE(sitetest::HexLinesEndCrLf(sitetest::XxdHex(dir.File("object.ohr"))));

  TOhrZoneList zones2(256);
  TOhrZoneItemList members2(1024);
  ASSERT_TRUE(ReadObjectOhr(LinksZonesFixture("object.ohr"), &zones2, &members2));
  ASSERT_EQ(zones2.count(), 2);
  EXPECT_EQ(zones2.GetName(1), "Склад 1");  // blanks inside quotes kept
  EXPECT_EQ(zones2.GetName(5), "без имени");
  SOhrZone z;
  ASSERT_TRUE(zones2.Get(200, &z));
  EXPECT_EQ(z.state, 5);
  EXPECT_EQ(z.A1, 65535);
  EXPECT_EQ(z.A4, 1);
  ASSERT_EQ(members2.count(), 3);
  EXPECT_EQ(members2.at(1).device, 4);
  EXPECT_EQ(members2.at(2).zone, 200);
  EXPECT_FALSE(zones2.IsModified());
  EXPECT_FALSE(members2.IsModified());
  // device + channel + zone; CRC-16 of device, channel, zone.
  EXPECT_EQ(members2.Sum(), 216);
  EXPECT_EQ(members2.Crc(), 0xD445);
}

TEST(ZoneFile, ReadingRulesAndFailures) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    int zones;
    int members;
    int failed_line;
  };
  // A refused file leaves the lists as they were (here: empty).
  const Case cases[] = {
      {"member before any zone is zone 0", "1,2\r\n#3,0,\"a b\",5\r\n4,5\r\n", true, 1, 2, 0},
      // A repeated zone is no damaged number: the first stays, the repeat
      // and its members are passed over, the zones after it are read.
      {"repeated zone number keeps the first", "#3,0,a\r\n1,1\r\n#4,0,b\r\n#3,0,c\r\n1,2\r\n#5,0,d\r\n1,3\r\n", true, 3,
       2, 0},
      {"bad member line fails", "#3,0,a\r\n1,2\r\nx\r\n1,3\r\n", false, 0, 0, 3},
      {"member twice in a zone kept once", "#3,0,a\r\n1,2\r\n1,2\r\n#4,0,b\r\n1,2\r\n", true, 2, 2, 0},
      {"short zone line fails", "#3\r\n", false, 0, 0, 1},
      {"long legend after a member is comment to its end", "#3,0,a\r\n  1,  2\t;\t[" + std::string(140, 'x') + "]\r\n1,3\r\n",
       true, 1, 2, 0},
      {"comments and blanks", "; x\r\n\r\n   \t\r\n#  9 , 1 , \"Зона\" ;c\r\n", true, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOhrZoneList zones(256);
    TOhrZoneItemList members(1024);
    int line = -1;
    EXPECT_EQ(site::ReadObjectOhrBytes(cp::Utf8ToCp1251(c.text), &zones, &members, &line), c.ok);
    EXPECT_EQ(zones.count(), c.zones);
    EXPECT_EQ(members.count(), c.members);
    EXPECT_EQ(line, c.failed_line);
  }
  TOhrZoneList zones(256);
  TOhrZoneItemList members(1024);
  ASSERT_TRUE(site::ReadObjectOhrBytes("1,2\r\n#3,0,\"a b\",5\r\n4,5\r\n", &zones, &members));
  EXPECT_EQ(members.at(0).zone, 0);
  EXPECT_EQ(zones.at(0).flag, 1);  // any non-zero flag reads as 1
  EXPECT_EQ(zones.GetName(3), "a b");
  EXPECT_FALSE(ReadObjectOhr("/nonexistent/object.ohr", &zones, &members));
  EXPECT_EQ(zones.count(), 0);
}

// The zone kept of a repeated number is the first, with its own members
// only, and the program log says so naming the file and the line.
TEST(ZoneFile, ARepeatedZoneKeepsTheFirstAndIsLogged) {
  testsupport::TempDir dir;
  const testsupport::ScopedProgramLog log;
  const std::string path = dir.File("object.ohr");
  testsupport::WriteFileBytes(path, "#3,0,a\r\n1,1\r\n#3,0,c\r\n1,2\r\n#5,0,d\r\n1,3\r\n");
  TOhrZoneList zones(256);
  TOhrZoneItemList members(1024);
  std::string error;
  EXPECT_TRUE(ReadObjectOhr(path, &zones, &members, nullptr, &error)) << error;
  EXPECT_EQ(zones.count(), 2);
  EXPECT_EQ(zones.GetName(3), "a");
  ASSERT_EQ(members.count(), 2);
  EXPECT_EQ(members.GetZone(1, 1), 3);
  EXPECT_EQ(members.GetZone(1, 2), -1) << "a member of the repeated zone joined the first";
  EXPECT_EQ(members.GetZone(1, 3), 5);
  const std::string text = cp::Cp1251ToUtf8(log.Bytes());
  EXPECT_NE(text.find("Зона 3 повторяется в строке 3 файла " + path + ": оставлена первая"), std::string::npos) << text;
}

TEST(ZoneLists, MemberAndZoneOperations) {
  TOhrZoneItemList members(3);
  EXPECT_EQ(members.Add(Member(1, 1, 1), false), 1);
  EXPECT_EQ(members.Add(Member(1, 1, 2), false), 1);  // same channel, another zone
  SOhrZoneItem again = Member(1, 1, 1);
  again.index = 9;
  EXPECT_EQ(members.Add(again, false), 0);
  EXPECT_EQ(members.Add(again, true), 1);
  EXPECT_EQ(members.at(0).index, 9);
  EXPECT_EQ(members.GetZone(1, 1), 1);
  EXPECT_EQ(members.GetZone(2, 2), -1);
  EXPECT_EQ(members.Add(Member(kZoneEndDevice, 0, 0), false), 1);
  EXPECT_EQ(members.Add(Member(5, 5, 5), false), 0);  // full
  // The walks stop at the end member.
  EXPECT_EQ(members.Sum(), 3 + 4);
  members.DeleteMembers(2, -1, -1);
  EXPECT_EQ(members.count(), 2);
  EXPECT_EQ(members.Sum(), 3);

  TOhrZoneList zones(2);
  EXPECT_TRUE(zones.Add(Zone(1, 0, "a", 0, 0, 0, 0, 0), false));
  EXPECT_FALSE(zones.Add(Zone(1, 0, "b", 0, 0, 0, 0, 0), false));
  EXPECT_TRUE(zones.Add(Zone(1, 0, "b", 0, 0, 0, 0, 0), true));
  EXPECT_EQ(zones.GetName(1), "b");
  EXPECT_TRUE(zones.Add(Zone(2, 0, "c", 0, 0, 0, 0, 0), false));
  EXPECT_FALSE(zones.Add(Zone(3, 0, "d", 0, 0, 0, 0, 0), false));  // no growth
  zones.SetState(2, 7);
  EXPECT_EQ(zones.GetState(2), 7);
  EXPECT_EQ(zones.GetState(9), 0);
  zones.Delete(1);
  EXPECT_EQ(zones.count(), 1);
  EXPECT_EQ(zones.at(0).number, 2);
}

}  // namespace
