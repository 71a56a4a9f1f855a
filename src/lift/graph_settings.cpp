/*
 * Moves the viewer's settings between a GraphIgSettings and an ini file. Reading goes key by key
 * through two helpers, one for flags and one for bounded numbers, which overwrite a field after
 * its text has passed the check, so the caller fills the struct with defaults first. Writing puts
 * the fields out under the same section and key names without testing them. Neither direction
 * touches ftp_password.
 */
#include "lift/graph_settings.h"

#include <optional>
#include <type_traits>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"

namespace lift {

namespace {

constexpr char kLook[] = "GraphIG";
constexpr char kFtp[] = "FTP";

}  // namespace

void ReadGraphIgSettings(const TFastIniFile& ini, GraphIgSettings& settings, foundation::SavedFileCheck* given) {
  // Stands in when the caller passes no check: bad values are still turned down, but the refusals
  // collected here are dropped on return.
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  const auto flag = [&](const char* section, const char* key, bool& value) {
    if (!ini.ValueExists(section, key)) return;
    if (const std::optional<bool> read = check.IniFlag(section, key, ini.ReadString(section, key, ""))) value = *read;
  };
  const auto number = [&](const char* key, int64_t max, auto& value) {
    if (!ini.ValueExists(kLook, key)) return;
    // The range test comes before the cast, so the conversion to the field's own type loses
    // nothing: at most 0xFFFFFF or 65535 gets that far.
    if (const std::optional<int64_t> read = check.IniInteger(kLook, key, ini.ReadString(kLook, key, ""), 0, max))
      value = static_cast<std::remove_reference_t<decltype(value)>>(*read);
  };
  flag(kLook, "UseGradient", settings.use_gradient);
  flag(kLook, "AnimatedZoom", settings.animated_zoom);
  number("StartColor", kMostGraphIgColour, settings.start_color);
  number("EndColor", kMostGraphIgColour, settings.end_color);
  flag(kLook, "ModeLine", settings.mode_line);
  flag(kLook, "Dot", settings.dot);
  number("LB2Width", kMostGraphIgListWidth, settings.lb2_width);
  // Unlike log_dir below, a missing host or user replaces what the struct held with the fixed
  // default.
  settings.ftp_host = ini.ReadString(kFtp, "Host", kGraphIgDefaultHost);
  settings.ftp_user = ini.ReadString(kFtp, "User", kGraphIgDefaultUser);
  flag(kFtp, "Auto", settings.ftp_auto);
  settings.log_dir = ini.ReadString(kFtp, "LogDir", settings.log_dir);
}

void WriteGraphIgSettings(TFastIniFile& ini, const GraphIgSettings& settings) {
  ini.WriteBool(kLook, "UseGradient", settings.use_gradient);
  ini.WriteBool(kLook, "AnimatedZoom", settings.animated_zoom);
  ini.WriteInteger(kLook, "StartColor", static_cast<int>(settings.start_color));
  ini.WriteInteger(kLook, "EndColor", static_cast<int>(settings.end_color));
  ini.WriteBool(kLook, "ModeLine", settings.mode_line);
  ini.WriteBool(kLook, "Dot", settings.dot);
  ini.WriteInteger(kLook, "LB2Width", settings.lb2_width);
  ini.WriteString(kFtp, "Host", settings.ftp_host);
  ini.WriteString(kFtp, "User", settings.ftp_user);
  ini.WriteInteger(kFtp, "TimeOut", settings.ftp_timeout);
  ini.WriteBool(kFtp, "Auto", settings.ftp_auto);
  ini.WriteString(kFtp, "LogDir", settings.log_dir);
}

}  // namespace lift
