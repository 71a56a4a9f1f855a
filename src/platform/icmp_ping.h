#pragma once
// One ICMP echo request at a time, in place of the Windows ICMP library.
//
// Three ways, tried in this order: an unprivileged datagram ICMP socket
// (allowed when the user's group lies in net.ipv4.ping_group_range), a raw
// ICMP socket (needs CAP_NET_RAW) and, when neither may be opened, the
// system's "ping" program started with an argument vector. The result is
// given as the Windows echo reply: an IP status code (0 success, 11001..11050
// otherwise), the answering address, the round-trip time and the TTL.

#include <cstdint>
#include <string>

namespace sys {

// IP status codes of an echo reply.
inline constexpr uint32_t IP_SUCCESS = 0;
inline constexpr uint32_t IP_BUF_TOO_SMALL = 11001;
inline constexpr uint32_t IP_DEST_NET_UNREACHABLE = 11002;
inline constexpr uint32_t IP_DEST_HOST_UNREACHABLE = 11003;
inline constexpr uint32_t IP_DEST_PROT_UNREACHABLE = 11004;
inline constexpr uint32_t IP_DEST_PORT_UNREACHABLE = 11005;
inline constexpr uint32_t IP_NO_RESOURCES = 11006;
inline constexpr uint32_t IP_BAD_OPTION = 11007;
inline constexpr uint32_t IP_HW_ERROR = 11008;
inline constexpr uint32_t IP_PACKET_TOO_BIG = 11009;
inline constexpr uint32_t IP_REQ_TIMED_OUT = 11010;
inline constexpr uint32_t IP_BAD_REQ = 11011;
inline constexpr uint32_t IP_BAD_ROUTE = 11012;
inline constexpr uint32_t IP_TTL_EXPIRED_TRANSIT = 11013;
inline constexpr uint32_t IP_TTL_EXPIRED_REASSEM = 11014;
inline constexpr uint32_t IP_PARAM_PROBLEM = 11015;
inline constexpr uint32_t IP_SOURCE_QUENCH = 11016;
inline constexpr uint32_t IP_OPTION_TOO_BIG = 11017;
inline constexpr uint32_t IP_BAD_DESTINATION = 11018;
inline constexpr uint32_t IP_GENERAL_FAILURE = 11050;

// The reply record of one echo.
struct EchoReply {
  uint32_t address = 0;        // answering address, network byte order
  uint32_t status = IP_REQ_TIMED_OUT;
  uint32_t round_trip_ms = 0;  // time to the answer
  uint8_t ttl = 0;             // TTL of the answer
};

// The way echoes are sent.
enum class EchoMethod {
  kAuto,         // choose: datagram socket, raw socket, ping program
  kDatagram,     // unprivileged ICMP datagram socket
  kRaw,          // raw ICMP socket
  kPingProgram,  // the system's ping program
};

// Maps an ICMP error message (type, code) into the IP status numbering.
uint32_t IcmpErrorToIpStatus(int type, int code);

// Reads the reply of the system ping program (iputils output of one echo)
// into a reply record; the exit code tells whether an answer came.
EchoReply ParsePingProgramOutput(const std::string& output, int exit_code);

class IcmpEchoSender final {
 public:
  // Opens the socket of the wanted way; kAuto tries the ways in order. When
  // a socket way was asked for explicitly and cannot be had, the sender is
  // not ready.
  explicit IcmpEchoSender(EchoMethod method = EchoMethod::kAuto);
  ~IcmpEchoSender();
  IcmpEchoSender(const IcmpEchoSender&) = delete;
  IcmpEchoSender& operator=(const IcmpEchoSender&) = delete;

  bool ready() const { return ready_; }
  EchoMethod method() const { return method_; }

  // Sends one echo request without data to the IPv4 address (network byte
  // order) with the given TTL and waits at most timeout_ms for the answer.
  // The reply record is filled in every case; true when its status is 0.
  bool Echo(uint32_t address, uint8_t ttl, int timeout_ms, EchoReply* reply);

  // Number of echo requests sent so far.
  uint32_t requests_sent() const { return requests_sent_; }

 private:
  bool OpenDatagram();
  bool OpenRaw();
  bool EchoBySocket(uint32_t address, uint8_t ttl, int timeout_ms, EchoReply* reply);
  bool EchoByProgram(uint32_t address, uint8_t ttl, int timeout_ms, EchoReply* reply);

  int fd_ = -1;
  bool ready_ = false;
  EchoMethod method_ = EchoMethod::kAuto;
  uint16_t identifier_ = 0;
  uint16_t sequence_ = 0;
  uint32_t requests_sent_ = 0;
};

}  // namespace sys
