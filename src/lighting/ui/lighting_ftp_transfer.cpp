/*
 * Each operation runs one FTP call on a site's scene folder and turns its result into an
 * FtpOutcome whose texts the window can show. The site record becomes a connection, an optional
 * login callback is hooked into the client's status lines, and the result is judged in two steps:
 * first whether a connection was made, then whether the transfer succeeded. File contents pass
 * through memory in both directions, so neither side works on a partly read file.
 */
#include "lighting/ui/lighting_ftp_transfer.h"

#include "foundation/https/ftp_transfer.h"
#include "platform/safe_file.h"

#include <memory>

namespace lighting {

namespace {

// The port is added to the host text only when it is positive: address "site" with port 2121 gives
// "site:2121", while 0 leaves "site" as it is.
foundation::SFtpConnection Connection(const FTP_FNVPK& site, long timeout_ms, int port) {
  foundation::SFtpConnection c;
  c.host = port > 0 ? site.Address + ":" + std::to_string(port) : site.Address;
  c.user = site.Login;
  c.password = site.Password;
  c.timeout_ms = timeout_ms;
  return c;
}

// The client's status lines, watched for the server's "230" (logged in).
foundation::FtpLog LoginWatch(const FtpLoggedIn& logged_in) {
  // Without a callback the returned log function is empty, so no status line is examined.
  if (!logged_in) return nullptr;
  // The flag is shared because std::function may copy the lambda; all copies must see the same
  // "already fired" state.
  auto fired = std::make_shared<bool>(false);
  return [logged_in, fired](const std::string& line) {
    // rfind with position 0 matches only at the start of the line: "230 OK" counts, "1230" does
    // not.
    if (*fired || line.rfind("230", 0) != 0) return;
    *fired = true;
    logged_in();
  };
}

constexpr const char* kNoConnection = "Не установлено FTP соединение...";
constexpr size_t kMaxListing = 4 * 1024 * 1024;
constexpr size_t kMaxFile = 64 * 1024 * 1024;

// ok keeps its default of false, and the same text serves the status line and the box.
FtpOutcome NotConnected() {
  FtpOutcome out;
  out.status = kNoConnection;
  out.box_caption = "FTP сообщение";
  out.box_text = kNoConnection;
  return out;
}

}  // namespace

FtpOutcome ReadSiteDirectory(const FTP_FNVPK& site, long timeout_ms, FTP_FILE_LIST* files, std::string* listing,
                             int port, const FtpLoggedIn& logged_in) {
  // Both outputs are emptied before the call, so a failed read can't leave the previous site's
  // entries in the file list.
  files->Clear();
  listing->clear();
  const foundation::SFtpResult r =
      foundation::FtpListDetails(Connection(site, timeout_ms, port), kLightingScenes, kMaxListing, *listing,
                                 LoginWatch(logged_in));
  // Tested before ok, so that a failed connection gets its own message instead of the one about
  // the folder.
  if (!r.connected) return NotConnected();
  FtpOutcome out;
  if (!r.ok) {
    out.status = std::string("Не удалось прочитать каталог: ") + kLightingScenes;
    out.box_caption = "FTP сообщение";
    out.box_text = out.status;
    return out;
  }
  ParseFtpListing(*listing, files);
  out.ok = true;
  out.status = std::string("Каталог: ") + kLightingScenes;
  return out;
}

FtpOutcome DownloadSiteFile(const FTP_FNVPK& site, long timeout_ms, const std::string& name,
                            const std::string& local_path, int port, const FtpLoggedIn& logged_in) {
  std::string bytes;
  // The name is appended directly to the folder constant with no separator added here.
  const foundation::SFtpResult r = foundation::FtpGetFile(Connection(site, timeout_ms, port), kLightingScenes + name,
                                                          kMaxFile, bytes, LoginWatch(logged_in));
  if (!r.connected) return NotConnected();
  FtpOutcome out;
  // The local copy is replaced only by a whole file.
  if (!r.ok || !sys::WriteFileAtomically(local_path, bytes)) {
    out.status = "Не удалось загрузить файл с FTP...";
    out.box_caption = name;
    out.box_text = out.status;
    return out;
  }
  out.ok = true;
  out.status = "Файл получен...";
  return out;
}

FtpOutcome UploadSiteFile(const FTP_FNVPK& site, long timeout_ms, const std::string& name,
                          const std::string& local_path, int port, const FtpLoggedIn& logged_in) {
  FtpOutcome out;
  std::string bytes;
  int code = 0;
  // The local file is read before any connection is opened, so an unreadable file ends the upload
  // without touching the server. The code filled in here supplies the reason shown on the second
  // line of the box.
  if (!sys::ReadWholeFile(local_path, sys::kSiteTableLimit, bytes, &code)) {
    out.status = "Не удалось записать файл ...";
    out.box_caption = name;
    out.box_text = out.status + "\n" + sys::WholeFileReadText(local_path, sys::kSiteTableLimit, code);
    return out;
  }
  const foundation::SFtpResult r =
      foundation::FtpPutFile(Connection(site, timeout_ms, port), kLightingScenes + name, bytes, LoginWatch(logged_in));
  if (!r.connected) return NotConnected();
  if (!r.ok) {
    out.status = "Не удалось записать файл ...";
    out.box_caption = name;
    out.box_text = out.status;
    return out;
  }
  out.ok = true;
  out.status = "Файл записан ...";
  return out;
}

}  // namespace lighting
