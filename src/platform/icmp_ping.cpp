/*
 * Sends one ICMP echo request at a time and waits for its outcome over a datagram socket, a raw
 * socket or the ping program. The constructor settles the way, and Echo follows it. Both socket
 * kinds share one wait loop that picks out the answer by sequence number, while the program's
 * printed text is parsed. Whichever way is used, the outcome is an IP_ status in an EchoReply. A
 * socket request first empties the socket and sets its TTL, so calls on one sender must not
 * overlap.
 */
#include "platform/icmp_ping.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <vector>

#include "platform/process.h"

namespace sys {
namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kDestUnreachable = 3;
constexpr uint8_t kSourceQuench = 4;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kTimeExceeded = 11;
constexpr uint8_t kParameterProblem = 12;

// Adds the data as big-endian 16-bit words, an odd last byte counting as the high half, folds the
// carries back in and inverts the sum. The checksum field itself must be zero while this runs.
uint16_t InternetChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (size & 1) sum += static_cast<uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// Reads byte by byte, so the pointer needs no alignment and the host's byte order does not matter.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Serves both a failed sendto and queued errors that did not come from an ICMP message.
uint32_t LocalSendErrorToStatus(int err) {
  switch (err) {
    case ENETUNREACH: return IP_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH:
    case EHOSTDOWN: return IP_DEST_HOST_UNREACHABLE;
    case EMSGSIZE: return IP_PACKET_TOO_BIG;
    case ENOBUFS:
    case ENOMEM: return IP_NO_RESOURCES;
    case EINVAL:
    case EACCES: return IP_BAD_DESTINATION;
    default: return IP_GENERAL_FAILURE;
  }
}

bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The `<=` lets a closing ':' count as a last, empty entry: for "/bin:" the second round starts
  // at 5, the size, and tries the current folder.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry stands for the current folder.
    std::string candidate = end > start ? dirs.substr(start, end - start) : std::string(1, '.');
    candidate.push_back('/');
    candidate.append(name);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::atomic<uint16_t> g_next_identifier{0};

}  // namespace

uint32_t IcmpErrorToIpStatus(int type, int code) {
  switch (type) {
    case kDestUnreachable:
      switch (code) {
        case 0: return IP_DEST_NET_UNREACHABLE;
        case 1: return IP_DEST_HOST_UNREACHABLE;
        case 2: return IP_DEST_PROT_UNREACHABLE;
        case 3: return IP_DEST_PORT_UNREACHABLE;
        case 4: return IP_PACKET_TOO_BIG;
        case 5: return IP_BAD_ROUTE;
        // These codes also concern the network as a whole; codes not listed, such as 10 or 13, are
        // reported as an unreachable host.
        case 6:
        case 9:
        case 11: return IP_DEST_NET_UNREACHABLE;
        default: return IP_DEST_HOST_UNREACHABLE;
      }
    case kSourceQuench: return IP_SOURCE_QUENCH;
    case kTimeExceeded: return code == 1 ? IP_TTL_EXPIRED_REASSEM : IP_TTL_EXPIRED_TRANSIT;
    case kParameterProblem: return IP_PARAM_PROBLEM;
    default: return IP_GENERAL_FAILURE;
  }
}

EchoReply ParsePingProgramOutput(const std::string& output, int exit_code) {
  EchoReply reply;
  // The exit code gives only a first verdict; an answer or error line found in the text replaces
  // it.
  reply.status = exit_code == 0 ? IP_SUCCESS : exit_code == 1 ? IP_REQ_TIMED_OUT : IP_GENERAL_FAILURE;
  // Both patterns want a bare numeric address after "from", which the -n option provides. The time
  // is optional, and without it round_trip_ms keeps its default.
  static const std::regex answer(R"(bytes from ([0-9.]+):? .*ttl=([0-9]+)(?: time=([0-9.]+) ms)?)");
  static const std::regex error(R"(From ([0-9.]+):? icmp_seq=[0-9]+ (.+))");
  std::smatch m;
  in_addr a{};
  if (std::regex_search(output, m, answer)) {
    reply.status = IP_SUCCESS;
    if (::inet_pton(AF_INET, m[1].str().c_str(), &a) == 1) reply.address = a.s_addr;
    // Capped before the narrowing: 300 becomes 255, where a plain cast would give 44.
    reply.ttl = static_cast<uint8_t>(std::min(255L, std::strtol(m[2].str().c_str(), nullptr, 10)));
    if (m[3].matched) reply.round_trip_ms = static_cast<uint32_t>(std::lround(std::strtod(m[3].str().c_str(), nullptr)));
    return reply;
  }
  if (std::regex_search(output, m, error)) {
    if (::inet_pton(AF_INET, m[1].str().c_str(), &a) == 1) reply.address = a.s_addr;
    const std::string text = m[2].str();
    struct Known {
      const char* text;
      uint32_t status;
    };
    static const Known known[] = {
        {"Destination Net Unreachable", IP_DEST_NET_UNREACHABLE},
        {"Destination Host Unreachable", IP_DEST_HOST_UNREACHABLE},
        {"Destination Protocol Unreachable", IP_DEST_PROT_UNREACHABLE},
        {"Destination Port Unreachable", IP_DEST_PORT_UNREACHABLE},
        {"Frag needed", IP_PACKET_TOO_BIG},
        {"Source Route Failed", IP_BAD_ROUTE},
        {"Time to live exceeded", IP_TTL_EXPIRED_TRANSIT},
        {"Frag reassembly time exceeded", IP_TTL_EXPIRED_REASSEM},
        {"Parameter problem", IP_PARAM_PROBLEM},
        {"Source Quench", IP_SOURCE_QUENCH},
    };
    // Stands when an error line has a text outside the table. No table text contains another, so
    // the loop needs no early exit.
    reply.status = IP_DEST_HOST_UNREACHABLE;
    for (const auto& k : known)
      if (text.find(k.text) != std::string::npos) reply.status = k.status;
  }
  return reply;
}

IcmpEchoSender::IcmpEchoSender(EchoMethod method) {
  // The counter keeps senders within one process apart: with process id 0x1234 the first gets
  // 0x1234, the second 0x1234 ^ 0x3D1 = 0x11E5. As the step is odd, the counter repeats only after
  // 65536 senders.
  identifier_ = static_cast<uint16_t>((::getpid() & 0xFFFF) ^ (g_next_identifier.fetch_add(0x3D1) & 0xFFFF));
  switch (method) {
    case EchoMethod::kAuto:
      // The datagram socket comes first because it can open without special rights where the
      // system's ping group range allows it; a raw socket needs CAP_NET_RAW. A method asked for by
      // name, as in the cases below, is not replaced by another.
      if (OpenDatagram() || OpenRaw()) return;
      method_ = EchoMethod::kPingProgram;
      ready_ = ProgramOnPath("ping");
      return;
    case EchoMethod::kDatagram: OpenDatagram(); return;
    case EchoMethod::kRaw: OpenRaw(); return;
    case EchoMethod::kPingProgram:
      method_ = EchoMethod::kPingProgram;
      ready_ = ProgramOnPath("ping");
      return;
  }
}

IcmpEchoSender::~IcmpEchoSender() {
  if (fd_ >= 0) ::close(fd_);
}

bool IcmpEchoSender::OpenDatagram() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return false;
  // This socket kind delivers no IP header, so the answer's TTL has to be requested as a control
  // message. Should that fail, the reply's TTL is reported as 0.
  int on = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
  // ICMP errors about our requests (unreachable, TTL expired) arrive on the
  // socket's error queue.
  ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  fd_ = fd;
  method_ = EchoMethod::kDatagram;
  ready_ = true;
  return true;
}

bool IcmpEchoSender::OpenRaw() {
  // No options are needed here: answers arrive with their IP header, and ICMP errors come as
  // ordinary packets.
  int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return false;
  fd_ = fd;
  method_ = EchoMethod::kRaw;
  ready_ = true;
  return true;
}

bool IcmpEchoSender::Echo(uint32_t address, uint8_t ttl, int timeout_ms, EchoReply* reply) {
  EchoReply local;
  EchoReply& r = reply ? *reply : local;
  // Cleared first, so nothing from an earlier call survives in a record the caller uses again.
  r = EchoReply{};
  if (!ready_) {
    r.status = IP_GENERAL_FAILURE;
    return false;
  }
  if (method_ == EchoMethod::kPingProgram) return EchoByProgram(address, ttl, timeout_ms, &r);
  return EchoBySocket(address, ttl, timeout_ms, &r);
}

bool IcmpEchoSender::EchoBySocket(uint32_t address, uint8_t ttl, int timeout_ms, EchoReply* r) {
  const bool raw = method_ == EchoMethod::kRaw;
  // Answers and errors left over from an earlier request that timed out.
  uint8_t drain[1500];
  while (::recv(fd_, drain, sizeof drain, MSG_DONTWAIT) >= 0) {
  }
  // The error queue is separate from the normal one and needs its own draining.
  if (!raw) {
    while (::recv(fd_, drain, sizeof drain, MSG_DONTWAIT | MSG_ERRQUEUE) >= 0) {
    }
  }
  int ttl_value = ttl;
  ::setsockopt(fd_, IPPROTO_IP, IP_TTL, &ttl_value, sizeof ttl_value);

  // A fresh number for each request lets the loop below drop late answers to earlier ones.
  const uint16_t seq = ++sequence_;
  uint8_t request[8] = {kEchoRequest, 0, 0, 0,
                        static_cast<uint8_t>(identifier_ >> 8), static_cast<uint8_t>(identifier_),
                        static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)};
  // Computed while bytes 2 and 3 are still zero. With identifier 0x1234 and sequence 1 the words
  // 0x0800, 0, 0x1234 and 1 add up to 0x1A35, so the checksum is 0xE5CA.
  uint16_t sum = InternetChecksum(request, sizeof request);
  request[2] = static_cast<uint8_t>(sum >> 8);
  request[3] = static_cast<uint8_t>(sum);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  const auto started = std::chrono::steady_clock::now();
  // Counted before sending, so a request that fails to leave is included.
  ++requests_sent_;
  if (::sendto(fd_, request, sizeof request, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
    r->status = LocalSendErrorToStatus(errno);
    return false;
  }
  // A fixed end time keeps unrelated packets from stretching the wait. With a timeout of 0 the
  // request is sent, but no answer is looked for.
  const auto deadline = started + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    // A signal only interrupts the wait; the time left is worked out again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;

    uint8_t packet[1500];
    sockaddr_in from{};
    // Aligned because the CMSG macros read the headers in place.
    alignas(cmsghdr) char control[512];
    iovec iov{packet, sizeof packet};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const uint32_t elapsed = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());

    // poll() reports POLLERR without being asked for it. The queue is read before normal data, and
    // an error about another request leaves the wait running.
    if (!raw && (p.revents & POLLERR)) {
      ssize_t got = ::recvmsg(fd_, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
      if (got < 0) continue;
      // The queued copy is our own request; it tells which one failed.
      if (got < 8 || Read16(packet + 6) != seq) continue;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
        const auto* ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
        // For an ICMP origin the offender is the node that sent the error, often a router on the
        // way and not the target. Other origins carry a local errno.
        if (ee->ee_origin == SO_EE_ORIGIN_ICMP) {
          r->status = IcmpErrorToIpStatus(ee->ee_type, ee->ee_code);
          const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(ee));
          if (offender->sin_family == AF_INET) r->address = offender->sin_addr.s_addr;
        } else {
          r->status = LocalSendErrorToStatus(static_cast<int>(ee->ee_errno));
        }
        r->round_trip_ms = elapsed;
        return false;
      }
      continue;
    }

    ssize_t got = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
    if (got < 0) continue;
    const uint8_t* icmp = packet;
    size_t icmp_size = static_cast<size_t>(got);
    int reply_ttl = -1;
    if (raw) {
      if (icmp_size < 20) continue;
      // The low four bits count 4-byte words: a first byte of 0x45 gives 5 * 4 = 20 bytes, 0x46
      // gives 24 with options. The next check keeps the 8-byte ICMP header inside the packet.
      size_t ihl = static_cast<size_t>(packet[0] & 0x0F) * 4;
      if (ihl < 20 || icmp_size < ihl + 8) continue;
      reply_ttl = packet[8];
      icmp = packet + ihl;
      icmp_size -= ihl;
    } else {
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
          int v = 0;
          std::memcpy(&v, CMSG_DATA(c), sizeof v);
          reply_ttl = v;
        }
      }
      if (icmp_size < 8) continue;
    }
    const uint8_t type = icmp[0];
    if (type == kEchoReply) {
      // The datagram socket gets only its own answers (the kernel sets and
      // checks the identifier); the raw one sees every echo reply.
      if (raw && Read16(icmp + 4) != identifier_) continue;
      if (Read16(icmp + 6) != seq) continue;
      r->status = IP_SUCCESS;
      r->address = from.sin_addr.s_addr;
      r->round_trip_ms = elapsed;
      // -1 means that no TTL came with the answer; it is reported as 0.
      r->ttl = static_cast<uint8_t>(reply_ttl < 0 ? 0 : reply_ttl);
      return true;
    }
    // Only the raw socket takes errors from here; the datagram socket has had them from its error
    // queue.
    if (raw && (type == kDestUnreachable || type == kSourceQuench || type == kTimeExceeded ||
                type == kParameterProblem)) {
      // The error quotes our request: its IP header and the first 8 bytes.
      const uint8_t* inner = icmp + 8;
      // Cannot wrap below zero, since at least 8 ICMP bytes were checked above.
      size_t inner_size = icmp_size - 8;
      if (inner_size < 20) continue;
      size_t inner_ihl = static_cast<size_t>(inner[0] & 0x0F) * 4;
      if (inner_ihl < 20 || inner_size < inner_ihl + 8 || inner[9] != IPPROTO_ICMP) continue;
      const uint8_t* quoted = inner + inner_ihl;
      // A raw socket also sees errors about other programs' packets, so the quoted type,
      // identifier and sequence must all be ours.
      if (quoted[0] != kEchoRequest || Read16(quoted + 4) != identifier_ || Read16(quoted + 6) != seq) continue;
      r->status = IcmpErrorToIpStatus(type, icmp[1]);
      r->address = from.sin_addr.s_addr;
      r->round_trip_ms = elapsed;
      r->ttl = static_cast<uint8_t>(reply_ttl < 0 ? 0 : reply_ttl);
      return false;
    }
  }
  r->status = IP_REQ_TIMED_OUT;
  return false;
}

bool IcmpEchoSender::EchoByProgram(uint32_t address, uint8_t ttl, int timeout_ms, EchoReply* r) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  // ping waits whole seconds at least; a shorter wish is rounded up.
  const int seconds = std::max(1, (timeout_ms + 999) / 1000);
  // The answer line ("64 bytes from ...: icmp_seq=1 ttl=64 time=0.05 ms")
  // fills the reply record.
  const std::vector<std::string> argv = {"ping", "-n", "-c", "1", "-W", std::to_string(seconds),
                                         "-t", std::to_string(ttl == 0 ? 1 : ttl), text};
  std::string output;
  int code = -1;
  ++requests_sent_;
  // The number passed is ping's own wait plus 5000 ms: a timeout of 1500 gives 2 seconds and so
  // 7000.
  int rc = RunAndCapture(argv, seconds * 1000 + 5000, &output, &code);
  if (rc != 0) {
    r->status = IP_GENERAL_FAILURE;
    return false;
  }
  *r = ParsePingProgramOutput(output, code);
  // Exit code 0 without a readable answer line still counts as success; the address asked for then
  // fills the gap.
  if (r->status == IP_SUCCESS && r->address == 0) r->address = address;
  return r->status == IP_SUCCESS;
}

}  // namespace sys
