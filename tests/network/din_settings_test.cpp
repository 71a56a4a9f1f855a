// The DIN-rail adapter's record as its settings window shows and rewrites
// it.

#include "network/din_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace network;

std::vector<uint8_t> Record() {
  std::vector<uint8_t> r(102);
  r[0] = 'i';
  const uint8_t ip[4] = {10, 0, 0, 9};
  std::memcpy(&r[2], ip, 4);
  r[30] = 0xFF;
  r[46] = 0x03 | 0x10;
  const uint8_t net[4] = {192, 168, 5, 0};
  std::memcpy(&r[55], net, 4);  // network 2's address
  r[81] = 0x80;
  r[82] = 0x25;  // 9600
  r[100] = 4;
  r[101] = 1;
  return r;
}

TEST(DinSettings, RecordToControlsAndBack) {
  std::vector<uint8_t> r = Record();
  DinFormValues f = DinFormFromRecord(r);
  EXPECT_EQ(f.text, "");
  EXPECT_EQ(f.ip, "10.0.0.9");
  EXPECT_TRUE(f.net_on[0] && f.net_on[1] && !f.net_on[2]);
  EXPECT_TRUE(f.dhcp);
  EXPECT_EQ(f.rs232.baud, "9600");
  EXPECT_EQ(f.version_major, 1);
  // An empty name is written as a zero first byte; 12 characters of serial
  // number keep 9; the speed is taken as typed; a cleared network keeps its
  // address.
  f.serial = "ABCDEFGHIJKL";
  f.rs485.baud = "230400";
  f.net_on[1] = false;
  EXPECT_EQ(DinRecordFromForm(f, r), "");
  EXPECT_EQ(r[30], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[20])), "ABCDEFGHI");
  EXPECT_EQ(r[91] | r[92] << 8 | r[93] << 16, 230400);
  EXPECT_EQ(r[46], 0x11);
  EXPECT_EQ(r[55], 192);
  EXPECT_EQ(r[100], 4);  // the version stays
}

TEST(DinSettings, LineFormatByte) {
  DinPortValues p;
  EXPECT_EQ(DinLineFormat(p), 0);
  p.parity = 2;  // Odd
  p.flow = 2;    // XON-XOFF
  p.data_bits = 1;
  p.stop_bits = 1;
  EXPECT_EQ(DinLineFormat(p), 0xE2);
  std::vector<uint8_t> r = Record();
  DinFormValues f = DinFormFromRecord(r);
  p.baud = "9600";
  p.port = "4001";
  p.delay = "0";
  f.rs232 = p;
  EXPECT_EQ(DinRecordFromForm(f, r), "");
  EXPECT_EQ(r[87], 0xE2);
  EXPECT_EQ(DinFormFromRecord(r).rs232.flow, 2);
}

// A typed value outside its field or an address that is not one is refused
// with a message and nothing of the record changes: no wrapped port, no
// address made up from junk goes into the adapter.
TEST(DinSettings, RefusedValuesLeaveTheRecordAsItWas) {
  struct Case {
    const char* what;
    void (*spoil)(DinFormValues&);
  };
  const Case cases[] = {
      {"port 70000", [](DinFormValues& f) { f.rs232.port = "70000"; }},
      {"negative delay", [](DinFormValues& f) { f.rs485.delay = "-1"; }},
      {"speed with letters", [](DinFormValues& f) { f.rs485.baud = "96OO"; }},
      {"empty speed", [](DinFormValues& f) { f.rs232.baud = ""; }},
      {"octet 300", [](DinFormValues& f) { f.ip = "10.0.0.300"; }},
      {"letters for a mask", [](DinFormValues& f) { f.mask = "abc"; }},
      {"three octets", [](DinFormValues& f) { f.net_ip[2] = "192.168.1"; }},
      {"gateway with a blank", [](DinFormValues& f) { f.gateway = "10.0. 0.1"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> r = Record();
    DinFormValues f = DinFormFromRecord(r);
    f.rs232.port = "4001";
    f.rs485.port = "4002";
    f.mask = "255.255.255.0";
    f.gateway = "10.0.0.1";
    for (size_t k = 0; k < 4; ++k) {
      f.net_ip[k] = "192.168.5.0";
      f.net_mask[k] = "255.255.255.0";
    }
    f.text = "changed";
    std::vector<uint8_t> before = r;
    {
      std::vector<uint8_t> good = r;
      ASSERT_EQ(DinRecordFromForm(f, good), "");  // the form is valid but for the one value
    }
    c.spoil(f);
    EXPECT_NE(DinRecordFromForm(f, r), "");
    EXPECT_EQ(r, before);
  }
}

}  // namespace
