/*
 * Runs a text command dialogue over TCP with a gateway, one command line out and one coded reply
 * back. Open connects, takes the greeting and asks for the version; the other commands need that
 * connection and do not set it up themselves. Every exchange goes through Transact, which leaves
 * the reply code in last_reply_ and the failure reason in last_error_, and the callers then judge
 * the code. Replies that carry numbers are parsed from their text part.
 */
#include "intercom/ruf47gw_client.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "controllers/gateway_commands.h"
#include "link/link_settings.h"

namespace intercom {
namespace {

constexpr size_t kMaxVersion = 19;
constexpr size_t kMaxHost = 99;

// The leading decimal number of a text (0 when none).
int32_t LeadingNumber(const std::string& text, size_t from) {
  // Parsing starts exactly at `from` and skips no blanks, so a space there gives 0, as does a
  // position past the end. One sign is accepted, and the first non-digit ends the number.
  int64_t value = 0;
  bool negative = false;
  size_t i = from;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1000000000) value = value * 10 + (text[i++] - '0');
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

std::string RayStateText(uint8_t state) {
  switch (state) {
    case kRayWaiting: return "ожидание вызова";
    case kRaySending: return "передача звука";
    case kRayReceiving: return "прием звука";
    default: return "неизвестное состояние";
  }
}

std::string GatewayReplyText(int32_t code) {
  switch (code) {
    case 0: return "ОК";
    case 501: return "неизвестная команда";
    case 502: return "недостаточно параметров команды";
    case 510: return "нет ФНВ на указанном луче";
    case 511: return "порт UDP не открыт";
    default: return "ошибка " + std::to_string(code);
  }
}

// The fields are split at single spaces: "300 20 500" gives Threshold 300, SignalMs 20 and
// SilenceMs 500. A shorter text leaves the remaining fields as GatewaySdp initialises them.
GatewaySdp ParseSdpText(const std::string& text) {
  GatewaySdp sdp;
  sdp.Threshold = LeadingNumber(text, 0);
  const size_t first = text.find(' ');
  if (first == std::string::npos) return sdp;
  sdp.SignalMs = LeadingNumber(text, first + 1);
  const size_t second = text.find(' ', first + 1);
  if (second == std::string::npos) return sdp;
  sdp.SilenceMs = LeadingNumber(text, second + 1);
  return sdp;
}

TRuf47gwClient::TRuf47gwClient(const std::string& host, uint32_t ray, uint16_t port)
    : host_(host.substr(0, kMaxHost)), ray_(ray), port_(port) {}

TRuf47gwClient::~TRuf47gwClient() { Close(); }

// An empty command sends nothing and only reads, which is how Connect takes the greeting. True
// means that a reply was parsed, whatever its code; callers must check last_reply_ themselves.
// Either output pointer may be null.
bool TRuf47gwClient::Transact(const std::string& command, std::string* code_text, std::string* reply_text) {
  last_error_ = kGatewayOk;
  last_reply_ = 0;
  try {
    if (!tcp_.IsConnected()) {
      last_error_ = kGatewayNotConnected;
      return false;
    }
    if (!command.empty()) {
      const std::string line = command + "\r\n";
      if (!tcp_.Send(line.data(), static_cast<int>(line.size()))) {
        last_error_ = kGatewayNotConnected;
        return false;
      }
    }
    // A timeout_ms_ of 0 selects the link settings' value. The limit applies to each wait for
    // data, so a reply arriving in pieces can take longer in total.
    const uint32_t wait = timeout_ms_ ? timeout_ms_ : link_layer::TcpConnectionTimeoutMs();
    std::string received;
    gateway::Reply reply;
    char chunk[99];
    // TCP may split a reply anywhere, so pieces of at most 99 bytes are gathered until ParseReply
    // accepts them. The length check stops a peer that keeps sending without completing a reply.
    while (!gateway::ParseReply(received, reply)) {
      if (received.size() > gateway::kMaxReplyLine || !tcp_.Wait(true, false, false, wait)) {
        last_error_ = kGatewayNoReply;
        return false;
      }
      const uint32_t waiting = tcp_.GetBytesAvailable();
      const int n = static_cast<int>(std::min<uint32_t>(waiting, sizeof chunk));
      if (n <= 0 || !tcp_.Receive(chunk, n)) {  // readable and empty: the gateway closed
        last_error_ = kGatewayNoReply;
        return false;
      }
      received.append(chunk, static_cast<size_t>(n));
    }
    last_reply_ = reply.code;
    const size_t end = received.find("\r\n");
    if (code_text) *code_text = received.substr(0, std::min<size_t>(3, end));
    if (reply_text) *reply_text = reply.text;
    return true;
  } catch (const std::exception&) {
    last_error_ = kGatewayInternal;
    return false;
  }
}

bool TRuf47gwClient::Connect() {
  if (tcp_.IsConnected()) return true;
  const uint32_t wait = timeout_ms_ ? timeout_ms_ : link_layer::TcpConnectionTimeoutMs();
  if (!tcp_.BeginConnect(host_.c_str(), port_) || !tcp_.WaitConnected(wait)) {
    tcp_.Close();
    last_error_ = kGatewayNotConnected;
    return false;
  }
  // The gateway speaks first, so its 220 greeting must be consumed before any command; otherwise
  // it would be taken for the answer to that command.
  std::string code;
  if (!Transact("", &code, nullptr)) return false;
  if (code != "220") {
    last_error_ = kGatewayNotConnected;
    return false;
  }
  return true;
}

bool TRuf47gwClient::Open() {
  last_error_ = kGatewayOk;
  open_ = false;
  if (!Connect()) {
    tcp_.Close();
    return false;
  }
  std::string text;
  if (!Transact("GETVER", nullptr, &text)) {
    tcp_.Close();
    return false;
  }
  // A refused GETVER does not fail Open: the link works, so only a placeholder stands in for the
  // version.
  version_ = last_reply_ == 200 ? text.substr(0, kMaxVersion) : "<?>";
  open_ = true;
  return true;
}

void TRuf47gwClient::Close() {
  if (tcp_.IsConnected()) {
    const std::string quit = "QUIT\r\n";
    // QUIT is a courtesy: neither the send result nor an answer is awaited before the socket
    // closes.
    tcp_.Send(quit.data(), static_cast<int>(quit.size()));
    tcp_.Close();
  }
  open_ = false;
}

bool TRuf47gwClient::Expect(const std::string& command, int32_t code, std::string* text) {
  if (!Transact(command, nullptr, text)) return false;
  // A reply with another code is also reported as kGatewayNoReply, but last_reply_ still holds the
  // code that came.
  if (last_reply_ != code) {
    last_error_ = kGatewayNoReply;
    return false;
  }
  return true;
}

bool TRuf47gwClient::GetSdp(GatewaySdp& sdp) {
  std::string text;
  if (!Expect("GETSDP", 200, &text)) return false;
  sdp = ParseSdpText(text);
  return true;
}

bool TRuf47gwClient::SetSdp(const GatewaySdp& sdp) {
  char command[64];
  std::snprintf(command, sizeof command, "SETSDP %d %d %d", sdp.Threshold, sdp.SignalMs, sdp.SilenceMs);
  return Expect(command, 200, nullptr);
}

bool TRuf47gwClient::GetAd(uint8_t& state, uint32_t& level) {
  // The state is reset first, so a failed query reports kRayUnknown and not the previous state;
  // `level` is then left untouched.
  state_ = kRayUnknown;
  state = state_;
  std::string text;
  if (!Transact("GETAD " + std::to_string(ray_), nullptr, &text)) return false;
  if (last_reply_ < 240 || last_reply_ > 242) {
    // Code 501 means an unknown command, so a gateway lacking GETAD is told apart from other
    // failures.
    last_error_ = last_reply_ == 501 ? kGatewayNoGetAd : kGatewayNoReply;
    return false;
  }
  // The reply code itself carries the state: 241 gives 1. The text carries the level, with
  // negative values raised to 0.
  state_ = static_cast<uint8_t>(last_reply_ - 240);
  state = state_;
  const int32_t value = LeadingNumber(text, 0);
  level = value < 0 ? 0u : static_cast<uint32_t>(value);
  return true;
}

bool TRuf47gwClient::SetDirection(bool transmit) {
  return Expect((transmit ? "SETATX " : "SETARX ") + std::to_string(ray_), 200, nullptr);
}

std::string TRuf47gwClient::ConnectionText() const {
  char text[256];
  const uint32_t error = tcp_.GetLastWSAError();
  if (error != 0)
    std::snprintf(text, sizeof text, "TCP: %s:%u -> %s:%u (%s [%d])", tcp_.GetLocalAddress().c_str(),
                  tcp_.GetLocalPort(), host_.c_str(), port_, tcp_.GetErrorText().c_str(), static_cast<int>(error));
  else
    std::snprintf(text, sizeof text, "TCP: %s:%u -> %s:%u", tcp_.GetLocalAddress().c_str(), tcp_.GetLocalPort(),
                  host_.c_str(), port_);
  return text;
}

}  // namespace intercom
