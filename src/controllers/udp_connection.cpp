/*
 * Turns a comma-separated network text into host, port, time-out and per-form extras, and builds
 * two controller connections on the raw UDP port it names. Both constructors parse the text twice,
 * once for the port handed to the base class and once for the settings kept outside the port. A
 * text that does not parse leaves the port null, and Open then sets kUdpSetupError without
 * reaching the serial base class.
 */
#include "controllers/udp_connection.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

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
  // strtol sets errno on overflow but does not clear it, so a stale ERANGE would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(t.c_str(), &end, 10);
  // *end catches trailing text such as "20x". Since negative input is refused too, -1 cannot be
  // mistaken for a value.
  if (*end != '\0' || errno == ERANGE || value < 0 || value > max) return -1;
  return value;
}

}  // namespace

namespace {

// Gives at least one field, even for an empty text, and keeps empty ones: "a,,5" gives "a", "" and
// "5".
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// Field i as a whole number in low..max into *value; a missing field keeps
// *value. False when the field is there but not such a number.
bool OptionalNumber(const std::vector<std::string>& fields, size_t i, long low, long max, int32_t* value) {
  if (i >= fields.size()) return true;
  // WholeNumber's -1 falls below low, which is 0 or 1 in the calls here, so one test covers both
  // bad text and too small a number. A field that is present but empty fails as well: "host,,500"
  // is refused rather than given the default port.
  const long n = WholeNumber(fields[i], max);
  if (n < low) return false;
  *value = static_cast<int32_t>(n);
  return true;
}

}  // namespace

bool controllers::ParseNetworkText(const std::string& text, NetworkTextForm form, SNetworkText* out) {
  const std::vector<std::string> fields = SplitAtCommas(text);
  // Parsing fills a local copy that starts with the defaults, so on failure *out keeps what it
  // had.
  SNetworkText t;
  t.host = Trim(fields[0]);
  if (t.host.empty()) return false;
  bool ok = true;
  switch (form) {
    case NetworkTextForm::kPortTimeout:
      ok = fields.size() <= 3 && OptionalNumber(fields, 1, 1, 65535, &t.port) &&
           OptionalNumber(fields, 2, 1, 600000, &t.timeout_ms);
      break;
    case NetworkTextForm::kFastRuf: {
      int32_t fast = 0;
      ok = fields.size() <= 2 && OptionalNumber(fields, 1, 0, 1, &fast);
      t.fast_ruf = fast != 0;
      break;
    }
    case NetworkTextForm::kMzrPortTimeout:
      // The MZR address is the one number that must be present, hence the lower bound of two
      // fields; port and time-out move one place right.
      ok = fields.size() >= 2 && fields.size() <= 4 && OptionalNumber(fields, 1, 0, 255, &t.mzr_address) &&
           OptionalNumber(fields, 2, 1, 65535, &t.port) && OptionalNumber(fields, 3, 1, 600000, &t.timeout_ms);
      break;
  }
  if (!ok) return false;
  if (out) *out = t;
  return true;
}

std::unique_ptr<COM> controllers::MakeNetworkTextPort(const std::string& text, NetworkTextForm form) {
  SNetworkText t;
  if (!controllers::ParseNetworkText(text, form, &t)) return nullptr;
  // Only host and port go into the port object; the connection applies the time-out itself.
  return std::make_unique<TRemoteRawUdpCOM>(t.host, t.port);
}

// ---------------------------------------------------------------------------
// TUDPConnection

TUDPConnection::TUDPConnection(const std::string& network_text)
    : TRS232Connection("0", controllers::MakeNetworkTextPort(network_text, controllers::NetworkTextForm::kPortTimeout)),
      network_text_(network_text) {
  kind_ = 3;
  controllers::SNetworkText t;
  if (controllers::ParseNetworkText(network_text, controllers::NetworkTextForm::kPortTimeout, &t))
    SetTimeout(static_cast<uint32_t>(t.timeout_ms));
}

TUDPConnection::~TUDPConnection() = default;

// Without a port there is nothing for the base class to open, so the error and zero quality are
// set here.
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
    : TRUFConnection("0", controllers::MakeNetworkTextPort(network_text, controllers::NetworkTextForm::kMzrPortTimeout)),
      network_text_(network_text) {
  kind_ = 11;
  // Sets the address and time-out that the port does not carry. For a bad text the false result
  // can be ignored, because the port is null too and Open will fail.
  TUDPMZRConnection::SetPortString(network_text);
}

TUDPMZRConnection::~TUDPMZRConnection() = default;

bool TUDPMZRConnection::SetPortString(const std::string& text) {
  controllers::SNetworkText t;
  const bool ok = controllers::ParseNetworkText(text, controllers::NetworkTextForm::kMzrPortTimeout, &t);
  // A bad text resets the address to 0 but leaves the earlier time-out in force.
  mzr_address_ = ok ? t.mzr_address : 0;
  if (ok) SetTimeout(static_cast<uint32_t>(t.timeout_ms));
  return ok;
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
