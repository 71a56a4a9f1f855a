#include "radio/bench/workbench_settings.h"

#include "foundation/fast_ini_file.h"
#include "platform/folders.h"

namespace radio {

namespace {
constexpr const char* kWorkbenchFtpSection = "FTP";
constexpr const char* kWorkbenchServerSection = "Name";
}  // namespace

void WorkbenchSettings::Load(const TFastIniFile& ini) {
  const std::string s = kWorkbenchSection;
  new_packet = ini.ReadBool(s, "NewPacket", new_packet);
  edit_packet = ini.ReadString(s, "EditPacket", edit_packet);
  edit_periodic_packet = ini.ReadString(s, "EditPeriodicPacket", edit_periodic_packet);
  periodic_crc = ini.ReadBool(s, "PeriodicCrc", periodic_crc);
  log = ini.ReadBool(s, "Log", log);
  password = ini.ReadString(s, "Pass", password);
  use_color = ini.ReadBool(s, "UseColor", use_color);
  firmware = ini.ReadString(s, "Firmware", firmware);
  if (!firmware.empty() && !sys::FileExists(firmware)) firmware.clear();
  filter = ini.ReadBool(s, "Filter", filter);
  filter1 = ini.ReadInteger(s, "Filter1", filter1);
  filter2 = ini.ReadInteger(s, "Filter2", filter2);
  error_crc = ini.ReadBool(s, "ErrorCRC", error_crc);
  beep = ini.ReadBool(s, "Beep", beep);
  ftp_password = ini.ReadString(kWorkbenchFtpSection, "Pass", ftp_password);
  naladchik = ini.ReadString(kWorkbenchFtpSection, "Naladchik", naladchik);
  ftp_host = ini.ReadString(kWorkbenchFtpSection, "Host", ftp_host);
  ftp_user = ini.ReadString(kWorkbenchFtpSection, "User", ftp_user);
  show_level = ini.ReadInteger(s, "ShowLevel", show_level);
  panel_tasks = ini.ReadBool(s, "PanelTasks", panel_tasks);
  panel_graph = ini.ReadBool(s, "PanelGraph", panel_graph);
  fon_level = ini.ReadBool(s, "FonLevel", fon_level);
  level_line2 = ini.ReadBool(s, "LevelLine2", level_line2);
  level_line2_value = ini.ReadInteger(s, "LevelLine2Value", level_line2_value);
  period = ini.ReadInteger(s, "Period", period);
  if (period < 5) period = 100;
  for (size_t i = 0; i < zones.size(); ++i) {
    const std::string n = std::to_string(i);
    zones[i].id = ini.ReadString(s, "Id" + n, zones[i].id);
    zones[i].zone = ini.ReadInteger(s, "Z" + n, zones[i].zone);
    zones[i].level = ini.ReadInteger(s, "L" + n, zones[i].level);
  }
  for (size_t i = 0; i < col_width.size(); ++i)
    col_width[i] = ini.ReadInteger(s, "ColWidth" + std::to_string(i), col_width[i]);
  send_end = ini.ReadBool(s, "SendEnd", send_end);
  auto_window = ini.ReadBool(s, "AutoWindow", auto_window);
  last_start = ini.ReadInteger(s, "LastStart", last_start);
  auto_delete_task = ini.ReadBool(s, "AutoDeleteTask", auto_delete_task);
  auto_del_3min = ini.ReadBool(s, "pmAutoDel3Min", auto_del_3min);
  kalib_pass = ini.ReadString(s, "KalibPass", kalib_pass);
  opros_tdve = ini.ReadBool(s, "OprosTdve", opros_tdve);
  clear_log_on_start = ini.ReadBool(s, "ClearLogOnStart", clear_log_on_start);
  fr1 = ini.ReadBool(s, "Fr1", fr1);
  server.login = ini.ReadString(kWorkbenchServerSection, "RadioServerLogin", server.login);
  server.password = ini.ReadString(kWorkbenchServerSection, "RadioServerPass", server.password);
  server.login_full = ini.ReadString(kWorkbenchServerSection, "RadioServerLoginFull", server.login_full);
  server.password_full = ini.ReadString(kWorkbenchServerSection, "RadioServerPassFull", server.password_full);
  server.port = ini.ReadInteger(kWorkbenchServerSection, "RadioServerPort", server.port);
  server.max_clients = ini.ReadInteger(kWorkbenchServerSection, "RadioServerMaxC", server.max_clients);
  server.enabled = ini.ReadBool(kWorkbenchServerSection, "RadioServerEnabled", server.enabled);
  send_packet_color = ini.ReadInteger(s, "SendPacketColor", send_packet_color);
  need_retrans = ini.ReadBool(s, "NeedRetrans", need_retrans);
  rec_retr = ini.ReadBool(s, "RecRetr", rec_retr);
  do_diagram = ini.ReadBool(s, "DoDiagram", do_diagram);
  one_id = ini.ReadString(s, "OneId", one_id);
}

void WorkbenchSettings::Store(TFastIniFile& ini) const {
  const std::string s = kWorkbenchSection;
  ini.WriteBool(s, "NewPacket", new_packet);
  ini.WriteString(s, "EditPacket", edit_packet);
  ini.WriteString(s, "EditPeriodicPacket", edit_periodic_packet);
  ini.WriteBool(s, "PeriodicCrc", periodic_crc);
  ini.WriteBool(s, "Log", log);
  ini.WriteString(s, "Pass", password);
  ini.WriteBool(s, "UseColor", use_color);
  ini.WriteString(s, "Firmware", firmware);
  ini.WriteBool(s, "Filter", filter);
  ini.WriteInteger(s, "Filter1", filter1);
  ini.WriteInteger(s, "Filter2", filter2);
  ini.WriteBool(s, "ErrorCRC", error_crc);
  ini.WriteBool(s, "Beep", beep);
  ini.WriteString(kWorkbenchFtpSection, "Pass", ftp_password);
  ini.WriteString(kWorkbenchFtpSection, "Naladchik", naladchik);
  ini.WriteInteger(s, "ShowLevel", show_level);
  ini.WriteBool(s, "PanelTasks", panel_tasks);
  ini.WriteBool(s, "PanelGraph", panel_graph);
  ini.WriteBool(s, "FonLevel", fon_level);
  ini.WriteBool(s, "LevelLine2", level_line2);
  ini.WriteInteger(s, "LevelLine2Value", level_line2_value);
  ini.WriteInteger(s, "Period", period);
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
  ini.WriteString(s, "KalibPass", kalib_pass);
  ini.WriteBool(s, "OprosTdve", opros_tdve);
  ini.WriteBool(s, "ClearLogOnStart", clear_log_on_start);
  ini.WriteBool(s, "Fr1", fr1);
  ini.WriteString(kWorkbenchServerSection, "RadioServerLogin", server.login);
  ini.WriteString(kWorkbenchServerSection, "RadioServerPass", server.password);
  ini.WriteString(kWorkbenchServerSection, "RadioServerLoginFull", server.login_full);
  ini.WriteString(kWorkbenchServerSection, "RadioServerPassFull", server.password_full);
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
