#pragma once
// The RUF47GW gateway's command port: a TCP server on 127.0.0.1 that greets
// each connection with "220", answers "GETVER" with its version and "GETDL"
// with its port list (both code 200), "QUIT" with "221" before closing, and
// any other command with "501". As the voice gateway it also keeps the
// automatic direction switching ("GETSDP", "SETSDP t s q": code 200) and a
// ray's state and level ("GETAD ray": 240 + state and the level,
// "SETATX ray" / "SETARX ray": 200, the state becomes 1 / 2).
// Faults: no greeting (the connection is closed at once), silence after the
// greeting, each reply sent byte by byte, each reply in three TCP segments,
// another greeting, and chosen reply codes and texts for "GETVER", "GETDL",
// "GETSDP" and "GETAD".

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_server_socket.h"

namespace sim {

class GatewaySim {
 public:
  enum class Fault { kNone, kNoGreeting, kSilent, kByteByByte, kThreeSegments };

  explicit GatewaySim(uint16_t port = 0, bool any_address = false);
  ~GatewaySim();

  bool ok() const { return server_.ok(); }
  uint16_t Port() const { return server_.Port(); }

  void SetFault(Fault fault) { fault_ = fault; }
  void SetVersion(const std::string& text, int code = 200);
  void SetPortList(const std::string& text, int code = 200);
  void SetGreeting(const std::string& line);
  // The "GETSDP" reply text and code (default "50 100 500", 200).
  void SetSdp(const std::string& text, int code = 200);
  // The "GETAD" reply: code (default 240 + the ray's state; 0 keeps that)
  // and the level.
  void SetGetAd(int code, uint32_t level);
  int RayState();
  // Commands received so far, in order.
  std::vector<std::string> Commands();

 private:
  void Serve();
  void ServeConnection(int fd);
  bool SendLine(int fd, const std::string& line);
  std::string ReplyTo(const std::string& command, bool& close);

  SimServerSocket server_;
  std::atomic<Fault> fault_{Fault::kNone};
  std::mutex mutex_;
  std::string version_ = "1.3.0";
  int version_code_ = 200;
  std::string port_list_ = "1 2 5";
  int port_list_code_ = 200;
  std::vector<std::string> commands_;
  std::string greeting_ = "220 RUF47GW";
  std::string sdp_ = "50 100 500";
  int sdp_code_ = 200;
  int getad_code_ = 0;
  uint32_t level_ = 0;
  int ray_state_ = 0;
};

}  // namespace sim
