#pragma once
// What the block searches share: a UDP socket from a chosen interface to
// port 1030 (broadcast, or one address), the find request, and a count of
// 50-ms ticks during which the answers are taken one a tick. Each family's
// search keeps its own request, answer check and list.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "foundation/udp_socket.h"
#include "network/ip_address.h"

namespace network {

class EthFindSearch {
 public:
  std::function<void(const std::string&)> OnMessage;
  // The window's status line, for the faults it shows there as well.
  std::function<void(const std::string&)> OnStatus;

  void Stop();
  bool Finished() const { return finished_; }

 protected:
  // `family` names the controller in the "by IP address" message; `ticks`
  // is how many 50-ms ticks the search collects answers.
  EthFindSearch(std::string family, int ticks) : family_(std::move(family)), ticks_limit_(ticks) {}

  // Opens from the interface ("0.0.0.0" when empty) towards 255.255.255.255
  // (broadcast on) or `target`.
  bool Open(const std::string& interface_address, const IpAddress* target);
  // Opens, sends the find request and starts counting ticks; the units
  // found by this search are marked by IP when `target` is given.
  void Begin(const std::string& interface_address, const IpAddress* target, std::span<const uint8_t> request);
  // Starts counting ticks with the socket already open.
  void BeginTicks() {
    finished_ = false;
    ticks_ = 0;
  }
  // One tick: true with the datagram that came; false when none came or the
  // search has ended (its last tick says so and closes the socket).
  bool NextDatagram(std::vector<uint8_t>* datagram);
  // Stops the collection and opens towards one unit (its address when it
  // was found by IP, else broadcast).
  bool OpenTowards(const std::string& interface_address, const IpAddress& ip, bool by_ip);
  void Message(const std::string& text) {
    if (OnMessage) OnMessage(text);
  }

  TUDP socket_{false, false};
  bool by_ip_ = false;

 private:
  std::string family_;
  int ticks_limit_;
  int ticks_ = 0;
  bool finished_ = true;
};

}  // namespace network
