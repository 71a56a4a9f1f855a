#pragma once
// The link of the calibration stand to its KAPRIUM controller: a worker
// thread that polls the controller without pause for as long as the stand
// window is open. Each cycle sends the output word (the wanted state of
// every valve) and takes the controller's state word, the three sensor codes
// and the button flags. The window reads those values when it needs them and
// writes the output word; the link reports its state, the port and the
// buttons through the events it was given (called on the link's thread).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "gasstand/kaprium_frames.h"

class TRawRS232Connection;
class TZVDConnection;

namespace gasstand {

// The largest local port number the stand's adapter opens.
inline constexpr int32_t kLargestComPort = 255;

// The stand window's link settings.
struct LINK_SETTINGS {
  // 0 local serial port, 1 serial port through a serial-to-UDP converter,
  // 2 raw UDP, 3 raw TCP to a network serial converter, 4 the serial port
  // of a line adapter over UDP.
  uint8_t ConnectionType = 0;
  char RemoteAdr[80] = "localhost";
  // 1 = COM1; the adapter opens COM1..COM255 (kLargestComPort), and a
  // number outside that opens no port at all.
  int32_t ComPort = 1;
  int32_t RemotePort = 0;

  void SetRemoteAdr(const std::string& text);
  std::string GetRemoteAdr() const { return RemoteAdr; }
};

// What the link tells its window, on the link's own thread.
class KapriumLinkEvents {
 public:
  virtual ~KapriumLinkEvents() = default;
  // The state changed (never twice in a row for the same state).
  virtual void LinkText(int /*state*/, const std::string& /*text*/) {}
  // The result of an attempt to open the port.
  virtual void PortState(bool /*open*/) {}
  // The link-OK flag after a change of state.
  virtual void ControllerState(bool /*ok*/) {}
  // A START button of the stand (ramp 1 or 2) or its STOP button was seen
  // held in a valid reply, with the button switch on.
  virtual void StandStart(int /*ramp*/) {}
  virtual void StandStop() {}
};

// The cycle's waits. The controller's own: 100 ms after a request whose
// output word the controller does not report yet, 200 ms once it does, and
// 200 ms before each attempt to open the port.
struct KapriumTiming {
  int wait_ms = 100;
  int settled_wait_ms = 200;
  int open_retry_ms = 200;
};

class KapriumLink {
 public:
  using ConnectionMaker = std::function<std::unique_ptr<TRawRS232Connection>(const LINK_SETTINGS&)>;

  // `events` may be null (nothing is reported); it must outlive the link.
  // `make` builds the connection for the settings (the raw serial
  // connection of the port kind by default).
  explicit KapriumLink(KapriumLinkEvents* events, ConnectionMaker make = nullptr,
                       KapriumTiming timing = KapriumTiming{});
  // Stops the thread and waits for it.
  ~KapriumLink();
  KapriumLink(const KapriumLink&) = delete;
  KapriumLink& operator=(const KapriumLink&) = delete;

  // Starts the thread (once).
  void Start();
  // Asks the thread to end and waits for it; the connection is closed.
  void Stop();

  // The window's side.
  void SetSettings(const LINK_SETTINGS& settings);
  LINK_SETTINGS Settings() const;
  void RequestReconnect() { reconnect_.store(true); }
  void SetButtonSwitch(bool on) { button_switch_.store(on); }
  bool ButtonSwitch() const { return button_switch_.load(); }
  void SetOutputWord(uint16_t word) { output_word_.store(word); }
  uint16_t OutputWord() const { return output_word_.load(); }

  // The last valid reply's values (0 before the first).
  uint16_t StateWord() const { return state_word_.load(); }
  uint16_t Temp1Code() const { return temp1_code_.load(); }
  uint16_t Temp2Code() const { return temp2_code_.load(); }
  uint16_t PressureCode() const { return pressure_code_.load(); }
  uint8_t Buttons() const { return buttons_.load(); }
  bool LinkOk() const { return link_ok_.load(); }
  bool Finished() const { return finished_.load(); }
  bool PortOpenResult() const { return port_open_.load(); }
  int LastState() const { return last_state_.load(); }
  std::string StatusText() const;
  // Cycles that ended with an exchange (valid or not), for the window's
  // counters.
  uint64_t Exchanges() const { return exchanges_.load(); }
  uint64_t ValidReplies() const { return valid_.load(); }
  // The wait after the last request, ms.
  int LastWaitMs() const { return last_wait_ms_.load(); }

  // One exchange on an open connection, as the thread does it; the state
  // it ends in, or kLinkNone when asked to stop during the wait. Public for
  // the benchmark, which drives it without the thread.
  int Exchange(TRawRS232Connection& connection);

 private:
  void Execute();
  std::unique_ptr<TRawRS232Connection> Make();
  void SetLinkState(int state, TZVDConnection* link);

  KapriumLinkEvents* events_;
  ConnectionMaker make_;
  KapriumTiming timing_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> reconnect_{false};
  std::atomic<bool> button_switch_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> port_open_{false};
  std::atomic<bool> link_ok_{false};
  std::atomic<int> last_state_{kLinkNone};
  std::atomic<uint16_t> output_word_{kKapriumRestWord};
  std::atomic<uint16_t> state_word_{0};
  std::atomic<uint16_t> temp1_code_{0};
  std::atomic<uint16_t> temp2_code_{0};
  std::atomic<uint16_t> pressure_code_{0};
  std::atomic<uint8_t> buttons_{0};
  std::atomic<uint64_t> exchanges_{0};
  std::atomic<uint64_t> valid_{0};
  std::atomic<int> last_wait_ms_{0};
  bool have_reply_ = false;  // the thread's own
  mutable std::mutex mutex_;  // the settings copy and the status text
  LINK_SETTINGS settings_;
  std::string status_text_;
};

}  // namespace gasstand
