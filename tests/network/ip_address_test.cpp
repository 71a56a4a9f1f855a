#include "network/ip_address.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

std::array<int, 4> IpBytes(const IpAddress& ip) { return {ip.b[0], ip.b[1], ip.b[2], ip.b[3]}; }
std::array<int, 6> IpBytes(const MacAddress& m) { return {m.b[0], m.b[1], m.b[2], m.b[3], m.b[4], m.b[5]}; }

// A damaged address is no address: never 10.0.0.44 for "10.0.0.300", nor
// the leading numbers of "192.168.1" or " 7.-1.x.9".
TEST(IpAddress, AProgramAddressIsReadWholeOrNotAtAll) {
  struct Case {
    const char* text;
    std::array<int, 4> bytes;
  };
  const Case cases[] = {
      {"192.168.1", {0, 0, 0, 0}},  {"10.0.0.300", {0, 0, 0, 0}}, {"abc", {0, 0, 0, 0}},
      {"1.2.3.4.5", {0, 0, 0, 0}},  {"", {0, 0, 0, 0}},           {" 7.-1.x.9", {0, 0, 0, 0}},
      {"001.002.003.004", {1, 2, 3, 4}}, {"255.255.255.255", {255, 255, 255, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(IpBytes(StrToIp(c.text)), c.bytes) << c.text;
}

TEST(IpAddress, StrictParseRefusesAnythingButADottedQuad) {
  // Each text breaks one rule: the number of parts, an empty part, a part above 255, a letter, or
  // a space at either end.
  const char* refused[] = {"", "1.2.3", "1.2.3.4.5", "1..2.3", "1.2.3.", "256.1.1.1", "1.2.3.a", " 1.2.3.4",
                           "1.2.3.4 ", "1.2.3.256"};
  for (const char* text : refused) {
    IpAddress ip;
    EXPECT_FALSE(TryStrToIp(text, ip)) << text;
  }
  struct Case {
    const char* text;
    std::array<int, 4> bytes;
  };
  const Case accepted[] = {{"0.0.0.0", {0, 0, 0, 0}}, {"255.255.255.255", {255, 255, 255, 255}},
                           {"001.002.003.004", {1, 2, 3, 4}}};
  for (const Case& c : accepted) {
    IpAddress ip;
    ASSERT_TRUE(TryStrToIp(c.text, ip)) << c.text;
    EXPECT_EQ(IpBytes(ip), c.bytes) << c.text;
  }
}

TEST(IpAddress, TextAndComparisons) {
  IpAddress a;
  a.b[0] = 192, a.b[1] = 168, a.b[2] = 0, a.b[3] = 1;
  EXPECT_EQ(IpToStr(a), "192.168.0.1");
  EXPECT_EQ(IpToStr(IpAddress()), "0.0.0.0");
  // An address also compares with a plain number, so == 0u serves as the test for "not set".
  EXPECT_TRUE(IpAddress() == 0u);
  EXPECT_TRUE(a != 0u);
  EXPECT_TRUE(a == StrToIp("192.168.0.1"));
  EXPECT_TRUE(a != StrToIp("192.168.0.2"));
}

// Only a dash starts the next byte, other characters that are no hex digits are skipped, and a
// byte keeps its last two digits. So the forms with colons or no separators form one long group
// and leave just 5E in the first byte. Bytes not given stay zero, and a seventh group is ignored.
TEST(MacAddress, LenientParseOfTheTextForms) {
  struct Case {
    const char* text;
    std::array<int, 6> bytes;
  };
  const Case cases[] = {
      {"00-1a-2B-3c-4D-5e", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
      {"001A2B3C4D5E", {0x5E, 0, 0, 0, 0, 0}},
      {"00:1A:2B:3C:4D:5E", {0x5E, 0, 0, 0, 0, 0}},
      {"01-02-03-04-05-06-07", {1, 2, 3, 4, 5, 6}},
      {"", {0, 0, 0, 0, 0, 0}},
      {"1-2", {1, 2, 0, 0, 0, 0}},
      {"g1 - x2f", {0x01, 0x2F, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IpBytes(ParseMac(c.text)), c.bytes) << c.text;
    EXPECT_EQ(IpBytes(StrToMac(c.text)), c.bytes) << c.text;
  }
}

TEST(MacAddress, TextAndComparisons) {
  MacAddress m;
  m.b[0] = 0x02;
  EXPECT_EQ(MacToStr(m), "02-00-00-00-00-00");
  EXPECT_EQ(MacToStr(StrToMac("00-1a-2b-3c-4d-5e")), "00-1A-2B-3C-4D-5E");
  EXPECT_TRUE(m == StrToMac("02-00-00-00-00-00"));
  // A difference in the last byte alone shows that the comparison covers all six.
  MacAddress last_differs = m;
  last_differs.b[5] = 1;
  EXPECT_TRUE(m != last_differs);
}

}  // namespace
