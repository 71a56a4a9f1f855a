#include "channels/gk_settings.h"

#include <mutex>

#include "foundation/secret_store.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_number.h"

namespace {

std::mutex settings_mutex;
SGKSettings settings;
uint8_t version_major = 0;
uint8_t version_minor = 0;

std::string Limited(std::string text, size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

}  // namespace

SGKSettings channels::GKSettings() {
  std::lock_guard<std::mutex> hold(settings_mutex);
  return settings;
}

void channels::SetGKSettings(const SGKSettings& values) {
  std::lock_guard<std::mutex> hold(settings_mutex);
  settings = values;
  settings.GKHost = Limited(settings.GKHost, 49);
  settings.GKName = Limited(settings.GKName, 39);
  settings.GKPassword = Limited(settings.GKPassword, 19);
}

std::string channels::GKConfigFolder() {
  std::string folder = GKSettings().GKConfigPath;
  if (folder.empty()) folder = DataFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool channels::ReadGKSettings(TMYIniFile& ini, const char* section, std::string* refusal) {
  SGKSettings values;
  values.GKConfigFromFiles = ini.ReadBool(section, "GKConfigFromFiles", true);
  values.GKConfigPath = ini.ReadString(section, "GKConfigPath", "");
  values.GKHost = ini.ReadString(section, "GKHost", "127.0.0.1");
  // A whole port number: a damaged one ("abc", "7x", 70000) keeps the
  // settings in use and is refused naming the file's line.
  if (ini.ValueExists(section, "GKPort")) {
    const std::string bytes = ini.ToFileBytes();
    foundation::SavedFileCheck check(ini.FileName(), bytes);
    const auto port = check.IniInteger(section, "GKPort", ini.ReadString(section, "GKPort", ""), 1, 65535);
    if (!port) {
      if (refusal) *refusal = check.error();
      return false;
    }
    values.GKPort = static_cast<int32_t>(*port);
  }
  values.GKName = ini.ReadString(section, "GKName", "");
  // The password is asked of the keyring only when the client connects, or
  // to move an older version's password out of the file: a tree read from
  // files needs none, and the start does not wait for the keyring.
  if (!values.GKConfigFromFiles || ini.ValueExists(section, "GKPassword"))
    values.GKPassword =
        foundation::ReadSettingSecret(ini, section, "GKPassword", GKPasswordName(values.GKName, values.GKHost));
  // Seconds the server is waited for: at least one, at most ten minutes (a
  // hand-written 0 or -1 would not wait, a huge one would wait for days).
  values.GKTimeOut = foundation::ReadStoredBounded(ini, section, "GKTimeOut", 10, 1, 600);
  SetGKSettings(values);
  return true;
}

std::string channels::GKPasswordName(const std::string& login, const std::string& host) {
  return "monitoring/" + login + "@" + host;
}

void channels::WriteGKSettings(TMYIniFile& ini, const char* section) {
  const SGKSettings values = GKSettings();
  ini.WriteBool(section, "GKConfigFromFiles", values.GKConfigFromFiles);
  ini.WriteString(section, "GKConfigPath", values.GKConfigPath);
  ini.WriteString(section, "GKHost", values.GKHost);
  ini.WriteInteger(section, "GKPort", values.GKPort);
  ini.WriteString(section, "GKName", values.GKName);
  // The password is kept in the keyring only, never in the file.
  if (!values.GKPassword.empty())
    foundation::WriteSettingSecret(ini, section, "GKPassword", GKPasswordName(values.GKName, values.GKHost),
                                   values.GKPassword);
  ini.WriteInteger(section, "GKTimeOut", values.GKTimeOut);
}

void channels::SetProgramVersionBytes(uint8_t major, uint8_t minor) {
  std::lock_guard<std::mutex> hold(settings_mutex);
  version_major = major;
  version_minor = minor;
}

void channels::ProgramVersionBytes(uint8_t* major, uint8_t* minor) {
  std::lock_guard<std::mutex> hold(settings_mutex);
  *major = version_major;
  *minor = version_minor;
}
