// The archive upload exchange against a fume vault server on a loopback
// socket: the progress lines of a good run, the digest checked with
// md5sum, an over-long greeting, a silent server and a stop request.

#include "gasverify/archive_upload.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace gasverify {
namespace {

// A one-connection server: sends `greeting`, takes the request line, answers
// and takes the closing object; `silent` sends nothing and waits for the
// client to leave.
class LoopbackServer {
 public:
  LoopbackServer(std::string greeting, bool silent = false) : greeting_(std::move(greeting)), silent_(silent) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 1);
    socklen_t n = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    thread_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }
  std::string request;  // the client's line
  std::string closing;  // what followed the server's answer

 private:
  std::string ReadUntil(int fd, char end) {
    std::string text;
    char c;
    while (recv(fd, &c, 1, 0) == 1) {
      text += c;
      if (c == end) break;
    }
    return text;
  }
  void Serve() {
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    if (silent_) {
      char c;
      while (recv(fd, &c, 1, 0) > 0) {
      }
    } else {
      send(fd, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
      request = ReadUntil(fd, '\n');
      if (!request.empty()) {
        const std::string answer = "{\"result\":\"ok\"}";
        send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        closing = ReadUntil(fd, '}');
      }
    }
    close(fd);
  }
  std::string greeting_;
  bool silent_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

std::string Md5Sum(const std::string& text) {
  FILE* pipe = popen(("printf '%s' '" + text + "' | md5sum").c_str(), "r");
  if (!pipe) return "?";
  char buffer[64] = {};
  const size_t n = fread(buffer, 1, 32, pipe);
  pclose(pipe);
  return std::string(buffer, n);
}

UploadSettings Settings(uint16_t port) {
  UploadSettings s;
  s.address = "127.0.0.1";
  s.port = port;
  s.interface_text = "lo";
  s.client_id = "ormix";
  s.key = "0123456789abcdef0123456789abcdef";
  s.timeout_ms = 20000;
  return s;
}

TEST(ArchiveUploadDeviceTest, GoodRunSendsAuthorisedDataAndReportsEachStep) {
  LoopbackServer server(R"({"server":"gas","salt":"abc"})");
  std::vector<std::string> lines;
  std::atomic<bool> stop{false};
  const std::string data = R"({"id":"1200345","mf":6},{"id":"1200345","mf":7})";
  ASSERT_TRUE(RunArchiveUpload(data, Settings(server.port()), stop, [&](const std::string& l) { lines.push_back(l); }));
  const std::string digest = Md5Sum("abc0123456789abcdef0123456789abcdef");
  ASSERT_EQ(digest.size(), 32u);
  const std::vector<std::string> expected{"Сервер: 127.0.0.1:" + std::to_string(server.port()),
                                          "Сетевой интерфейс: lo",
                                          "Открытие TCP/IP соединения...",
                                          "Ожидание сообщения сервера...",
                                          "Сервер: gas",
                                          "Запрос авторизации: abc",
                                          "Отправление данных...",
                                          "Авторизация: " + digest,
                                          "Ожидание сообщения сервера...",
                                          "Отправление данных...",
                                          "Данные успешно отправлены...",
                                          ""};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(server.request, R"({"id":"ormix","mf":22,"auth":")" + digest + R"(","data":[)" + data + "]}\n");
  EXPECT_EQ(server.closing, R"({"st":2})");
  for (const std::string& l : lines) EXPECT_EQ(l.find("0123456789abcdef0123"), std::string::npos) << "key shown";
}

TEST(ArchiveUploadDeviceTest, BadGreetingsEndWithTheirErrorLine) {
  struct Case {
    std::string greeting;
    const char* last;
  };
  const Case cases[] = {
      {"{\"server\":\"gas\",\"salt\":\"" + std::string(2100, 'x') + "\"}", "Ошибка - получено много данных"},
      {R"({"server":"heat","salt":"abc"})", "Ошибочный JSON"},
      {R"({"server":"gas","salt":""})", "Ошибочный JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    LoopbackServer server(c.greeting);
    std::vector<std::string> lines;
    std::atomic<bool> stop{false};
    EXPECT_FALSE(RunArchiveUpload("{}", Settings(server.port()), stop, [&](const std::string& l) { lines.push_back(l); }));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last);
    EXPECT_TRUE(server.request.empty()) << "nothing sent after a bad greeting";
  }
}

TEST(ArchiveUploadDeviceTest, StopEndsTheWaitForASilentServer) {
  LoopbackServer server("", true);
  std::vector<std::string> lines;
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunArchiveUpload("{}", Settings(server.port()), stop, [&](const std::string& l) { lines.push_back(l); }));
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "well within the 20 s time-out";
  EXPECT_EQ(lines.back(), "Ожидание сообщения сервера...");
}

TEST(ArchiveUploadDeviceTest, SilentServerAndRefusedConnection) {
  {
    LoopbackServer server("", true);
    UploadSettings s = Settings(server.port());
    s.timeout_ms = 300;
    std::vector<std::string> lines;
    std::atomic<bool> stop{false};
    EXPECT_FALSE(RunArchiveUpload("{}", s, stop, [&](const std::string& l) { lines.push_back(l); }));
    EXPECT_EQ(lines.back(), "Ошибка - cервер не отвечает");
  }
  uint16_t closed_port = 0;
  {
    LoopbackServer server(R"({"server":"gas","salt":"abc"})");
    closed_port = server.port();
    std::atomic<bool> stop{false};
    RunArchiveUpload("{}", Settings(closed_port), stop, [](const std::string&) {});
  }
  std::vector<std::string> lines;
  std::atomic<bool> stop{false};
  EXPECT_FALSE(RunArchiveUpload("{}", Settings(closed_port), stop, [&](const std::string& l) { lines.push_back(l); }));
  EXPECT_EQ(lines.back(), "Ошибка открытия TCP");
}

}  // namespace
}  // namespace gasverify
