/*
 * Builds byte buffers of type, length and value records, feeds them to FIND2_DEVICE::Parse and
 * checks the fields and the texts made from them. The two helpers append records to one buffer, so
 * a test can mix good, unknown, mis-sized and cut-off records in a single walk. Parsing adds to
 * what a device already holds, and several tests parse twice on one object to show which values
 * survive. The last test covers the list that finds devices by their present or pending MAC.
 */
#include "network/find2_device.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The length is written as one byte, so a value may hold at most 255 items. Each int is cut to its
// low 8 bits.
void Add(Bytes& out, uint8_t type, std::initializer_list<int> value) {
  out.push_back(type);
  out.push_back(static_cast<uint8_t>(value.size()));
  for (int v : value) out.push_back(static_cast<uint8_t>(v));
}
// The text goes in as raw bytes without a closing zero; the length byte alone marks its end.
void AddText(Bytes& out, uint8_t type, const std::string& text) {
  out.push_back(type);
  out.push_back(static_cast<uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

TEST(FIND2_DEVICE, NewRecordIsEmptyWithItsTypes) {
  FIND2_DEVICE d;
  EXPECT_EQ(d.Flags.Type, 1);
  EXPECT_EQ(d.Mac.Type, 14);
  EXPECT_EQ(d.CertState.Type, 28);
  EXPECT_EQ(d.Test.Type, 254);
  EXPECT_EQ(d.CurrentIp.Reported, 0);
  EXPECT_EQ(FIND2_DEVICE::IpText(d.CurrentIp), "");
  EXPECT_EQ(d.TestText(), "Тестирование не поддерживается");
  EXPECT_EQ(d.WriteState, 0);
}

TEST(FIND2_DEVICE, ParsesEveryKindOfRecord) {
  Bytes r;
  // Numbers travel low byte first: 0x34, 0x12 reads back as 0x1234.
  Add(r, 0, {0x34, 0x12});
  Add(r, 1, {5});
  Add(r, 3, {192, 168, 0, 7});
  Add(r, 8, {1});
  Add(r, 14, {0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
  AddText(r, 16, "ZIB-E2");
  // The explicit length 9 (4 letters, the zero, 4 letters of "tail") is needed, because a string
  // built from the bare literal would stop at the zero.
  AddText(r, 17, std::string("\xCF\xD3\xCD\xCA\x00tail", 9));  // "ПУНК" in code page 1251, cut at the zero
  AddText(r, 18, "Щит");
  Add(r, 23, {0x2D + 0, 0, 0, 0});  // clock 45 s after the epoch
  Add(r, 24, {0x00, 0xF1, 0x53, 0x65});
  // The first byte is the option bits, 0x05 being bits 0 and 2. The names follow, parted by line
  // feeds and numbered from 0, so OptionName(1) is "B".
  Add(r, 27, {0x05, 'A', '\n', 'B', '\n', 'C'});
  Add(r, 28, {2});
  Add(r, 254, {3, 'b', 'a', 'd'});
  Add(r, 200, {1, 2, 3});  // unknown: skipped
  FIND2_DEVICE d;
  d.Parse(r.data(), r.size(), /*utc_now=*/0);
  EXPECT_EQ(d.Param0.Value, 0x1234);
  EXPECT_EQ(d.Flags.Value, 5);
  EXPECT_EQ(FIND2_DEVICE::IpText(d.CurrentIp), "192.168.0.7");
  EXPECT_EQ(d.Dhcp.Value, 1);
  EXPECT_EQ(FIND2_DEVICE::MacText(d.Mac), "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(FIND2_DEVICE::Utf8Text(d.Name), "ZIB-E2");
  EXPECT_EQ(FIND2_DEVICE::Text(d.NetName), "ПУНК");
  EXPECT_EQ(FIND2_DEVICE::Utf8Text(d.Description), "Щит");
  EXPECT_EQ(d.Clock.Value, 45u);
  // The drift is the device clock minus utc_now, here 45 - 0.
  EXPECT_EQ(d.ClockDrift, 45);
  EXPECT_EQ(d.ProductionTime.Value, 0x6553F100u);
  EXPECT_TRUE(d.OptionBit(0));
  EXPECT_FALSE(d.OptionBit(1));
  EXPECT_TRUE(d.OptionBit(2));
  EXPECT_EQ(d.OptionName(1), "B");
  EXPECT_EQ(d.OptionName(2), "C");
  EXPECT_EQ(d.OptionName(3), "");  // three names: 3..7 empty
  EXPECT_EQ(d.OptionName(8), "");
  EXPECT_EQ(d.CertState.Value, 2);
  EXPECT_EQ(d.Test.State, 3);
  EXPECT_EQ(d.Test.Text, "bad");
  EXPECT_EQ(d.TestText(), "Тест завершён с ошибками");
  // Bit 1 turns 0x05 into 0x07. Bit 9 lies outside the byte and must leave it as it is.
  d.SetOptionBit(1, true);
  d.SetOptionBit(9, true);
  EXPECT_EQ(d.HwConfig.Options, 0x07);
}

TEST(FIND2_DEVICE, WrongLengthsAreSkippedAndTheRestIsRead) {
  Bytes first;
  Add(first, 3, {10, 0, 0, 1});
  Add(first, 254, {1, 'x'});
  FIND2_DEVICE d;
  // Fills the device first, so that the second parse can show that refused records leave the
  // earlier address and test state in place.
  d.Parse(first.data(), first.size(), 0);
  Bytes second;
  Add(second, 3, {9, 9, 9, 9, 9});  // type 3 of length 5: skipped
  Add(second, 3, {9, 9, 9});        // and of length 3
  Add(second, 1, {1, 1});
  Add(second, 27, {});
  Add(second, 254, {});       // length 0 changes nothing
  AddText(second, 16, "next");  // still read
  d.Parse(second.data(), second.size(), 0);
  EXPECT_EQ(FIND2_DEVICE::IpText(d.CurrentIp), "10.0.0.1");
  EXPECT_EQ(d.Flags.Reported, 0);
  EXPECT_EQ(d.HwConfig.Reported, 0);
  EXPECT_EQ(d.Test.State, 1);
  EXPECT_EQ(d.Test.Text, "x");
  EXPECT_EQ(FIND2_DEVICE::Utf8Text(d.Name), "next");
  Bytes third;
  Add(third, 254, {2});  // length 1: the state and an empty text
  // A one-byte record is complete, so the old text "x" must be replaced by an empty one and not
  // left beside the new state.
  d.Parse(third.data(), third.size(), 0);
  EXPECT_EQ(d.Test.State, 2);
  EXPECT_EQ(d.Test.Text, "");
}

TEST(FIND2_DEVICE, RecordRunningPastTheEndEndsTheWalk) {
  Bytes r;
  AddText(r, 16, "ok");
  // The good record before this one is already stored when the walk stops, so Name stays and only
  // Description is missing.
  r.push_back(18);
  r.push_back(50);  // claims 50 bytes, 3 follow
  r.insert(r.end(), {'a', 'b', 'c'});
  FIND2_DEVICE d;
  d.Parse(r.data(), r.size(), 0);
  EXPECT_EQ(FIND2_DEVICE::Utf8Text(d.Name), "ok");
  EXPECT_EQ(d.Description.Reported, 0);
  Bytes lone = {16};  // a type without its length byte
  d.Parse(lone.data(), lone.size(), 0);
  // A null buffer is refused even with a length of 10, and the name read earlier stays.
  d.Parse(nullptr, 10, 0);
  EXPECT_EQ(FIND2_DEVICE::Utf8Text(d.Name), "ok");
}

TEST(FIND2_DEVICE, BrokenUtf8AndAClockAheadOfTheComputer) {
  Bytes r;
  // The literal is split before B because B is a hex digit and would otherwise be taken into the
  // \xFF escape.
  AddText(r, 16, std::string("A\xC3\x28\xFF" "B", 5));  // a cut sequence and a byte UTF-8 never uses
  // The first name ends inside a three-byte sequence. The line feed after it must still part the
  // names, or "x" would not be option 1.
  Add(r, 27, {0x01, 0xE2, 0x82, '\n', 'x'});
  const int64_t now = 1700000000;
  // 1700000045 is 0x6553F12D, sent below as 2D F1 53 65.
  const uint32_t ahead = static_cast<uint32_t>(now + 45);
  Add(r, 23, {static_cast<int>(ahead & 0xFF), static_cast<int>((ahead >> 8) & 0xFF),
              static_cast<int>((ahead >> 16) & 0xFF), static_cast<int>(ahead >> 24)});
  FIND2_DEVICE d;
  d.Parse(r.data(), r.size(), now);
  const std::string name = FIND2_DEVICE::Utf8Text(d.Name);
  EXPECT_EQ(name.front(), 'A');
  EXPECT_EQ(name.back(), 'B');
  EXPECT_NE(name.find("\xEF\xBF\xBD"), std::string::npos);  // the replacement character
  EXPECT_EQ(name.find('\xFF'), std::string::npos);
  EXPECT_EQ(d.OptionName(1), "x");
  EXPECT_EQ(d.ClockDrift, 45);
}

TEST(FIND2_DEVICE, TestStateTexts) {
  FIND2_DEVICE d;
  d.Test.Reported = 1;
  const char* texts[] = {"Готово к тесту", "Тест выполняется", "Тест завершён без ошибок", "Тест завершён с ошибками",
                         "Состояние неизвестно"};
  // State 4 is past the four known ones and gives the "unknown" text.
  for (uint8_t s = 0; s < 5; ++s) {
    d.Test.State = s;
    EXPECT_EQ(d.TestText(), texts[s]);
  }
  // State is still 4 here, so the text shows that a sent command takes precedence over the state.
  d.Test.CommandSent = true;
  EXPECT_EQ(d.TestText(), "Послана команда \"Начать тест\"");
}

TEST(FIND2_DEVICE_LIST, KeyedByMacAndByPendingMac) {
  FIND2_DEVICE_LIST list;
  const MacAddress a = StrToMac("00-00-00-00-00-01"), b = StrToMac("00-00-00-00-00-02");
  FIND2_DEVICE* first = list.Add(a);
  EXPECT_EQ(first->Mac.Reported, 1);
  // Adding a MAC already in the list returns the existing device, so the count below is 2 after
  // three calls.
  EXPECT_EQ(list.Add(a), first);
  FIND2_DEVICE* second = list.Add(b);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf(second), 1);
  EXPECT_EQ(list.Get(2), nullptr);
  EXPECT_EQ(list.Get(-1), nullptr);
  EXPECT_EQ(list.FindByMac(b), second);
  const MacAddress fresh = StrToMac("02-11-22-33-44-55");
  EXPECT_EQ(list.FindByNewMac(fresh), nullptr);
  // The pending address is a separate key: the device is found by it while Mac still holds the old
  // one.
  first->NewMac = fresh;
  first->NewMacSet = true;
  EXPECT_EQ(list.FindByNewMac(fresh), first);
  list.Delete(0);
  EXPECT_EQ(list.IndexOf(first), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
