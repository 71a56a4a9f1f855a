#pragma once
// The link of a train's talk-unit controller, through this tool, to the
// central dispatch server: one TCP connection (port 3600) carrying short
// text lines. The tool answers the server's login challenge with the MD5 of
// the challenge and a password, announces the train and its reachable
// panels, then exchanges coded lines: position, alarm and information
// texts, passenger calls, the dispatcher's talk requests and their answers,
// and a keep-alive. The link runs on its own thread and reports to the
// talk-unit window by synchronised calls; failures lead through a 3 s pause
// to a new connection and login.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

class TTCPClient;

namespace intercom {

inline constexpr uint16_t kCdpTcpPort = 3600;
inline constexpr uint16_t kCdpUdpPort = 3601;

// Set while the talk with the dispatch server runs: the keep-alive then
// goes out every 5 s instead of every 30 s.
extern std::atomic<bool> FastKeepAlive;

std::string CdpStateText(uint8_t code);
std::string CdpErrorText(uint8_t code);
// The 32 lower-case hex digits of MD5(first 32 characters of the challenge
// + password); empty for a challenge shorter than 32 characters.
std::string CdpLoginReply(const std::string& challenge, const std::string& password);
// "TRAIN 12,5:1,3,4", or "TRAIN 12,5" with no available panel.
std::string CdpTrainLine(int32_t train, int32_t rows, const std::string& panels);
// The rows 1 .. unit_count-1 whose state flags have bit 5 (available),
// ascending, separated by ",".
std::string CdpAvailablePanels(std::span<const uint8_t> flags, int unit_count);

// The decimal code at the start of a server message (-1 when none).
int CdpMessageCode(const std::string& text);

// What the window does with a dispatcher's talk request (101 mu-law, 102
// G.726): a reply to send, or a talk to start.
struct CdpTalkOrder {
  bool start = false;
  std::string reply;  // "401 Busy", "402 CDC", "402 PSZ", ... when refused
  int address = 0;
  uint8_t codec = 0;  // 0 mu-law, 1 G.726
  uint32_t packet_size = 1024;
  int64_t jitter = 2000;  // samples at 8 kHz
};
// `flags` the state flags of the unit rows (index = address), `unit_count`
// the rows of the train, `jitter_setting` the stored jitter in samples.
CdpTalkOrder CdpTalkRequest(const std::string& text, std::span<const uint8_t> flags, int unit_count,
                            int64_t jitter_setting);

// The window side of the link. Synchronize runs `call` on the window's
// thread and returns after it ran, or at once when the window has gone.
class CdpWindow {
 public:
  virtual ~CdpWindow() = default;
  virtual void Synchronize(const std::function<void()>& call) = 0;
  virtual void ShowCdpText(const std::string&) {}
  virtual void HandleCdpMessage(const std::string&) {}
  virtual void SendPositionToCdp() {}
  virtual void CdpLinkFinished() {}
};

class TVtiCdpThread {
 public:
  TVtiCdpThread(std::string server_name, uint16_t server_port, std::string password);
  ~TVtiCdpThread();
  TVtiCdpThread(const TVtiCdpThread&) = delete;
  TVtiCdpThread& operator=(const TVtiCdpThread&) = delete;

  // Set before Start.
  int32_t TrainNumber = 0;
  int32_t RowCount = 0;
  std::string AvailablePanels;
  CdpWindow* window = nullptr;
  // The program's TcpConnectionTimeout and LocalNetInterface when made.
  uint32_t connect_timeout_ms = 0;
  std::string local_interface;
  // The millisecond tick count (wrapping); tests drive their own.
  std::function<uint32_t()> ticks;

  void Start();
  void Terminate() { terminated_ = true; }
  void WaitFor();
  bool Terminated() const { return terminated_.load(); }
  bool Finished() const { return finished_.load(); }

  // The one-line mailbox: false (the text dropped) while a line waits.
  bool PostLine(const std::string& text);

  std::string StateText() const { return CdpStateText(link_state_.load()); }
  std::string ErrorText() const { return CdpErrorText(link_error_.load()); }
  uint8_t LinkState() const { return link_state_.load(); }
  uint8_t LinkError() const { return link_error_.load(); }

 private:
  void Execute();
  void SetState(uint8_t code);
  void SetError(uint8_t code);
  void Show(const std::string& text);
  void Deliver(const std::string& text);
  bool SendText(const std::string& text);
  // False when the connection closed (error and state set).
  bool PollIncoming(bool& waiting);
  bool ReceiveMessage(std::string& message);
  void ClosedConnection();
  uint32_t Now() const;
  bool Pause(uint32_t ms);

  std::string server_name_;
  uint16_t server_port_;
  std::string password_;
  std::unique_ptr<TTCPClient> client_;
  std::atomic<uint8_t> link_state_{0};
  std::atomic<uint8_t> link_error_{0};
  uint32_t last_send_tick_ = 0;
  std::mutex mailbox_mutex_;
  std::string pending_line_;
  std::atomic<bool> line_pending_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace intercom
