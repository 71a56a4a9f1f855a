#pragma once
// The client of a distant radio packet server: one thread per server entry
// connects, answers the login, turns each "TDVE=" line into a received
// packet from source 254 in the workbench's ring, hands the server's
// notices on, sends the workbench's blocks, and connects again after a
// lost connection.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/socket_util.h"
#include "radio/received_packet.h"

class TTCPClient;

namespace radio_server {

// The connection entry of one server, 194 bytes as the receiver list keeps
// it.
struct RADIOCLIENT_ENTRY {
  uint16_t Port = 3600;
  char Name[64] = {};
  char Host[64] = {};
  char Login[32] = {};
  char Password[32] = {};
};
static_assert(sizeof(RADIOCLIENT_ENTRY) == 194);

std::string RadioServerEntryName(const RADIOCLIENT_ENTRY& entry);
std::string RadioServerEntryHost(const RADIOCLIENT_ENTRY& entry);
std::string RadioServerEntryLogin(const RADIOCLIENT_ENTRY& entry);
std::string RadioServerEntryPassword(const RADIOCLIENT_ENTRY& entry);
// Fills an entry (texts cut to their fields).
RADIOCLIENT_ENTRY MakeRadioClientEntry(uint16_t port, const std::string& name, const std::string& host,
                                       const std::string& login, const std::string& password);

// The packet of a "PACKET=" hex text: pairs of hex digits (a last single
// digit dropped); nothing for any other character, no byte or more than
// 128 bytes.
std::optional<std::vector<uint8_t>> ServerHexPacket(std::string_view hex);

// One line from the server: the received packet it carries (a "TDVE=" line
// with ",RSSI=" and ",PACKET=" and at least one byte), reception info
// naming the server entry; nothing for any other line.
std::optional<BUFFER_PACKET> ParseServerPacketLine(std::string_view line, const std::string& entry_name,
                                                   bool full_access);
// The text of a "LOG=" line (any letter case); nothing for other lines or
// an empty text.
std::optional<std::string> ParseServerNoticeLine(std::string_view line);

class TRadioClientThread {
 public:
  enum State : int32_t {
    kNotStarted = 0,
    kStartFailed = 1,
    kConnecting = 2,
    kConnected = 3,
    kLoginRefused = 4,
    kBroken = 5,
    kStopped = 6
  };

  // `ring` may be null; the hooks stand for the owner window's messages
  // (a packet waits in the ring; a server notice) and may be empty. They
  // are called on the client's thread.
  TRadioClientThread(const RADIOCLIENT_ENTRY& entry, RECEIVED_PACKETS* ring, std::function<void()> new_packet,
                     std::function<void(const std::string&)> notice);
  ~TRadioClientThread();
  TRadioClientThread(const TRadioClientThread&) = delete;
  TRadioClientThread& operator=(const TRadioClientThread&) = delete;

  void Start();
  // Asks the thread to end and waits for it.
  void Stop();
  // One block to send: false while not connected, above 512 bytes, or when
  // the slot stays full for 100 ms.
  bool QueueSend(const void* bytes, int length);
  // A text (UTF-8), sent in the protocol's code page 1251.
  bool QueueSend(std::string_view text);
  // 'N' (log on) or 'F' (log off); the log flag then tells what was asked
  // for last.
  bool SendLogCommand(bool on);
  bool log_on() const { return log_on_; }
  // Packets pushed into the ring.
  uint32_t packets() const { return packets_; }

  int32_t state() const { return state_; }
  bool full_access() const { return full_access_; }
  const RADIOCLIENT_ENTRY& entry() const { return entry_; }

 private:
  void Execute();
  void HandleBlock(std::string_view block, ::TTCPClient& connection);
  void ParseLine(std::string_view line);

  RADIOCLIENT_ENTRY entry_;
  RECEIVED_PACKETS* ring_;
  std::function<void()> new_packet_;
  std::function<void(const std::string&)> notice_;
  std::atomic<int32_t> state_{kNotStarted};
  std::atomic<bool> full_access_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> log_on_{false};
  std::atomic<uint32_t> packets_{0};
  std::mutex slot_lock_;
  std::vector<uint8_t> send_slot_;
  // Raised by a block to send and by the stop.
  sys::WakeSignal wake_;
  std::thread thread_;
};

}  // namespace radio_server
