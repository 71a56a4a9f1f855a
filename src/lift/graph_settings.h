#pragma once
// The trip log viewer's settings, kept in the site's "GraphIg.ini"
// (sections "GraphIG" and "FTP"): the chart's look, the width of the file
// list and the house recorder's FTP connection.

#include <cstdint>
#include <string>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace lift {

struct GraphIgSettings {
  bool use_gradient = true;
  bool animated_zoom = true;
  uint32_t start_color = 0xFFFFFF;
  uint32_t end_color = 0xFF8000;
  bool mode_line = true;
  bool dot = true;
  int lb2_width = 40;
  std::string ftp_host, ftp_user, ftp_password;
  int ftp_timeout = 2000;
  bool ftp_auto = false;
  std::string log_dir = "/mnt/dos/log/";
};

inline constexpr char kGraphIgDefaultHost[] = "127.0.0.1";
inline constexpr char kGraphIgDefaultUser[] = "anonymous";
inline constexpr uint32_t kMostGraphIgColour = 0xFFFFFF;
inline constexpr int kMostGraphIgListWidth = 65535;

// Reads the file's keys over `settings` (the window's defaults): a missing
// key keeps its value (the host and user their usual ones). A colour that
// is no whole number of 0..0xFFFFFF, a list width not of 0..65535 or a flag
// that is neither 1 nor 0 ("abc", empty, "7x") keeps its value too and is
// refused in `check` naming the file's line, never read as 0 or as its
// leading digits. The FTP time-out is not read here: the window brings it
// into what its FTP dialog takes (devkit::ReadStoredTimeout).
void ReadGraphIgSettings(const TFastIniFile& ini, GraphIgSettings& settings, foundation::SavedFileCheck* check);
void WriteGraphIgSettings(TFastIniFile& ini, const GraphIgSettings& settings);

}  // namespace lift
