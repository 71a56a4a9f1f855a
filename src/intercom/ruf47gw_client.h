#pragma once
// The client of the voice gateway's command port (TCP 4000): the gateway
// joins the dispatcher's telephony to the intercom units on the rays of FNV
// controllers. The client reads its version, reads and sets the automatic
// direction switching (threshold, signal and silence intervals), polls one
// ray's state and sound level and switches the talk direction by hand.
//
// Replies are one line "ccc text" ended by CR LF (the kit's
// gateway::ParseReply). Errors are kept, never thrown:
//   0 none, 20 an unexpected failure inside an exchange, 65 not connected /
//   connect failed / command not sent / greeting not "220", 66 no reply in
//   time, an empty read or an unexpected code, 73 "GETAD" unknown (501).

#include <cstdint>
#include <string>

#include "foundation/tcp_client.h"

namespace intercom {

inline constexpr uint16_t kVoiceGatewayPort = 4000;

enum GatewayError : int32_t {
  kGatewayOk = 0,
  kGatewayInternal = 20,
  kGatewayNotConnected = 65,
  kGatewayNoReply = 66,
  kGatewayNoGetAd = 73,
};

// Ray states from "GETAD".
enum RayState : uint8_t { kRayWaiting = 0, kRaySending = 1, kRayReceiving = 2, kRayUnknown = 3 };
std::string RayStateText(uint8_t state);

// The text of a reply code: 0 "ОК", 501, 502, 510, 511 their texts, else
// "ошибка " and the code.
std::string GatewayReplyText(int32_t code);

struct GatewaySdp {
  int32_t Threshold = 0;
  int32_t SignalMs = 0;
  int32_t SilenceMs = 0;
};
// The three numbers of a "GETSDP" reply text: the first at the start, the
// next after each blank; a missing one reads as 0.
GatewaySdp ParseSdpText(const std::string& text);

class TRuf47gwClient {
 public:
  // `port` other than 4000 only for tests.
  TRuf47gwClient(const std::string& host, uint32_t ray, uint16_t port = kVoiceGatewayPort);
  ~TRuf47gwClient();
  TRuf47gwClient(const TRuf47gwClient&) = delete;
  TRuf47gwClient& operator=(const TRuf47gwClient&) = delete;

  bool Transact(const std::string& command, std::string* code_text, std::string* reply_text);
  bool Connect();
  bool Open();
  void Close();
  bool GetSdp(GatewaySdp& sdp);
  bool SetSdp(const GatewaySdp& sdp);
  bool GetAd(uint8_t& state, uint32_t& level);
  bool SetDirection(bool transmit);
  std::string ConnectionText() const;

  bool IsOpen() const { return open_; }
  const std::string& Version() const { return version_; }
  uint8_t State() const { return state_; }
  int32_t LastError() const { return last_error_; }
  int32_t LastReplyCode() const { return last_reply_; }
  const std::string& Host() const { return host_; }
  uint32_t Ray() const { return ray_; }

  // Each wait of an exchange; the program's TCP time-out unless set.
  void SetTimeoutMs(uint32_t ms) { timeout_ms_ = ms; }

 private:
  bool Expect(const std::string& command, int32_t code, std::string* text);

  TTCPClient tcp_{false};
  std::string host_;
  uint32_t ray_ = 0;
  uint16_t port_ = kVoiceGatewayPort;
  bool open_ = false;
  std::string version_;
  uint8_t state_ = kRayUnknown;
  int32_t last_error_ = kGatewayOk;
  int32_t last_reply_ = 0;
  uint32_t timeout_ms_ = 0;
};

}  // namespace intercom
