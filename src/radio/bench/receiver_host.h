#pragma once
// The seam between the workbench and its receivers: the receiver thread of
// its own TDV-E, the receivers of the extra blocks and the clients of remote
// radio packet servers. The threads themselves live with the radio packet
// transport; it installs the maker of its host here at start-up. Without a
// maker the workbench runs without receivers (nothing is heard, nothing can
// be sent) and says so in its status line.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "radio/receiver_lists.h"
#include "radio/send_path.h"

class RECEIVED_PACKETS;
class TZVDConnection;

namespace radio {

// What the main receiver is made with.
struct MainReceiverSetup {
  int site_index = -1;
  std::string site_name;  // the first 40 characters of the selected site's name
  uint8_t line_address = 0;
  TZVDConnection* connection = nullptr;
  RECEIVED_PACKETS* ring = nullptr;
  float quality = 0;
  bool count_crc_errors = false;
  int poll_period_ms = 100;
  // Called on the receiver's thread when packets were pushed into the ring;
  // the workbench takes them on its own thread.
  std::function<void()> packets_ready;
  // What the receivers report, called on their threads (the workbench
  // takes each on its own thread); `receiver` is the site number of the
  // receiver, `address` its line address. A receiver error text:
  std::function<void(int receiver, uint8_t address, const std::string& text)> error;
  // The main receiver's state byte and the bytes waiting in its receiver
  // and transmitter:
  std::function<void(int receiver, uint8_t address, uint8_t state, uint16_t in_rx, uint16_t in_tx)> counters;
  // A line command that got no answer:
  std::function<void(int receiver, uint8_t address, uint8_t command)> no_answer;
  // A measured noise word (the level byte is the word / 128):
  std::function<void(int receiver, uint8_t address, uint16_t noise_word)> noise;
  // Called on a server client's thread with a distant server's notice.
  std::function<void(const std::string&)> server_notice;
};

// What the device panel shows of one TDV-E receiver.
struct ReceiverPanelState {
  std::string name;
  // The connection is not open or the last exchange failed; its text.
  bool fault = false;
  std::string error_text;
  uint32_t packets = 0;
  uint8_t noise = 0;  // the last noise reading / 128, 0 when none
  std::array<bool, 256> polled{};
  std::array<bool, 256> address_fault{};
  std::array<uint32_t, 256> address_packets{};
};

// What the device panel shows of one remote radio packet server's client.
struct ClientPanelState {
  std::string name;
  std::string host;
  uint16_t port = 0;
  // 0 idle, 1 the socket was not opened, 2 connecting, 3 connected,
  // 4 authorisation refused, 5 socket read error.
  int state = 0;
  uint32_t packets = 0;
  bool log = false;
};

class ReceiverHost {
 public:
  virtual ~ReceiverHost() = default;
  // Makes and starts the main receiver.
  virtual bool StartMain(const MainReceiverSetup& setup) = 0;
  // Extra receivers and server clients, as planned from params.ini. A start
  // stops what a previous one started first.
  virtual void StartListPolling(const TdvePollingPlan& plan, const std::vector<RADIOCLIENT_ENTRY>& servers) = 0;
  // Stops the extra receivers and the server clients; the main receiver
  // polls its own line address alone again.
  virtual void StopListPolling() {}
  // The poll period of the main and every extra receiver, and of those a
  // later start makes.
  virtual void SetPollPeriod(uint32_t period_ms) { (void)period_ms; }
  // A one-shot line command of the main receiver at `address` (40 clears
  // the block's receive buffer, 39 initialises its radio interface).
  virtual void MainLineCommand(uint8_t command, uint8_t address) { (void)command, (void)address; }
  // The period word of the periodic transmission of the TDV-E receiver
  // `source`: a change (0 ends it) is refused when there is no such
  // receiver or it transmits nothing periodically; the current word is
  // unknown without the receiver.
  virtual bool SetPeriodicPeriod(uint8_t source, uint16_t period) { return (void)source, (void)period, false; }
  virtual std::optional<uint16_t> GetPeriodicPeriod(uint8_t source) const { return (void)source, std::nullopt; }
  // The device panel: the extra receivers in list order and the main one
  // last; the server clients in list order.
  virtual std::vector<ReceiverPanelState> PanelReceivers() const { return {}; }
  virtual std::vector<ClientPanelState> PanelClients() const { return {}; }
  // Whether any receiver's set of polled addresses changed since the last
  // call (the flags are cleared).
  virtual bool TakeAddressesChanged() { return false; }
  // Switches the server log lines of client `index` on or off.
  virtual void SetClientLog(size_t index, bool on) { (void)index, (void)on; }
  // Stops and joins every thread (extra ones first, the main one last).
  virtual void StopAll() = 0;
  virtual TdveSender* FindReceiver(uint8_t source) = 0;
  virtual RadioClientSender* FindClient(std::string_view name) = 0;
  // The main receiver's running exchange quality, percent.
  virtual float MainQuality() const = 0;
  // The main receiver is transmitting (a packet or its periodic one).
  virtual bool MainTransmitting() const { return false; }
  // Packets with a bad CRC the main receiver counted.
  virtual uint32_t MainCrcErrors() const { return 0; }
  virtual void SetCountCrcErrors(bool) {}
  // The receive flag of every receiver: off while the state page shows.
  virtual void SetReceiveFlag(bool) {}
  // Asks the main and every extra receiver for its noise level.
  virtual void RequestNoise() {}
  // The poll period of the TDV-E receiver `source` (a server client has
  // none: 0, and setting it does nothing).
  virtual void SetReceiverPeriod(uint8_t source, uint32_t period_ms) { (void)source, (void)period_ms; }
  virtual uint32_t ReceiverPeriod(uint8_t source) const {
    (void)source;
    return 0;
  }
};

using ReceiverHostMaker = std::function<std::unique_ptr<ReceiverHost>()>;
// Installs the maker; returns the previous one (tests restore it).
ReceiverHostMaker SetReceiverHostMaker(ReceiverHostMaker maker);
// A new host, or null when no maker is installed.
std::unique_ptr<ReceiverHost> MakeReceiverHost();

}  // namespace radio
