#pragma once
// The central dispatch server as the talk-unit tool meets it: a TCP server
// (port 3600 by default) that greets each connection with a login
// challenge, checks the reply (MD5 of the challenge's first 32 characters
// and the password, lower-case hex) and answers "200 OK" or "500 Denied",
// then takes the client's lines (TRAIN, 55x, 20x/40x answers, "555 TST",
// which it answers with "255") and sends the lines a test hands it. Its UDP
// side (port 3601) takes the talk audio packets and sends numbered packets
// to the last sender on demand.
// Faults: silent (no challenge), short (a 31-character challenge), garbled
// (a login answer "200 ok"), flood (3000 bytes in place of the challenge).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_server_socket.h"

namespace sim {

class CdpServerSim {
 public:
  enum class Fault { kNone, kSilent, kShortChallenge, kGarbledLogin, kFlood };

  // Ports 0: free ones (see TcpPort, UdpPort).
  CdpServerSim(uint16_t tcp_port = 0, uint16_t udp_port = 0, bool any_address = false);
  ~CdpServerSim();

  bool ok() const { return tcp_.ok() && udp_.ok(); }
  uint16_t TcpPort() const { return tcp_.Port(); }
  uint16_t UdpPort() const { return udp_.Port(); }

  void SetFault(Fault fault) { fault_ = fault; }
  void SetPassword(const std::string& password);
  void SetChallenge(const std::string& challenge);
  // Answer "255" to every "555 TST" (default on).
  void SetAnswerKeepAlive(bool on) { answer_keep_alive_ = on; }
  // Confirm "550 LOC", "551 ALR" and "552 INF" with 250, 251 and 252
  // (default off: the tests send their own confirmations).
  void SetConfirm(bool on) { confirm_ = on; }

  // Connections accepted so far.
  int Connections() const { return connections_.load(); }
  // Lines received on the current connection, in order (CR LF removed),
  // the login reply included.
  std::vector<std::string> Lines();
  bool WaitForLine(const std::string& line, int ms);
  // Sends raw text to the current connection.
  bool Send(const std::string& text);
  // Closes the current connection.
  void Drop();

  // UDP: datagrams received, and a datagram with a 16-bit number in front
  // of the payload to the last sender.
  std::vector<std::vector<uint8_t>> Datagrams();
  bool WaitForDatagrams(size_t n, int ms);
  bool SendPacket(uint16_t number, const std::vector<uint8_t>& payload);

 private:
  void Serve();
  void ServeConnection(int fd);

  SimServerSocket tcp_;
  SimServerSocket udp_;
  std::atomic<Fault> fault_{Fault::kNone};
  std::atomic<bool> answer_keep_alive_{true};
  std::atomic<bool> confirm_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string password_ = "qzv";
  std::string challenge_ = "0123456789abcdefABCDEF9876543210-tail-40";
  std::vector<std::string> lines_;
  int fd_ = -1;
  std::vector<std::vector<uint8_t>> datagrams_;
  sockaddr_in last_sender_{};
  bool have_sender_ = false;
};

}  // namespace sim
