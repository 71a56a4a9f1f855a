/*
 * Merges the per-address records of getifaddrs into one entry per interface, derives a sorted
 * address list without duplicates from these, and sends datagrams with an optional interface for
 * limited broadcasts. The chosen name is shared by all threads under a mutex and is turned into an
 * index anew at each such send, so an interface that has gone or come back is noticed then. Both
 * listing functions append to the caller's vector and leave it as it was on failure.
 */
#include "platform/net_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace sys {
namespace {

std::mutex g_broadcast_mutex;
std::string g_broadcast_interface;

int PrefixLength(const sockaddr* mask) {
  if (!mask || mask->sa_family != AF_INET) return 0;
  uint32_t m = ntohl(reinterpret_cast<const sockaddr_in*>(mask)->sin_addr.s_addr);
  int n = 0;
  while (m & 0x80000000u) {
    ++n;
    m <<= 1;
  }
  return n;
}

// An address of zeros only, as the loopback interface reports, counts as none. The limit of 8 is
// the size of sll_addr; sll_halen may be larger.
std::string HardwareText(const sockaddr_ll* ll) {
  if (ll->sll_halen == 0) return std::string();
  bool all_zero = true;
  std::string text;
  char part[4];
  for (int i = 0; i < ll->sll_halen && i < 8; ++i) {
    if (ll->sll_addr[i]) all_zero = false;
    std::snprintf(part, sizeof part, i ? ":%02x" : "%02x", ll->sll_addr[i]);
    text += part;
  }
  return all_zero ? std::string() : text;
}

}  // namespace

bool ListNetAdapters(std::vector<NetAdapter>* adapters, int* error) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    if (error) *error = errno;
    return false;
  }
  std::map<std::string, NetAdapter> by_name;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_name) continue;
    NetAdapter& a = by_name[i->ifa_name];
    if (a.name.empty()) {
      a.name = i->ifa_name;
      a.index = ::if_nametoindex(i->ifa_name);
    }
    a.up = a.up || (i->ifa_flags & IFF_UP);
    a.loopback = a.loopback || (i->ifa_flags & IFF_LOOPBACK);
    // A record may come without an address. Name, index and flags are taken before this, so such
    // an interface is still listed.
    if (!i->ifa_addr) continue;
    if (i->ifa_addr->sa_family == AF_PACKET) {
      a.hardware_address = HardwareText(reinterpret_cast<const sockaddr_ll*>(i->ifa_addr));
    } else if (i->ifa_addr->sa_family == AF_INET) {
      Ipv4Address address;
      address.address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
      address.prefix_length = PrefixLength(i->ifa_netmask);
      a.ipv4.push_back(address);
    }
  }
  ::freeifaddrs(list);
  std::vector<NetAdapter> sorted;
  sorted.reserve(by_name.size());
  for (auto& [name, adapter] : by_name) sorted.push_back(std::move(adapter));
  // The map yields the adapters by name; the stable sort keeps that order among equal indexes,
  // such as the 0 that if_nametoindex gives on failure.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const NetAdapter& x, const NetAdapter& y) { return x.index < y.index; });
  adapters->insert(adapters->end(), sorted.begin(), sorted.end());
  return true;
}

bool ListLocalIpv4Addresses(std::vector<uint32_t>* addresses, int* error) {
  std::vector<NetAdapter> adapters;
  if (!ListNetAdapters(&adapters, error)) return false;
  std::vector<uint32_t> found;
  for (const auto& a : adapters)
    for (const auto& ip : a.ipv4) found.push_back(ip.address);
  std::sort(found.begin(), found.end(), [](uint32_t x, uint32_t y) { return ntohl(x) < ntohl(y); });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  addresses->insert(addresses->end(), found.begin(), found.end());
  return true;
}

std::string Ipv4AddressText(const Ipv4Address& address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address.address;
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return std::string(text) + "/" + std::to_string(address.prefix_length);
}

void SetBroadcastInterface(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_broadcast_mutex);
  g_broadcast_interface = name;
}

std::string BroadcastInterface() {
  std::lock_guard<std::mutex> lock(g_broadcast_mutex);
  return g_broadcast_interface;
}

bool IsLimitedBroadcast(const sockaddr_in& to) { return to.sin_addr.s_addr == INADDR_BROADCAST; }

ssize_t SendDatagram(int fd, const void* data, size_t size, const sockaddr_in& to) {
  unsigned index = 0;
  if (IsLimitedBroadcast(to)) {
    const std::string name = BroadcastInterface();
    if (!name.empty()) index = ::if_nametoindex(name.c_str());
  }
  // 0 is never a real interface index; it stands for no broadcast, no choice made, or a chosen
  // name that no longer exists.
  if (index == 0)
    return ::sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);

  // The interface index in IP_PKTINFO makes the kernel send the broadcast
  // out of that interface, with that interface's address as source.
  iovec iov{const_cast<void*>(data), size};
  // A plain char array need not be aligned for the cmsghdr that is written into it below.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr msg{};
  msg.msg_name = const_cast<sockaddr_in*>(&to);
  msg.msg_namelen = sizeof to;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_ifindex = static_cast<int>(index);
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  return ::sendmsg(fd, &msg, MSG_NOSIGNAL);
}

}  // namespace sys
