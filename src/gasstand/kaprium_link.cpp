#include "gasstand/kaprium_link.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "link/raw_serial_connection.h"
#include "platform/ticks.h"

namespace gasstand {

namespace {
// The controller's line: 115200 baud (index 11), one stop bit, no parity,
// no flow control.
constexpr int32_t kBaudIndex115200 = 11;
}  // namespace

void LINK_SETTINGS::SetRemoteAdr(const std::string& text) {
  const size_t n = std::min(text.size(), sizeof RemoteAdr - 1);
  std::memcpy(RemoteAdr, text.data(), n);
  RemoteAdr[n] = '\0';
}

KapriumLink::KapriumLink(KapriumLinkEvents* events, ConnectionMaker make, KapriumTiming timing)
    : events_(events), make_(std::move(make)), timing_(timing) {}

KapriumLink::~KapriumLink() { Stop(); }

void KapriumLink::Start() {
  if (thread_.joinable()) return;
  terminated_.store(false);
  thread_ = std::thread([this] { Execute(); });
}

void KapriumLink::Stop() {
  terminated_.store(true);
  if (thread_.joinable()) thread_.join();
}

void KapriumLink::SetSettings(const LINK_SETTINGS& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_ = settings;
  settings_.RemoteAdr[sizeof settings_.RemoteAdr - 1] = '\0';
}

LINK_SETTINGS KapriumLink::Settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_;
}

std::string KapriumLink::StatusText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_text_;
}

std::unique_ptr<TRawRS232Connection> KapriumLink::Make() {
  const LINK_SETTINGS settings = Settings();
  if (make_) return make_(settings);
  return std::make_unique<TRawRS232Connection>(settings.ConnectionType, settings.GetRemoteAdr(),
                                               settings.RemotePort);
}

void KapriumLink::SetLinkState(int state, TZVDConnection* link) {
  if (state == last_state_.load()) return;
  last_state_.store(state);
  // A fault of the port itself names the port.
  const std::string text = state == kLinkNoCount ? devkit::NamingPort(LinkStateText(state), link) : LinkStateText(state);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_text_ = text;
  }
  link_ok_.store(state == kLinkOk);
  if (events_) {
    events_->LinkText(state, text);
    events_->ControllerState(state == kLinkOk);
  }
}

int KapriumLink::Exchange(TRawRS232Connection& connection) {
  const uint16_t word = output_word_.load();
  const auto request = BuildKapriumRequest(word);
  devkit::ByteExchange exchange(&connection, &kKapriumProtocol);
  devkit::ExchangeOptions options;
  options.cancel = &terminated_;
  // The controller needs longer once it reports the word it was sent.
  options.fixed_wait_ms = have_reply_ && state_word_.load() == word ? timing_.settled_wait_ms : timing_.wait_ms;
  last_wait_ms_.store(options.fixed_wait_ms);
  ++exchanges_;
  const int32_t count = exchange.SendAndWait(request, kKapriumReplySize, options);
  if (count < 0) {
    switch (exchange.fault()) {
      case devkit::ExchangeFault::Cancelled: return kLinkNone;
      case devkit::ExchangeFault::InQueue: return kLinkNoCount;
      case devkit::ExchangeFault::NoAnswer:
        connection.AdapterPurge();
        return kLinkNoAnswer;
      default:
        // The request did not go out: whatever comes belongs to no request.
        // The cycle's wait is kept, so a broken port is not asked in a
        // tight loop.
        for (int left = options.fixed_wait_ms; left > 0 && !terminated_.load(); left -= 10)
          sys::Sleep(static_cast<uint32_t>(std::min(left, 10)));
        if (terminated_.load()) return kLinkNone;
        connection.AdapterPurge();
        return kLinkNoAnswer;
    }
  }
  if (count != static_cast<int32_t>(kKapriumReplySize)) {
    connection.AdapterPurge();
    return kLinkLength;
  }
  std::array<uint8_t, kKapriumReplySize> reply{};
  if (!exchange.Take(reply)) {
    connection.AdapterPurge();
    return kLinkNotRead;
  }
  const std::optional<KapriumReply> fields = ParseKapriumReply(reply);
  if (!fields) {
    connection.AdapterPurge();
    return kLinkCrc;
  }
  state_word_.store(fields->state_word);
  temp1_code_.store(fields->temp1_code);
  temp2_code_.store(fields->temp2_code);
  pressure_code_.store(fields->pressure_code);
  buttons_.store(fields->buttons);
  have_reply_ = true;
  ++valid_;
  return kLinkOk;
}

void KapriumLink::Execute() {
  finished_.store(false);
  last_state_.store(kLinkNone);
  std::unique_ptr<TRawRS232Connection> connection = Make();
  // The retry pause, cut short by a request to stop.
  const auto retry_pause = [this] {
    for (int left = timing_.open_retry_ms; left > 0 && !terminated_.load(); left -= 10)
      sys::Sleep(static_cast<uint32_t>(std::min(left, 10)));
  };
  while (!terminated_.load()) {
    if (!connection) {
      // No connection could be made for the settings: try again after the
      // same pause as a port that did not open, not in a busy loop.
      retry_pause();
      if (terminated_.load()) break;
      connection = Make();
      continue;
    }
    if (!connection->IsOpen()) {
      retry_pause();
      if (terminated_.load()) break;
      const LINK_SETTINGS settings = Settings();
      // A number beyond COM1..COM255 stays unopened: cut to its low byte
      // it would be another port, perhaps another device's.
      const bool open = settings.ComPort >= 1 && settings.ComPort <= kLargestComPort &&
                        connection->AdapterOpen(settings.ComPort, kBaudIndex115200, 0, 0, 0);
      port_open_.store(open);
      if (events_) events_->PortState(open);
      continue;
    }
    if (reconnect_.exchange(false)) {
      connection->Close();
      connection.reset();
      last_state_.store(kLinkNone);
      continue;
    }
    const int state = Exchange(*connection);
    if (state == kLinkNone) break;
    SetLinkState(state, connection.get());
    if (state != kLinkOk) continue;
    if (events_ && button_switch_.load()) {
      const uint8_t buttons = buttons_.load();
      if (buttons & kButtonStart1) events_->StandStart(1);
      if (buttons & kButtonStart2) events_->StandStart(2);
      if (buttons & kButtonStop) events_->StandStop();
    }
    sys::Sleep(1);
  }
  if (connection) connection->Close();
  connection.reset();
  last_state_.store(kLinkNone);
  finished_.store(true);
}

}  // namespace gasstand
