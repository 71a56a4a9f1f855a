#pragma once
// The connection string of a registry instrument: how the program reaches
// it (none, a local serial port, a raw TCP/UDP serial converter, plain or
// broadcast UDP, a line adapter or line block behind a controller site, an
// Ethernet line adapter, an Ethernet controller). device_connection parses
// the text into fields, rebuilds it, describes it and gives the key of the
// physical channel it uses.
//
// These connection types are the instrument's own numbering (0..9, stored in
// the "conn" text only); they are not site connection kinds. Every type that
// opens a serial line uses the raw serial connection, which already is a row
// of the connection-kinds table (kind 100).

#include <cstdint>
#include <span>
#include <string>

namespace instruments {

// Connection types of a connection string.
enum : int32_t {
  kConnNone = 0,
  kConnCom = 1,
  kConnRawTcp = 2,
  kConnRawUdp = 3,
  kConnDrbf = 4,
  kConnSudp = 5,
  kConnUdp = 6,
  kConnMzr = 7,
  kConnBudp = 8,
  kConnFnvMe = 9,
};

// Marks serial settings as absent in the first byte.
inline constexpr uint8_t kNoComSettings = 'A';
// Baud position that keeps the far port's line settings.
inline constexpr uint8_t kKeepLineSettings = 64;
inline constexpr int32_t kDefaultConnTimeout = 1000;

// The text of a failed parse.
extern const char* const kBadConnectionText;  // "Неверная строка подключения"

}  // namespace instruments

// Baud index, stop-bits code, parity code; settings[0] == 'A' when absent.
using com_settings = uint8_t[3];

void FormatComSettings(std::span<const uint8_t, 3> settings, std::string& out);
// Finds "b:s:p" anywhere in the text; false (and 'A' stored) when absent.
bool ParseComSettings(std::span<uint8_t, 3> settings, const std::string& text);
void DescribeComSettings(std::span<const uint8_t, 3> settings, std::string& out);
bool ComSettingsEqual(std::span<const uint8_t, 3> a, std::span<const uint8_t, 3> b);
void ClearComSettings(std::span<uint8_t, 3> settings);

struct device_connection {
  int32_t type = instruments::kConnNone;
  std::string text;
  int32_t number = 0;
  uint8_t settings[3] = {instruments::kNoComSettings, 0, 0};
  int32_t timeout = instruments::kDefaultConnTimeout;
  bool invalid = false;
  std::string error_text;

  // The connection "none".
  device_connection();

  // Fills the fields from a connection string. A refused text leaves the
  // previous fields in place, sets invalid and the error text.
  bool parse(const std::string& text);
  // The string rebuilt without time-out and serial settings.
  void format(std::string& out) const;
  // The readable text; copied to `second` when given.
  std::string describe(std::string* second = nullptr) const;
  // The key of the physical channel: connections with equal keys must not
  // be used at the same time.
  void key_prefix(std::string& out) const;

  bool has_settings() const {
    return settings[0] != instruments::kNoComSettings && settings[0] != instruments::kKeepLineSettings;
  }
};

namespace instruments {

// True when the whole text matches the connection-string grammar.
bool IsConnectionStringValid(const std::string& text);

}  // namespace instruments
