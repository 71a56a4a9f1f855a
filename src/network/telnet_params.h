#pragma once
// The terminal connection dialog's settings: the last ten addresses and
// ports (newest first), the last address, port and protocol, kept in the
// dialog's section of the per-window settings file.

#include <cstdint>
#include <string>
#include <vector>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace network {

struct TelnetParams {
  std::vector<std::string> addresses;  // at most ten, newest first
  std::vector<std::string> ports;      // at most ten, newest first
  std::string address = "192.168.1.200";
  int port = 23;
  bool telnet = false;
};

// "Ip0".."Ip9" up to the first empty one, "Port0".."Port9" up to the first
// 0 (none: "23", "4001", "4002"), TnIp, TnPort and Tn. A stored port that
// is no whole number from 1 to 65535 ("abc", empty, "7x", 70000) is left
// out of the history, and a damaged TnPort shows the default 23: neither is
// offered as 0, as its leading digits or as a number the field refuses.
// Each damage is refused in `check` (when given) naming its line.
TelnetParams LoadTelnetParams(const TFastIniFile& ini, const std::string& section,
                              foundation::SavedFileCheck* check = nullptr);

inline constexpr int64_t kLargestTelnetPort = 65535;

// The port text as a decimal number from 0 to 65535; 0 (the default port)
// when it is not one, or when the number lies beyond the last port.
uint16_t TelnetPortOf(const std::string& text);
// True for a typed port that is a number beyond 65535: refused, not wrapped
// and not quietly taken as the default.
bool TelnetPortOutOfRange(const std::string& text);

// OK: the trimmed address and the port text go first in their histories
// (an equal entry moves, the eleventh drops out) and everything is written.
void StoreTelnetParams(TFastIniFile& ini, const std::string& section, TelnetParams& params,
                       const std::string& address, const std::string& port_text, bool telnet);

}  // namespace network
