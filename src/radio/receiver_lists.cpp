#include "radio/receiver_lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/fast_ini_file.h"

namespace radio {

namespace {

template <size_t N>
void ReceiverListsCopyField(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

template <size_t N>
std::string ReceiverListsFieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

std::string TdveEntrySection(int i) { return "TDVE_" + std::to_string(i); }
int TdveListCount(const TFastIniFile& ini) { return ini.ReadInteger("TDVE", "Count", 0); }
void SetTdveListCount(TFastIniFile& ini, int count) { ini.WriteInteger("TDVE", "Count", count); }
bool TdveEntryExists(const TFastIniFile& ini, int i) { return ini.SectionExists(TdveEntrySection(i)); }
std::string TdveEntryConn(const TFastIniFile& ini, int i) { return ini.ReadString(TdveEntrySection(i), "Conn", ""); }
void SetTdveEntryConn(TFastIniFile& ini, int i, const std::string& t) { ini.WriteString(TdveEntrySection(i), "Conn", t); }
std::string TdveEntryAdr(const TFastIniFile& ini, int i) { return ini.ReadString(TdveEntrySection(i), "Adr", ""); }
void SetTdveEntryAdr(TFastIniFile& ini, int i, const std::string& t) { ini.WriteString(TdveEntrySection(i), "Adr", t); }
bool TdveEntryAuto(const TFastIniFile& ini, int i) { return ini.ReadBool(TdveEntrySection(i), "Auto", false); }
void SetTdveEntryAuto(TFastIniFile& ini, int i, bool on) { ini.WriteBool(TdveEntrySection(i), "Auto", on); }

std::string RadioClientSection(int i) { return "RADIOCLIENT_" + std::to_string(i); }
int RadioClientCount(const TFastIniFile& ini) { return ini.ReadInteger("RADIOCLIENT", "Count", 0); }
void SetRadioClientCount(TFastIniFile& ini, int count) { ini.WriteInteger("RADIOCLIENT", "Count", count); }
bool RadioClientExists(const TFastIniFile& ini, int i) { return ini.SectionExists(RadioClientSection(i)); }
std::string RadioClientName(const TFastIniFile& ini, int i) { return ini.ReadString(RadioClientSection(i), "Name", ""); }
std::string RadioClientAdr(const TFastIniFile& ini, int i) { return ini.ReadString(RadioClientSection(i), "Adr", ""); }
std::string RadioClientLogin(const TFastIniFile& ini, int i) {
  return ini.ReadString(RadioClientSection(i), "Login", "");
}
std::string RadioClientPassword(const TFastIniFile& ini, int i) {
  return ini.ReadString(RadioClientSection(i), "Password", "");
}
void SetRadioClientName(TFastIniFile& ini, int i, const std::string& t) {
  ini.WriteString(RadioClientSection(i), "Name", t);
}
void SetRadioClientAdr(TFastIniFile& ini, int i, const std::string& t) {
  ini.WriteString(RadioClientSection(i), "Adr", t);
}
void SetRadioClientLogin(TFastIniFile& ini, int i, const std::string& t) {
  ini.WriteString(RadioClientSection(i), "Login", t);
}
void SetRadioClientPassword(TFastIniFile& ini, int i, const std::string& t) {
  ini.WriteString(RadioClientSection(i), "Password", t);
}

std::string RadioServerEntryName(const RADIOCLIENT_ENTRY& e) { return ReceiverListsFieldText(e.Name); }
std::string RadioServerEntryHost(const RADIOCLIENT_ENTRY& e) { return ReceiverListsFieldText(e.Host); }
void SetRadioServerEntryName(RADIOCLIENT_ENTRY& e, const std::string& t) { ReceiverListsCopyField(e.Name, t); }
void SetRadioServerEntryHost(RADIOCLIENT_ENTRY& e, const std::string& t) { ReceiverListsCopyField(e.Host, t); }
void SetRadioServerEntryLogin(RADIOCLIENT_ENTRY& e, const std::string& t) { ReceiverListsCopyField(e.Login, t); }
void SetRadioServerEntryPassword(RADIOCLIENT_ENTRY& e, const std::string& t) {
  ReceiverListsCopyField(e.Password, t);
}

RADIOCLIENT_ENTRY MakeRadioServerEntry(const std::string& name, const std::string& adr, const std::string& login,
                                       const std::string& password) {
  RADIOCLIENT_ENTRY e;
  e.Port = 3600;
  SetRadioServerEntryName(e, name);
  SetRadioServerEntryHost(e, adr);
  SetRadioServerEntryLogin(e, login);
  SetRadioServerEntryPassword(e, password);
  // The colon is looked for in the host as stored (cut to its field), and
  // only before its last character.
  std::string host = RadioServerEntryHost(e);
  const size_t colon = host.size() > 1 ? host.find(':') : std::string::npos;
  if (colon != std::string::npos && colon + 1 < host.size()) {
    // Read as atol reads it: leading digits, anything else gives 0.
    e.Port = static_cast<uint16_t>(std::strtol(host.c_str() + colon + 1, nullptr, 10));
    SetRadioServerEntryHost(e, host.substr(0, colon));
  }
  if (e.Port == 0) e.Port = 3600;
  return e;
}

bool LoadRadioServerEntry(const TFastIniFile& ini, int i, RADIOCLIENT_ENTRY& e) {
  e = RADIOCLIENT_ENTRY{};
  if (!RadioClientExists(ini, i)) return false;
  e = MakeRadioServerEntry(RadioClientName(ini, i), RadioClientAdr(ini, i), RadioClientLogin(ini, i),
                           RadioClientPassword(ini, i));
  return true;
}

TdvePollingPlan PlanTdveReceivers(const TFastIniFile& ini, const std::string& main_name, uint8_t own_address,
                                  const std::vector<std::string>& site_names) {
  TdvePollingPlan plan;
  plan.main_addresses[own_address] = 1;
  const int count = TdveListCount(ini);
  for (int i = 0; i < count && TdveEntryExists(ini, i); ++i) {
    const std::string conn = TdveEntryConn(ini, i);
    const std::string adr = TdveEntryAdr(ini, i);
    const bool automatic = TdveEntryAuto(ini, i);
    if (conn == main_name) {
      ParseNumberListFlags(plan.main_addresses, adr.c_str());
      plan.main_addresses[own_address] = 1;
      if (automatic) plan.main_addresses[0] = 1;
      continue;
    }
    const auto site = std::find(site_names.begin(), site_names.end(), conn);
    if (site == site_names.end()) continue;
    TdveReceiverPlan r;
    r.site_name = conn.substr(0, 40);
    r.site_index = static_cast<int>(site - site_names.begin());
    ParseNumberListFlags(r.addresses, adr.c_str());
    r.addresses[0] = automatic ? 1 : 0;
    plan.extra.push_back(std::move(r));
  }
  return plan;
}

std::vector<RADIOCLIENT_ENTRY> PlanRadioClients(const TFastIniFile& ini) {
  std::vector<RADIOCLIENT_ENTRY> out;
  const int count = RadioClientCount(ini);
  for (int i = 0; i < count; ++i) {
    RADIOCLIENT_ENTRY e;
    if (!LoadRadioServerEntry(ini, i, e)) break;
    if (RadioServerEntryHost(e).empty()) continue;
    const std::string name = RadioServerEntryName(e);
    if (std::any_of(out.begin(), out.end(), [&](const auto& o) { return RadioServerEntryName(o) == name; })) continue;
    out.push_back(e);
  }
  return out;
}

}  // namespace radio
