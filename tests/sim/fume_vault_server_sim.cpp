/*
 * Plays the server side of an upload over TCP: sends a greeting with the salt, reads one request
 * line, checks its auth, sends the status and collects what follows until the client leaves. Serve
 * runs on the socket's thread and takes one connection at a time, so a second client waits for the
 * first to end. Each way out of ServeConnection goes through finish, which stores the Upload under
 * mutex_, wakes WaitForUploads and then calls the hook. Settings changed meanwhile apply from the
 * next connection.
 */
#include "sim/fume_vault_server_sim.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>

#include "foundation/md5.h"

namespace sim {

namespace {

// The text of a string member `"name":"value"` of a JSON line (blanks
// allowed around the colon); empty when there is none.
std::string FumeVaultStringMember(const std::string& text, const std::string& name) {
  // The quotes belong to the search, so a longer name that merely ends in this one does not match.
  const std::string quoted = "\"" + name + "\"";
  size_t at = text.find(quoted);
  if (at == std::string::npos) return {};
  at += quoted.size();
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (at >= text.size() || text[at] != ':') return {};
  ++at;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (at >= text.size() || text[at] != '"') return {};
  const size_t end = text.find('"', at + 1);
  // Here at is the opening quote: in "auth":"ab" it is 7 and end is 10, which leaves the 2
  // characters from 8.
  return end == std::string::npos ? std::string() : text.substr(at + 1, end - at - 1);
}

// The contents of the "data" array: from behind `"data":[` to the last ']'.
std::string FumeVaultDataMember(const std::string& text) {
  const std::string head = "\"data\":[";
  const size_t at = text.find(head);
  // Searching from the back keeps nested arrays whole: "data":[[1,2],[3]] gives [1,2],[3].
  const size_t end = text.rfind(']');
  // The last test catches a ']' that stands before the array; for an empty array end equals the
  // start and the result is empty.
  if (at == std::string::npos || end == std::string::npos || end < at + head.size()) return {};
  return text.substr(at + head.size(), end - at - head.size());
}

}  // namespace

FumeVaultServerSim::FumeVaultServerSim(uint16_t port, bool any_address)
    : socket_(SOCK_STREAM, port, any_address, true) {
  // The thread is started only on a socket that opened.
  if (socket_.ok()) socket_.Start([this] { Serve(); });
}

// The serving thread uses the mutex, the records and the hook, so it is stopped here, before the
// members are destroyed.
FumeVaultServerSim::~FumeVaultServerSim() { socket_.Stop(); }

void FumeVaultServerSim::SetSalt(const std::string& salt) {
  std::lock_guard lock(mutex_);
  salt_ = salt;
}

void FumeVaultServerSim::SetKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  key_ = key;
}

void FumeVaultServerSim::SetFault(Fault fault, long count) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  fault_count_ = count;
}

void FumeVaultServerSim::SetLateMs(uint32_t ms) {
  std::lock_guard lock(mutex_);
  late_ms_ = ms;
}

void FumeVaultServerSim::SetUploadHook(std::function<void(const Upload&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

std::string FumeVaultServerSim::Greeting() const {
  std::lock_guard lock(mutex_);
  return "{\"server\":\"gas\",\"salt\":\"" + salt_ + "\"}";
}

// The salt comes first; the other order would give a different digest.
std::string FumeVaultServerSim::AuthFor(const std::string& salt, const std::string& key) {
  return ComputeMD5Text(salt + key);
}

int FumeVaultServerSim::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

std::vector<FumeVaultServerSim::Upload> FumeVaultServerSim::Uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_;
}

bool FumeVaultServerSim::WaitForUploads(size_t n, int ms) const {
  std::unique_lock lock(mutex_);
  // Compares ended_, not the size of uploads_, which stops growing at kKeptUploads. The result is
  // false when the time runs out first.
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return ended_ >= n; });
}

// Called once for each connection, so the count is one of connections, not of messages.
FumeVaultServerSim::Fault FumeVaultServerSim::TakeFault() {
  std::lock_guard lock(mutex_);
  if (fault_ == Fault::kNone || fault_count_ == 0) return Fault::kNone;
  if (fault_count_ > 0) --fault_count_;
  return fault_;
}

bool FumeVaultServerSim::SendText(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client that has
    // left into an error return; otherwise SIGPIPE could end the whole program.
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads until pending contains end; bytes that came behind it stay in pending for the caller.
// False means a stop, a closed connection or an error, and pending then keeps what had arrived.
bool FumeVaultServerSim::ReadUntil(int fd, std::string& pending, char end) {
  char buffer[4096];
  while (pending.find(end) == std::string::npos) {
    // The wait has no time limit, so the wake descriptor is polled as well to let a stop interrupt
    // an idle client.
    pollfd p[2] = {{fd, POLLIN, 0}, {socket_.wake_fd(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (p[1].revents) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void FumeVaultServerSim::Serve() {
  while (socket_.WaitReadable()) {
    const int fd = ::accept(socket_.fd(), nullptr, nullptr);
    if (fd < 0) continue;
    {
      std::lock_guard lock(mutex_);
      ++connections_;
    }
    changed_.notify_all();
    ServeConnection(fd);
    ::close(fd);
  }
}

void FumeVaultServerSim::ServeConnection(int fd) {
  Upload upload;
  std::string salt, key;
  uint32_t late_ms = 0;
  {
    // One copy of the salt serves both the greeting and the auth check, so a SetSalt in between
    // cannot make a right answer fail.
    std::lock_guard lock(mutex_);
    salt = salt_;
    key = key_;
    late_ms = late_ms_;
  }
  const Fault fault = TakeFault();
  // The end of a connection: the record, then the hook outside the lock.
  auto finish = [&] {
    std::function<void(const Upload&)> hook;
    {
      std::lock_guard lock(mutex_);
      // A long run keeps the latest records only.
      if (uploads_.size() >= kKeptUploads) uploads_.erase(uploads_.begin());
      uploads_.push_back(upload);
      // Goes on counting when old records are dropped.
      ++ended_;
      // Copied so that it can run without the lock and may itself call Uploads or SetFault.
      hook = hook_;
    }
    changed_.notify_all();
    if (hook) hook(upload);
  };
  std::string pending;
  // A spoilt greeting is followed by nothing: the server waits for the
  // client to leave (or for its own stop).
  auto wait_for_client_to_leave = [&] {
    // The JSON text has no zero byte, so looking for one reads on until the client closes or the
    // server stops.
    ReadUntil(fd, pending, '\0');
    finish();
  };

  const std::string greeting = "{\"server\":\"gas\",\"salt\":\"" + salt + "\"}";
  switch (fault) {
    case Fault::kSilent:
      wait_for_client_to_leave();
      return;
    case Fault::kWrongAddress:
      // Well formed, but names another server.
      upload.greeting = "{\"server\":\"heat\",\"salt\":\"" + salt + "\"}";
      break;
    case Fault::kShort:
      // Half the text, so the closing brace is missing.
      upload.greeting = greeting.substr(0, greeting.size() / 2);
      break;
    case Fault::kGarbled:
      // Still valid JSON; only the case of the member names differs.
      upload.greeting = "{\"sErVeR\":\"gas\",\"sAlT\":\"" + salt + "\"}";
      break;
    case Fault::kFlood:
      upload.greeting = "{\"server\":\"gas\",\"salt\":\"" + std::string(2100, 'x') + "\"}";
      break;
    default:
      upload.greeting = greeting;
      break;
  }
  // A late connection pauses twice, here and before the status.
  if (fault == Fault::kLate && !socket_.Pause(late_ms)) return finish();
  SendText(fd, upload.greeting);
  if (fault == Fault::kShort || fault == Fault::kGarbled || fault == Fault::kWrongAddress || fault == Fault::kFlood) {
    // A client that took the greeting anyway may still send its line.
    if (ReadUntil(fd, pending, '\n')) upload.request = pending.substr(0, pending.find('\n') + 1);
    wait_for_client_to_leave();
    return;
  }

  if (!ReadUntil(fd, pending, '\n')) {
    // The client left in the middle of its line; the part that came is kept in the record.
    upload.request = pending;
    return finish();
  }
  const size_t line_end = pending.find('\n') + 1;
  upload.request = pending.substr(0, line_end);
  // What remains may already be the start of the closing object, if it arrived together with the
  // line.
  pending.erase(0, line_end);
  upload.auth = FumeVaultStringMember(upload.request, "auth");
  // A missing or empty auth is refused before the comparison.
  upload.auth_ok = !upload.auth.empty() && upload.auth == AuthFor(salt, key);
  upload.data = FumeVaultDataMember(upload.request);
  // Dropped after parsing, so the record has the auth and data but an empty status.
  if (fault == Fault::kDrop) return finish();

  if (fault == Fault::kLate && !socket_.Pause(late_ms)) return finish();
  upload.status = upload.auth_ok ? "{\"st\":1}" : "{\"st\":0}";
  SendText(fd, upload.status);
  // The closing object, then whatever else until the client leaves.
  ReadUntil(fd, pending, '}');
  // The result of the read is not needed: if the client left before '}', pending holds whatever
  // came.
  upload.closing = pending;
  std::string rest;
  ReadUntil(fd, rest, '\0');
  upload.closing += rest;
  finish();
}

}  // namespace sim
