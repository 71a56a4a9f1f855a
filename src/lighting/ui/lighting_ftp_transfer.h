#pragma once
// The listing, download and upload of one lighting site's scene files over
// FTP, with the texts the window shows. The password goes to the server
// only: nothing is logged.

#include <functional>
#include <string>

#include "lighting/lighting_ftp.h"

namespace lighting {

// The outcome of one FTP operation: the status text and, for a failure,
// the box's caption and text (empty: no box).
struct FtpOutcome {
  bool ok = false;
  std::string status;
  std::string box_caption;
  std::string box_text;
};

// Called once, as soon as the server has accepted the login, before the
// listing or the file goes over.
using FtpLoggedIn = std::function<void()>;

// `port` 0: the FTP port of the address as it is (a test gives its own).
FtpOutcome ReadSiteDirectory(const FTP_FNVPK& site, long timeout_ms, FTP_FILE_LIST* files, std::string* listing,
                             int port = 0, const FtpLoggedIn& logged_in = nullptr);
// The remote file into `local_path` (replaced whole only when it came).
FtpOutcome DownloadSiteFile(const FTP_FNVPK& site, long timeout_ms, const std::string& name,
                            const std::string& local_path, int port = 0, const FtpLoggedIn& logged_in = nullptr);
FtpOutcome UploadSiteFile(const FTP_FNVPK& site, long timeout_ms, const std::string& name,
                          const std::string& local_path, int port = 0, const FtpLoggedIn& logged_in = nullptr);

}  // namespace lighting
