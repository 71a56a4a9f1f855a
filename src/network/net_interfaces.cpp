/*
 * Collects one record per network adapter and turns a record into the window's lines of text.
 * ReadAdapterTable gets the list from sys::ListNetAdapters and completes each entry through
 * helpers that ask the kernel: an ioctl for the type, a sysfs link for the driver and the routing
 * table for the gateway. A helper that gets no answer returns a fallback, so only a failed listing
 * makes the whole call fail. ClearArpCache stands apart and runs the ip tool.
 */
#include "network/net_interfaces.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/net_adapters.h"
#include "platform/process.h"

namespace network {
namespace {

// Takes the address in network byte order; a value computed in host order must go through htonl
// first.
std::string AdapterIpText(uint32_t network_order) {
  in_addr addr{};
  addr.s_addr = network_order;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &addr, text, sizeof text);
  return text;
}

// The table's type of a Linux hardware type (ARPHRD_*); others keep their
// own number, shown as an unknown type.
int AdapterTypeOf(const std::string& name) {
  // The socket carries no traffic: the ioctl just needs a descriptor to ask through.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kAdapterOther;
  ifreq request{};
  // The request is zeroed and one byte is left over, so even a name cut short stays terminated.
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  const int family = ::ioctl(fd, SIOCGIFHWADDR, &request) == 0 ? request.ifr_hwaddr.sa_family : -1;
  ::close(fd);
  switch (family) {
    case ARPHRD_ETHER:
      return kAdapterEthernet;
    case ARPHRD_IEEE802_TR:
      return kAdapterTokenRing;
    case ARPHRD_FDDI:
      return kAdapterFddi;
    case ARPHRD_PPP:
      return kAdapterPpp;
    case ARPHRD_LOOPBACK:
      return kAdapterLoopback;
    case ARPHRD_SLIP:
      return kAdapterSlip;
    case -1:
      return kAdapterOther;
    default:
      // The offset keeps Linux numbers apart from the table's: 6 becomes 1006 and is not taken for
      // Ethernet.
      return 1000 + family;
  }
}

std::string AdapterDriver(const std::string& name) {
  char target[256] = {};
  const std::string link = "/sys/class/net/" + name + "/device/driver";
  // readlink adds no terminator, so the path below is built from the returned length.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  // An interface without a driver link, such as a virtual one, goes by its own name.
  if (n <= 0) return name;
  const std::string path(target, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The interface's default gateway from the kernel's routing table.
std::string AdapterGateway(const std::string& name) {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // the header
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway;
    if (!(fields >> iface >> destination >> gateway) || iface != name || destination != "00000000") continue;
    // The kernel prints the address as the raw number in memory, so it is already in network
    // order: on a little-endian machine "0101A8C0" gives 192.168.1.1.
    return AdapterIpText(static_cast<uint32_t>(std::strtoul(gateway.c_str(), nullptr, 16)));
  }
  return "0.0.0.0";
}

std::vector<uint8_t> AdapterHardwareBytes(const std::string& text) {
  std::vector<uint8_t> out;
  // Steps over two digits and a separator: "00:1A:2B" gives 00, 1A, 2B. Text that is not
  // hexadecimal ends the loop and keeps the bytes before it.
  for (size_t i = 0; i < text.size(); i += 3) {
    unsigned v = 0;
    if (std::sscanf(text.c_str() + i, "%2x", &v) != 1) break;
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

}  // namespace

bool ReadAdapterTable(std::vector<AdapterRecord>& adapters, int* error) {
  // Cleared first, so a failed listing leaves the table empty.
  adapters.clear();
  std::vector<sys::NetAdapter> found;
  int failure = 0;
  if (!sys::ListNetAdapters(&found, &failure)) {
    if (error) *error = failure;
    return false;
  }
  for (const sys::NetAdapter& a : found) {
    AdapterRecord r;
    r.name = a.name;
    r.description = AdapterDriver(a.name);
    r.address = AdapterHardwareBytes(a.hardware_address);
    r.type = a.loopback ? kAdapterLoopback : AdapterTypeOf(a.name);
    if (!a.ipv4.empty()) {
      r.ip = AdapterIpText(a.ipv4.front().address);
      const int bits = a.ipv4.front().prefix_length;
      // For 24 bits, 1 << 8 less 1 is 255, inverted 0xFFFFFF00. 0 and 32 are handled apart, as
      // shifting by 32 is undefined.
      const uint32_t mask = bits <= 0 ? 0u : bits >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - bits)) - 1u);
      r.mask = AdapterIpText(htonl(mask));
    }
    r.gateway = AdapterGateway(a.name);
    adapters.push_back(std::move(r));
  }
  return true;
}

std::string AdapterTypeLine(int type) {
  switch (type) {
    case kAdapterOther:
      return "Тип:         Other";
    case kAdapterEthernet:
      return "Тип:         Ethernet";
    case kAdapterTokenRing:
      return "Тип:         Token Ring";
    case kAdapterFddi:
      return "Тип:         FDDI";
    case kAdapterPpp:
      return "Тип:         PPP";
    case kAdapterLoopback:
      return "Тип:         Lookback";
    case kAdapterSlip:
      return "Тип:         Slip";
    default:
      return "Тип:         Unknown type " + std::to_string(type);
  }
}

std::vector<std::string> AdapterLines(const AdapterRecord& a) {
  std::string hardware;
  for (size_t i = 0; i < a.address.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, i ? "-%02X" : "%02X", a.address[i]);
    hardware += hex;
  }
  std::vector<std::string> lines = {"Описание: " + a.description, "Название: " + a.name, "Адрес:      " + hardware,
                                    AdapterTypeLine(a.type),      "IP адрес:  " + a.ip,  "IP маска:   " + a.mask,
                                    "Шлюз:      " + a.gateway};
  if (a.dhcp) {
    lines.push_back("DHCP включён: Yes\n");
    lines.push_back("DHCP сервер:   " + a.dhcp_server);
  } else {
    lines.push_back("DHCP включён: No");
  }
  if (a.wins) {
    lines.push_back("Have Wins: Yes");
    lines.push_back("Первичный Wins сервер:    " + a.primary_wins);
    lines.push_back("Вторичный Wins сервер:  " + a.secondary_wins);
  } else {
    lines.push_back("Have Wins: No");
  }
  lines.push_back(std::string(60, '*'));
  return lines;
}

void ClearArpCache() {
  pid_t pid = 0;
  // Only a child that started is handed on for reaping; a failed start is passed over silently.
  if (sys::SpawnProcess({"ip", "neigh", "flush", "all"}, "", &pid) == 0) sys::ReapInBackground(pid);
}

}  // namespace network
