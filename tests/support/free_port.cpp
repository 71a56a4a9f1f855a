#include "support/free_port.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/event_pump.h"

namespace testsupport {

namespace {

// A port the system gives for 127.0.0.1 (bound, read, let go), or 0.
uint16_t PickLoopbackPort(PortKind kind) {
  const int fd = ::socket(AF_INET, (kind == PortKind::kUdp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// The inodes of the listening TCP (bound UDP) sockets on `port` seen from
// the process's network namespace (/proc/<pid>/net/tcp, tcp6, udp, udp6).
std::set<std::string> ListeningInodes(pid_t pid, uint16_t port, PortKind kind) {
  std::set<std::string> inodes;
  const bool udp = kind == PortKind::kUdp;
  const char* listening = udp ? "07" : "0A";
  // Two named arrays, not two braced lists behind a ?: (the lists' arrays
  // would end with the loop's first line and the loop read freed stack).
  static constexpr std::array<const char*, 2> kUdpTables{"udp", "udp6"};
  static constexpr std::array<const char*, 2> kTcpTables{"tcp", "tcp6"};
  for (const char* table : udp ? kUdpTables : kTcpTables) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
        continue;
      const auto colon = local.rfind(':');
      if (colon == std::string::npos || state != listening) continue;
      if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) inodes.insert(inode);
    }
  }
  return inodes;
}

// True when one of the process's open files is a socket listening on `port`.
bool ProcessListensOn(pid_t pid, uint16_t port, PortKind kind) {
  const std::set<std::string> inodes = ListeningInodes(pid, port, kind);
  if (inodes.empty()) return false;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fds.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    char target[128];
    const ssize_t n = ::readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string link(target, static_cast<size_t>(n));
    if (link.rfind("socket:[", 0) == 0 && inodes.count(link.substr(8, link.size() - 9)) != 0) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

uint16_t StartOnFreePort(const std::function<PeerStart(uint16_t port)>& start, int attempts, PortKind kind) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const uint16_t port = PickLoopbackPort(kind);
    if (port == 0) continue;
    switch (start(port)) {
      case PeerStart::kUp:
        return port;
      case PeerStart::kFailed:
        return 0;
      case PeerStart::kPortTaken:
        break;
    }
  }
  return 0;
}

bool WaitUntilProgramListens(pid_t pid, uint16_t port, int* exit_code, PortKind kind) {
  if (pid <= 0) return false;
  bool listens = false;
  WaitUntil([&] {
    if (ProcessListensOn(pid, port, kind)) {
      listens = true;
      return true;
    }
    // Looked at, not reaped (WNOWAIT).
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      if (exit_code != nullptr) *exit_code = info.si_code == CLD_EXITED ? info.si_status : -1;
      return true;
    }
    return false;
  });
  return listens;
}

}  // namespace testsupport
