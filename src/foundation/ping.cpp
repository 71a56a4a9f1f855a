/*
 * Sends single ICMP echoes and lists local IPv4 addresses. Ping turns the host into an address and
 * hands it to PingAddress, which gives the sender the one reply record to fill. Every echo reuses
 * that record, so a caller reads the result before starting the next.
 */
#include "foundation/ping.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "foundation/message_log.h"
#include "platform/net_adapters.h"

TPing* ProgramPing = nullptr;

TPing::TPing() { Init(sys::EchoMethod::kAuto); }

TPing::TPing(sys::EchoMethod method) { Init(method); }

TPing::~TPing() = default;

void TPing::Init(sys::EchoMethod method) {
  sender_ = std::make_unique<sys::IcmpEchoSender>(method);
  if (method == sys::EchoMethod::kAuto && sender_->method() == sys::EchoMethod::kPingProgram) {
    if (sender_->ready())
      WriteLog("WARNING\tНет прав на ICMP-сокет: эхо-запросы отправляются системной программой ping");
    else
      WriteLog("ERROR\tНет прав на ICMP-сокет и не найдена программа ping: эхо-запросы недоступны");
  }
}

bool TPing::Ready() const { return sender_ && sender_->ready(); }

uint32_t TPing::RequestsSent() const { return sender_ ? sender_->requests_sent() : 0; }

bool TPing::Ping(const std::string& host) {
  // Cleared before the early returns, so a refused host cannot keep the true of an earlier call.
  host_resolved_ = false;
  if (host.empty() || !Ready()) return false;
  in_addr address{};
  // inet_aton takes every dotted form inet_addr takes ("10.1" included).
  if (::inet_aton(host.c_str(), &address) == 0) {
    addrinfo hints{};
    // The cast of ai_addr to sockaddr_in below relies on this restriction to IPv4.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
  }
  host_resolved_ = true;
  return PingAddress(address.s_addr);
}

bool TPing::PingAddress(uint32_t address) {
  if (!Ready()) return false;
  return sender_->Echo(address, kTimeToLive, kTimeoutMs, &reply_);
}

bool MibII::Init() { return true; }

bool MibII::GetIPAddresses(uint32_t* addresses, uint32_t* count) {
  if (!count) return false;
  std::vector<uint32_t> found;
  int err = 0;
  if (!sys::ListLocalIpv4Addresses(&found, &err)) {
    *count = 0;
    return false;
  }
  uint32_t stored = 0;
  for (uint32_t a : found) {
    // On entry *count is the capacity: room for 2 with 3 found stores two. A null array stores
    // none and still succeeds.
    if (stored >= *count || !addresses) break;
    addresses[stored++] = a;
  }
  *count = stored;
  return true;
}
