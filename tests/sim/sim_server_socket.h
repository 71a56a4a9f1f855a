#pragma once
// The socket side shared by the network simulators: a socket bound to
// 127.0.0.1 (or every interface), a wake pipe and the one thread that serves
// it. The owner starts the thread with its own loop and stops it first thing
// in its destructor, before the state the loop uses goes away.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace sim {

class SimServerSocket {
 public:
  // type: SOCK_DGRAM or SOCK_STREAM (a stream socket listens, backlog 1).
  // Port 0 binds a free port; Port() tells which. ok() is false when the
  // socket could not be set up.
  SimServerSocket(int type, uint16_t port, bool any_address, bool reuse_address = false);
  // Bound to one IPv4 address (a loopback address other than 127.0.0.1
  // lets a test take a fixed port that another test program may hold on
  // 127.0.0.1). ok() is false for a text that is no address.
  SimServerSocket(int type, const char* address, uint16_t port);
  ~SimServerSocket();
  SimServerSocket(const SimServerSocket&) = delete;
  SimServerSocket& operator=(const SimServerSocket&) = delete;

  bool ok() const { return fd_ >= 0; }
  uint16_t Port() const { return port_; }
  int fd() const { return fd_; }
  // Readable once Stop has been asked.
  int wake_fd() const { return wake_[0]; }

  // Runs loop on the serving thread (only when ok()).
  void Start(std::function<void()> loop);
  // Wakes the serving thread and waits for it to end.
  void Stop();

  // Waits until the socket is readable: true; false once Stop has been asked
  // or the wait failed (the loop should end).
  bool WaitReadable();
  // Waits ms milliseconds: false when Stop was asked meanwhile.
  bool Pause(uint32_t ms);

  // Receives datagrams until Stop, handing each (empty ones too) with its
  // sender to handler.
  void ServeDatagrams(const std::function<void(std::vector<uint8_t>& datagram, const sockaddr_in& from)>& handler);
  // Sends one datagram; true when all of it went.
  bool SendTo(const uint8_t* data, size_t size, const sockaddr_in& to);

 private:
  void Bind(int type, uint32_t address, uint16_t port, bool reuse_address);
  int fd_ = -1;
  uint16_t port_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace sim
