#pragma once
// The computer's network interfaces and the choice of the interface through
// which limited broadcasts (255.255.255.255) leave.
//
// Windows sends such broadcasts through the interface that the routing table
// prefers, so the program used to rewrite the table. On Linux the interface
// is chosen per datagram instead (IP_PKTINFO with the interface index): the
// routing table stays as it is and no privilege is needed. The choice is
// process-wide; every UDP send of the program goes through SendDatagram,
// which applies it to limited broadcasts only.

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sys {

struct Ipv4Address {
  uint32_t address = 0;  // network byte order
  int prefix_length = 0;
};

struct NetAdapter {
  uint32_t index = 0;             // the kernel's interface index
  std::string name;               // interface name ("eth0"), stable while it exists
  std::string hardware_address;   // "aa:bb:cc:dd:ee:ff"; empty when it has none
  std::vector<Ipv4Address> ipv4;  // its IPv4 addresses
  bool up = false;
  bool loopback = false;
};

// Every network interface of the computer (of the caller's network
// namespace) in the kernel's index order, without filtering. On failure
// false and the errno value.
bool ListNetAdapters(std::vector<NetAdapter>* adapters, int* error);

// The IPv4 addresses of all interfaces, 127.0.0.1 included, in ascending
// address order (the order of the MIB-II address table). On failure false and
// the errno value.
bool ListLocalIpv4Addresses(std::vector<uint32_t>* addresses, int* error);

// "10.0.0.5/24" of an address record.
std::string Ipv4AddressText(const Ipv4Address& address);

// Chooses the interface for limited broadcasts by name; an empty name gives
// the system's own choice back.
void SetBroadcastInterface(const std::string& name);
// The chosen interface's name; empty when the system chooses.
std::string BroadcastInterface();

// True for 255.255.255.255.
bool IsLimitedBroadcast(const sockaddr_in& to);

// Sends one datagram on a UDP socket (sendto with MSG_NOSIGNAL). A datagram
// to 255.255.255.255 leaves through the chosen broadcast interface when one
// is chosen and exists; otherwise the system routes it. Returns what
// sendmsg/sendto return (errno set on failure).
ssize_t SendDatagram(int fd, const void* data, size_t size, const sockaddr_in& to);

}  // namespace sys
