#include "gasverify/archive_upload.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <sys/socket.h>

#include "foundation/md5.h"
#include "platform/socket_util.h"
#include "radio/counters/counter_json.h"

namespace gasverify {

namespace {

// Closes the socket on every way out.
struct Socket {
  int fd = sys::kNoSocket;
  ~Socket() {
    uint32_t error = 0;
    if (fd != sys::kNoSocket) sys::CloseSocket(fd, &error);
  }
};

enum class Wait { kReady, kTimeout, kStopped, kFailed };

// Waits for bytes in steps of 100 ms so that a stop request is seen.
Wait WaitReadable(int fd, uint32_t timeout_ms, const std::atomic<bool>& stop) {
  uint32_t waited = 0;
  while (waited < timeout_ms) {
    if (stop.load()) return Wait::kStopped;
    uint32_t error = 0;
    const uint32_t step = std::min<uint32_t>(100, timeout_ms - waited);
    const int r = sys::WaitSocket(fd, true, false, false, step, &error);
    if (r < 0) return Wait::kFailed;
    if (r > 0) return Wait::kReady;
    waited += step;
  }
  return stop.load() ? Wait::kStopped : Wait::kTimeout;
}

bool SendAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = sys::SendNoSignal(fd, text.data() + sent, text.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads one JSON object from the server: false (with the line said) on
// silence, disconnection, a socket error, an over-long text or a stop.
bool ReadServerObject(int fd, const UploadSettings& s, const std::atomic<bool>& stop,
                      const std::function<void(const std::string&)>& line, std::string& text) {
  text.clear();
  for (;;) {
    switch (WaitReadable(fd, s.timeout_ms, stop)) {
      case Wait::kTimeout:
        line("Ошибка - cервер не отвечает");
        return false;
      case Wait::kStopped:
        return false;
      case Wait::kFailed:
        line("Ошибка сокета");
        return false;
      case Wait::kReady:
        break;
    }
    char buffer[512];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) {
      line("Ошибка - Сервер отключился");
      return false;
    }
    if (n < 0) {
      line("Ошибка чтения полученных данных");
      return false;
    }
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() >= kUploadGreetingLimit) {
      line("Ошибка - получено много данных");
      return false;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) return true;
  }
}

}  // namespace

std::optional<UploadGreeting> ParseUploadGreeting(std::string_view text) {
  if (text.size() >= kUploadGreetingLimit) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  if (!o.value("server").isString() || !o.value("salt").isString()) return std::nullopt;
  UploadGreeting g{o.value("server").toString().toStdString(), o.value("salt").toString().toStdString()};
  if (g.server != "gas" || g.salt.empty()) return std::nullopt;
  return g;
}

std::string UploadAuthDigest(const std::string& salt, const std::string& key) {
  return ComputeMD5Text(salt + key);
}

std::string BuildUploadRequest(const std::string& client_id, const std::string& digest, const std::string& data) {
  using radio_counters::JsonNumberPair;
  using radio_counters::JsonStringPair;
  // The data is JSON already: it goes in unchanged.
  return "{" + JsonStringPair("id", client_id) + "," + JsonNumberPair("mf", "22") + "," + JsonStringPair("auth", digest) +
         ",\"data\":[" + data + "]}\n";
}

bool RunArchiveUpload(const std::string& data, const UploadSettings& s, const std::atomic<bool>& stop,
                      const std::function<void(const std::string&)>& line) {
  line("Сервер: " + s.address + ":" + std::to_string(s.port));
  line("Сетевой интерфейс: " + s.interface_text);
  line("Открытие TCP/IP соединения...");
  Socket socket;
  uint32_t error = 0;
  in_addr address{};
  socket.fd = sys::NewSocket(SOCK_STREAM, &error);
  if (socket.fd == sys::kNoSocket || !sys::ResolveIPv4(s.address.c_str(), &address, &error)) {
    line("Ошибка начала открытия TCP");
    return false;
  }
  if (sys::ConnectWithTimeout(socket.fd, sys::MakeSockAddr(address, s.port), s.timeout_ms) != 0) {
    line("Ошибка открытия TCP");
    return false;
  }
  line("Ожидание сообщения сервера...");
  std::string text;
  if (!ReadServerObject(socket.fd, s, stop, line, text)) return false;
  const std::optional<UploadGreeting> greeting = ParseUploadGreeting(text);
  if (!greeting) {
    line("Ошибочный JSON");
    return false;
  }
  line("Сервер: " + greeting->server);
  line("Запрос авторизации: " + greeting->salt);
  line("Отправление данных...");
  const std::string digest = UploadAuthDigest(greeting->salt, s.key);
  if (!SendAll(socket.fd, BuildUploadRequest(s.client_id, digest, data))) {
    line("Ошибка посылки данных");
    return false;
  }
  line("Авторизация: " + digest);
  line("Ожидание сообщения сервера...");
  if (!ReadServerObject(socket.fd, s, stop, line, text)) return false;
  line("Отправление данных...");
  if (!SendAll(socket.fd, "{" + radio_counters::JsonNumberPair("st", "2") + "}")) {
    line("Ошибка посылки данных");
    return false;
  }
  line("Данные успешно отправлены...");
  line("");
  return true;
}

}  // namespace gasverify
