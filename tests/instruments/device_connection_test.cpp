// Connection strings: the grammar, the fields each kind fills, the texts and
// channel keys, and write -> parse round trips.

#include "instruments/device_connection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that a connection string is turned into the right fields, and that those fields give the
// right description, channel key and rebuilt string. A table drives parse and the texts made from
// its result; a second test feeds the output of format back into parse. The serial settings
// helpers and a freshly built connection are checked on their own. A connection object keeps its
// state between calls, so some tests parse one string first to see what the next one resets or
// preserves.
struct ParseCase {
  const char* text = "";
  // Refused rows give only the text and this flag; their remaining columns stay at the defaults
  // and are not compared.
  bool ok = false;
  int32_t type = 0;
  const char* host = "";
  int32_t number = 0;
  int32_t timeout = 0;
  int settings0 = -1;  // -1: absent ('A')
  const char* described = "";
  const char* key = "";
};

// A time-out of 0 becomes 1000, while a port of 0 is kept. The name in a drbf string may hold
// commas: a,b,3 gives the name a,b and the number 3. Settings index 7 is described as 19200, but
// 64 has no speed to show and is left out. Keys are coarser than addresses: COM3 and COM12 share
// l_, budp keeps only the port, and udp, rawudp and sudp share one prefix.
const ParseCase kParseCases[] = {
    {"none", true, 0, "", 0, 1000, -1, "Нет подключения", "?_???"},
    {"NONE", true, 0, "", 0, 1000, -1, "Нет подключения", "?_???"},
    {"com3", true, 1, "", 3, 1000, -1, "COM3", "l_"},
    {"COM3", true, 1, "", 3, 1000, -1, "COM3", "l_"},
    {"com12,7:0:0", true, 1, "", 12, 1000, 7, "COM12, 19200", "l_"},
    {"com2,64:0:0", true, 1, "", 2, 1000, 64, "COM2", "l_"},
    {"com0", false},
    {"com03", false},
    {"com 3", false},
    {"com", false},
    {"udp,10.0.0.7", true, 6, "10.0.0.7", 1030, 1000, -1, "UDP: 10.0.0.7:1030", "udp_10.0.0.7:1030"},
    {"udp,10.0.0.7:5000,250", true, 6, "10.0.0.7", 5000, 250, -1, "UDP: 10.0.0.7:5000", "udp_10.0.0.7:5000"},
    {"udp,10.0.0.7,0", true, 6, "10.0.0.7", 1030, 1000, -1, "UDP: 10.0.0.7:1030", "udp_10.0.0.7:1030"},
    {"udp,10.0.0.7:0", true, 6, "10.0.0.7", 0, 1000, -1, "UDP: 10.0.0.7:0", "udp_10.0.0.7:0"},
    {"udp,", false},
    {"udp,a:b", false},
    {"udp,a,b", false},
    {"rawtcp,10.0.0.7", true, 2, "10.0.0.7", 4001, 1000, -1, "TCP: 10.0.0.7:4001", "tcp_10.0.0.7:4001"},
    {"RAWTCP,h", true, 2, "h", 4001, 1000, -1, "TCP: h:4001", "tcp_h:4001"},
    {"rawudp,h:9,30", true, 3, "h", 9, 30, -1, "UDP: h:9", "udp_h:9"},
    {"fnvme,192.168.1.5", true, 9, "192.168.1.5", 3000, 1000, -1, "ФНВ-МЕ: 192.168.1.5:3000",
     "fnvme_192.168.1.5:3000"},
    {"budp,001A2B3C4D5E", true, 8, "00-1a-2b-3c-4d-5e", 1030, 1000, -1,
     "Broadcast UDP: MAC: 00-1a-2b-3c-4d-5e, port:1030", "budp:1030"},
    {"budp,001A-2B3C4D5E:1031,50", true, 8, "00-1a-2b-3c-4d-5e", 1031, 50, -1,
     "Broadcast UDP: MAC: 00-1a-2b-3c-4d-5e, port:1031", "budp:1031"},
    {"budp,001A2B3C4D", false},
    {"budp,001A2B3C4D5E6F", false},
    {"drbf,Дом 5,12,7:0:0", true, 4, "Дом 5", 12, 1000, 7, "Дом 5 -> ДРБФ адрес 12, 19200", "b_Дом 5"},
    {"drbf,a,b,3", true, 4, "a,b", 3, 1000, -1, "a,b -> ДРБФ адрес 3", "b_a,b"},
    {"drbf,,12", false},
    {"drbf,x", false},
    {"mzr,Site,0", true, 7, "Site", 0, 1000, -1, "Site -> МЗР адрес 0", "mzr_Site"},
    {"mzr,,0", false},
    {"sudp,10.0.0.9", true, 5, "10.0.0.9", 1030, 1000, -1, "Vortan-UDP: 10.0.0.9:1030", "udp_10.0.0.9:1030"},
    {"sudp,10.0.0.9:77,6:2:2", true, 5, "10.0.0.9", 77, 1000, 6, "Vortan-UDP: 10.0.0.9:77, 9600",
     "udp_10.0.0.9:77"},
    {"", false},
    {"tcp,h", false},
    {" none", false},
    // Numbers that do not fit the 32-bit fields are refused, not wrapped.
    {"com99999999999", false},
    {"udp,h:4294967297", false},
    {"udp,h,99999999999", false},
    // A port is 16 bits: a larger number is refused, not wrapped to another port.
    {"udp,h:65535", true, 6, "h", 65535, 1000, -1, "UDP: h:65535", "udp_h:65535"},
    {"udp,h:70000", false},
    {"rawtcp,h:65536", false},
    {"fnvme,h:70000,5", false},
    {"budp,001A2B3C4D5E:65536", false},
    {"sudp,h:70000", false},
};

TEST(DeviceConnection, TableOfStrings) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    device_connection conn;
    // Host, port and time-out all differ from the defaults, so a refused text that touched them
    // would show, and so would an accepted one that failed to reset them: none must bring back an
    // empty host, 0 and 1000.
    ASSERT_TRUE(conn.parse("udp,keep:5,77"));
    const bool ok = conn.parse(c.text);
    ASSERT_EQ(ok, c.ok);
    // This check looks at the form only and is looser than parse: udp,h:70000 passes here though
    // parse refuses the port. A new row with an empty name or an oversized number needs its own
    // exception in this list unless one of these substrings already matches.
    EXPECT_EQ(instruments::IsConnectionStringValid(c.text), c.ok || std::string(c.text).rfind("drbf,,", 0) == 0 ||
                                                   std::string(c.text).rfind("mzr,,", 0) == 0 ||
                                                   std::string(c.text).find("9999999") != std::string::npos ||
                                                   std::string(c.text).find("4294967297") != std::string::npos ||
                                                   std::string(c.text).find(":65536") != std::string::npos ||
                                                   std::string(c.text).find(":70000") != std::string::npos);
    if (!ok) {
      // A refused text keeps every field of the previous parse.
      EXPECT_TRUE(conn.invalid);
      EXPECT_EQ(conn.error_text, "Неверная строка подключения");
      EXPECT_EQ(conn.type, 6);
      EXPECT_EQ(conn.text, "keep");
      EXPECT_EQ(conn.number, 5);
      EXPECT_EQ(conn.timeout, 77);
      continue;
    }
    EXPECT_FALSE(conn.invalid);
    EXPECT_EQ(conn.type, c.type);
    EXPECT_EQ(conn.text, c.host);
    EXPECT_EQ(conn.number, c.number);
    EXPECT_EQ(conn.timeout, c.timeout);
    EXPECT_EQ(conn.settings[0], c.settings0 < 0 ? 'A' : c.settings0);
    std::string second;
    EXPECT_EQ(conn.describe(&second), c.described);
    EXPECT_EQ(second, c.described);
    std::string key;
    conn.key_prefix(key);
    EXPECT_EQ(key, c.key);
  }
}

TEST(DeviceConnection, FormatRebuildsAndRoundTrips) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"none", "?"},
      {"com4,7:0:0", "com4"},
      {"rawtcp,10.0.0.7", "rawtcp,10.0.0.7"},
      {"rawtcp,10.0.0.7:4002", "rawtcp,10.0.0.7:4002"},
      {"rawudp,h", "rawudp,h"},
      {"rawudp,h:1", "rawudp,h:1"},
      {"udp,10.0.0.7", "udp,10.0.0.7:1030"},
      {"fnvme,h", "fnvme,h:3000"},
      {"drbf,Дом 5,12,7:0:0", "drbf,Дом 5,12"},
      {"mzr,S,255", "mzr,S,255"},
      {"sudp,h", "sudp,h"},
      {"sudp,h:9", "sudp,h:9"},
      {"budp,001A2B3C4D5E", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    device_connection conn;
    ASSERT_TRUE(conn.parse(c.in));
    std::string out;
    conn.format(out);
    EXPECT_EQ(out, c.out);
    if (conn.type == 0 || conn.type == 8) continue;  // "?" and "" are not strings of their kind
    // The rebuilt text (plus the serial settings where the kind has them)
    // parses back to the same fields.
    if (conn.settings[0] != 'A') {
      std::string s;
      FormatComSettings(conn.settings, s);
      // Puts back what format left out: com4 becomes com4,7:0:0, and the settings can then be
      // compared after the second parse.
      out += "," + s;
    }
    device_connection again;
    ASSERT_TRUE(again.parse(out)) << out;
    EXPECT_EQ(again.type, conn.type);
    EXPECT_EQ(again.text, conn.text);
    EXPECT_EQ(again.number, conn.number);
    // The second condition covers kinds without settings, where the comparison result does not
    // matter.
    EXPECT_TRUE(ComSettingsEqual(again.settings, conn.settings) || conn.settings[0] == 'A');
  }
}

TEST(DeviceConnection, ComSettingsHelpers) {
  uint8_t s[3] = {0, 0, 0};
  // The three numbers are found even with other text around them.
  EXPECT_TRUE(ParseComSettings(s, "x 11:2:4 y"));
  std::string text;
  FormatComSettings(s, text);
  EXPECT_EQ(text, "11:2:4");
  DescribeComSettings(s, text);
  EXPECT_EQ(text, "baud rate: 115200, stop bits: 2, parity: пробел (0)");
  // Indexes without a name show as numbers, never read past the tables.
  const uint8_t odd[3] = {200, 9, 9};
  DescribeComSettings(odd, text);
  EXPECT_EQ(text, "baud rate: 200, stop bits: 9, parity: 9");
  const uint8_t other[3] = {11, 2, 4};
  EXPECT_TRUE(ComSettingsEqual(s, other));
  EXPECT_FALSE(ParseComSettings(s, "no settings"));
  // A failed parse marks the settings as absent instead of keeping the earlier 11, unlike
  // device_connection::parse, which keeps its old fields.
  EXPECT_EQ(s[0], 'A');
  s[0] = 3;
  ClearComSettings(s);
  EXPECT_EQ(s[0], 'A');
  // Values are cut to 8 bits.
  ASSERT_TRUE(ParseComSettings(s, "263:0:0"));
  // 263 is 256 + 7, so 7 remains; a port that is too large is refused instead.
  EXPECT_EQ(s[0], 7);
}

TEST(DeviceConnection, NewConnectionIsNone) {
  device_connection conn;
  EXPECT_EQ(conn.type, 0);
  EXPECT_EQ(conn.number, 0);
  EXPECT_EQ(conn.settings[0], 'A');
  EXPECT_EQ(conn.timeout, 1000);
  EXPECT_FALSE(conn.invalid);
  // The same in every field and text as "none" parsed over another string.
  device_connection parsed;
  // Fills the host, port and time-out with values that none has to clear again, so leftovers would
  // show in the comparisons below.
  ASSERT_TRUE(parsed.parse("budp,0011-2233-4455:9,77"));
  ASSERT_TRUE(parsed.parse("none"));
  EXPECT_EQ(conn.type, parsed.type);
  EXPECT_EQ(conn.text, parsed.text);
  EXPECT_EQ(conn.number, parsed.number);
  // All three bytes are compared, not just the first one that marks absence, so the constructor
  // and parse must leave the same values in the other two.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(conn.settings[i], parsed.settings[i]) << i;
  EXPECT_EQ(conn.timeout, parsed.timeout);
  EXPECT_EQ(conn.error_text, parsed.error_text);
  std::string a, b;
  conn.format(a);
  parsed.format(b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(conn.describe(), parsed.describe());
  conn.key_prefix(a);
  parsed.key_prefix(b);
  EXPECT_EQ(a, b);
}

}  // namespace
