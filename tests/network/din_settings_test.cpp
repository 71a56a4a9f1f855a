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

// The operator's changes go over the adapter's record as read just before
// the write: each case changes one control in the window, while the
// adapter (another operator, its web page) changed other things since the
// window was filled. Only the operator's control moves; the rest, and the
// bytes and bits no control shows, stay as the adapter holds them now.
TEST(DinSettings, ChangesGoOverThePresentRecord) {
  const std::vector<uint8_t> shown = Record();
  // The adapter now: another name (with bytes past its end), IP, DHCP off,
  // RS-485 speed, network 2's address, bits 6 and 7 of byte 46, byte 99.
  std::vector<uint8_t> now = shown;
  std::memcpy(&now[30], "Other\0zzz", 9);
  now[5] = 77;
  now[46] = static_cast<uint8_t>((now[46] & ~0x10) | 0xC0);
  std::memcpy(&now[91], "\x00\xC2\x01\x00", 4);
  now[57] = 9;
  now[99] = 0xA5;
  struct Case {
    const char* what;
    void (*edit)(DinFormValues&);
    void (*expect)(std::vector<uint8_t>&);  // the operator's change on `now`
  };
  const Case cases[] = {
      {"nothing", [](DinFormValues&) {}, [](std::vector<uint8_t>&) {}},
      {"text", [](DinFormValues& f) { f.text = "Pump"; },
       [](std::vector<uint8_t>& r) { std::memcpy(&r[30], "Pump", 5); }},
      {"mask", [](DinFormValues& f) { f.mask = "255.255.0.0"; },
       [](std::vector<uint8_t>& r) { std::memcpy(&r[12], "\xFF\xFF\x00\x00", 4); }},
      {"network 3 on", [](DinFormValues& f) { f.net_on[2] = true; }, [](std::vector<uint8_t>& r) { r[46] |= 0x04; }},
      {"RS-232 stop bits", [](DinFormValues& f) { f.rs232.stop_bits = 1; },
       [](std::vector<uint8_t>& r) { r[87] |= 0x80; }},
      {"RS-485 port", [](DinFormValues& f) { f.rs485.port = "4001"; },
       [](std::vector<uint8_t>& r) {
         r[95] = 0xA1;
         r[96] = 0x0F;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DinFormValues form = DinFormFromRecord(shown);
    c.edit(form);
    std::vector<uint8_t> present = now;
    ASSERT_EQ(DinChangesOver(form, shown, present), "");
    std::vector<uint8_t> expected = now;
    c.expect(expected);
    EXPECT_EQ(present, expected);
  }
  // A refused value leaves the present record as it was.
  DinFormValues form = DinFormFromRecord(shown);
  form.ip = "10.0.0.300";
  std::vector<uint8_t> present = now;
  EXPECT_EQ(DinChangesOver(form, shown, present), "Неверный IP адрес: \"10.0.0.300\"");
  EXPECT_EQ(present, now);
}

}  // namespace
