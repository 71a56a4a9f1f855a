/*
 * Runs each FTP operation as one blocking libcurl transfer on a fresh handle. The public functions
 * describe the operation in a Transfer, and Perform turns it into options, runs it and builds the
 * result. While it runs, libcurl calls Receive, Send and Debug, which share that Transfer: they
 * move the bytes, note a login and pass status lines to the log. The listing and delete functions
 * add their own steps around Perform, such as splitting names or trying a second command.
 */
#include "foundation/https/ftp_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "foundation/https/curl_defaults.h"
#include "foundation/https/curl_loader.h"

namespace {

// The state of one transfer, handed to the callbacks as their user pointer. It owns nothing: the
// log, the buffers and the command list must outlive Perform. A download needs received and
// max_bytes, an upload needs sent.
struct Transfer {
  const foundation::FtpLog* log = nullptr;
  std::string* received = nullptr;
  size_t max_bytes = 0;
  // Set by Receive so that Perform can tell a reply over the limit from an ordinary write error.
  bool too_long = false;
  const std::string* sent = nullptr;
  size_t sent_pos = 0;
  // Set by Debug on the server's 230 reply; it becomes SFtpResult::connected.
  bool logged_in = false;
  bool list_only = false;       // NLST of the folder
  curl_slist* after = nullptr;  // commands sent after the transfer
  bool no_body = false;         // no transfer at all
  const char* listing = nullptr;  // the listing command instead of LIST
};

// Taking fewer bytes than offered makes libcurl end the transfer with an error, so returning 0 is
// the way to stop. With a limit of 10 and 8 bytes held, a block of 2 is accepted, while a block of
// 3 gives 11 and is refused whole.
size_t Receive(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (transfer->received->size() + n > transfer->max_bytes) {
    transfer->too_long = true;
    return 0;
  }
  transfer->received->append(data, n);
  return n;
}

// Copies the next piece and moves sent_pos on; returning 0 tells libcurl that the data has ended.
// Ten bytes through a buffer of 4 go out as 4, 4, 2 and then 0.
size_t Send(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t n = std::min(size * count, transfer->sent->size() - transfer->sent_pos);
  std::memcpy(buffer, transfer->sent->data() + transfer->sent_pos, n);
  transfer->sent_pos += n;
  return n;
}

// Each status line of the client, cut at its first line end; the password
// never reaches the log.
int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  // The other types carry the transferred data itself, which does not belong in a log of status
  // lines.
  if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) return 0;
  // The data has no terminating zero, so its length must come from size.
  std::string line(data, size);
  const size_t end = line.find_first_of("\r\n");
  if (end != std::string::npos) line.resize(end);
  // 230 is FTP's reply for a user logged in. FtpListDetails relies on this flag to tell a refused
  // command from a failed login.
  if (type == CURLINFO_HEADER_IN && line.rfind("230", 0) == 0) transfer->logged_in = true;
  if (type == CURLINFO_HEADER_OUT && line.rfind("PASS ", 0) == 0) line = "PASS ***";
  // Both the pointer and the function behind it are tested: the log defaults to an empty
  // std::function, and calling one throws.
  if (transfer->log && *transfer->log && !line.empty()) (*transfer->log)(line);
  return 0;
}

std::string FtpUrl(CURL* curl, const std::string& host, const std::string& remote_path) {
  std::string url = "ftp://" + host + "/";
  std::string_view path = remote_path;
  if (!path.empty() && path.front() == '/') {
    url += "%2F";
    path.remove_prefix(1);
  }
  bool first = true;
  while (true) {
    const size_t slash = path.find('/');
    const std::string segment(path.substr(0, slash));
    if (!first) url += "/";
    first = false;
    if (char* escaped = curl_easy_escape(curl, segment.c_str(), static_cast<int>(segment.size()))) {
      url += escaped;
      curl_free(escaped);
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return url;
}

// Makes the handle, sets the options the Transfer asks for, runs it and frees the handle on the
// way out. With upload true the bytes come from transfer.sent, otherwise they go to
// transfer.received, which must then not be null.
foundation::SFtpResult Perform(const foundation::SFtpConnection& connection, const std::string& remote_path,
                               Transfer& transfer, bool upload) {
  foundation::SFtpResult result;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    result.error =
        https::CurlAvailable() ? "libcurl не инициализирован" : "libcurl не загружена: " + https::CurlLoadError();
    return result;
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string url = FtpUrl(curl, connection.host, remote_path);
  // Zero would mean libcurl's own default timeout, so the least value is 1 ms.
  const long timeout_ms = std::max(connection.timeout_ms, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_USERNAME, connection.user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, connection.password.c_str());
  // Sends the full path with the command instead of changing folders first, so the session stays
  // in the login folder.
  curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  // This option takes whole seconds, so the milliseconds are rounded up: 2000 gives 2 and 2500
  // gives 3.
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max(1L, (timeout_ms + 999) / 1000));
  // Together with the next option this ends a transfer that moves less than one byte a second for
  // that long. The total time is not limited, so a large file may take as long as it keeps moving.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeout_ms + 999) / 1000));
  // libcurl calls the debug function only in verbose mode; without this there would be no log and
  // logged_in would stay false.
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Debug);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &transfer);
  if (transfer.list_only) curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
  if (transfer.listing) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, transfer.listing);
  // libcurl keeps the list's address without copying it, so the caller frees it only after Perform
  // returns.
  if (transfer.after) curl_easy_setopt(curl, CURLOPT_POSTQUOTE, transfer.after);
  if (transfer.no_body) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (upload) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Send);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer.sent->size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  }
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  result.connected = transfer.logged_in;
  // Tested before the code, because stopping in Receive also yields a libcurl error that would
  // hide the real cause. curl_reason stays empty here, so Reason() falls back to this text.
  if (transfer.too_long) {
    result.error = "файл длиннее " + std::to_string(transfer.max_bytes) + " байт";
  } else if (code != CURLE_OK) {
    result.error = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    result.curl_reason = https::CurlReasonText(code);
  } else {
    result.ok = true;
  }
  return result;
}

}  // namespace

// The output is emptied first and again on failure, so a caller never gets part of a file.
foundation::SFtpResult foundation::FtpGetFile(const SFtpConnection& connection, const std::string& remote_path,
                                              size_t max_bytes, std::string& bytes, const FtpLog& log) {
  bytes.clear();
  Transfer transfer;
  transfer.log = &log;
  transfer.received = &bytes;
  transfer.max_bytes = max_bytes;
  SFtpResult result = Perform(connection, remote_path, transfer, false);
  if (!result.ok) bytes.clear();
  return result;
}

// The bytes are read in place during the call, not copied beforehand.
foundation::SFtpResult foundation::FtpPutFile(const SFtpConnection& connection, const std::string& remote_path,
                                              const std::string& bytes, const FtpLog& log) {
  Transfer transfer;
  transfer.log = &log;
  transfer.sent = &bytes;
  return Perform(connection, remote_path, transfer, true);
}

// Collects the whole listing before splitting it, so a failed transfer leaves names empty.
foundation::SFtpResult foundation::FtpListNames(const SFtpConnection& connection, const std::string& folder,
                                                size_t max_bytes, std::vector<std::string>& names,
                                                const FtpLog& log) {
  names.clear();
  std::string bytes;
  Transfer transfer;
  transfer.log = &log;
  transfer.received = &bytes;
  transfer.max_bytes = max_bytes;
  transfer.list_only = true;
  // A trailing '/' makes the path a folder to list.
  const std::string path = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  SFtpResult result = Perform(connection, path, transfer, false);
  if (!result.ok) return result;
  size_t start = 0;
  // A last line without a line end still counts, and empty lines are dropped: "a.ini\r\n\r\nb.ini"
  // gives "a.ini" and "b.ini".
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string name = bytes.substr(start, end - start);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
    start = end + 1;
  }
  return result;
}

foundation::SFtpResult foundation::FtpListDetails(const SFtpConnection& connection, const std::string& folder,
                                                  size_t max_bytes, std::string& listing, const FtpLog& log) {
  const std::string path = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // Each command is a separate transfer with its own login, and the listing is cleared so that
  // nothing of a refused attempt remains.
  for (const char* command : {"MLSD", "LIST"}) {
    listing.clear();
    Transfer transfer;
    transfer.log = &log;
    transfer.received = &listing;
    transfer.max_bytes = max_bytes;
    transfer.listing = command;
    SFtpResult result = Perform(connection, path, transfer, false);
    // A server without MLSD refuses the command after the login: the plain
    // listing then; a failed login or connection ends here.
    if (result.ok || !result.connected || transfer.too_long) {
      if (!result.ok) listing.clear();
      return result;
    }
  }
  // Reached only when both commands failed after a successful login, hence connected is true.
  listing.clear();
  SFtpResult refused;
  refused.connected = true;
  refused.error = "каталог не прочитан";
  return refused;
}

foundation::SFtpResult foundation::FtpDeleteFile(const SFtpConnection& connection, const std::string& remote_path,
                                                 const FtpLog& log) {
  // The command goes after a transfer-less visit of the file's folder; its
  // path is sent as it is, so it must not carry a line end.
  SFtpResult result;
  // A line end would finish the DELE command early and send the rest of the name as another
  // command.
  if (remote_path.find_first_of("\r\n") != std::string::npos) {
    result.error = "недопустимое имя файла";
    return result;
  }
  const size_t slash = remote_path.rfind('/');
  // The slash stays with the folder: "/mnt/dos/a.ini" gives "/mnt/dos/". A bare name gives an
  // empty folder, which is the login folder.
  const std::string folder = slash == std::string::npos ? std::string() : remote_path.substr(0, slash + 1);
  std::string unused;
  Transfer transfer;
  transfer.log = &log;
  transfer.received = &unused;
  transfer.no_body = true;
  transfer.after = curl_slist_append(nullptr, ("DELE " + remote_path).c_str());
  if (transfer.after == nullptr) {
    result.error = https::CurlAvailable() ? "нет памяти" : "libcurl не загружена: " + https::CurlLoadError();
    return result;
  }
  result = Perform(connection, folder, transfer, false);
  curl_slist_free_all(transfer.after);
  return result;
}

// Without a reason the text ends after the host, with no colon.
std::string foundation::FtpFailureText(const std::string& said, const SFtpConnection& connection,
                                       const SFtpResult& result) {
  std::string text = said + "\n" + connection.host;
  if (!result.Reason().empty()) text += ": " + result.Reason();
  return text;
}
