#pragma once
// A loopback TCP port served one connection at a time, as the simulators
// behind a TCP serial converter serve it: every chunk received goes, with
// the bytes of the connection not yet used, to the simulator's handler,
// which answers on the connection itself. Stop (also in the destructor)
// wakes the serving thread, waits for it and closes the sockets; the owner
// stops it before the state the handler uses goes away.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace sim {

class SimTcpListener {
 public:
  // pending: the connection's bytes received and not yet taken (the new
  // chunk appended); the handler removes what it takes. false closes the
  // connection.
  using Handler = std::function<bool(int fd, std::vector<uint8_t>& pending)>;

  SimTcpListener() = default;
  ~SimTcpListener() { Stop(); }
  SimTcpListener(const SimTcpListener&) = delete;
  SimTcpListener& operator=(const SimTcpListener&) = delete;

  // Listens on 127.0.0.1:port (0: a free port) and serves on its own
  // thread; false when the port cannot be had.
  bool Listen(uint16_t port, Handler handler);
  void Stop();

  uint16_t Port() const { return port_; }
  size_t Accepts() const { return accepts_.load(); }
  size_t OpenConnections() const { return open_.load(); }

 private:
  void Serve();
  void ServeConnection(int fd);

  Handler handler_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<size_t> accepts_{0};
  std::atomic<size_t> open_{0};
  std::thread thread_;
};

// Writes all of bytes to the socket: false when the peer is gone.
bool SimWriteAll(int fd, const std::vector<uint8_t>& bytes);

}  // namespace sim
