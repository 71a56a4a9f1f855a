// The adapter window's lines and the terminal dialog's history.

#include <gtest/gtest.h>

#include "foundation/fast_ini_file.h"
#include "network/net_interfaces.h"
#include "network/telnet_params.h"
#include "support/temp_dir.h"

namespace {

// Every expected line is compared as a whole string, so the padding after each colon is part of
// what is fixed here, as are the order of the lines and the closing row of 60 asterisks.
TEST(NetInterfaceLines, OneAdapterInTheWindowsOrder) {
  network::AdapterRecord a;
  a.description = "e1000e";
  a.name = "eth0";
  // Bytes 0x00 and 0x0b check that each byte of the address is printed as two upper-case digits,
  // with its leading zero.
  a.address = {0x00, 0x1b, 0x21, 0xa0, 0x0b, 0xff};
  a.type = network::kAdapterEthernet;
  a.ip = "10.0.0.5";
  a.mask = "255.255.255.0";
  a.gateway = "10.0.0.1";
  const std::vector<std::string> want = {"Описание: e1000e",
                                         "Название: eth0",
                                         "Адрес:      00-1B-21-A0-0B-FF",
                                         "Тип:         Ethernet",
                                         "IP адрес:  10.0.0.5",
                                         "IP маска:   255.255.255.0",
                                         "Шлюз:      10.0.0.1",
                                         "DHCP включён: No",
                                         "Have Wins: No",
                                         std::string(60, '*')};
  EXPECT_EQ(network::AdapterLines(a), want);
  // Turning DHCP on adds a server line, and WINS adds two more, so the count goes from 10 to 10 +
  // 1 + 2 = 13. Lines after an added one shift: "Have Wins" moves from index 8 to 9, which puts
  // the first WINS server at 10.
  a.dhcp = true;
  a.dhcp_server = "10.0.0.2";
  a.wins = true;
  a.primary_wins = "10.0.0.3";
  a.secondary_wins = "10.0.0.4";
  const std::vector<std::string> lines = network::AdapterLines(a);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[7], "DHCP включён: Yes\n");
  EXPECT_EQ(lines[8], "DHCP сервер:   10.0.0.2");
  EXPECT_EQ(lines[10], "Первичный Wins сервер:    10.0.0.3");
  EXPECT_EQ(lines[11], "Вторичный Wins сервер:  10.0.0.4");
  EXPECT_EQ(network::AdapterTypeLine(24), "Тип:         Lookback");
  // A type without a name of its own still gets a line, with its number in it.
  EXPECT_EQ(network::AdapterTypeLine(71), "Тип:         Unknown type 71");
}

// Reads the real adapters of the machine running the test, so it needs an interface called "lo"
// with the usual loopback address and mask. Other adapters are passed over.
TEST(NetInterfaceLines, TheSystemsTableHasTheLoopback) {
  std::vector<network::AdapterRecord> adapters;
  int error = 0;
  ASSERT_TRUE(network::ReadAdapterTable(adapters, &error)) << error;
  // The checks in the loop run only for "lo". Without this flag an empty table would pass.
  bool loopback = false;
  for (const network::AdapterRecord& a : adapters)
    if (a.name == "lo") {
      loopback = true;
      EXPECT_EQ(a.type, network::kAdapterLoopback);
      EXPECT_EQ(a.ip, "127.0.0.1");
      EXPECT_EQ(a.mask, "255.0.0.0");
    }
  EXPECT_TRUE(loopback);
}

TEST(TelnetHistory, FirstStartMovesEleventhAndBadPort) {
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  network::TelnetParams p = network::LoadTelnetParams(ini, "T");
  EXPECT_EQ(p.address, "192.168.1.200");
  EXPECT_EQ(p.ports, (std::vector<std::string>{"23", "4001", "4002"}));
  EXPECT_EQ(p.port, 23);
  EXPECT_FALSE(p.telnet);

  // Nothing is loaded between these stores, yet the history must grow across them: addresses 1, 2,
  // 3 end up newest first as 3, 2, 1.
  for (int i = 1; i <= 3; ++i) network::StoreTelnetParams(ini, "T", p, "10.0.0." + std::to_string(i), "23", false);
  // The spaces are trimmed before the lookup, so this address matches the one already stored and
  // moves to the front: 3, 2, 1 becomes 1, 3, 2 with no duplicate. Port 4001 moves ahead of 23 in
  // the same way.
  network::StoreTelnetParams(ini, "T", p, "  10.0.0.1 ", "4001", true);
  p = network::LoadTelnetParams(ini, "T");
  EXPECT_EQ(p.addresses, (std::vector<std::string>{"10.0.0.1", "10.0.0.3", "10.0.0.2"}));
  EXPECT_EQ(p.ports, (std::vector<std::string>{"4001", "23", "4002"}));
  EXPECT_EQ(p.address, "10.0.0.1");
  EXPECT_EQ(p.port, 4001);
  EXPECT_TRUE(p.telnet);

  // Ten new addresses on top of the three kept make 13. The list holds 10, so the three old ones
  // drop off the end.
  for (int i = 10; i < 20; ++i) network::StoreTelnetParams(ini, "T", p, "10.1.0." + std::to_string(i), "23", false);
  p = network::LoadTelnetParams(ini, "T");
  ASSERT_EQ(p.addresses.size(), 10u);
  EXPECT_EQ(p.addresses.front(), "10.1.0.19");
  EXPECT_EQ(p.addresses.back(), "10.1.0.10");

  // A port that is not a number is stored as 0, and the load below must not offer that 0 among the
  // ports.
  network::StoreTelnetParams(ini, "T", p, "10.1.0.19", "telnet", false);
  EXPECT_EQ(ini.ReadInteger("T", "Port0", -1), 0);
  EXPECT_EQ(ini.ReadInteger("T", "TnPort", -1), 0);
  p = network::LoadTelnetParams(ini, "T");
  EXPECT_EQ(p.ports, (std::vector<std::string>{"23", "4001", "4002"}));
  // A port beyond the last one is refused, never taken through its low bits
  // (70000 once became 4464).
  EXPECT_EQ(network::TelnetPortOf("65536"), 0);
  EXPECT_EQ(network::TelnetPortOf("70000"), 0);
  EXPECT_EQ(network::TelnetPortOf("99999999999"), 0);
  // TelnetPortOf gives 0 for a port that is too large, so this second function tells that case
  // apart: it is true for 70000, but false for a word and for 65535, the last valid port.
  EXPECT_TRUE(network::TelnetPortOutOfRange("70000"));
  EXPECT_FALSE(network::TelnetPortOutOfRange("telnet"));
  EXPECT_FALSE(network::TelnetPortOutOfRange(" 65535 "));
  EXPECT_EQ(network::TelnetPortOf(" 4002 "), 4002);
}

}  // namespace
