/*
 * Serves a set of files from memory over FTP and answers command requests over HTTP, each service
 * taking one connection at a time. An FTP session logs in, opens a data port with PASV or EPSV,
 * and then RETR or STOR uses that port for a single transfer. Both services draw their faults from
 * the same counter, one for each connection, and report finished work through Record, which wakes
 * WaitForTransfers and calls the hook. The files, settings and records are shared under one mutex,
 * which is released before any network or disk work.
 */
#include "sim/recorder_ftp_sim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/codepage.h"
#include "platform/safe_file.h"

namespace sim {

namespace {

// How long a transfer command waits for the client's data connection, and
// the longest control line taken.
constexpr int kRecorderDataAcceptMs = 30000;
constexpr size_t kRecorderLineBytes = 4096;
constexpr size_t kRecorderHttpHeadBytes = 16384;

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a client that has left
// into an error return instead of a SIGPIPE that would end the process.
bool RecorderSendAll(int fd, const char* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Waits until `fd` is readable: false when the wake pipe fired (the server
// is stopping), the wait failed or `ms` (-1: no limit) passed.
bool RecorderWaitReadable(int fd, int wake_fd, int ms) {
  // Fixed once before the loop, so waits interrupted by signals do not extend the total time. With
  // ms at -1 it is not used.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int left = -1;
    if (ms >= 0) {
      left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      if (left < 0) left = 0;
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int ready = ::poll(p, 2, left);
    if (ready < 0 && errno == EINTR) continue;
    // The wake pipe wins even when fd is readable too, so a busy client cannot hold up a stop.
    if (ready <= 0 || p[1].revents) return false;
    return true;
  }
}

// Reads into `pending` until it holds `end`; false when the client left,
// sent more than `limit` bytes without it, or the server is stopping.
bool RecorderReadUntil(int fd, int wake_fd, std::string& pending, const std::string& end, size_t limit) {
  char buffer[4096];
  while (pending.find(end) == std::string::npos) {
    // The limit is checked before each read, so pending may pass it by up to one buffer. Bytes
    // behind the end mark stay in pending for the caller.
    if (pending.size() > limit || !RecorderWaitReadable(fd, wake_fd, -1)) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Until the client leaves (or the server stops), whatever it sends dropped.
void RecorderWaitForClientToLeave(int fd, int wake_fd) {
  // A zero byte serves as the end mark because text commands do not contain one. The wait also
  // ends once more than 1 MiB has gathered without it.
  std::string ignored;
  while (RecorderReadUntil(fd, wake_fd, ignored, std::string(1, '\0'), 1u << 20)) ignored.clear();
}

std::string RecorderUpper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 have where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Digits turned to letters ('0' -> 'a', ...), every other byte kept.
std::string RecorderDigitsToLetters(std::string text) {
  for (char& c : text)
    if (c >= '0' && c <= '9') c = static_cast<char>('a' + (c - '0'));
  return text;
}

// A listening socket on the local address of the control connection `fd`
// (127.0.0.1), port chosen by the system; -1 when none can be had.
int RecorderPassiveListener(int fd, uint16_t* port) {
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return -1;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return -1;
  // A file sent ends with the simulator closing the data connection first,
  // which holds that port for a while: a long run may take such a port
  // again.
  const int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The address of the control connection is reused with port 0; the second getsockname reads back
  // the port the system chose.
  local.sin_port = 0;
  len = sizeof local;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
    ::close(listener);
    return -1;
  }
  *port = ntohs(local.sin_port);
  return listener;
}

}  // namespace

// Brings a path to the form used as a key in the file map: one leading slash, no doubled or
// trailing ones. "mnt//dos/" becomes "/mnt/dos" and an empty path "/". An empty result means the
// path is refused, which callers must test for before using it.
std::string RecorderFtpPath(const std::string& path) {
  // The length 3 keeps the zero byte in the set. A line break in a path would split the reply that
  // quotes it.
  if (path.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return {};
  std::string result;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(at, slash - at);
    // Refused rather than resolved, so no path can climb above the root, which matters when STOR
    // writes to a real folder.
    if (part == "." || part == "..") return {};
    if (!part.empty()) result += "/" + part;
    at = slash + 1;
  }
  return result.empty() ? "/" : result;
}

// What one control connection carries from command to command. It owns the passive listener, and
// its destructor closes one that no transfer has used.
struct RecorderFtpSim::Session {
  int fd = -1;
  int wake_fd = -1;
  Fault fault = Fault::kNone;
  uint32_t late_ms = 0;
  int passive = -1;  // the listening data port of the next transfer
  ~Session() {
    if (passive >= 0) ::close(passive);
  }
};

std::map<std::string, std::string> RecorderFtpSim::DefaultFiles() {
  // Stored in the single-byte code page, so sizes count one byte for each Cyrillic letter.
  const std::string device_ini = cp::Utf8ToCp1251(
      ";===== DEVICE.INI домового регистратора\r\n"
      "#FNV:5 ; Подъезд 1\r\n"
      ">1.2.3.4:dtKD,kd0;Вход\r\n"
      ">1.2.7.4:dtKD,kd1;Выход\r\n"
      "SPEED=9600\r\n"
      "[DIRECT]\r\n"
      "#ZFRT:7 ; Лифт 1\r\n");
  const std::string device_txt = cp::Utf8ToCp1251(
      "[FNV]\r\nBLOCK=Блок контроля датчиков\r\nCOLOR=0x00FF00\r\nSHEETS=Общие\r\n<SPEED>\r\nTYPE=INT\r\n"
      "DEFAULT=9600\r\n"
      "[ZFRT]\r\nBLOCK=Лифтовый блок\r\nCOLOR=0xFFFF00\r\n");
  return {{"/mnt/dos/ini/device.ini", device_ini},
          {"/mnt/dos/ini/device.txt", device_txt},
          {"/mnt/flash/etc/device.ini", device_ini}};
}

RecorderFtpSim::RecorderFtpSim(uint16_t ftp_port, uint16_t http_port)
    : ftp_(SOCK_STREAM, ftp_port, false, true), http_(SOCK_STREAM, http_port, false, true), files_(DefaultFiles()) {
  // Neither service starts unless both are usable. Starting in the body means the loops find every
  // member already built.
  if (!ok()) return;
  ftp_.Start([this] { ServeFtp(); });
  http_.Start([this] { ServeHttp(); });
}

RecorderFtpSim::~RecorderFtpSim() {
  // Both loops are stopped here, while the members they use still exist.
  ftp_.Stop();
  http_.Stop();
}

void RecorderFtpSim::SetLogin(const std::string& user, const std::string& password) {
  std::lock_guard lock(mutex_);
  user_ = user;
  password_ = password;
}

void RecorderFtpSim::SetFault(Fault fault, long count) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  fault_count_ = count;
}

void RecorderFtpSim::SetLateMs(uint32_t ms) {
  std::lock_guard lock(mutex_);
  late_ms_ = ms;
}

void RecorderFtpSim::SetPassiveReplyPauseUs(uint32_t us) {
  std::lock_guard lock(mutex_);
  // Held to 0.1 s because the pause is a plain sleep that a stop does not interrupt.
  passive_pause_us_ = std::min<uint32_t>(us, 100000);
}

void RecorderFtpSim::SetFiles(std::map<std::string, std::string> files) {
  std::lock_guard lock(mutex_);
  // The keys are taken as they are, so they must already have the form RecorderFtpPath gives, or
  // File will not find them.
  files_ = std::move(files);
}

void RecorderFtpSim::SetFile(const std::string& path, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  files_[RecorderFtpPath(path)] = bytes;
}

std::optional<std::string> RecorderFtpSim::File(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(RecorderFtpPath(path));
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

// Replaces the files with those of a folder, or leaves them untouched on failure: everything is
// gathered in a local map that is handed over at the end.
bool RecorderFtpSim::LoadFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path root(folder);
  if (!fs::is_directory(root, error)) return false;
  std::map<std::string, std::string> files;
  fs::recursive_directory_iterator it(root, error), end;
  if (error) return false;
  for (; it != end; it.increment(error)) {
    if (error) return false;
    // Entries that are not plain files, or are too large, are passed over; a file that cannot be
    // read fails the whole load.
    if (!it->is_regular_file(error) || it->file_size(error) > kMaxFileBytes) continue;
    std::string bytes;
    if (!sys::ReadWholeFile(it->path().string(), sys::kArchiveFileLimit, bytes)) return false;
    // The path below the root becomes the served one: "mnt/dos/a.ini" inside the folder is served
    // as "/mnt/dos/a.ini".
    const std::string path = RecorderFtpPath(it->path().lexically_relative(root).generic_string());
    if (!path.empty()) files[path] = std::move(bytes);
  }
  SetFiles(std::move(files));
  return true;
}

void RecorderFtpSim::SetWriteBackFolder(const std::string& folder) {
  std::lock_guard lock(mutex_);
  write_back_folder_ = folder;
}

void RecorderFtpSim::SetTransferHook(std::function<void(const Transfer&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

std::vector<RecorderFtpSim::Transfer> RecorderFtpSim::Transfers() const {
  std::lock_guard lock(mutex_);
  return transfers_;
}

std::vector<std::string> RecorderFtpSim::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

int RecorderFtpSim::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool RecorderFtpSim::WaitForTransfers(size_t n, int ms) const {
  std::unique_lock lock(mutex_);
  // Counts finished_ and not the stored records, which are trimmed, so n may be larger than the
  // number kept.
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return finished_ >= n; });
}

// Called once for each connection, which it also counts. A negative fault count never runs out, a
// positive one drops by one, and zero means no fault.
RecorderFtpSim::Fault RecorderFtpSim::TakeFault() {
  std::lock_guard lock(mutex_);
  ++connections_;
  if (fault_ == Fault::kNone || fault_count_ == 0) return Fault::kNone;
  if (fault_count_ > 0) --fault_count_;
  return fault_;
}

void RecorderFtpSim::Record(const Transfer& transfer) {
  std::function<void(const Transfer&)> hook;
  {
    std::lock_guard lock(mutex_);
    // A long run keeps the latest records only.
    if (transfers_.size() >= kKeptRecords) transfers_.erase(transfers_.begin());
    transfers_.push_back(transfer);
    ++finished_;
    // Copied so that it can be called without the mutex; a hook may then call Transfers or
    // SetFault without a deadlock.
    hook = hook_;
  }
  changed_.notify_all();
  if (hook) hook(transfer);
}

void RecorderFtpSim::RecordCommand(const std::string& command) {
  std::lock_guard lock(mutex_);
  if (commands_.size() >= kKeptRecords) commands_.erase(commands_.begin());
  commands_.push_back(command);
}

void RecorderFtpSim::ServeFtp() {
  while (ftp_.WaitReadable()) {
    const int fd = ::accept4(ftp_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept, such as a client that has already gone, just returns to waiting.
    if (fd < 0) continue;
    // Each reply goes at once, not held back behind the previous one's
    // acknowledgement.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ServeFtpConnection(fd);
    ::close(fd);
  }
}

void RecorderFtpSim::ServeHttp() {
  while (http_.WaitReadable()) {
    const int fd = ::accept4(http_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ServeHttpConnection(fd);
    ::close(fd);
  }
}

bool RecorderFtpSim::Reply(Session& session, const std::string& line) {
  // The delay applies to each reply, so a late transfer waits before its 150 and again before its
  // 226.
  if (session.fault == Fault::kLate && !ftp_.Pause(session.late_ms)) return false;
  const std::string text = line + "\r\n";
  return RecorderSendAll(session.fd, text.data(), text.size());
}

void RecorderFtpSim::ServeFtpConnection(int fd) {
  Session session;
  session.fd = fd;
  session.wake_fd = ftp_.wake_fd();
  // Drawn once, so the fault holds for the whole session. The login and the delay are copied below
  // as well, and later changes reach the next connection.
  session.fault = TakeFault();
  std::string user, password;
  {
    std::lock_guard lock(mutex_);
    session.late_ms = late_ms_;
    user = user_;
    password = password_;
  }
  if (session.fault == Fault::kSilent) return RecorderWaitForClientToLeave(fd, session.wake_fd);
  if (!Reply(session, "220 House recorder FTP server ready.")) return;

  std::string pending, given_user;
  bool logged_in = false;
  for (;;) {
    if (!RecorderReadUntil(fd, session.wake_fd, pending, "\n", kRecorderLineBytes)) return;
    std::string line = pending.substr(0, pending.find('\n'));
    // Removes the line and its line feed; commands sent together stay in pending for the next
    // rounds.
    pending.erase(0, line.size() + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t space = line.find(' ');
    const std::string verb = RecorderUpper(line.substr(0, space));
    const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
    // The password is masked so that it does not show up in Commands.
    RecordCommand(verb == "PASS" ? "PASS ***" : line);

    bool going = true;
    if (verb == "QUIT") {
      Reply(session, "221 Goodbye.");
      return;
    } else if (verb == "USER") {
      given_user = argument;
      // A new USER ends the earlier login until its own PASS succeeds.
      logged_in = false;
      going = Reply(session, "331 Password required for " + argument + ".");
    } else if (verb == "PASS") {
      logged_in = !given_user.empty() && given_user == user && argument == password;
      going = Reply(session, logged_in ? "230 User logged in." : "530 Login incorrect.");
    } else if (verb == "NOOP") {
      going = Reply(session, "200 NOOP ok.");
    } else if (verb == "SYST") {
      going = Reply(session, "215 UNIX Type: L8");
    } else if (!logged_in) {
      // The verbs tested above work without a login; those below need one.
      going = Reply(session, "530 Please log in with USER and PASS.");
    } else if (verb == "PWD") {
      going = Reply(session, "257 \"/\" is the current directory.");
    } else if (verb == "CWD") {
      // Only checks that the folder exists. No current directory is kept, so every later path
      // still counts from the root.
      const std::string folder = RecorderFtpPath(argument);
      bool exists = folder == "/";
      {
        std::lock_guard lock(mutex_);
        // Folders exist only as the beginnings of file paths. For "/mnt/dos" the first key not
        // below "/mnt/dos/" is looked at, and "/mnt/dos/ini/device.ini" starts with it. The slash
        // keeps "/mnt/do" from matching.
        const auto after = files_.lower_bound(folder + "/");
        exists = exists || (!folder.empty() && after != files_.end() && after->first.rfind(folder + "/", 0) == 0);
      }
      going = Reply(session, exists ? "250 Directory changed." : "550 " + argument + ": No such directory.");
    } else if (verb == "TYPE") {
      const std::string type = RecorderUpper(argument);
      going = Reply(session, type == "I" || type == "A" || type == "L 8" ? "200 Type set to " + type + "."
                                                                         : "504 Type not supported.");
    } else if (verb == "EPSV" || verb == "PASV") {
      going = Passive(session, verb == "EPSV");
    } else if (verb == "SIZE") {
      std::optional<std::string> bytes = File(argument);
      going = Reply(session, bytes ? "213 " + std::to_string(bytes->size()) : "550 " + argument + ": No such file.");
    } else if (verb == "RETR") {
      going = Retrieve(session, argument);
    } else if (verb == "STOR") {
      going = Store(session, argument);
    } else {
      going = Reply(session, "502 Command not implemented.");
    }
    if (!going) return;
  }
}

bool RecorderFtpSim::Passive(Session& session, bool extended) {
  // A repeated PASV or EPSV replaces the earlier port, which would otherwise stay open.
  if (session.passive >= 0) ::close(session.passive);
  uint16_t port = 0;
  session.passive = RecorderPassiveListener(session.fd, &port);
  if (session.passive < 0) return Reply(session, "425 Cannot open a data port.");
  std::string address = "(|||" + std::to_string(port) + "|)";
  // PASV gives the port as two bytes: 50000 becomes 195,80, as 195 * 256 + 80 = 50000.
  if (!extended) address = "(127,0,0,1," + std::to_string(port >> 8) + "," + std::to_string(port & 0xFF) + ")";
  // Only the address is spoilt while the reply code stays good: "(|||50000|)" becomes
  // "(|||faaaa|)".
  if (session.fault == Fault::kGarbled) address = RecorderDigitsToLetters(address);
  uint32_t pause_us = 0;
  {
    std::lock_guard lock(mutex_);
    pause_us = passive_pause_us_;
  }
  // The port is already listening here, so a client could connect before it reads the reply.
  if (pause_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
  return Reply(session, extended ? "229 Entering Extended Passive Mode " + address
                                 : "227 Entering Passive Mode " + address + ".");
}

// Takes the listener out of the session and closes it whatever happens, so each transfer needs its
// own PASV or EPSV. Returns -1 when there was no port, nobody connected in time or the server is
// stopping.
int RecorderFtpSim::AcceptData(Session& session) {
  const int listener = session.passive;
  session.passive = -1;
  if (listener < 0) return -1;
  int data = -1;
  if (RecorderWaitReadable(listener, session.wake_fd, kRecorderDataAcceptMs))
    data = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  return data;
}

bool RecorderFtpSim::Retrieve(Session& session, const std::string& argument) {
  const std::string path = RecorderFtpPath(argument);
  const std::optional<std::string> bytes = File(path);
  if (path.empty() || !bytes) return Reply(session, "550 " + argument + ": No such file.");
  if (session.passive < 0) return Reply(session, "425 Use PASV or EPSV first.");
  if (!Reply(session, "150 Opening BINARY mode data connection for " + path + " (" + std::to_string(bytes->size()) +
                          " bytes).")) {
    return false;
  }
  const int data = AcceptData(session);
  if (data < 0) return Reply(session, "425 Cannot open the data connection.");
  // A cut transfer: half the file, then the data connection closes as if
  // all of it had gone.
  const size_t size = session.fault == Fault::kShort ? bytes->size() / 2 : bytes->size();
  // A cut transfer still gets its 226, so the client can notice it only by the size. The record
  // tells the truth: of 101 bytes 50 are sent, and it is marked as not complete.
  const bool sent = RecorderSendAll(data, bytes->data(), size);
  ::close(data);
  Record({"RETR", path, sent ? size : 0, sent && size == bytes->size()});
  return Reply(session, sent ? "226 Transfer complete." : "426 Connection closed; transfer aborted.");
}

bool RecorderFtpSim::Store(Session& session, const std::string& argument) {
  const std::string path = RecorderFtpPath(argument);
  if (path.empty() || path == "/") return Reply(session, "553 " + argument + ": File name not allowed.");
  if (session.passive < 0) return Reply(session, "425 Use PASV or EPSV first.");
  if (!Reply(session, "150 Opening BINARY mode data connection for " + path + ".")) return false;
  const int data = AcceptData(session);
  if (data < 0) return Reply(session, "425 Cannot open the data connection.");
  std::string bytes;
  bool whole = false;
  bool too_long = false;
  char buffer[16384];
  // The time limit starts again with each chunk, so a slow upload may take longer in total.
  while (RecorderWaitReadable(data, session.wake_fd, kRecorderDataAcceptMs)) {
    const ssize_t n = ::recv(data, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) {
      // Only the client closing its data connection marks the file as whole; a timeout, an error
      // or a stop does not.
      whole = true;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > kMaxFileBytes) {
      too_long = true;
      break;
    }
    // A cut transfer: the data connection closes after its first chunk.
    if (session.fault == Fault::kShort) break;
  }
  ::close(data);
  // A broken upload is recorded with the bytes received, but the stored file keeps its old
  // contents.
  if (!whole) {
    Record({"STOR", path, bytes.size(), false});
    return Reply(session, too_long ? "552 File too long." : "426 Connection closed; transfer aborted.");
  }
  std::string folder;
  {
    std::lock_guard lock(mutex_);
    folder = write_back_folder_;
  }
  if (!folder.empty()) {
    std::error_code error;
    // The leading slash is dropped because joining an absolute path would replace the folder
    // instead of extending it.
    const std::filesystem::path target = std::filesystem::path(folder) / path.substr(1);
    // An error here is not looked at, since the write below then fails and is reported.
    std::filesystem::create_directories(target.parent_path(), error);
    // The disk comes first: if the write fails, the file in memory stays as it was and the client
    // gets 451.
    if (!sys::WriteFileAtomically(target.string(), bytes)) {
      Record({"STOR", path, bytes.size(), false});
      return Reply(session, "451 " + path + ": cannot be written.");
    }
  }
  // Taken before the bytes are moved into the map, which leaves the string without its contents.
  const size_t size = bytes.size();
  {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(bytes);
  }
  Record({"STOR", path, size, true});
  return Reply(session, "226 Transfer complete.");
}

void RecorderFtpSim::ServeHttpConnection(int fd) {
  const int wake_fd = http_.wake_fd();
  const Fault fault = TakeFault();
  uint32_t late_ms = 0;
  {
    std::lock_guard lock(mutex_);
    late_ms = late_ms_;
  }
  std::string head;
  // A client that leaves before the blank line gets no record, though its connection has already
  // used up a fault.
  if (!RecorderReadUntil(fd, wake_fd, head, "\r\n\r\n", kRecorderHttpHeadBytes)) return;
  const std::string request_line = head.substr(0, head.find("\r\n"));
  const size_t first = request_line.find(' ');
  // Without a second space, as in "GET /x", the target stays empty and the answer is 404.
  const size_t second = first == std::string::npos ? std::string::npos : request_line.find(' ', first + 1);
  const std::string method = request_line.substr(0, first);
  const std::string target =
      second == std::string::npos ? std::string() : request_line.substr(first + 1, second - first - 1);
  if (fault == Fault::kSilent) {
    RecorderWaitForClientToLeave(fd, wake_fd);
    // Recorded once the client has left, so a wait for this transfer lasts as long as the client
    // does.
    Record({"GET", target, 0, false});
    return;
  }
  const bool found = method == "GET" && target.rfind("/cgi-bin/execute?", 0) == 0;
  const int status = method != "GET" ? 405 : found ? 200 : 404;
  const std::string body = found ? "OK" : method != "GET" ? "Method Not Allowed" : "Not Found";
  std::string status_line = "HTTP/1.1 " + std::to_string(status) + (found ? " OK" : " " + body);
  if (fault == Fault::kGarbled) {
    // Letters and digits become lower-case letters while spaces, the slash and the dot stay. '2'
    // is 50, and 50 * 7 % 26 = 12 gives 'm', so "200" turns into "myy".
    for (char& c : status_line)
      if (std::isalnum(static_cast<unsigned char>(c))) c = static_cast<char>('a' + (c * 7) % 26);
  }
  std::string answer = status_line + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n\r\n";
  // A cut answer: half its status line, then the connection closes.
  if (fault == Fault::kShort)
    answer.resize(status_line.size() / 2);
  else
    answer += body;
  // One delay before the whole answer, unlike FTP, where each reply waits.
  if (fault == Fault::kLate && !http_.Pause(late_ms)) return;
  const bool sent = RecorderSendAll(fd, answer.data(), answer.size());
  // For HTTP the record's size field holds the status code. An answer that was cut or garbled
  // counts as not complete even when all its bytes went out.
  Record({"GET", target, static_cast<size_t>(status), sent && fault != Fault::kShort && fault != Fault::kGarbled});
}

}  // namespace sim
