#pragma once
// The settings the TDV-E workbench keeps in the per-window settings file:
// its own section "GpnE", the FTP section, and the radio packet server's
// keys in the section "Name" that every workbench shares.

#include <array>
#include <cstdint>
#include <string>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace radio {

struct ZonePacketSetting {
  std::string id;
  int zone = 0;
  int level = 0;
};

struct RadioServerSettings {
  std::string login = "tavi";
  std::string password = "tavi";
  std::string login_full = "pelor";
  std::string password_full = "pelor";
  int port = 3600;
  int max_clients = 1;
  bool enabled = false;
};

struct WorkbenchSettings {
  bool new_packet = true;
  std::string edit_packet = "5A,FF,31";
  std::string edit_periodic_packet = "01";
  bool periodic_crc = false;
  bool log = false;
  std::string password = "58302947";
  bool use_color = true;
  std::string firmware;
  bool filter = false;
  int filter1 = 8;
  int filter2 = 1;
  bool error_crc = false;
  bool beep = false;
  std::string ftp_password;  // kept in the keyring, not in the file
  std::string naladchik;
  // The maker's FTP server and account ("Host" and "User" of section
  // "FTP"; read only, the program never writes them).
  std::string ftp_host;
  std::string ftp_user = "ormix";
  int show_level = 0;
  bool panel_tasks = true;
  bool panel_graph = true;
  bool fon_level = false;
  bool level_line2 = false;
  int level_line2_value = 0;
  int period = 100;
  std::array<ZonePacketSetting, 3> zones{{{"0-0", 0, 127}, {"9-1962", 2, 90}, {"9-3333", 1, 100}}};
  std::array<int, 6> col_width{};
  bool send_end = false;
  bool auto_window = false;
  int last_start = 0;
  bool auto_delete_task = true;
  bool auto_del_3min = false;
  std::string kalib_pass;
  bool opros_tdve = false;
  bool clear_log_on_start = true;
  bool fr1 = true;
  RadioServerSettings server;
  int send_packet_color = 65535;
  bool need_retrans = false;
  bool rec_retr = false;
  bool do_diagram = false;
  std::string one_id = "10-01";

  // Reads every key; a "Period" below 5 is read as 100, a "Firmware" file
  // that no longer exists is forgotten. A damaged number (not a whole number
  // within what the workbench takes) leaves the settings as they were:
  // false, the refusal naming the file's line in `check` (when given).
  bool Load(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);
  void Store(TFastIniFile& ini) const;
  // The name the FTP password is kept under in the keyring.
  std::string FtpPasswordName() const { return "ftp/" + ftp_user + "@" + ftp_host; }

 private:
  bool Read(const TFastIniFile& ini, foundation::SavedFileCheck& check);
};

inline constexpr const char* kWorkbenchSection = "GpnE";
// The least poll period the workbench's period box takes.
inline constexpr int kWorkbenchLeastPollPeriodMs = 50;

}  // namespace radio
