/*
 * Plays a line-based TCP server with an MD5 login, and a UDP side that records datagrams, while a
 * test drives both from outside. Serve takes one client at a time and hands it to ServeConnection,
 * which sends the challenge, judges the first line as the login reply and answers later ones.
 * Lines, datagrams, the last sender and the current descriptor are shared under mutex_, and
 * changed_ wakes the waiting methods when something arrives.
 */
#include "sim/cdp_server_sim.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "foundation/md5.h"

namespace sim {

namespace {

std::string Md5Hex(const std::string& text) {
  uint8_t digest[16];
  ComputeMD5(digest, text.data(), static_cast<int64_t>(text.size()));
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

// One send call, where a partial write counts as failure. MSG_NOSIGNAL keeps a client that has
// gone from raising SIGPIPE and ending the process.
bool SendAll(int fd, const std::string& text) {
  return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

}  // namespace

CdpServerSim::CdpServerSim(uint16_t tcp_port, uint16_t udp_port, bool any_address)
    : tcp_(SOCK_STREAM, tcp_port, any_address, true), udp_(SOCK_DGRAM, udp_port, any_address) {
  // Started in the body because mutex_ and the other members these callbacks use are declared
  // after the sockets and exist only by now.
  if (tcp_.ok()) tcp_.Start([this] { Serve(); });
  if (udp_.ok())
    udp_.Start([this] {
      udp_.ServeDatagrams([this](std::vector<uint8_t>& datagram, const sockaddr_in& from) {
        std::lock_guard lock(mutex_);
        datagrams_.push_back(datagram);
        last_sender_ = from;
        have_sender_ = true;
        changed_.notify_all();
      });
    });
}

// Both sides must stop first: the members their callbacks use are destroyed before the sockets.
CdpServerSim::~CdpServerSim() {
  tcp_.Stop();
  udp_.Stop();
}

void CdpServerSim::SetPassword(const std::string& password) {
  std::lock_guard lock(mutex_);
  password_ = password;
}

void CdpServerSim::SetChallenge(const std::string& challenge) {
  std::lock_guard lock(mutex_);
  challenge_ = challenge;
}

std::vector<std::string> CdpServerSim::Lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool CdpServerSim::WaitForLine(const std::string& line, int ms) {
  std::unique_lock lock(mutex_);
  // The lines already received are looked at first, so one that came before the call counts at
  // once.
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    for (const auto& l : lines_)
      if (l == line) return true;
    return false;
  });
}

bool CdpServerSim::Send(const std::string& text) {
  std::lock_guard lock(mutex_);
  // Sent under the lock, so Serve cannot reset and close the descriptor midway.
  return fd_ >= 0 && SendAll(fd_, text);
}

void CdpServerSim::Drop() {
  std::lock_guard lock(mutex_);
  // Only shut down, not closed: recv in ServeConnection then returns, and Serve does the one
  // close.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

std::vector<std::vector<uint8_t>> CdpServerSim::Datagrams() {
  std::lock_guard lock(mutex_);
  return datagrams_;
}

bool CdpServerSim::WaitForDatagrams(size_t n, int ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return datagrams_.size() >= n; });
}

bool CdpServerSim::SendPacket(uint16_t number, const std::vector<uint8_t>& payload) {
  sockaddr_in to{};
  {
    std::lock_guard lock(mutex_);
    if (!have_sender_) return false;
    to = last_sender_;
  }
  // The number goes low byte first: 0x0102 is sent as 02 01.
  std::vector<uint8_t> datagram{static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8)};
  datagram.insert(datagram.end(), payload.begin(), payload.end());
  return udp_.SendTo(datagram.data(), datagram.size(), to);
}

void CdpServerSim::Serve() {
  while (tcp_.WaitReadable()) {
    const int fd = ::accept(tcp_.fd(), nullptr, nullptr);
    if (fd < 0) continue;
    {
      std::lock_guard lock(mutex_);
      lines_.clear();
      fd_ = fd;
    }
    ++connections_;
    changed_.notify_all();
    ServeConnection(fd);
    {
      std::lock_guard lock(mutex_);
      // Reset before the close, so that Send and Drop never use a descriptor number the system may
      // have given out again.
      fd_ = -1;
    }
    ::close(fd);
  }
}

void CdpServerSim::ServeConnection(int fd) {
  std::string challenge, password;
  {
    // Copied once, so a new password or challenge takes effect from the next connection.
    std::lock_guard lock(mutex_);
    challenge = challenge_;
    password = password_;
  }
  switch (fault_.load()) {
    case Fault::kSilent: break;
    case Fault::kShortChallenge: SendAll(fd, challenge.substr(0, 31)); break;
    case Fault::kFlood: SendAll(fd, std::string(3000, 'Z')); break;
    default: SendAll(fd, challenge); break;
  }
  bool logged_in = false;
  std::string pending;
  char buffer[4096];
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {tcp_.wake_fd(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 || (p[1].revents & POLLIN)) return;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    pending.append(buffer, static_cast<size_t>(n));
    // A read may hold several lines or part of one: "555 TST\r\n55" gives one line and leaves "55"
    // for the next read.
    for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 2);
      {
        std::lock_guard lock(mutex_);
        // A long run keeps the latest lines only.
        if (lines_.size() >= 1000) lines_.erase(lines_.begin(), lines_.begin() + 500);
        lines_.push_back(line);
      }
      changed_.notify_all();
      // Whatever comes first is taken as the login reply; a denied client stays connected and its
      // later lines are still handled.
      if (!logged_in) {
        logged_in = true;
        const bool right = challenge.size() >= 32 && line == Md5Hex(challenge.substr(0, 32) + password);
        if (fault_ == Fault::kGarbledLogin) SendAll(fd, "200 ok\r\n");
        else SendAll(fd, right ? "200 OK\r\n" : "500 Denied\r\n");
      } else if (line == "555 TST" && answer_keep_alive_) {
        SendAll(fd, "255 OK\r\n");
      } else if (confirm_ && line.size() >= 7 && line.compare(0, 2, "55") == 0 && line[2] >= '0' && line[2] <= '2') {
        // The third digit is carried over: "551 ALR" is confirmed with "251 OK".
        SendAll(fd, std::string("25") + line[2] + " OK\r\n");
      }
    }
  }
}

}  // namespace sim
