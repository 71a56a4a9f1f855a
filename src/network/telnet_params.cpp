/*
 * Loads and saves the terminal connection settings, with each history kept under numbered keys.
 * LoadTelnetParams fills a TelnetParams; StoreTelnetParams later updates the same object and
 * writes it, so memory and file stay in step. Port texts are read by TelnetPortOf, where 0 stands
 * for empty and for unusable text alike. TelnetPortOutOfRange tells a too large number apart, so
 * it has to be asked before storing.
 */
#include "network/telnet_params.h"

#include <algorithm>
#include <cctype>

#include "foundation/fast_ini_file.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"

namespace network {
namespace {

constexpr size_t kTelnetHistory = 10;

// The casts to unsigned char matter: isspace is undefined for negative values, which non-ASCII
// letters give where char is signed. A text of blanks alone becomes empty.
std::string TelnetTrim(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

// Equal entries are erased before the insert, so a reused entry moves up and is not doubled.
// `entry` must not refer to an element of `list`, because the erase shifts them.
void TelnetPutFirst(std::vector<std::string>& list, const std::string& entry) {
  list.erase(std::remove(list.begin(), list.end(), entry), list.end());
  list.insert(list.begin(), entry);
  if (list.size() > kTelnetHistory) list.resize(kTelnetHistory);
}

}  // namespace

uint16_t TelnetPortOf(const std::string& text) {
  const std::string t = TelnetTrim(text);
  // The empty test is needed because all_of is true for an empty text. Allowing digits alone
  // refuses signs and tails: "+23" and "23a" both give 0.
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  return static_cast<uint16_t>(foundation::ReadFieldInteger(t, 0, kLargestTelnetPort).value_or(0));
}

// True for "70000"; false for "", "abc" and "4001".
bool TelnetPortOutOfRange(const std::string& text) {
  const std::string t = TelnetTrim(text);
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         !foundation::ReadFieldInteger(t, 0, kLargestTelnetPort);
}

TelnetParams LoadTelnetParams(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check) {
  TelnetParams p;
  for (size_t i = 0; i < kTelnetHistory; ++i) {
    const std::string a = ini.ReadString(section, "Ip" + std::to_string(i), "");
    // The first gap ends the history, so a later address behind an empty one is not loaded.
    if (a.empty()) break;
    p.addresses.push_back(a);
  }
  for (size_t i = 0; i < kTelnetHistory; ++i) {
    const std::string key = "Port" + std::to_string(i);
    // A missing key ends the list just as a stored 0 does.
    if (!ini.ValueExists(section, key)) break;
    // The stored 0 ends the history.
    if (foundation::ReadFieldInteger(ini.ReadString(section, key, ""), 0, 0)) break;
    const foundation::StoredChoice port =
        foundation::ReadStoredChoice(ini, section, key, std::nullopt, std::nullopt, 1, kLargestTelnetPort, check);
    // A damaged entry has no value here and is skipped, while the loop goes on to the next key.
    if (port.value) p.ports.push_back(std::to_string(*port.value));
  }
  // The standard list appears only when no usable port was read.
  if (p.ports.empty()) p.ports = {"23", "4001", "4002"};
  p.address = ini.ReadString(section, "TnIp", p.address);
  // 0 is stored for a port left empty: the default port.
  p.port = static_cast<int>(foundation::ReadStoredNumber(ini, section, "TnPort", p.port, 0, kLargestTelnetPort, check));
  p.telnet = ini.ReadBool(section, "Tn", false);
  return p;
}

void StoreTelnetParams(TFastIniFile& ini, const std::string& section, TelnetParams& p, const std::string& address,
                       const std::string& port_text, bool telnet) {
  p.address = TelnetTrim(address);
  TelnetPutFirst(p.addresses, p.address);
  // Stops at the first empty entry, the same rule by which loading ends.
  for (size_t i = 0; i < p.addresses.size() && !p.addresses[i].empty(); ++i)
    ini.WriteString(section, "Ip" + std::to_string(i), p.addresses[i]);
  ini.WriteString(section, "TnIp", p.address);
  p.telnet = telnet;
  ini.WriteBool(section, "Tn", telnet);
  p.port = TelnetPortOf(port_text);
  TelnetPutFirst(p.ports, std::to_string(p.port));
  // Entries are written as numbers, so a port kept as "0023" is stored as 23.
  for (size_t i = 0; i < p.ports.size() && TelnetPortOf(p.ports[i]) != 0; ++i)
    ini.WriteInteger(section, "Port" + std::to_string(i), TelnetPortOf(p.ports[i]));
  // A 0 ends the stored history: the entry after the last one written goes.
  const size_t written = static_cast<size_t>(
      std::find_if(p.ports.begin(), p.ports.end(), [](const std::string& s) { return TelnetPortOf(s) == 0; }) -
      p.ports.begin());
  // With three ports written, Port3 gets the 0. Ten ports need no end mark, because loading stops
  // after Port9.
  if (written < kTelnetHistory) ini.WriteInteger(section, "Port" + std::to_string(written), 0);
  ini.WriteInteger(section, "TnPort", p.port);
}

}  // namespace network
