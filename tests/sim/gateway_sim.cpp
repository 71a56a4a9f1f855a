/*
 * Serves a line-based command port, one client at a time. Serve accepts a connection,
 * ServeConnection greets it and cuts the received bytes into CR LF lines, ReplyTo turns each line
 * into a reply and SendLine writes it in the form the fault asks for. The setters may run on
 * another thread meanwhile: texts, codes and the command log are guarded by mutex_, while the
 * fault is atomic and read afresh for each reply, so it can change within a connection.
 */
#include "sim/gateway_sim.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sim {

GatewaySim::GatewaySim(uint16_t port, bool any_address) : server_(SOCK_STREAM, port, any_address, true) {
  if (server_.ok()) server_.Start([this] { Serve(); });
}

// Serving must end before members go: server_ is declared first and so destroyed last, after the
// mutex and strings that Serve uses.
GatewaySim::~GatewaySim() { server_.Stop(); }

void GatewaySim::SetVersion(const std::string& text, int code) {
  std::lock_guard lock(mutex_);
  version_ = text;
  version_code_ = code;
}

void GatewaySim::SetPortList(const std::string& text, int code) {
  std::lock_guard lock(mutex_);
  port_list_ = text;
  port_list_code_ = code;
}

void GatewaySim::SetGreeting(const std::string& line) {
  std::lock_guard lock(mutex_);
  greeting_ = line;
}

void GatewaySim::SetSdp(const std::string& text, int code) {
  std::lock_guard lock(mutex_);
  sdp_ = text;
  sdp_code_ = code;
}

void GatewaySim::SetGetAd(int code, uint32_t level) {
  std::lock_guard lock(mutex_);
  getad_code_ = code;
  level_ = level;
}

int GatewaySim::RayState() {
  std::lock_guard lock(mutex_);
  return ray_state_;
}

std::vector<std::string> GatewaySim::Commands() {
  std::lock_guard lock(mutex_);
  return commands_;
}

void GatewaySim::Serve() {
  while (server_.WaitReadable()) {
    const int fd = ::accept(server_.fd(), nullptr, nullptr);
    if (fd < 0) continue;
    ServeConnection(fd);
    ::close(fd);
  }
}

bool GatewaySim::SendLine(int fd, const std::string& line) {
  const std::string bytes = line + "\r\n";
  if (fault_ == Fault::kThreeSegments) {
    // Three pieces with pauses between them: the reader must wait for the CR LF.
    const size_t third = std::max<size_t>(bytes.size() / 3, 1);
    for (size_t at = 0; at < bytes.size(); at += third) {
      const size_t n = std::min(third, bytes.size() - at);
      if (::send(fd, bytes.data() + at, n, MSG_NOSIGNAL) != ssize_t(n)) return false;
      // No pause follows the last piece. "221 bye" with its CR LF is 9 bytes and leaves as 3, 3
      // and 3.
      if (at + n < bytes.size() && !server_.Pause(30)) return false;
    }
    return true;
  }
  if (fault_ != Fault::kByteByByte) return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  for (char c : bytes) {
    if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1 || !server_.Pause(2)) return false;
  }
  return true;
}

// Logs the command before looking at it, so unknown and unanswered ones appear in Commands() too.
// The lock covers only the making of the reply; SendLine runs after its release, so its pauses
// don't hold up the setters.
std::string GatewaySim::ReplyTo(const std::string& command, bool& close) {
  std::lock_guard lock(mutex_);
  commands_.push_back(command);
  if (command == "GETVER") return std::to_string(version_code_) + " " + version_;
  if (command == "GETDL") return std::to_string(port_list_code_) + " " + port_list_;
  if (command == "GETSDP") return std::to_string(sdp_code_) + " " + sdp_;
  if (command.rfind("SETSDP ", 0) == 0) {
    sdp_ = command.substr(7);
    return "200 OK";
  }
  // One state serves all rays, as the ray number is not looked at. After "SETATX 3", "GETAD 7"
  // answers 241 unless SetGetAd chose a code.
  if (command.rfind("GETAD ", 0) == 0)
    return std::to_string(getad_code_ ? getad_code_ : 240 + ray_state_) + " " + std::to_string(level_);
  if (command.rfind("SETATX ", 0) == 0 || command.rfind("SETARX ", 0) == 0) {
    // Index 4 is the letter in which "SETATX" and "SETARX" differ.
    ray_state_ = command[4] == 'T' ? 1 : 2;
    return "200 OK";
  }
  if (command == "QUIT") {
    close = true;
    return "221 bye";
  }
  return "501 unknown command";
}

void GatewaySim::ServeConnection(int fd) {
  if (fault_ == Fault::kNoGreeting) return;
  std::string greeting;
  {
    std::lock_guard lock(mutex_);
    greeting = greeting_;
  }
  if (!SendLine(fd, greeting)) return;
  std::string pending;
  char buffer[256];
  for (;;) {
    // The wait has no timeout; the wake descriptor is what lets Stop() end it while a client stays
    // connected but idle.
    pollfd p[2] = {{fd, POLLIN, 0}, {server_.wake_fd(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    pending.append(buffer, static_cast<size_t>(got));
    // One read may bring several commands or only part of one; an unfinished tail stays in pending
    // for the next read.
    for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
      const std::string command = pending.substr(0, end);
      pending.erase(0, end + 2);
      bool close = false;
      const std::string reply = ReplyTo(command, close);
      // Skips the close check as well, so a silent gateway keeps the connection open even after
      // "QUIT".
      if (fault_ == Fault::kSilent) continue;
      if (!SendLine(fd, reply) || close) return;
    }
  }
}

}  // namespace sim
