#include "controllers/udp_connection.h"

#include <cerrno>
#include <cstdlib>

#include "link/remote_com.h"

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A whole decimal number in 0..max (blanks around allowed); -1 otherwise.
long WholeNumber(const std::string& text, long max) {
  const std::string t = Trim(text);
  if (t.empty()) return -1;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(t.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || value < 0 || value > max) return -1;
  return value;
}

}  // namespace

bool controllers::ParseNetworkText(const std::string& text, std::string* host, int32_t* port, std::string* rest) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const std::string h = Trim(text.substr(0, comma));
  const size_t second = text.find(',', comma + 1);
  const std::string port_text =
      text.substr(comma + 1, second == std::string::npos ? std::string::npos : second - comma - 1);
  const long p = WholeNumber(port_text, 65535);
  if (h.empty() || p < 1) return false;
  if (host) *host = h;
  if (port) *port = static_cast<int32_t>(p);
  if (rest) *rest = second == std::string::npos ? std::string() : text.substr(second + 1);
  return true;
}

std::unique_ptr<COM> controllers::MakeNetworkTextPort(const std::string& text) {
  std::string host;
  int32_t port = 0;
  if (!controllers::ParseNetworkText(text, &host, &port, nullptr)) return nullptr;
  return std::make_unique<TRemoteRawUdpCOM>(host, port);
}

// ---------------------------------------------------------------------------
// TUDPConnection

TUDPConnection::TUDPConnection(const std::string& network_text)
    : TRS232Connection("0", controllers::MakeNetworkTextPort(network_text)), network_text_(network_text) {
  kind_ = 3;
}

TUDPConnection::~TUDPConnection() = default;

bool TUDPConnection::Open() {
  if (!port()) {
    last_error_ = kUdpSetupError;
    link_quality_ = 0;
    return false;
  }
  return TRS232Connection::Open();
}

std::string TUDPConnection::GetPortDescription(size_t size) {
  return foundation::CutToBufferSize(port() ? port()->GetPortName() : network_text_, size);
}

// ---------------------------------------------------------------------------
// TUDPMZRConnection

TUDPMZRConnection::TUDPMZRConnection(const std::string& network_text)
    : TRUFConnection("0", controllers::MakeNetworkTextPort(network_text)), network_text_(network_text) {
  kind_ = 11;
  TUDPMZRConnection::SetPortString(network_text);
}

TUDPMZRConnection::~TUDPMZRConnection() = default;

bool TUDPMZRConnection::SetPortString(const std::string& text) {
  std::string rest;
  if (!controllers::ParseNetworkText(text, nullptr, nullptr, &rest)) return false;
  const long m = WholeNumber(rest, 255);
  mzr_address_ = m < 0 ? 0 : static_cast<int32_t>(m);
  return m >= 0;
}

bool TUDPMZRConnection::Open() {
  if (!port()) {
    last_error_ = kUdpSetupError;
    link_quality_ = 0;
    return false;
  }
  return TRS232Connection::Open();
}

std::string TUDPMZRConnection::GetPortDescription(size_t size) {
  return foundation::CutToBufferSize(port() ? port()->GetPortName() : network_text_, size);
}
