// The ФНВ-МЕ settings as the settings window collects them: what each edit
// marks, the bytes of the new configuration, the order and texts of the
// writes, and the "W" frame.

#include "network/fnvme_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "network/found_block_list.h"

namespace {

using network::FnvMeEdit;
using network::FnvMeUnit;

// An answer with known bytes at fixed offsets: gateway at 5, mask at 9, own IP at 13, MAC at 17,
// text at 31, login at 47, password at 55. The option byte comes to 0x8A and the serial byte to
// 0x86, which the tests below build on. The password fills all its 8 bytes and leaves no room for
// a closing zero, so it must be read by length.
FnvMeUnit FnvMeSettingsSample() {
  FnvMeUnit u;
  auto& r = u.record;
  r[0] = 'I';
  r[1] = 0x0F, r[2] = 0;  // rate constant 15: 128000 bit/s
  r[3] = 0x80 | 0x08 | 0x02;  // broadcast, serial port, DHCP
  r[4] = 6 | 2 << 6;           // 9600, Even
  const uint8_t gw[4] = {10, 0, 0, 1}, mask[4] = {255, 255, 255, 0}, ip[4] = {10, 0, 0, 7};
  const uint8_t mac[6] = {0, 4, 0xA3, 0xFF, 0, 9};
  std::memcpy(&r[5], gw, 4);
  std::memcpy(&r[9], mask, 4);
  std::memcpy(&r[13], ip, 4);
  std::memcpy(&r[17], mac, 6);
  std::memcpy(&r[31], "Hall", 4);
  std::memcpy(&r[47], "admin", 5);
  std::memcpy(&r[55], "secret01", 8);
  return u;
}

// Reduces the plan to its field numbers in writing order, so one vector comparison checks both
// which fields are written and in what sequence.
std::vector<int> FnvMeSettingsFields(const network::FnvMeChanges& c) {
  std::vector<int> fields;
  for (const auto& step : network::PlanFnvMeWrites(c)) fields.push_back(step.field);
  return fields;
}

TEST(FnvMeSettings, UnchangedEditMarksNothing) {
  const FnvMeUnit u = FnvMeSettingsSample();
  FnvMeEdit e = network::FnvMeEditFromAnswer(u);
  EXPECT_EQ(e.text, "Hall");
  EXPECT_EQ(e.login, "admin");
  EXPECT_EQ(e.password, "secret01");
  EXPECT_EQ(e.ip, "10.0.0.7");
  EXPECT_EQ(e.mac, "00-04-A3-FF-00-09");
  EXPECT_EQ(e.rate_index, 6);
  // Parity sits in the top two bits of the serial byte: 0x86 >> 6 is 2, Even. The low bits give
  // the rate index 6.
  EXPECT_EQ(e.parity, 2);
  EXPECT_EQ(e.rate, 128000);
  EXPECT_TRUE(e.broadcast && e.com_enabled && e.dhcp);
  // The DHCP box counts only when it was shown; a hidden one leaves the controller's bit alone.
  e.dhcp_shown = true;
  // The 8-character password left as it was is not cut to 7.
  network::FnvMeChanges c = network::CollectFnvMeChanges(u, e);
  EXPECT_FALSE(c.Any());
  EXPECT_TRUE(network::PlanFnvMeWrites(c).empty());
  EXPECT_EQ(c.record, u.record);
  // A changed password is cut to 7 characters and a zero. The comparison below reads up to that
  // zero, so it would also fail if the old eighth character were left behind.
  e.password = "newpassword";
  c = network::CollectFnvMeChanges(u, e);
  EXPECT_EQ(FnvMeSettingsFields(c), std::vector<int>{66});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c.record[55])), "newpass");
}

// A typed address that is no dotted quad never reaches the controller: it
// keeps the controller's value, is not marked, and the refusal names it
// (10.0.0.300 once went out as 10.0.0.44, "abc" as 0.0.0.0).
TEST(FnvMeSettings, AnAddressThatIsNoneIsRefusedAndKeepsTheControllersValue) {
  const FnvMeUnit u = FnvMeSettingsSample();
  struct Case {
    // A pointer to member lets one loop type a bad value into each of the five address fields in
    // turn.
    std::string network::FnvMeEdit::*field;
    const char* typed;
    network::FnvMeMark mark;
  };
  const Case cases[] = {
      {&network::FnvMeEdit::ip, "10.0.0.300", network::kFnvMeIp},
      {&network::FnvMeEdit::mask, "abc", network::kFnvMeMask},
      {&network::FnvMeEdit::gateway, "", network::kFnvMeGateway},
      {&network::FnvMeEdit::net, "192.168.1", network::kFnvMeNet},
      {&network::FnvMeEdit::net_mask, "255.255.255.0x", network::kFnvMeNetMask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A fresh edit for each case keeps one refused field from showing up in the next.
    network::FnvMeEdit e = network::FnvMeEditFromAnswer(u);
    e.dhcp_shown = true;
    e.*c.field = c.typed;
    const network::FnvMeChanges changes = network::CollectFnvMeChanges(u, e);
    EXPECT_EQ(changes.refused, std::string("Неверный IP адрес: \"") + c.typed + "\"");
    EXPECT_FALSE(changes.marks[c.mark]);
    EXPECT_EQ(changes.record, u.record);
  }
  network::FnvMeEdit e = network::FnvMeEditFromAnswer(u);
  e.dhcp_shown = true;
  // Spaces around an address are dropped before the check, so this one is accepted and marked.
  e.ip = " 10.0.0.8 ";
  const network::FnvMeChanges changes = network::CollectFnvMeChanges(u, e);
  EXPECT_EQ(changes.refused, "");
  EXPECT_TRUE(changes.marks[network::kFnvMeIp]);
}

// The field numbers are the record offsets plus 11: 42 is the text at 31, 24 the IP at 13, 14 the
// option byte at 3, 66 the password at 55. The cases pin down the writing order as well, with the
// MAC after the option byte. They also show that address and MAC changes ask for a restart, while
// the text, interface kind, parity and rate do not.
TEST(FnvMeSettings, EachEditWritesItsFieldsInTheFixedOrder) {
  const FnvMeUnit u = FnvMeSettingsSample();
  struct Case {
    const char* what;
    void (*edit)(FnvMeEdit&);
    std::vector<int> fields;
    bool restart;
  } cases[] = {
      {"text only", [](FnvMeEdit& e) { e.text = "Lobby"; }, {42}, false},
      {"own IP only", [](FnvMeEdit& e) { e.ip = "10.0.0.8"; }, {24}, true},
      {"MAC last, after the flags", [](FnvMeEdit& e) { e.mac = "00-04-A3-FF-00-10", e.telnet = true; }, {14, 28}, true},
      {"interface kind needs no restart", [](FnvMeEdit& e) { e.rs485 = true; }, {14}, false},
      {"parity is a serial setting", [](FnvMeEdit& e) { e.parity = 1; }, {15}, false},
      {"non-standard rate: constant, then serial settings",
       [](FnvMeEdit& e) { e.rate_index = network::kFnvMeNonStandardRate, e.rate = 9600; }, {12, 15}, false},
      {"all the addresses",
       [](FnvMeEdit& e) {
         // The fields are assigned in another order than the expected one, since the plan follows
         // its own order and not that of the edits.
         e.mask = "255.255.0.0", e.gateway = "10.0.0.2", e.net = "10.1.0.0", e.net_mask = "255.0.0.0";
         e.login = "root", e.password = "pw";
       },
       {58, 66, 20, 16, 34, 38}, true},
  };
  for (const Case& k : cases) {
    FnvMeEdit e = network::FnvMeEditFromAnswer(u);
    e.dhcp_shown = true;
    k.edit(e);
    const network::FnvMeChanges c = network::CollectFnvMeChanges(u, e);
    EXPECT_EQ(FnvMeSettingsFields(c), k.fields) << k.what;
    bool restart = false;
    // One step that asks for a restart is enough for the whole plan to need it.
    for (const auto& step : network::PlanFnvMeWrites(c)) restart = restart || step.restart;
    EXPECT_EQ(restart, k.restart) << k.what;
  }
}

TEST(FnvMeSettings, ValuesAsTheControllerGetsThem) {
  const FnvMeUnit u = FnvMeSettingsSample();
  FnvMeEdit e = network::FnvMeEditFromAnswer(u);
  e.text = "ABCDEFGHIJKLMNOPQRST";  // 20 characters: the first 15 and a zero
  e.rate_index = network::kFnvMeNonStandardRate;
  // The constant is two bytes wide. Both pairs in these tests fit 2048000 / rate - 1, rounded
  // down: 128000 gives 15 and 33 gives 62059. By the same arithmetic 20 would give 102399, which
  // two bytes cannot hold.
  e.rate = 20;  // taken as 33
  e.dhcp_shown = true;
  e.dhcp = false;
  network::FnvMeChanges c = network::CollectFnvMeChanges(u, e);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c.record[31])), "ABCDEFGHIJKLMNO");
  // The text field has 16 bytes, 31 to 46, and the last one must stay zero to end the text.
  EXPECT_EQ(c.record[31 + 15], 0);
  EXPECT_EQ(c.record[1] | c.record[2] << 8, 62059);
  EXPECT_EQ(c.record[4], 0x10 | 6 | 2 << 6);  // the controller's rate index kept, bit 4 set
  const auto plan = network::PlanFnvMeWrites(c);
  ASSERT_FALSE(plan.empty());
  // The text, rate constant and serial byte change too, yet the option byte is written after them.
  EXPECT_EQ(plan.back().field, 14);
  EXPECT_EQ(plan.back().successes, std::vector<std::string>{"DHCP отключён ..."});

  // A hidden DHCP box keeps the controller's bit; hidden serial controls
  // (version 6) leave the serial and option bytes alone.
  e = network::FnvMeEditFromAnswer(u);
  e.dhcp_shown = false;
  e.dhcp = false;
  e.debug = true;
  c = network::CollectFnvMeChanges(u, e);
  // Only the debugging bit 0x20 is added, giving 0xAA. The DHCP bit 0x02 stays although the edit
  // says off, because its box was hidden.
  EXPECT_EQ(c.record[3], 0x80 | 0x08 | 0x02 | 0x20);
  // The debugging edit is still set from above, so a clean result shows that the whole option byte
  // is ignored here, not just the rate.
  e.serial_shown = false;
  e.rate_index = 0;
  c = network::CollectFnvMeChanges(u, e);
  EXPECT_FALSE(c.Any());
  EXPECT_EQ(c.record, u.record);
}

TEST(FnvMeSettings, WriteFrameAndFactoryNumbers) {
  const FnvMeUnit u = FnvMeSettingsSample();
  const std::vector<uint8_t> forty(40, 0x5A);
  // The frame carries the password and MAC from the unit's last answer, then the field number. Of
  // the 40 bytes given 32 go out: w[16] says 32, and w[48] is the 32nd byte after it.
  const auto w = network::BuildFnvMeWrite(u, 42, forty);
  EXPECT_EQ(w[0], 'W');
  EXPECT_EQ(std::memcmp(&w[1], "secret01", 8), 0);
  EXPECT_EQ(w[9 + 5], 9);  // MAC's last byte
  EXPECT_EQ(w[15], 42);
  EXPECT_EQ(w[16], 32);
  EXPECT_EQ(w[48], 0x5A);

  // The serial number becomes the end of the MAC in hex: 124 is 7C.
  EXPECT_EQ(network::FactoryMacText(network::kFnvMeSerialFamily, 124), "00-04-A3-FF-00-7C");
  int number = 0;
  const std::string list = "old line\r\n01.01.2026 Petrov  N 123 MAC: 00-04-A3-FF-00-7B ORMIX\r\n";
  // The new entry takes the number after the topmost one, 123 + 1, and goes directly above that
  // line, leaving the unnumbered "old line" first.
  const std::string updated =
      network::InsertNextSerial(list, network::kFnvMeSerialFamily, "13.12.2026 10:00:00", "Ivanov", number);
  EXPECT_EQ(number, 124);
  EXPECT_NE(updated.find("old line\r\n13.12.2026 10:00:00 Ivanov  N 124 MAC: 00-04-A3-FF-00-7C ORMIX\r\n01.01"),
            std::string::npos);
  network::SerialListFiles files;
  ASSERT_TRUE(network::SerialListFilesOf(network::kFnvMeSerialFamily, files));
  EXPECT_EQ(files.remote, "prochivki/FNV-ME/ФНВ-МЕ.txt");
}

// The serial and option bytes are written whole: on the controller's answer
// just before the write they carry the items the engineer changed, and every
// other item and bit as the controller holds it then, another engineer's
// change since the dialog opened included.
TEST(FnvMeSettings, RebaseLaysOnlyTheChangedItemsOverTheControllersAnswer) {
  const FnvMeUnit shown = FnvMeSettingsSample();  // options 0x8A, serial 9600 Even (0x86)
  // One engineer's edit, the change another made meanwhile, and the option and serial bytes that
  // must result. In the first case 0x8A gains 0x10 for Telnet here and 0x20 for debugging there,
  // which makes 0xBA. In the third, parity replaces just the top two bits: 0xA3 becomes 0x63, with
  // the other engineer's rate and stop bits kept.
  struct Case {
    const char* what;
    void (*edit)(FnvMeEdit&);
    void (*other)(FnvMeUnit&);
    uint8_t options, serial;
  };
  const Case cases[] = {
      {"Telnet on here, debugging on there", [](FnvMeEdit& e) { e.telnet = true; },
       [](FnvMeUnit& u) { u.record[3] |= 0x20; }, 0xBA, 0x86},
      {"broadcast off here, the serial port off and bit 0 on there", [](FnvMeEdit& e) { e.broadcast = false; },
       [](FnvMeUnit& u) { u.record[3] = 0x83; }, 0x03, 0x86},
      {"Odd parity here, another rate and two stop bits there", [](FnvMeEdit& e) { e.parity = 1; },
       [](FnvMeUnit& u) { u.record[4] = 3 | 0x20 | 0x80; }, 0x8A, 3 | 0x20 | 0x40},
      {"two stop bits here, the text there", [](FnvMeEdit& e) { e.two_stop = true; },
       [](FnvMeUnit& u) { std::memcpy(&u.record[31], "Gate", 4); }, 0x8A, 0x86 | 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FnvMeEdit e = network::FnvMeEditFromAnswer(shown);
    c.edit(e);
    const network::FnvMeChanges edited = network::CollectFnvMeChanges(shown, e);
    ASSERT_TRUE(network::FnvMeChangesHoldHiddenBits(edited));
    FnvMeUnit now = shown;
    c.other(now);
    // The shown answer is the base: where the edit differs from it the engineer's item is used,
    // elsewhere the item from the newest answer.
    const network::FnvMeChanges rebased = network::RebaseFnvMeChanges(edited, shown, now);
    // Rebasing changes values, not the set of fields to write.
    EXPECT_EQ(rebased.marks, edited.marks);
    EXPECT_EQ(rebased.record[3], c.options);
    EXPECT_EQ(rebased.record[4], c.serial);
    EXPECT_EQ(std::memcmp(&rebased.record[31], &now.record[31], 16), 0) << "the text as the controller holds it";
  }
}

}  // namespace
