/*
 * Runs one trial session with a radio packet server on a thread of its own. Execute connects, then
 * loops: it sends the typed line waiting in a one-slot mailbox, reads what has arrived, converts
 * it to UTF-8, has SplitBlock cut it into lines and passes each to HandleLine, which answers the
 * login prompts. The owner's thread fills the slot under slot_lock_, while atomics carry the stop
 * request and the open state. The event callbacks run on the client's thread, so they must not
 * call Stop, which joins it.
 */
#include "radio/server/server_test_client.h"

#include <chrono>

#include "foundation/tcp_client.h"
#include "platform/codepage.h"

namespace radio_server {

namespace {

// A read takes at most 511 bytes: Execute throws the input away when 512 or more wait, and its
// buffer has room for a closing zero besides.
constexpr int kTestClientBlockSize = 512;

bool TestClientStartsWith(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

}  // namespace

TClientTestThread::TClientTestThread(const RADIOCLIENT_ENTRY& entry, Events events)
    : entry_(entry), events_(std::move(events)) {}

TClientTestThread::~TClientTestThread() { Stop(); }

void TClientTestThread::Start() {
  if (started_.exchange(true)) return;
  thread_ = std::thread([this] { Execute(); });
}

void TClientTestThread::Stop() {
  // The flag must be set before the join, or Execute might never leave its loops. joinable() makes
  // a call before Start, or a second call, harmless.
  terminated_ = true;
  if (thread_.joinable()) thread_.join();
}

bool TClientTestThread::QueueLine(std::string_view text) {
  if (!open_) return false;
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard<std::mutex> hold(slot_lock_);
      if (!slot_full_) {
        slot_ = cp::Utf8ToCp1251(text);
        slot_full_ = true;
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::vector<std::string> TClientTestThread::SplitBlock(std::string_view block) {
  std::vector<std::string> lines;
  if (block.empty()) return lines;
  const char last = block.back();
  if (last != '\n' && last != '\r') {
    lines.emplace_back(block);
    return lines;
  }
  // For "A\r\nB\r\n" the CR at 1 yields "A" and moves start to 2, the LF at 2 moves it to 3, and
  // the CR at 4 yields "B". An LF inside a line stays part of it.
  size_t start = 0;
  for (size_t i = 0; i < block.size(); ++i) {
    if (block[i] == '\r') {
      lines.emplace_back(block.substr(start, i - start));
      start = i + 1;
    } else if (block[i] == '\n' && i == start) {
      start = i + 1;
    }
  }
  return lines;
}

void TClientTestThread::Status(int panel, const std::string& text) {
  if (events_.status) events_.status(panel, text);
}

bool TClientTestThread::HandleLine(const std::string& line, TTCPClient& connection) {
  const auto send = [&connection](const std::string& utf8) {
    const std::string bytes = cp::Utf8ToCp1251(utf8);
    connection.Send(bytes.data(), static_cast<int>(bytes.size()));
  };
  if (TestClientStartsWith(line, "Login:")) {
    if (events_.line) events_.line(line + RadioServerEntryLogin(entry_));
    send(RadioServerEntryLogin(entry_) + "\r\n");
    return true;
  }
  if (TestClientStartsWith(line, "Password:")) {
    // The password is sent, never shown.
    if (events_.line) events_.line(line + std::string(RadioServerEntryPassword(entry_).size(), '*'));
    send(RadioServerEntryPassword(entry_) + "\r\n");
    return true;
  }
  if (events_.line) events_.line(line);
  // "OK Full" has to be tested before "OK", which it also starts with. The name follows one space:
  // "OK Full Base" gives substr(8) = "Base", "OK Base" gives substr(3) = "Base"; a bare reply
  // gives an empty name.
  if (TestClientStartsWith(line, "OK Full")) {
    send("\r\n");
    const std::string name = line.size() > 8 ? line.substr(8) : std::string();
    if (events_.name) events_.name(name);
  } else if (TestClientStartsWith(line, "OK")) {
    send("\r\n");
    const std::string name = line.size() > 3 ? line.substr(3) : std::string();
    if (events_.name) events_.name(name);
  } else if (TestClientStartsWith(line, "Wrong login")) {
    Status(1, "Авторизация?");
    Status(2, "Неправильный логин/пароль");
    // The server closes a refused login: the window keeps saying why.
    return false;
  }
  return true;
}

void TClientTestThread::Execute() {
  Status(1, "Подключение...");
  Status(2, "Ждите...");
  const std::string host = RadioServerEntryHost(entry_);
  const uint16_t port = entry_.Port == 0 ? 3600 : entry_.Port;
  TTCPClient connection(false);
  if (!connection.BeginConnect(host.c_str(), port)) {
    Status(1, "Сервер не найден...");
    Status(2, "Не удалось подключиться...");
    return;
  }
  bool up = false;
  // Waiting in 20 ms rounds lets Stop end an attempt still pending; sleep_until fills up the round
  // when WaitConnected returns early, so the loop does not spin.
  while (!up) {
    if (terminated_) return;
    const auto began = std::chrono::steady_clock::now();
    up = connection.WaitConnected(20);
    if (!up) std::this_thread::sleep_until(began + std::chrono::milliseconds(20));
  }
  Status(1, "ПОДКЛЮЧЁН...");
  open_ = true;
  char block[kTestClientBlockSize + 1];
  while (!terminated_) {
    std::string out;
    {
      // The text is swapped out under the lock and sent after it, so a slow Send does not hold
      // QueueLine at the mutex.
      std::lock_guard<std::mutex> hold(slot_lock_);
      if (slot_full_) {
        out.swap(slot_);
        slot_full_ = false;
      }
    }
    if (!out.empty()) connection.Send(out.data(), static_cast<int>(out.size()));
    if (!connection.Wait(true, false, false, 1)) continue;
    ++reads_;
    Status(2, "Принято пакетов: " + std::to_string(reads_.load()));
    const uint32_t waiting = connection.GetBytesAvailable();
    // A readable socket with no bytes available means the connection has ended; the one-byte
    // Receive is made to learn how, and its result and error code pick the status text.
    if (waiting == 0) {
      open_ = false;
      Status(1, "Сеанс завершён...");
      char probe = 0;
      const bool got = connection.Receive(&probe, 1);
      const uint32_t code = connection.GetLastWSAError();
      connection.Close();
      if (!got && code == 0) {
        Status(2, "Корректное отключение...");
      } else if (code == 10053 || code == 10054) {
        Status(2, "Отключение...");
      } else if (code == 10058) {
        Status(2, "Сервер отключился...");
      } else {
        Status(2, "Ошибка сокета...");
      }
      return;
    }
    if (waiting >= kTestClientBlockSize) {
      connection.DiscardInput();
      Status(2, "Много данных...");
      continue;
    }
    if (!connection.Receive(block, static_cast<int>(waiting))) {
      Status(2, "Ошибка чтения...");
      continue;
    }
    block[waiting] = 0;
    const std::string text = cp::Cp1251ToUtf8(std::string_view(block, waiting));
    for (const auto& line : SplitBlock(text)) {
      if (!HandleLine(line, connection)) {
        open_ = false;
        connection.Close();
        return;
      }
    }
  }
  open_ = false;
  connection.Close();
}

}  // namespace radio_server
