#pragma once
// The computer's network adapters as the "Сетевые интерфейсы" window lists
// them: one record per adapter in the system's order (description, name,
// hardware address, adapter type in the numbering of the adapter table the
// window was made for, first IPv4 address with its mask, gateway, DHCP and
// WINS), and the window's lines of a record.

#include <cstdint>
#include <string>
#include <vector>

namespace network {

// Adapter types of the table.
inline constexpr int kAdapterOther = 1, kAdapterEthernet = 6, kAdapterTokenRing = 9, kAdapterFddi = 15,
                     kAdapterPpp = 23, kAdapterLoopback = 24, kAdapterSlip = 28;

struct AdapterRecord {
  std::string description;
  std::string name;
  std::vector<uint8_t> address;  // hardware address
  int type = kAdapterOther;
  std::string ip = "0.0.0.0", mask = "0.0.0.0", gateway = "0.0.0.0";
  bool dhcp = false;
  std::string dhcp_server;
  bool wins = false;
  std::string primary_wins, secondary_wins;
};

// The adapters of this computer: Linux names its interfaces ("eth0",
// "veth1"); the description is the interface's driver when the system
// tells it, else its name; the gateway is the interface's default route;
// an address handed out by DHCP is not told apart here (DHCP "No"), and
// there is no WINS. False with the errno value when the table cannot be
// read.
bool ReadAdapterTable(std::vector<AdapterRecord>& adapters, int* error);

// The window's lines of one adapter, ending with the line of 60 asterisks.
std::vector<std::string> AdapterLines(const AdapterRecord& adapter);
std::string AdapterTypeLine(int type);

// Clears the computer's ARP cache ("arp -d" elsewhere): started without a
// window and not waited for.
void ClearArpCache();

}  // namespace network
