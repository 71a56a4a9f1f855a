// The gateway's reply lines and port lists.
#include "controllers/gateway_commands.h"

#include <gtest/gtest.h>

namespace {

// Checks how a gateway reply line is split into code and text, and how a port list is read into
// strings with their numbers. Both parsers work on plain text, so no connection is needed.
TEST(GatewayReply, Table) {
  struct Case {
    const char* received;
    bool complete;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"200 1.3.0\r\n", true, 200, "1.3.0"},
      {"200 1.3.0\r\n220 extra\r\n", true, 200, "1.3.0"},
      {"200 1.3.0\r", false, 0, ""},
      {"200 1.3.0", false, 0, ""},
      {"502\r\n", true, 502, ""},
      {"ab1 text\r\n", true, 0, "text"},
      {"20\r\n", true, 0, ""},
      {"\r\n", true, 0, ""},
      {"510-нет ФНВ\r\n", true, 510, "нет ФНВ"},
  };
  for (const Case& c : cases) {
    gateway::Reply reply;
    ASSERT_EQ(gateway::ParseReply(c.received, reply), c.complete) << c.received;
    // Without the line feed the reply is unfinished, so its code and text are not compared.
    if (!c.complete) continue;
    // Three leading digits make the code, otherwise it is 0. The text starts at the fifth
    // character whatever the fourth is, so "510-" gives 510.
    EXPECT_EQ(reply.code, c.code) << c.received;
    EXPECT_EQ(reply.text, c.text) << c.received;
  }
}

TEST(GatewayPortList, EachRunOfDigitsIsOneEntry) {
  TStringList ports;
  gateway::ParsePortList("1, 2;15 x07y 1234567890123", ports);
  ASSERT_EQ(ports.Count(), 5);
  const std::pair<const char*, intptr_t> expected[] = {{"1", 1}, {"2", 2}, {"15", 15}, {"07", 7},
                                                       {"1234567890123", 123456789}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ports.Strings(i), expected[i].first);
    // The string keeps the digits as written, "07", while the number is 7. Of the thirteen-digit
    // run only the first nine digits enter the number.
    EXPECT_EQ(ports.Objects(i), expected[i].second);
  }
  TStringList none;
  gateway::ParsePortList("нет портов", none);
  EXPECT_TRUE(none.Empty());
}

}  // namespace
