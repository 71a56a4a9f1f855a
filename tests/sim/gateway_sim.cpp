#include "sim/gateway_sim.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace sim {

GatewaySim::GatewaySim(uint16_t port, bool any_address) : server_(SOCK_STREAM, port, any_address, true) {
  if (server_.ok()) server_.Start([this] { Serve(); });
}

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
  if (fault_ != Fault::kByteByByte) return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  for (char c : bytes) {
    if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1 || !server_.Pause(2)) return false;
  }
  return true;
}

std::string GatewaySim::ReplyTo(const std::string& command, bool& close) {
  std::lock_guard lock(mutex_);
  commands_.push_back(command);
  if (command == "GETVER") return std::to_string(version_code_) + " " + version_;
  if (command == "GETDL") return std::to_string(port_list_code_) + " " + port_list_;
  if (command == "QUIT") {
    close = true;
    return "221 bye";
  }
  return "501 unknown command";
}

void GatewaySim::ServeConnection(int fd) {
  if (fault_ == Fault::kNoGreeting) return;
  if (!SendLine(fd, "220 RUF47GW")) return;
  std::string pending;
  char buffer[256];
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {server_.wake_fd(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
      const std::string command = pending.substr(0, end);
      pending.erase(0, end + 2);
      bool close = false;
      const std::string reply = ReplyTo(command, close);
      if (fault_ == Fault::kSilent) continue;
      if (!SendLine(fd, reply) || close) return;
    }
  }
}

}  // namespace sim
