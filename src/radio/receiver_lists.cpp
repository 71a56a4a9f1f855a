/*
 * Reads and writes two numbered lists in a settings file and turns them into what a polling start
 * should create. Each list is a count in a head section plus one section per entry, numbered from
 * 0. PlanTdveReceivers and PlanRadioClients first run CheckReceiverLists, then walk the entries up
 * to the count or the first missing section. A server entry is filled with its whole address as
 * host and then split into host and port, both for typed text and for stored entries. Nothing is
 * cached here: each getter reads the `ini` object it is given.
 */
#include "radio/receiver_lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/secret_store.h"
#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/safe_file.h"

namespace radio {

namespace {

// At most N - 1 bytes are copied into the zeroed field, so it keeps a terminating NUL: a 40-byte
// login in a 32-byte field keeps its first 31 bytes. Longer text is cut without notice.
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
namespace {

// A stored list count read whole (a missing one is 0).
std::optional<int64_t> StoredCount(const TFastIniFile& ini, const char* section) {
  if (!ini.ValueExists(section, "Count")) return 0;
  // The upper bound lets the list count getters cast to int without loss.
  return foundation::ReadFieldInteger(ini.ReadString(section, "Count", ""), 0, INT32_MAX);
}

// A stored flag in the forms the stores write (a missing one is off).
std::optional<bool> StoredFlag(const TFastIniFile& ini, const std::string& section, const std::string& key) {
  if (!ini.ValueExists(section, key)) return false;
  foundation::SavedFileCheck flag{std::string(), std::string_view()};
  return flag.IniFlag(section, key, ini.ReadString(section, key, ""));
}

}  // namespace

// Records the first bad line and stops looking; an empty `section` means that nothing has been
// refused so far. Server ports are not examined here: SplitServerHost judges them entry by entry,
// so one bad port does not refuse both lists.
bool CheckReceiverLists(const TFastIniFile& ini, std::string* refusal) {
  std::string section, key;
  const std::optional<int64_t> tdve = StoredCount(ini, "TDVE");
  if (!tdve) {
    section = "TDVE", key = "Count";
  } else {
    // The same stop condition as in PlanTdveReceivers, so each entry used there has been checked
    // here. With Count 5 and sections 0, 1 and 3, only entries 0 and 1 are looked at.
    for (int i = 0; i < *tdve && TdveEntryExists(ini, i); ++i) {
      if (!ReadNumberList(TdveEntryAdr(ini, i))) {
        section = TdveEntrySection(i), key = "Adr";
        break;
      }
      if (!StoredFlag(ini, TdveEntrySection(i), "Auto")) {
        section = TdveEntrySection(i), key = "Auto";
        break;
      }
    }
  }
  if (section.empty() && !StoredCount(ini, "RADIOCLIENT")) section = "RADIOCLIENT", key = "Count";
  if (section.empty()) return true;
  if (refusal) {
    // The line as the operator finds it in the file; the stored form when
    // the file cannot be read back.
    std::string bytes;
    if (!foundation::ReadSavedFile(ini.FileName(), sys::kSettingsFileLimit, bytes, nullptr)) bytes = ini.ToFileBytes();
    *refusal = foundation::BadValueText(ini.FileName(), bytes, section, key);
  }
  return false;
}

int TdveListCount(const TFastIniFile& ini) { return static_cast<int>(StoredCount(ini, "TDVE").value_or(0)); }
// Changes the count alone; entry sections beyond a lowered count stay in `ini` and are merely no
// longer reached by the walks.
void SetTdveListCount(TFastIniFile& ini, int count) { ini.WriteInteger("TDVE", "Count", count); }
bool TdveEntryExists(const TFastIniFile& ini, int i) { return ini.SectionExists(TdveEntrySection(i)); }
std::string TdveEntryConn(const TFastIniFile& ini, int i) { return ini.ReadString(TdveEntrySection(i), "Conn", ""); }
void SetTdveEntryConn(TFastIniFile& ini, int i, const std::string& t) { ini.WriteString(TdveEntrySection(i), "Conn", t); }
std::string TdveEntryAdr(const TFastIniFile& ini, int i) { return ini.ReadString(TdveEntrySection(i), "Adr", ""); }
void SetTdveEntryAdr(TFastIniFile& ini, int i, const std::string& t) { ini.WriteString(TdveEntrySection(i), "Adr", t); }
bool TdveEntryAuto(const TFastIniFile& ini, int i) { return StoredFlag(ini, TdveEntrySection(i), "Auto").value_or(false); }
void SetTdveEntryAuto(TFastIniFile& ini, int i, bool on) { ini.WriteBool(TdveEntrySection(i), "Auto", on); }

std::string RadioClientSection(int i) { return "RADIOCLIENT_" + std::to_string(i); }
int RadioClientCount(const TFastIniFile& ini) { return static_cast<int>(StoredCount(ini, "RADIOCLIENT").value_or(0)); }
void SetRadioClientCount(TFastIniFile& ini, int count) { ini.WriteInteger("RADIOCLIENT", "Count", count); }
bool RadioClientExists(const TFastIniFile& ini, int i) { return ini.SectionExists(RadioClientSection(i)); }
std::string RadioClientName(const TFastIniFile& ini, int i) { return ini.ReadString(RadioClientSection(i), "Name", ""); }
std::string RadioClientAdr(const TFastIniFile& ini, int i) { return ini.ReadString(RadioClientSection(i), "Adr", ""); }
std::string RadioClientLogin(const TFastIniFile& ini, int i) {
  return ini.ReadString(RadioClientSection(i), "Login", "");
}
// A receiver's password is kept in the keyring under its login and address.
std::string RadioClientPassword(const TFastIniFile& ini, int i) {
  return foundation::ReadSettingSecret(ini, RadioClientSection(i), "Password",
                                       "radio-receiver/" + RadioClientLogin(ini, i) + "@" + RadioClientAdr(ini, i));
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
// The secret's name is built from the login and address stored at this moment, so set those two
// first. Changing either afterwards makes RadioClientPassword ask for a different name than the
// one written here.
void SetRadioClientPassword(TFastIniFile& ini, int i, const std::string& t) {
  foundation::WriteSettingSecret(ini, RadioClientSection(i), "Password",
                                 "radio-receiver/" + RadioClientLogin(ini, i) + "@" + RadioClientAdr(ini, i), t);
}

std::string RadioServerEntryName(const RADIOCLIENT_ENTRY& e) { return ReceiverListsFieldText(e.Name); }
std::string RadioServerEntryHost(const RADIOCLIENT_ENTRY& e) { return ReceiverListsFieldText(e.Host); }
void SetRadioServerEntryName(RADIOCLIENT_ENTRY& e, const std::string& t) { ReceiverListsCopyField(e.Name, t); }
void SetRadioServerEntryHost(RADIOCLIENT_ENTRY& e, const std::string& t) { ReceiverListsCopyField(e.Host, t); }
void SetRadioServerEntryLogin(RADIOCLIENT_ENTRY& e, const std::string& t) { ReceiverListsCopyField(e.Login, t); }
void SetRadioServerEntryPassword(RADIOCLIENT_ENTRY& e, const std::string& t) {
  ReceiverListsCopyField(e.Password, t);
}

namespace {

// The host text split as the list keeps it: a ':' before the last character
// ends the host; the text after it is the port. False when that text is no
// whole number 0..65535 (a damaged port is never read as its leading
// digits, as 0 or cut to 16 bits).
bool SplitServerHost(RADIOCLIENT_ENTRY& e) {
  // The colon is looked for in the host as stored (cut to its field), and
  // only before its last character.
  const std::string host = RadioServerEntryHost(e);
  // With `srv:5000` the first colon is at 3, giving port 5000 and host `srv`. `srv:` stays whole
  // with the default port, `:5000` leaves an empty host, and `::1` is refused because `:1` is no
  // number.
  const size_t colon = host.size() > 1 ? host.find(':') : std::string::npos;
  if (colon == std::string::npos || colon + 1 >= host.size()) return true;
  const std::optional<int64_t> port = foundation::ReadFieldInteger(host.substr(colon + 1), 0, 65535);
  if (!port) return false;
  e.Port = static_cast<uint16_t>(*port == 0 ? 3600 : *port);
  SetRadioServerEntryHost(e, host.substr(0, colon));
  return true;
}

// Until SplitServerHost runs, Host holds the full address text; the 3600 set here is what remains
// when that text names no port.
RADIOCLIENT_ENTRY UnsplitServerEntry(const std::string& name, const std::string& adr, const std::string& login,
                                     const std::string& password) {
  RADIOCLIENT_ENTRY e;
  e.Port = 3600;
  SetRadioServerEntryName(e, name);
  SetRadioServerEntryHost(e, adr);
  SetRadioServerEntryLogin(e, login);
  SetRadioServerEntryPassword(e, password);
  return e;
}

}  // namespace

std::optional<RADIOCLIENT_ENTRY> MakeRadioServerEntry(const std::string& name, const std::string& adr,
                                                      const std::string& login, const std::string& password) {
  RADIOCLIENT_ENTRY e = UnsplitServerEntry(name, adr, login, password);
  if (!SplitServerHost(e)) return std::nullopt;
  return e;
}

RadioServerLoad LoadRadioServerEntry(const TFastIniFile& ini, int i, RADIOCLIENT_ENTRY& e, std::string* error) {
  e = RADIOCLIENT_ENTRY{};
  if (!RadioClientExists(ini, i)) return RadioServerLoad::kMissing;
  // Built in a local so that a damaged port leaves the caller's `e` zeroed, as reset above.
  RADIOCLIENT_ENTRY read = UnsplitServerEntry(RadioClientName(ini, i), RadioClientAdr(ini, i),
                                              RadioClientLogin(ini, i), RadioClientPassword(ini, i));
  if (!SplitServerHost(read)) {
    if (error) {
      // The line as the operator finds it in the file; the stored form when
      // the file cannot be read back.
      std::string bytes;
      if (!foundation::ReadSavedFile(ini.FileName(), sys::kSettingsFileLimit, bytes, nullptr)) bytes = ini.ToFileBytes();
      foundation::SavedFileCheck check(ini.FileName(), bytes);
      check.RefuseIni(RadioClientSection(i), "Adr");
      *error = check.error();
    }
    return RadioServerLoad::kDamaged;
  }
  e = read;
  return RadioServerLoad::kLoaded;
}

TdvePollingPlan PlanTdveReceivers(const TFastIniFile& ini, const std::string& main_name, uint8_t own_address,
                                  const std::vector<std::string>& site_names, std::string* refusal) {
  TdvePollingPlan plan;
  // Marked before the lists are checked, so a refused file still yields a plan with the own
  // address.
  plan.main_addresses[own_address] = 1;
  if (refusal) refusal->clear();
  if (!CheckReceiverLists(ini, refusal)) return plan;
  const int count = TdveListCount(ini);
  for (int i = 0; i < count && TdveEntryExists(ini, i); ++i) {
    const std::string conn = TdveEntryConn(ini, i);
    const std::string adr = TdveEntryAdr(ini, i);
    const bool automatic = TdveEntryAuto(ini, i);
    // Each list was read whole by CheckReceiverLists above.
    const std::optional<NumberListFlags> list = ReadNumberList(adr);
    if (!list) continue;
    if (conn == main_name) {
      // The assignment replaces the whole table, including the own address marked earlier, so it
      // has to be marked again. If several entries name the main connection, the last one's list
      // stands.
      plan.main_addresses = *list;
      plan.main_addresses[own_address] = 1;
      if (automatic) plan.main_addresses[0] = 1;
      continue;
    }
    const auto site = std::find(site_names.begin(), site_names.end(), conn);
    // Entries for connections not in `site_names` are passed over without a refusal.
    if (site == site_names.end()) continue;
    TdveReceiverPlan r;
    // Only the stored name is cut to 40 bytes; the search above compared it in full. The index is
    // a position in `site_names` and holds only for that same vector.
    r.site_name = conn.substr(0, 40);
    r.site_index = static_cast<int>(site - site_names.begin());
    r.addresses = *list;
    // Slot 0 carries the Auto flag for an extra receiver, overriding whatever `Adr` gave it.
    r.addresses[0] = automatic ? 1 : 0;
    plan.extra.push_back(std::move(r));
  }
  return plan;
}

std::vector<RADIOCLIENT_ENTRY> PlanRadioClients(const TFastIniFile& ini, std::string* error) {
  std::vector<RADIOCLIENT_ENTRY> out;
  if (error) error->clear();
  // A bad line in the TDVE list also ends up here, so it stops the server clients too.
  if (!CheckReceiverLists(ini, error)) return out;
  const int count = RadioClientCount(ini);
  for (int i = 0; i < count; ++i) {
    RADIOCLIENT_ENTRY e;
    std::string refused;
    const RadioServerLoad load = LoadRadioServerEntry(ini, i, e, &refused);
    if (load == RadioServerLoad::kMissing) break;
    // A damaged port starts no client (none to a port the operator never
    // wrote); the first such entry is reported.
    if (load == RadioServerLoad::kDamaged) {
      if (error && error->empty()) *error = refused;
      continue;
    }
    if (RadioServerEntryHost(e).empty()) continue;
    const std::string name = RadioServerEntryName(e);
    // Names are compared as cut to their field, and two empty names count as equal. Entries
    // skipped above are not in `out`, so a later entry may still take their name.
    if (std::any_of(out.begin(), out.end(), [&](const auto& o) { return RadioServerEntryName(o) == name; })) continue;
    out.push_back(e);
  }
  return out;
}

}  // namespace radio
