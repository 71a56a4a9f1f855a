#include "gasverify/archive_upload.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "foundation/md5.h"
#include "foundation/fast_ini_file.h"
#include "foundation/stored_choice.h"
#include "platform/socket_util.h"
#include "radio/counters/counter_json.h"

namespace gasverify {

namespace {

// Closes the socket on every way out.
struct UploadSocket {
  int fd = sys::kNoSocket;
  ~UploadSocket() {
    uint32_t error = 0;
    if (fd != sys::kNoSocket) sys::CloseSocket(fd, &error);
  }
};

enum UploadError : uint8_t {
  kUploadOk = 0,
  kUploadBeginOpen = 1,
  kUploadOpen = 2,
  kUploadTooMuch = 3,
  kUploadSilent = 4,
  kUploadRead = 5,
  kUploadDisconnected = 6,
  kUploadSocket = 7,
  kUploadBadJson = 8,
  kUploadSend = 9,
  kUploadRefused = 10,
  kUploadNoKey = 11,
};

const char* UploadErrorText(uint8_t code) {
  switch (code) {
    case 0: return "ОК";
    case 1: return "Ошибка начала открытия TCP";
    case 2: return "Ошибка открытия TCP";
    case 3: return "Ошибка - получено много данных";
    case 4: return "Ошибка - cервер не отвечает";  // a Latin "c" begins the second word, as the program has always shown it
    case 5: return "Ошибка чтения полученных данных";
    case 6: return "Ошибка - Сервер отключился";
    case 7: return "Ошибка сокета";
    case 8: return "Ошибочный JSON";
    case 9: return "Ошибка посылки данных";
    case 10: return "Ошибка - сервер не принял данные";
    case 11: return "Ошибка - не задан ключ клиента";
    default: return "?";
  }
}

const char* UploadStageText(uint8_t stage) {
  switch (stage) {
    case 1: return "Открытие TCP/IP соединения...";
    case 2: return "Ожидание сообщения сервера...";
    case 3: return "Отправление данных...";
    default: return "";
  }
}

// The run's error code and stage: a line only when a value changes.
class UploadReport {
 public:
  explicit UploadReport(const std::function<void(const std::string&)>& line) : line_(line) {}
  void Line(const std::string& text) const { line_(text); }
  void SetError(uint8_t code) {
    if (code == error_) return;
    error_ = code;
    line_(UploadErrorText(code));
  }
  void SetStage(uint8_t stage) {
    if (stage == stage_) return;
    stage_ = stage;
    line_(UploadStageText(stage));
  }

 private:
  const std::function<void(const std::string&)>& line_;
  uint8_t error_ = 0;
  uint8_t stage_ = 0;
};

bool SendAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = sys::SendNoSignal(fd, text.data() + sent, text.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Drops every byte waiting now.
void DiscardInput(int fd) {
  char buffer[4096];
  while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

// One server message: the bytes waiting when the socket first becomes
// readable. False with the error reported (none for a stop request).
bool WaitServerMessage(int fd, const UploadSettings& s, const std::atomic<bool>& stop, UploadReport& report,
                       std::string& message) {
  message.clear();
  const auto start = std::chrono::steady_clock::now();
  while (!stop.load()) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (waited > static_cast<long long>(s.timeout_ms)) {
      report.SetError(kUploadSilent);
      report.SetStage(4);
      return false;
    }
    uint32_t error = 0;
    // Short steps, so that a stop request is seen at once.
    const int ready = sys::WaitSocket(fd, true, false, false, 10, &error);
    if (ready <= 0) continue;
    const int size = sys::BytesWaiting(fd, &error);
    if (size <= 0) {
      char byte = 0;
      report.SetError(recv(fd, &byte, 1, 0) == 1 ? kUploadSocket : kUploadDisconnected);
      return false;
    }
    if (static_cast<size_t>(size) >= kUploadGreetingLimit) {
      DiscardInput(fd);
      report.SetError(kUploadTooMuch);
      return false;
    }
    message.resize(static_cast<size_t>(size));
    size_t got = 0;
    while (got < message.size()) {
      const ssize_t n = recv(fd, message.data() + got, message.size() - got, 0);
      if (n <= 0) {
        report.SetError(kUploadRead);
        return false;
      }
      got += static_cast<size_t>(n);
    }
    return true;
  }
  return false;
}

bool IsJsonBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Steps over blanks to `wanted` and past it; false at any other character
// or at the end.
bool SkipBlanksTo(std::string_view message, size_t& at, char wanted) {
  while (at < message.size() && IsJsonBlank(message[at])) ++at;
  if (at >= message.size() || message[at] != wanted) return false;
  ++at;
  return true;
}

// Binds the socket to the program's network interface when it names one
// address (not "0.0.0.0"); false when that bind fails.
bool BindLocalInterface(int fd, const std::string& interface_text) {
  in_addr local{};
  if (inet_pton(AF_INET, interface_text.c_str(), &local) != 1 || local.s_addr == htonl(INADDR_ANY)) return true;
  const sockaddr_in address = sys::MakeSockAddr(local, 0);
  return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Connects within the time-out and looks at the stop request every few
// milliseconds meanwhile. True when connected, and when stopped (the run
// goes on to its wait, which ends at once); false on a failure or the
// time-out. The socket is left blocking.
bool ConnectUnlessStopped(int fd, const sockaddr_in& remote, const UploadSettings& s, const std::atomic<bool>& stop) {
  uint32_t error = 0;
  if (!sys::SetNonBlocking(fd, true, &error)) return false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return false;
    const auto start = std::chrono::steady_clock::now();
    while (!stop.load()) {
      const auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (waited > static_cast<long long>(s.timeout_ms)) return false;
      const int ready = sys::WaitSocket(fd, false, true, false, 10, &error);
      if (ready < 0) return false;
      if (ready > 0) {
        if (sys::PendingConnectError(fd) != 0) return false;
        break;
      }
    }
  }
  return sys::SetNonBlocking(fd, false, &error);
}

}  // namespace

std::string ReadJsonString(std::string_view message, std::string_view name) {
  if (name.empty()) return {};
  size_t at = message.find(name);
  if (at == std::string_view::npos) return {};
  at += name.size();
  if (!SkipBlanksTo(message, at, '"') || !SkipBlanksTo(message, at, ':') || !SkipBlanksTo(message, at, '"')) return {};
  const size_t end = message.find('"', at);
  if (end == std::string_view::npos || end - at >= kUploadValueLimit) return {};
  return std::string(message.substr(at, end - at));
}

std::optional<UploadGreeting> ParseUploadGreeting(std::string_view text) {
  if (text.size() >= kUploadGreetingLimit) return std::nullopt;
  UploadGreeting g{ReadJsonString(text, "server"), ReadJsonString(text, "salt")};
  if (g.server != "gas" || g.salt.empty()) return std::nullopt;
  return g;
}

std::optional<int> UploadAnswerStatus(std::string_view message) {
  size_t at = message.find("\"st\"");
  if (at == std::string_view::npos) return std::nullopt;
  at += 4;
  const auto blanks = [&] {
    while (at < message.size() && (message[at] == ' ' || message[at] == '\t' || message[at] == '\r' ||
                                   message[at] == '\n'))
      ++at;
  };
  blanks();
  if (at >= message.size() || message[at] != ':') return std::nullopt;
  ++at;
  blanks();
  int value = 0;
  size_t digits = 0;
  for (; at < message.size() && message[at] >= '0' && message[at] <= '9' && digits < 9; ++at, ++digits)
    value = value * 10 + (message[at] - '0');
  if (digits == 0) return std::nullopt;
  return value;
}

std::string UploadAuthDigest(const std::string& salt, const std::string& key) {
  // The salt first, the key right behind it.
  return ComputeMD5Text(salt + key);
}

std::string BuildUploadRequest(const std::string& client_id, const std::string& digest, const std::string& data) {
  using radio_counters::JsonNumberPair;
  using radio_counters::JsonStringPair;
  // The data is JSON already: it goes in unchanged.
  return "{" + JsonStringPair("id", client_id) + "," + JsonNumberPair("mf", "22") + "," + JsonStringPair("auth", digest) +
         ",\"data\":[" + data + "]}\n";
}

namespace {

// The steps up to the closing message; false at the first failure (its
// line reported).
bool UploadSteps(const std::string& data, const UploadSettings& s, const std::atomic<bool>& stop,
                 UploadReport& report) {
  report.SetStage(1);
  UploadSocket socket;
  uint32_t error = 0;
  in_addr address{};
  socket.fd = sys::NewSocket(SOCK_STREAM, &error);
  if (socket.fd == sys::kNoSocket || !BindLocalInterface(socket.fd, s.interface_text) ||
      !sys::ResolveIPv4(s.address.c_str(), &address, &error)) {
    report.SetError(kUploadBeginOpen);
    return false;
  }
  if (!ConnectUnlessStopped(socket.fd, sys::MakeSockAddr(address, s.port), s, stop)) {
    report.SetError(kUploadOpen);
    return false;
  }
  report.SetStage(2);
  std::string message;
  if (!WaitServerMessage(socket.fd, s, stop, report, message)) return false;
  const std::string server = ReadJsonString(message, "server");
  report.Line("Сервер: " + server);
  if (server != "gas") {
    report.SetError(kUploadBadJson);
    return false;
  }
  const std::string salt = ReadJsonString(message, "salt");
  report.Line("Запрос авторизации: " + salt);
  if (salt.empty()) {
    report.SetError(kUploadBadJson);
    return false;
  }
  report.SetStage(3);
  const std::string digest = UploadAuthDigest(salt, s.key);
  report.Line("Авторизация: " + digest);
  if (!SendAll(socket.fd, BuildUploadRequest(s.client_id, digest, data))) {
    report.SetError(kUploadSend);
    return false;
  }
  report.SetStage(2);
  // The server answers {"st":1} when it took the login and the data; any
  // other answer (a refused login: {"st":0}) is no success.
  if (!WaitServerMessage(socket.fd, s, stop, report, message)) return false;
  if (UploadAnswerStatus(message) != 1) {
    report.SetError(kUploadRefused);
    return false;
  }
  report.SetStage(3);
  if (!SendAll(socket.fd, "{" + radio_counters::JsonNumberPair("st", "2") + "}")) {
    report.SetError(kUploadSend);
    return false;
  }
  report.Line("Данные успешно отправлены...");
  return true;
}

}  // namespace

bool RunArchiveUpload(const std::string& data, const UploadSettings& s, const std::atomic<bool>& stop,
                      const std::function<void(const std::string&)>& line) {
  UploadReport report(line);
  report.Line("Сервер: " + s.address + ":" + std::to_string(s.port));
  report.Line("Сетевой интерфейс: " + s.interface_text);
  // Without the client key no login can succeed: nothing is sent.
  if (s.key.empty()) {
    report.SetError(kUploadNoKey);
    report.SetStage(4);
    return false;
  }
  const bool ok = UploadSteps(data, s, stop, report);
  // The socket is closed; the run ends with its empty line.
  report.SetStage(4);
  return ok;
}

uint16_t ArchiveServerStoredPort(const TFastIniFile& ini, foundation::SavedFileCheck* check) {
  return static_cast<uint16_t>(
      foundation::ReadStoredNumber(ini, kArchiveServerSection, "Port", kArchiveServerPort, 1, 65535, check));
}

}  // namespace gasverify
