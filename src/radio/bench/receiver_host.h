#pragma once
// The seam between the workbench and its receivers: the receiver thread of
// its own TDV-E, the receivers of the extra blocks and the clients of remote
// radio packet servers. The threads themselves live with the radio packet
// transport; it installs the maker of its host here at start-up. Without a
// maker the workbench runs without receivers (nothing is heard, nothing can
// be sent) and says so in its status line.

#include <cstdint>
#include <functional>
#include <memory>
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

class ReceiverHost {
 public:
  virtual ~ReceiverHost() = default;
  // Makes and starts the main receiver.
  virtual bool StartMain(const MainReceiverSetup& setup) = 0;
  // Extra receivers and server clients, as planned from params.ini.
  virtual void StartListPolling(const TdvePollingPlan& plan, const std::vector<RADIOCLIENT_ENTRY>& servers) = 0;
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
