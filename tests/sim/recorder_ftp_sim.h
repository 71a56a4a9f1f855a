#pragma once
// The house recorder as its configuration editor reaches it: an FTP server
// holding the recorder's files and a small HTTP server taking the restart
// request, each on a loopback TCP port of its own, each serving one
// connection at a time.
//
// FTP: a greeting "220", one user and password (USER/PASS; "530" for a
// wrong login), PWD ("/" is the login folder), TYPE, EPSV and PASV (a
// passive data port on 127.0.0.1 for the next transfer), SIZE, RETR and
// STOR of whole files by absolute path ("/mnt/dos/ini/device.ini") or path
// under "/", CWD to a folder that holds files, NOOP, SYST and QUIT; other
// commands get "502". The files live in memory under their absolute paths;
// a stored file replaces its path's bytes once all of it has come.
//
// HTTP: one GET a connection ("Connection: close"); a path beginning with
// "/cgi-bin/execute?" (the recorder's command runner, e.g. the restart
// "/cgi-bin/execute?/mnt/dos/bin/egz%20restart") is answered 200 "OK",
// any other 404.
//
// Faults (the common words, on the first COUNT connections, FTP and HTTP
// counted together, on every one without a count):
//   silent   no greeting (FTP) or no answer (HTTP); the connection stays
//            open until the client leaves
//   late     every FTP reply, the greeting included, and the HTTP answer
//            after LateMs
//   short    a RETR's data connection closed after half the file (the
//            reply still says "226", the SIZE reply the whole size); a
//            STOR's data connection closed after its first chunk, "426"
//            and nothing kept; the HTTP answer cut after half its status
//            line
//   garbled  the passive-mode reply (229/227) with the digits of its port
//            turned to letters, same length; the HTTP status line with
//            its letters and digits garbled
// The replies carry no checksum and name no address, so wrong-checksum and
// wrong-address are refused.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_server_socket.h"

namespace sim {

class RecorderFtpSim {
 public:
  enum class Fault { kNone, kSilent, kLate, kShort, kGarbled };

  static constexpr const char* kDefaultUser = "root";
  static constexpr const char* kDefaultPassword = "secret";
  // The largest file a STOR may bring.
  static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

  // One finished file transfer or HTTP request, for the tests and the
  // program's lines.
  struct Transfer {
    std::string command;  // "RETR", "STOR" or "GET"
    std::string path;     // the absolute path (GET: the request path)
    size_t bytes = 0;     // bytes sent or received (GET: the status code)
    bool complete = false;  // the whole file went (GET: the whole answer, unspoilt)
  };

  // The small DEVICE.INI and DEVICE.TXT (code page 1251) under the paths
  // the recorder keeps them ("/mnt/dos/ini/", and the ФНВ-ПК's
  // "/mnt/flash/etc/device.ini"): the files of a simulator given no folder.
  static std::map<std::string, std::string> DefaultFiles();

  // Ports 0: free ones (see FtpPort(), HttpPort()). Starts with the default
  // files.
  explicit RecorderFtpSim(uint16_t ftp_port = 0, uint16_t http_port = 0);
  ~RecorderFtpSim();
  RecorderFtpSim(const RecorderFtpSim&) = delete;
  RecorderFtpSim& operator=(const RecorderFtpSim&) = delete;

  bool ok() const { return ftp_.ok() && http_.ok(); }
  uint16_t FtpPort() const { return ftp_.Port(); }
  uint16_t HttpPort() const { return http_.Port(); }

  void SetLogin(const std::string& user, const std::string& password);
  // count < 0: every connection from now on.
  void SetFault(Fault fault, long count = -1);
  void SetLateMs(uint32_t ms);
  // A pause (at most 100 ms) before each passive-mode reply, as a recorder
  // across a network answers: libcurl, the editor's FTP client, finds a
  // reply that is already there when it first looks only at its next poll,
  // up to 200 ms later. 0 (the default): no pause.
  void SetPassiveReplyPauseUs(uint32_t us);

  // The files: replaced all at once, or one path at a time.
  void SetFiles(std::map<std::string, std::string> files);
  void SetFile(const std::string& path, const std::string& bytes);
  std::optional<std::string> File(const std::string& path) const;
  // Takes every regular file under `folder` (at most kMaxFileBytes each)
  // in place of the files held, "folder/a/b" as "/a/b"; false (nothing
  // changed) when the folder cannot be read.
  bool LoadFolder(const std::string& folder);
  // Each stored file is also written to `folder` + its path (safely, a
  // whole file replacing the old one); empty: kept in memory only. A
  // failed write is reported to the client ("451") and the file not kept.
  void SetWriteBackFolder(const std::string& folder);

  // Called on the serving thread with each finished transfer.
  void SetTransferHook(std::function<void(const Transfer&)> hook);
  // The latest transfers (at most kKeptRecords, oldest first).
  std::vector<Transfer> Transfers() const;
  // The latest FTP commands received, the password hidden ("PASS ***").
  std::vector<std::string> Commands() const;
  static constexpr size_t kKeptRecords = 100;
  int Connections() const;
  // Waits (at most ms) until n transfers have finished in all.
  bool WaitForTransfers(size_t n, int ms = 20000) const;

 private:
  struct Session;
  void ServeFtp();
  void ServeHttp();
  void ServeFtpConnection(int fd);
  void ServeHttpConnection(int fd);
  // One reply line (CR LF added), after the late delay when it is due;
  // false when the client is gone or the server is stopping.
  bool Reply(Session& session, const std::string& line);
  bool Passive(Session& session, bool extended);
  bool Retrieve(Session& session, const std::string& path);
  bool Store(Session& session, const std::string& path);
  // The accepted data connection of the passive port, -1 when none came.
  int AcceptData(Session& session);
  Fault TakeFault();
  void Record(const Transfer& transfer);
  void RecordCommand(const std::string& command);

  SimServerSocket ftp_;
  SimServerSocket http_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string user_ = kDefaultUser;
  std::string password_ = kDefaultPassword;
  Fault fault_ = Fault::kNone;
  long fault_count_ = 0;
  uint32_t late_ms_ = 1000;
  uint32_t passive_pause_us_ = 0;
  std::map<std::string, std::string> files_;
  std::string write_back_folder_;
  std::function<void(const Transfer&)> hook_;
  std::vector<Transfer> transfers_;
  size_t finished_ = 0;
  std::vector<std::string> commands_;
  int connections_ = 0;
};

// "/a/b" of a client's path: an absolute one as it is, another under "/";
// repeated slashes folded; empty for a path with a "." or ".." part, a NUL
// or a line end.
std::string RecorderFtpPath(const std::string& path);

}  // namespace sim
