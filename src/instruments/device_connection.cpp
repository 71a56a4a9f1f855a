/*
 * Turns a connection string into the fields of device_connection, and those fields back into a
 * string, a readable description or a channel key. One regular expression covers all the forms:
 * parse takes its groups as texts, checks the numbers, lets the group that is not empty choose the
 * form and collects the result in locals. The connection fields change only after the last check,
 * so a refused text leaves the old connection whole. The output methods only read the fields and
 * switch on the type. The serial settings travel as three bytes, whose first byte doubles as the
 * absent marker.
 */
#include "instruments/device_connection.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>

#include "foundation/regex_layer.h"
#include "foundation/serial_port.h"

namespace instruments {

const char* const kBadConnectionText = "Неверная строка подключения";

namespace {

// The whole grammar; group numbers are used by ParseGroups below.
constexpr const char* kGrammar =
    "^((none)|com([1-9][[:digit:]]*)(,[[:digit:]]+:[[:digit:]]+:[[:digit:]]+)?|"
    "(rawtcp|rawudp|udp|fnvme),([^:,]+)(:([[:digit:]]+))?(,([[:digit:]]+))?|"
    "budp,(([[:xdigit:]]-*){12})(:([[:digit:]]+))?(,([[:digit:]]+))?|"
    "drbf,(.*),([[:digit:]]+)(,[[:digit:]]+:[[:digit:]]+:[[:digit:]]+)?|"
    "mzr,(.*),([[:digit:]]+)(,[[:digit:]]+:[[:digit:]]+:[[:digit:]]+)?|"
    "sudp,([^:]+)(:([[:digit:]]+))?(,[[:digit:]]+:[[:digit:]]+:[[:digit:]]+)?)$";
// Counts the parentheses of kGrammar, group 1 being the whole list of alternatives. A group added
// or removed shifts the numbers after it, so this count, the pointer list in MatchGroups and the
// group numbers in parse have to change together.
constexpr int kGroups = 26;
constexpr int32_t kHighestPort = 65535;

// Compiled once; regexec on a shared record is safe from several threads.
const regex_t* Grammar() {
  static regex_t record;
  // A local static is initialised once even when several threads arrive together; the others wait
  // for the compile. The record is static as well, so it outlives the call.
  static const regex_t* compiled = RegexCompile(&record, kGrammar, REG_EXTENDED | REG_ICASE);
  return compiled;
}

// The groups of a matched string as texts; false when the text does not match.
bool MatchGroups(const std::string& text, std::string (&groups)[kGroups + 1]) {
  const char* g[kGroups + 1] = {};
  // '_' for the whole match, 's' for each group.
  static const std::string letters = "_" + std::string(kGroups, 's');
  const int ok = RegexScanCompiled(text.c_str(), Grammar(), 0, letters.c_str(), &g[1], &g[2], &g[3],
                                   &g[4], &g[5], &g[6], &g[7], &g[8], &g[9], &g[10], &g[11], &g[12], &g[13],
                                   &g[14], &g[15], &g[16], &g[17], &g[18], &g[19], &g[20], &g[21], &g[22],
                                   &g[23], &g[24], &g[25], &g[26]);
  if (!ok) return false;
  // A group whose alternative took no part has a null pointer and becomes an empty text. parse
  // relies on this to tell the forms apart.
  for (int i = 1; i <= kGroups; ++i) groups[i] = g[i] ? g[i] : "";
  return true;
}

// A decimal group as a 32-bit number: 0 when empty, false when it does not fit.
bool GroupNumber(const std::string& group, int32_t& out) {
  out = 0;
  if (group.empty()) return true;
  // from_chars leaves the 0 in place and reports an error when the number is too large:
  // "2147483647" passes, "2147483648" does not. The end check also refuses digits followed by
  // something else.
  const auto [end, ec] = std::from_chars(group.data(), group.data() + group.size(), out);
  return ec == std::errc() && end == group.data() + group.size();
}

// Lowers only the ASCII capitals of the first text, so the second must be given in lower case:
// "RawTCP" equals "rawtcp", but a second argument "RAWTCP" would never match.
bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return i == a.size() && b[i] == 0;
}

// Collects the hex digits in lower case, dropping the dashes, then lays them over the stars of a
// mask: "00-1A2B-3C4D5E" becomes "00-1a-2b-3c-4d-5e". With fewer than 12 digits the remaining
// stars stay; digits after the twelfth are dropped.
std::string NormaliseMac(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) digits += c;
  }
  std::string out = "**-**-**-**-**-**";
  size_t next = 0;
  for (char& c : out) {
    if (c == '*' && next < digits.size()) c = digits[next++];
  }
  return out;
}

// The name of a table entry, or the index itself when the table has no
// entry for it (a string may carry any number in its settings).
std::string TableName(const char* const* table, size_t size, uint8_t index) {
  if (index < size && table[index]) return table[index];
  return std::to_string(index);
}

std::string BaudName(uint8_t index) { return TableName(BaudRateNames, 12, index); }

}  // namespace
}  // namespace instruments

using namespace instruments;

void FormatComSettings(std::span<const uint8_t, 3> settings, std::string& out) {
  out = std::to_string(settings[0]) + ":" + std::to_string(settings[1]) + ":" + std::to_string(settings[2]);
}

bool ParseComSettings(std::span<uint8_t, 3> settings, const std::string& text) {
  unsigned b = 0, s = 0, p = 0;
  // The pattern is not anchored, so parse can hand over a group with its leading comma: ",7:0:0"
  // gives 7, 0, 0. Without a match only the first byte is written and the other two keep their
  // values.
  if (!RegexScan(text.c_str(), "([[:digit:]]+):([[:digit:]]+):([[:digit:]]+)", "_uuu", &b, &s, &p)) {
    settings[0] = kNoComSettings;
    return false;
  }
  settings[0] = static_cast<uint8_t>(b);
  settings[1] = static_cast<uint8_t>(s);
  settings[2] = static_cast<uint8_t>(p);
  return true;
}

void DescribeComSettings(std::span<const uint8_t, 3> settings, std::string& out) {
  out = "baud rate: " + BaudName(settings[0]) + ", stop bits: " + TableName(StopBitNames, 3, settings[1]) +
        ", parity: " + TableName(ParityNames, 5, settings[2]);
}

bool ComSettingsEqual(std::span<const uint8_t, 3> a, std::span<const uint8_t, 3> b) {
  return std::equal(a.begin(), a.end(), b.begin());
}

void ClearComSettings(std::span<uint8_t, 3> settings) { settings[0] = kNoComSettings; }

// Checks the form only. parse is stricter: "rawtcp,host:70000" matches the grammar here but is
// refused there for its port.
bool instruments::IsConnectionStringValid(const std::string& text) {
  return RegexScanCompiled(text.c_str(), Grammar(), 0, "") != 0;
}

// The fields' own values are those of "none"; the grammar is compiled on
// the first real parse (the start makes an instrument before it reads any).
device_connection::device_connection() = default;

bool device_connection::parse(const std::string& source) {
  std::string g[kGroups + 1];
  auto refuse = [this] {
    error_text = kBadConnectionText;
    invalid = true;
    return false;
  };
  if (!MatchGroups(source, g)) return refuse();
  // Numbers are checked before anything is stored, so a refused text keeps
  // the previous fields whole.
  int32_t n[kGroups + 1] = {};
  // These are the groups that hold one decimal number. Those of the forms not used are empty and
  // give 0, so one loop serves all the forms.
  for (int i : {3, 8, 10, 14, 16, 18, 21, 25}) {
    if (!GroupNumber(g[i], n[i])) return refuse();
  }
  // A TCP or UDP port is 16 bits: a larger number would wrap to another port.
  for (int i : {8, 14, 25}) {
    // For example, 70000 cut to 16 bits would be 4464.
    if (n[i] > kHighestPort) return refuse();
  }
  uint8_t parsed_settings[3] = {kNoComSettings, 0, 0};
  int32_t parsed_timeout = kDefaultConnTimeout;
  int32_t parsed_type;
  std::string parsed_text;
  int32_t parsed_number = 0;
  auto network = [&](int32_t kind, int32_t default_port, int port_group, int timeout_group) {
    parsed_type = kind;
    // An absent port takes the default of the form, while a written ":0" stays 0. A time-out of 0
    // counts as absent and keeps 1000, and timeout_group 0 marks a form without a time-out. So
    // "rawtcp,host,500" gives port 4001 and time-out 500.
    parsed_number = g[port_group].empty() ? default_port : n[port_group];
    if (timeout_group && n[timeout_group] != 0) parsed_timeout = n[timeout_group];
  };
  if (!g[2].empty()) {
    parsed_type = kConnNone;
  } else if (!g[3].empty()) {
    parsed_type = kConnCom;
    parsed_number = n[3];
    // For "com3" group 4 is empty, the scan finds nothing and the settings are marked absent. That
    // is a valid string, so the result is not checked.
    ParseComSettings(parsed_settings, g[4]);
  } else if (!g[5].empty()) {
    parsed_text = g[6];
    if (EqualsNoCase(g[5], "rawtcp")) {
      network(kConnRawTcp, 4001, 8, 10);
    } else if (EqualsNoCase(g[5], "rawudp")) {
      network(kConnRawUdp, 4001, 8, 10);
    } else if (EqualsNoCase(g[5], "fnvme")) {
      network(kConnFnvMe, 3000, 8, 10);
    } else {
      network(kConnUdp, 1030, 8, 10);
    }
  } else if (!g[11].empty()) {
    parsed_text = NormaliseMac(g[11]);
    network(kConnBudp, 1030, 14, 16);
  } else if (!g[17].empty()) {
    parsed_type = kConnDrbf;
    parsed_text = g[17];
    parsed_number = n[18];
    ParseComSettings(parsed_settings, g[19]);
  } else if (!g[20].empty()) {
    parsed_type = kConnMzr;
    parsed_text = g[20];
    parsed_number = n[21];
    ParseComSettings(parsed_settings, g[22]);
  } else if (!g[23].empty()) {
    parsed_text = g[23];
    network(kConnSudp, 1030, 25, 0);
    ParseComSettings(parsed_settings, g[26]);
  } else {
    // The site part of the grammar may be empty, so "drbf,,5" matches, yet none of the groups
    // tested above holds a text.
    return refuse();  // drbf or mzr without a site name
  }
  // Nothing below can refuse the text, so the fields are replaced as one set.
  type = parsed_type;
  text = std::move(parsed_text);
  number = parsed_number;
  for (int i = 0; i < 3; ++i) settings[i] = parsed_settings[i];
  timeout = parsed_timeout;
  invalid = false;
  return true;
}

// The default ports left out here must equal those parse fills in: "rawtcp,host:4001" is written
// as "rawtcp,host" and reads back as port 4001.
void device_connection::format(std::string& out) const {
  const std::string port = std::to_string(number);
  switch (type) {
    case kConnNone: out = "?"; break;
    case kConnCom: out = "com" + port; break;
    case kConnRawTcp: out = "rawtcp," + text + (number != 4001 ? ":" + port : ""); break;
    case kConnRawUdp: out = "rawudp," + text + (number != 4001 ? ":" + port : ""); break;
    case kConnDrbf: out = "drbf," + text + "," + port; break;
    case kConnSudp: out = "sudp," + text + (number != 1030 ? ":" + port : ""); break;
    case kConnUdp: out = "udp," + text + ":" + port; break;
    case kConnMzr: out = "mzr," + text + "," + port; break;
    case kConnFnvMe: out = "fnvme," + text + ":" + port; break;
    default: out.clear(); break;
  }
}

std::string device_connection::describe(std::string* second) const {
  const std::string port = std::to_string(number);
  // has_settings is false both for absent settings and for the position that keeps the far port's
  // line settings, so neither shows a baud rate.
  const std::string baud = has_settings() ? ", " + BaudName(settings[0]) : "";
  std::string out;
  switch (type) {
    case kConnNone: out = "Нет подключения"; break;
    case kConnCom: out = "COM" + port + baud; break;
    case kConnRawTcp: out = "TCP: " + text + ":" + port; break;
    case kConnRawUdp:
    case kConnUdp: out = "UDP: " + text + ":" + port; break;
    case kConnDrbf: out = text + " -> ДРБФ адрес " + port + baud; break;
    case kConnSudp: out = "Vortan-UDP: " + text + ":" + port + baud; break;
    case kConnMzr: out = text + " -> МЗР адрес " + port + baud; break;
    case kConnBudp: out = "Broadcast UDP: MAC: " + text + ", port:" + port; break;
    case kConnFnvMe: out = "ФНВ-МЕ: " + text + ":" + port; break;
    default: break;
  }
  if (second) *second = out;
  return out;
}

// The key leaves out what does not separate channels: "drbf,site,3" and "drbf,site,7" both give
// "b_site", because they share the way to the site. The three UDP forms share one prefix, so the
// same host and port collide whichever form was written.
void device_connection::key_prefix(std::string& out) const {
  const std::string host_port = text + ":" + std::to_string(number);
  switch (type) {
    case kConnCom: out = "l_"; break;
    case kConnRawTcp: out = "tcp_" + host_port; break;
    case kConnRawUdp:
    case kConnSudp:
    case kConnUdp: out = "udp_" + host_port; break;
    case kConnDrbf: out = "b_" + text; break;
    case kConnMzr: out = "mzr_" + text; break;
    case kConnBudp: out = "budp:" + std::to_string(number); break;
    case kConnFnvMe: out = "fnvme_" + host_port; break;
    default: out = "?_???"; break;
  }
}
