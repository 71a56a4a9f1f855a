/*
 * Moves the workbench's settings between memory and an ini file, with passwords going through the
 * secret helpers instead of plain string reads. Load works on a copy and takes it over only if
 * Read finds no damaged value, so settings change all together or not at all. Read uses each
 * field's present value as the default, which lets a file lacking some keys load over the defaults
 * or over earlier settings. Store writes the same keys back, apart from the FTP host and user. A
 * new setting therefore needs a line in both Read and Store, with the same section, key and, for a
 * password, secret name.
 */
#include "radio/bench/workbench_settings.h"

#include <cstdint>

#include "foundation/access_password.h"
#include "foundation/secret_store.h"
#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_number.h"
#include "foundation/typed_number.h"
#include "platform/folders.h"

namespace radio {

namespace {
constexpr const char* kWorkbenchFtpSection = "FTP";
constexpr const char* kWorkbenchServerSection = "Name";
// Only an upper bound for accepting a saved column width; nothing here applies it to a column.
constexpr int64_t kWidestColumn = 100000;
}  // namespace

bool WorkbenchSettings::Load(const TFastIniFile& ini, foundation::SavedFileCheck* given) {
  // Stands in when the caller passes no check, so Read can refuse values the same way; the details
  // are then dropped and only the false result remains.
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  // Read into a copy: a damaged number leaves the settings as they were.
  WorkbenchSettings next = *this;
  // On failure the half-read copy is thrown away, including fields that were read well.
  if (!next.Read(ini, check)) return false;
  *this = std::move(next);
  return true;
}

bool WorkbenchSettings::Read(const TFastIniFile& ini, foundation::SavedFileCheck& check) {
  const std::string s = kWorkbenchSection;
  // Each number whole within what the workbench takes: a damaged one
  // ("abc", empty, "7x", out of range) is refused naming the file's line.
  auto number = [&](const std::string& section, const std::string& key, int fallback, int64_t min, int64_t max) {
    // A missing key is no damage: the present value stays and is not checked against the range. A
    // key that is there but empty goes on to the check and is refused.
    if (!ini.ValueExists(section, key)) return fallback;
    // value_or only fills the gap so that reading can go on; the refusal stays in check and fails
    // the load at the end. "Filter1=300" is over 255, so filter1 keeps its value here, yet the
    // whole Read returns false.
    return static_cast<int>(
        check.IniInteger(section, key, ini.ReadString(section, key, ""), min, max).value_or(fallback));
  };
  new_packet = ini.ReadBool(s, "NewPacket", new_packet);
  edit_packet = ini.ReadString(s, "EditPacket", edit_packet);
  edit_periodic_packet = ini.ReadString(s, "EditPeriodicPacket", edit_periodic_packet);
  periodic_crc = ini.ReadBool(s, "PeriodicCrc", periodic_crc);
  log = ini.ReadBool(s, "Log", log);
  // The secret name must be the one Store uses for this password, or the saved one is not found
  // again.
  password = foundation::ReadSettingSecret(ini, s, "Pass", "radio-workbench/access", password);
  use_color = ini.ReadBool(s, "UseColor", use_color);
  firmware = ini.ReadString(s, "Firmware", firmware);
  // A missing file is not an error and does not fail the load; the next Store writes the empty
  // name.
  if (!firmware.empty() && !sys::FileExists(firmware)) firmware.clear();
  filter = ini.ReadBool(s, "Filter", filter);
  filter1 = number(s, "Filter1", filter1, 0, 255);
  filter2 = number(s, "Filter2", filter2, 0, 65535);
  error_crc = ini.ReadBool(s, "ErrorCRC", error_crc);
  beep = ini.ReadBool(s, "Beep", beep);
  naladchik = ini.ReadString(kWorkbenchFtpSection, "Naladchik", naladchik);
  // Host and user have to be read before the password, because FtpPasswordName builds the keyring
  // name from both. Read later, they would leave the lookup using the previous account.
  ftp_host = ini.ReadString(kWorkbenchFtpSection, "Host", ftp_host);
  ftp_user = ini.ReadString(kWorkbenchFtpSection, "User", ftp_user);
  // The password lives in the keyring; a file of an older version still
  // lends its own.
  ftp_password = foundation::ReadSettingSecret(ini, kWorkbenchFtpSection, "Pass", FtpPasswordName(), ftp_password);
  show_level = number(s, "ShowLevel", show_level, 0, 3);
  panel_tasks = ini.ReadBool(s, "PanelTasks", panel_tasks);
  panel_graph = ini.ReadBool(s, "PanelGraph", panel_graph);
  fon_level = ini.ReadBool(s, "FonLevel", fon_level);
  level_line2 = ini.ReadBool(s, "LevelLine2", level_line2);
  level_line2_value = number(s, "LevelLine2Value", level_line2_value, 0, 255);
  // Within a day; below 5 ms reads as 100 ms.
  period = number(s, "Period", period, 0, foundation::kLongestPollPeriodMs);
  // The lower bound of 0 lets small values through to this line: "Period=3" becomes 100 and
  // "Period=5" stays 5, while "Period=-1" is refused above and fails the load.
  if (period < 5) period = 100;
  for (size_t i = 0; i < zones.size(); ++i) {
    const std::string n = std::to_string(i);
    // The block a zone packet goes to: "year-number", each whole (or left
    // empty by the operator), never offered as its leading digits.
    const std::string id = ini.ReadString(s, "Id" + n, zones[i].id);
    // With the key missing, id is the zone's present value, which then has to pass the same test.
    const size_t dash = id.find('-');
    // "9-1962" passes as 9 and 1962; "9-70000" fails on the second part. The dash must be tested
    // first: without one, npos + 1 wraps to 0 and both parts would be the whole text, so "100"
    // would pass as year and number alike.
    if (id.empty() || (dash != std::string::npos &&
                       foundation::ReadFieldInteger(std::string_view(id).substr(0, dash), 0, 255) &&
                       foundation::ReadFieldInteger(std::string_view(id).substr(dash + 1), 0, 65535)))
      zones[i].id = id;
    else
      check.RefuseIni(s, "Id" + n);
    zones[i].zone = number(s, "Z" + n, zones[i].zone, 0, 255);
    zones[i].level = number(s, "L" + n, zones[i].level, 0, 127);
  }
  for (size_t i = 0; i < col_width.size(); ++i)
    col_width[i] = number(s, "ColWidth" + std::to_string(i), col_width[i], 0, kWidestColumn);
  send_end = ini.ReadBool(s, "SendEnd", send_end);
  auto_window = ini.ReadBool(s, "AutoWindow", auto_window);
  // Kept as a number, but only 0 and 1 are accepted.
  last_start = number(s, "LastStart", last_start, 0, 1);
  auto_delete_task = ini.ReadBool(s, "AutoDeleteTask", auto_delete_task);
  auto_del_3min = ini.ReadBool(s, "pmAutoDel3Min", auto_del_3min);
  kalib_pass = foundation::ReadSettingSecret(ini, s, "KalibPass", foundation::kServiceAccessName, kalib_pass);
  opros_tdve = ini.ReadBool(s, "OprosTdve", opros_tdve);
  clear_log_on_start = ini.ReadBool(s, "ClearLogOnStart", clear_log_on_start);
  fr1 = ini.ReadBool(s, "Fr1", fr1);
  server.login = ini.ReadString(kWorkbenchServerSection, "RadioServerLogin", server.login);
  server.password =
      foundation::ReadSettingSecret(ini, kWorkbenchServerSection, "RadioServerPass", "radio-server/client", server.password);
  server.login_full = ini.ReadString(kWorkbenchServerSection, "RadioServerLoginFull", server.login_full);
  server.password_full = foundation::ReadSettingSecret(ini, kWorkbenchServerSection, "RadioServerPassFull",
                                                       "radio-server/client-full", server.password_full);
  // Port 0 is refused like any other damaged number, and so is a client limit of 0.
  server.port = number(kWorkbenchServerSection, "RadioServerPort", server.port, 1, 65535);
  server.max_clients = number(kWorkbenchServerSection, "RadioServerMaxC", server.max_clients, 1, 255);
  server.enabled = ini.ReadBool(kWorkbenchServerSection, "RadioServerEnabled", server.enabled);
  // The bounds are the full range of int, so negative colours pass and only text that is no whole
  // number, or does not fit, is refused.
  send_packet_color = number(s, "SendPacketColor", send_packet_color, INT32_MIN, INT32_MAX);
  need_retrans = ini.ReadBool(s, "NeedRetrans", need_retrans);
  rec_retr = ini.ReadBool(s, "RecRetr", rec_retr);
  do_diagram = ini.ReadBool(s, "DoDiagram", do_diagram);
  one_id = ini.ReadString(s, "OneId", one_id);
  // One refusal anywhere above is enough to make this false, and Load then discards the copy.
  return check.ok();
}

// Values go out without a range check. One that Read would refuse, such as a zone level of 200,
// makes the next Load fail as a whole, so whoever sets the fields must keep to the ranges in Read.
void WorkbenchSettings::Store(TFastIniFile& ini) const {
  const std::string s = kWorkbenchSection;
  ini.WriteBool(s, "NewPacket", new_packet);
  ini.WriteString(s, "EditPacket", edit_packet);
  ini.WriteString(s, "EditPeriodicPacket", edit_periodic_packet);
  ini.WriteBool(s, "PeriodicCrc", periodic_crc);
  ini.WriteBool(s, "Log", log);
  foundation::WriteSettingSecret(ini, s, "Pass", "radio-workbench/access", password);
  ini.WriteBool(s, "UseColor", use_color);
  ini.WriteString(s, "Firmware", firmware);
  ini.WriteBool(s, "Filter", filter);
  ini.WriteInteger(s, "Filter1", filter1);
  ini.WriteInteger(s, "Filter2", filter2);
  ini.WriteBool(s, "ErrorCRC", error_crc);
  ini.WriteBool(s, "Beep", beep);
  // An empty password is not written, so a password already kept for this account is not
  // overwritten with nothing. The name follows the current host and user, so a changed account
  // gets an entry of its own.
  if (!ftp_password.empty())
    foundation::WriteSettingSecret(ini, kWorkbenchFtpSection, "Pass", FtpPasswordName(), ftp_password);
  ini.WriteString(kWorkbenchFtpSection, "Naladchik", naladchik);
  ini.WriteInteger(s, "ShowLevel", show_level);
  ini.WriteBool(s, "PanelTasks", panel_tasks);
  ini.WriteBool(s, "PanelGraph", panel_graph);
  ini.WriteBool(s, "FonLevel", fon_level);
  ini.WriteBool(s, "LevelLine2", level_line2);
  ini.WriteInteger(s, "LevelLine2Value", level_line2_value);
  ini.WriteInteger(s, "Period", period);
  // The index is part of the key, as in "Id0", "Z0", "L0", so reordering the zones changes which
  // saved values belong to which.
  for (size_t i = 0; i < zones.size(); ++i) {
    const std::string n = std::to_string(i);
    ini.WriteString(s, "Id" + n, zones[i].id);
    ini.WriteInteger(s, "Z" + n, zones[i].zone);
    ini.WriteInteger(s, "L" + n, zones[i].level);
  }
  for (size_t i = 0; i < col_width.size(); ++i) ini.WriteInteger(s, "ColWidth" + std::to_string(i), col_width[i]);
  ini.WriteBool(s, "SendEnd", send_end);
  ini.WriteBool(s, "AutoWindow", auto_window);
  ini.WriteInteger(s, "LastStart", last_start);
  ini.WriteBool(s, "AutoDeleteTask", auto_delete_task);
  ini.WriteBool(s, "pmAutoDel3Min", auto_del_3min);
  foundation::WriteSettingSecret(ini, s, "KalibPass", foundation::kServiceAccessName, kalib_pass);
  ini.WriteBool(s, "OprosTdve", opros_tdve);
  ini.WriteBool(s, "ClearLogOnStart", clear_log_on_start);
  ini.WriteBool(s, "Fr1", fr1);
  ini.WriteString(kWorkbenchServerSection, "RadioServerLogin", server.login);
  foundation::WriteSettingSecret(ini, kWorkbenchServerSection, "RadioServerPass", "radio-server/client", server.password);
  ini.WriteString(kWorkbenchServerSection, "RadioServerLoginFull", server.login_full);
  foundation::WriteSettingSecret(ini, kWorkbenchServerSection, "RadioServerPassFull", "radio-server/client-full",
                                 server.password_full);
  ini.WriteInteger(kWorkbenchServerSection, "RadioServerPort", server.port);
  ini.WriteInteger(kWorkbenchServerSection, "RadioServerMaxC", server.max_clients);
  ini.WriteBool(kWorkbenchServerSection, "RadioServerEnabled", server.enabled);
  ini.WriteInteger(s, "SendPacketColor", send_packet_color);
  ini.WriteBool(s, "NeedRetrans", need_retrans);
  ini.WriteBool(s, "RecRetr", rec_retr);
  ini.WriteBool(s, "DoDiagram", do_diagram);
  ini.WriteString(s, "OneId", one_id);
}

}  // namespace radio
