#pragma once
// TPing: one ICMP echo at a time, kept for the whole run as ProgramPing
// (made by the start-up code before the main window, deleted at the end).
// MibII: the computer's local IPv4 addresses.
//
// The echo goes through an ICMP socket, or through the system's "ping"
// program when the program may not open one (see platform/icmp_ping.h); the
// constructor notes that case in the program log.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/icmp_ping.h"

class TPing final {
 public:
  // Opens the ICMP socket (or settles on the ping program); Ready() tells
  // whether echoes can be sent.
  TPing();
  // Choice of the way, for tests.
  explicit TPing(sys::EchoMethod method);
  ~TPing();
  TPing(const TPing&) = delete;
  TPing& operator=(const TPing&) = delete;

  bool Ready() const;

  // Resolves the host (a dotted address as it stands, otherwise the name's
  // first IPv4 address) and sends one echo. An empty host or a name that
  // cannot be resolved gives false without sending.
  bool Ping(const std::string& host);
  // Whether the host of the last Ping resolved to an address (false for an
  // empty host and a name that cannot be resolved; the reply record then
  // still holds the echo before).
  bool HostResolved() const { return host_resolved_; }
  // One echo without data, TTL 255, time-out 5000 ms, to an IPv4 address in
  // network byte order; true when a successful reply came.
  bool PingAddress(uint32_t address);

  // The reply record of the last echo: answering address, status (0 or an
  // IP status 11001..11050), round-trip time in ms, TTL.
  const sys::EchoReply& Reply() const { return reply_; }

  // Echo requests sent so far.
  uint32_t RequestsSent() const;

  static constexpr uint8_t kTimeToLive = 255;
  static constexpr int kTimeoutMs = 5000;

 private:
  void Init(sys::EchoMethod method);

  std::unique_ptr<sys::IcmpEchoSender> sender_;
  sys::EchoReply reply_;
  bool host_resolved_ = false;
};

// The program-wide ping object; null before start-up and after the end.
extern TPing* ProgramPing;

class MibII final {
 public:
  MibII() = default;
  // Nothing to prepare on this system; true.
  bool Init();
  // Fills up to *count addresses (network byte order: the first octet in the
  // low byte) in ascending address order, 127.0.0.1 included, and sets
  // *count to the number stored. False (and *count 0) when the system's
  // interface list cannot be read.
  bool GetIPAddresses(uint32_t* addresses, uint32_t* count);
};
