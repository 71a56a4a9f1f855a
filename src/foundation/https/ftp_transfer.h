#pragma once
// One FTP transfer of a whole file: fetch a remote file into memory or store
// bytes under a remote path. Each call connects, logs in, transfers in
// binary passive mode and disconnects. The client's status lines (server
// replies, commands sent with the password hidden, connection notes) go to
// the log function, in order, on the calling thread.

#include <functional>
#include <string>
#include <vector>

namespace foundation {

struct SFtpConnection {
  std::string host;      // address or name, optionally ":port"
  std::string user;
  std::string password;
  long timeout_ms = 2000;  // connecting, and the longest pause of a transfer
};

struct SFtpResult {
  bool ok = false;
  bool connected = false;  // the login went through (a later step failed)
  std::string error;       // why it failed: libcurl's own text for the log
  std::string curl_reason; // libcurl's failure in the operator's words
  // Why it failed in the operator's words, for a box.
  const std::string& Reason() const { return curl_reason.empty() ? error : curl_reason; }
};

using FtpLog = std::function<void(const std::string& line)>;

// A box's text for a failed FTP step: the step's own words, then on a line
// of its own the server and why ("Не удалось подсодиниться к FTP...\n
// 10.0.0.5:21: сервер не принимает соединение").
std::string FtpFailureText(const std::string& said, const SFtpConnection& connection, const SFtpResult& result);

// The remote path as it is given: "/mnt/dos/ini/device.ini" is absolute,
// a path without the leading '/' is under the login folder.
SFtpResult FtpGetFile(const SFtpConnection& connection, const std::string& remote_path, size_t max_bytes,
                      std::string& bytes, const FtpLog& log = nullptr);
SFtpResult FtpPutFile(const SFtpConnection& connection, const std::string& remote_path, const std::string& bytes,
                      const FtpLog& log = nullptr);
// The plain name list (NLST) of a remote folder, one name a line as the
// server sends it (at most `max_bytes` of it).
SFtpResult FtpListNames(const SFtpConnection& connection, const std::string& folder, size_t max_bytes,
                        std::vector<std::string>& names, const FtpLog& log = nullptr);
// The detailed listing of a remote folder as the server sends it: the
// machine-readable MLSD lines, or the plain LIST lines of a server that
// refuses MLSD (at most `max_bytes`).
SFtpResult FtpListDetails(const SFtpConnection& connection, const std::string& folder, size_t max_bytes,
                          std::string& listing, const FtpLog& log = nullptr);
// Deletes a remote file (DELE).
SFtpResult FtpDeleteFile(const SFtpConnection& connection, const std::string& remote_path,
                         const FtpLog& log = nullptr);

}  // namespace foundation
