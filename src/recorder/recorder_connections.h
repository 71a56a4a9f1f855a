#pragma once
// The recorder's connection data: the remembered connections of "DrAdr.txt"
// (host, login, password, time-out in seconds, one per line, the latest
// first; the password field is left empty now: the password is kept in the
// desktop's keyring, only files of older versions hold one) and the texts of
// the recorder's paths and restart request.

#include <optional>
#include <string>
#include <vector>

namespace recorder {

inline constexpr char kRecorderIniPath[] = "/mnt/dos/ini/device.ini";
inline constexpr char kFnvPcIniPath[] = "/mnt/flash/etc/device.ini";
inline constexpr char kRestartRequest[] = "/cgi-bin/execute?/mnt/dos/bin/egz%20restart";

struct RecorderConnection {
  std::string host;
  std::string user;
  std::string password;
  std::string timeout;  // seconds, as typed
};

// The fields of a remembered line, cut to 79 characters; nullopt for a line
// without any comma (it fills nothing). Missing fields stay empty.
std::optional<RecorderConnection> ParseConnectionLine(const std::string& line);
// The line "host,login,,seconds" of the fields, each trimmed: the password
// is never written to the file.
std::string ConnectionLine(const RecorderConnection& connection);
// The name the connection's password is kept under in the keyring.
std::string PasswordName(const RecorderConnection& connection);
// Puts `line` first: a new line is inserted at the top; an equal line that is
// not first changes places with the first. True when the list changed.
bool RememberConnection(std::vector<std::string>& lines, const std::string& line);

// The file's lines (UTF-8; the file is in code page 1251); empty when missing.
std::vector<std::string> ReadConnectionFile(const std::string& path);
// The file is kept readable by its owner only (a file of an older version
// held passwords).
bool WriteConnectionFile(const std::string& path, const std::vector<std::string>& lines);
// Makes a file readable and writable by its owner only.
void KeepPrivate(const std::string& path);

}  // namespace recorder
