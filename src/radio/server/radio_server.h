#pragma once
// The radio packet server: other copies of the program log in over TCP
// (port 3600 by default) with a read-only or a full-access account, receive
// every radio packet the workbench hears as one "TDVE=" line, the server's
// notices as "LOG=" lines when they ask for them, and hand blocks back to
// the workbench ("SEND=" packets to transmit).
//
// Threads: one listener (TConnectionRadioServer), one per connection
// (TClientThread); the owner's thread calls everything else. A connection
// hands a block to the owner through a one-slot mailbox that the owner's
// ServeClients (every 100 ms) or ProcessBlocks empties, and waits for it;
// stopping a connection releases that wait, so a stop never deadlocks.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/socket_util.h"
#include "radio/received_packet.h"

class MSocket;
class MTCPServer;
class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace radio_server {

inline constexpr uint16_t kDefaultRadioServerPort = 3600;
inline constexpr int64_t kLoginTimeoutMs = 30000;

// Compares two secrets in time that depends on their lengths only.
bool SecretsEqual(std::string_view a, std::string_view b);

// The "TDVE=" line of a received packet; nothing for a packet of length 0
// or one that came from a radio packet server itself.
std::optional<std::string> ServerPacketLine(const BUFFER_PACKET& packet, std::span<const std::string> site_names);

class RADIOSERVER;

class TConnectionRadioServer {
 public:
  TConnectionRadioServer(RADIOSERVER& server, uint16_t port);
  ~TConnectionRadioServer();
  TConnectionRadioServer(const TConnectionRadioServer&) = delete;
  TConnectionRadioServer& operator=(const TConnectionRadioServer&) = delete;

  void Start();
  // The oldest accepted socket waiting for its connection thread.
  std::unique_ptr<MSocket> TakeWaiting();
  bool Listening() const { return listening_; }
  // The port the socket listens on (0 when it does not).
  uint16_t BoundPort() const { return bound_port_; }

 private:
  void Execute();

  // Refusals past the client limit logged in a row before one line says
  // that further ones go unlogged (a connection taken starts the count
  // again).
  static constexpr int kRefusedLogged = 16;

  RADIOSERVER& server_;
  int refused_logged_ = 0;
  std::unique_ptr<MTCPServer> listener_;
  std::mutex lock_;
  std::deque<std::unique_ptr<MSocket>> waiting_;
  std::atomic<bool> terminated_{false};
  bool listening_ = false;
  uint16_t bound_port_ = 0;
  std::thread thread_;
};

class TClientThread {
 public:
  TClientThread(RADIOSERVER& server, std::unique_ptr<MSocket> socket);
  ~TClientThread();
  TClientThread(const TClientThread&) = delete;
  TClientThread& operator=(const TClientThread&) = delete;

  void Start();
  // Asks the thread to end, closes the socket and waits for the end.
  void Stop();
  // Offers one text to the client (logged-in connections only): it goes
  // behind the lines not yet sent and the connection thread is woken at
  // once. Never waits; a line offered while kQueuedLinesLimit lines wait
  // (a client that takes nothing) is dropped.
  void QueueLine(const std::string& text);
  static constexpr size_t kQueuedLinesLimit = 4096;
  bool Finished() const { return finished_; }
  bool FullAccess() const { return full_access_; }
  bool LogOn() const { return log_on_; }
  std::string Address() const { return address_; }

 private:
  friend class RADIOSERVER;
  void Execute();
  bool Login();
  // One line of the login dialogue into `line`; false on time-out, close,
  // stop or a line of 32 characters.
  bool ReadLoginLine(std::string& line);
  bool SendText(const std::string& text);
  // Sends the lines queued so far, in their order.
  void SendQueuedLines();
  // Hands a block to the owner and waits until it took it (or a stop).
  void HandOver(std::string block);

  RADIOSERVER& server_;
  std::unique_ptr<MSocket> socket_;
  std::string address_;
  int64_t created_ms_ = 0;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> full_access_{false};
  std::atomic<bool> log_on_{false};
  std::atomic<uint8_t> login_state_{0};
  std::mutex line_lock_;
  std::deque<std::string> outgoing_lines_;
  sys::WakeSignal wake_;
  std::thread thread_;
};

class RADIOSERVER {
 public:
  RADIOSERVER();
  ~RADIOSERVER();
  RADIOSERVER(const RADIOSERVER&) = delete;
  RADIOSERVER& operator=(const RADIOSERVER&) = delete;

  // What the owner gives: the workbench's handling of a client block
  // (called on the owner's thread), the clock of the login time-out, the
  // folder of RadioServer.log, the interface listened on, the host name
  // of the greeting.
  std::function<void(const std::string& block)> HandleBlock;
  std::function<int64_t()> NowMs;
  std::string log_folder;
  std::string listen_host = "0.0.0.0";
  std::string host_name;

  void Start();
  void Stop();
  void StopClients();
  // Every 100 ms on the owner's thread: reaps finished connections, takes
  // up at most one new one, hands the waiting blocks to HandleBlock.
  void ServeClients();
  // Hands the blocks the connections wait with to HandleBlock.
  void ProcessBlocks();
  void SendToAll(const std::string& text);
  // "LOG=" text CR LF to the connections whose log is on; any thread.
  void SendLog(const std::string& text);
  std::string ClientAddress(int n) const;
  // Whether client connection n asked for the notices (false when n is out
  // of range).
  bool ClientLogOn(int n) const;
  int ClientCount() const;
  // The connections still open: one that has ended counts no more, even
  // before ServeClients reaps it. The client limit counts these.
  int LiveClientCount() const;
  bool Running() const { return listener_ != nullptr; }
  // The port the listener listens on, 0 when it does not.
  uint16_t ListeningPort() const;

  void SetLogin(const std::string& text);
  void SetPassword(const std::string& text);
  void SetLoginFull(const std::string& text);
  void SetPasswordFull(const std::string& text);
  void SetPort(uint16_t port);
  void SetMaxClients(uint8_t count);
  void SetEnabled(bool on);
  std::string GetLogin() const { return login_; }
  std::string GetPassword() const { return password_; }
  std::string GetLoginFull() const { return login_full_; }
  std::string GetPasswordFull() const { return password_full_; }
  uint16_t GetPort() const { return port_; }
  uint8_t GetMaxClients() const { return max_clients_; }
  bool GetEnabled() const { return enabled_; }
  bool Changed() const { return changed_; }
  void ClearChanged() { changed_ = false; }
  // After a settings change: restarts the server (started only when
  // enabled) and clears the change mark; nothing when nothing changed.
  void ApplySettings();

  // A line of RadioServer.log.
  void WriteLog(const std::string& text) const;
  std::string LogPath() const;
  int64_t Now() const;

 private:
  friend class TClientThread;
  // The account a login and password name: 0 none, 1 read-only, 2 full.
  int CheckAccount(const std::string& login, const std::string& password, bool& login_known) const;

  std::string login_;
  std::string password_;
  std::string login_full_;
  std::string password_full_;
  uint16_t port_ = kDefaultRadioServerPort;
  // Read by the listener's thread too.
  std::atomic<uint8_t> max_clients_{1};
  bool enabled_ = false;
  bool changed_ = false;

  std::unique_ptr<TConnectionRadioServer> listener_;
  mutable std::mutex clients_lock_;
  std::vector<std::unique_ptr<TClientThread>> clients_;

  // Blocks handed over by connections, each with its done flag.
  struct HandedBlock {
    std::string text;
    bool done = false;
  };
  std::mutex blocks_lock_;
  std::condition_variable blocks_done_;
  std::deque<std::shared_ptr<HandedBlock>> blocks_;
  friend struct BlockRelease;
};

// The server's settings in the section "Name" of the parameter file; the
// passwords default as the accounts' logins. A damaged number (the port
// not a whole number 1..65535, the client count not 1..255, the switch no
// flag) leaves the server as it was: false, the refusal naming the file's
// line in `check` (when given).
bool LoadRadioServerSettings(RADIOSERVER& server, const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);
void StoreRadioServerSettings(const RADIOSERVER& server, TFastIniFile& ini);

}  // namespace radio_server
