// The statistics reader against real peers on the loopback: python's
// http.server serving a page file named "dout" (it answers the plain
// request without a status line, as the polling service does), and canned
// servers for the replies http.server does not give.

#include "radionet/map/fk_stat_thread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "radionet/map/fk_stat_page.h"
#include "support/data_folder.h"
#include "support/loopback_peers.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace radionet {
namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Generous for a loaded two-core machine.
constexpr int kFkWaitMs = 20000;

const char kFkServerScript[] = R"(import http.server, os, sys
os.chdir(sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler)
open(sys.argv[2] + ".tmp", "w").write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
)";

const char kFkPage[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dout dnr=\"0\"><devices><d type=\"GPNR\" addr=\"4\"><sdevices>"
    "<sdevice descr=\"Список подустройств\"><row><value>1</value><value>3</value><value>12</value>"
    "<value>Ok</value></row></sdevice>"
    "<sdevice descr=\"Информация радиоблоков\"><row><value>1100001</value><value>Ирбас-УВ</value>"
    "<value>-70/-71/-72/-73</value><value>1</value><value>9.0</value></row></sdevice>"
    "</sdevices></d></devices></dout>";

// python's http.server on a folder holding "dout".
class FkPageServer {
 public:
  explicit FkPageServer(const std::string& page) {
    WriteFileBytes(site_.File("server.py"), kFkServerScript);
    WriteFileBytes(site_.File("dout"), page);
    pid_ = testsupport::SpawnProgram({"/usr/bin/python3", site_.File("server.py"), site_.path(), site_.File("port")},
                                     site_.File("server.log"));
    testsupport::WaitUntil([&] { return sys::FileExists(site_.File("port")); });
    port_ = static_cast<uint16_t>(std::atoi(ReadFileBytes(site_.File("port")).c_str()));
  }
  ~FkPageServer() {
    if (pid_ > 0) testsupport::StopProgram(pid_);
  }
  uint16_t port() const { return port_; }
  std::string log() const { return ReadFileBytes(site_.File("server.log")); }

 private:
  testsupport::TempDir site_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

bool FkWaitEnded(const TFendaKopStatThread& thread) {
  return testsupport::WaitUntil([&] { return !thread.Running(); });
}

FK_DESCRIPTION FkLoopback() { return MakeFendaKopDescription("ФНВ-ПК RF 233", "127.0.0.1", 0, 2); }

class FkStatDeviceTest : public ::testing::Test {
 protected:
  testsupport::TempDir data_;
  testsupport::ScopedDataFolder folder_{data_.path()};
};

TEST_F(FkStatDeviceTest, APageFromHttpServerIsStoredAndParsedOnce) {
  FkPageServer server(std::string(kFkPage) + "\n");
  ASSERT_NE(server.port(), 0) << server.log();
  WriteFileBytes(FendaKopLogPath(), "old log\r\n");
  std::unique_ptr<TFendaKopStatThread> thread;
  TFendaKopStatThread::Options options;
  options.port_override = server.port();
  StartFendaKopStatistics(thread, FkLoopback(), options);
  ASSERT_TRUE(FkWaitEnded(*thread));
  EXPECT_EQ(thread->state(), kFkReceived) << ReadFileBytes(FendaKopLogPath());
  EXPECT_EQ(ReadFileBytes(FendaKopPagePath()), std::string(kFkPage) + "\n");
  EXPECT_EQ(thread->bytes_written(), sizeof kFkPage);  // the page and its line feed

  const FendaKopTickResult tick = FendaKopTick(thread.get());
  EXPECT_TRUE(tick.show);
  EXPECT_EQ(tick.panel, "Данные получены");
  ASSERT_TRUE(tick.parse);
  EXPECT_FALSE(FendaKopTick(thread.get()).parse) << "the page is parsed once";
  EXPECT_FALSE(FendaKopTick(thread.get()).show) << "state 8 shows no text";

  DoutRecordMap map;
  MapTables tables;
  ResetTables(tables);
  ASSERT_TRUE(ParseDout(FendaKopPagePath(), map, tables).applied);
  EXPECT_EQ(tables[kTableTdve].Cell(1, 1), "1");
  EXPECT_EQ(tables[kTableBlocks].Cell(1, 1), "GPNR:4");
  EXPECT_EQ(map.TileCount(), 2);

  const std::string log = ReadFileBytes(FendaKopLogPath());
  EXPECT_EQ(log.find("old log"), std::string::npos) << "the log starts afresh";
  // The log is in code page 1251: its Russian words are single bytes.
  EXPECT_NE(log.find("127.0.0.1:80) \xCF\xEE\xF2\xEE\xEA 3\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /dout?thr=3\r\n\r\n"), std::string::npos);
  EXPECT_NE(log.find("XML \xEF\xEE\xEB\xF3\xF7\xE5\xED..."), std::string::npos);
}

TEST_F(FkStatDeviceTest, APageEndingInCrLfIsNotTakenForWhole) {
  FkPageServer server(std::string(kFkPage) + "\r\n");
  ASSERT_NE(server.port(), 0) << server.log();
  TFendaKopStatThread::Options options;
  options.port_override = server.port();
  TFendaKopStatThread thread(FkLoopback(), options);
  thread.Start();
  ASSERT_TRUE(FkWaitEnded(thread));
  EXPECT_EQ(thread.state(), kFkFinished);
  const FendaKopTickResult tick = FendaKopTick(&thread);
  EXPECT_EQ(tick.panel, "Завершено");
  EXPECT_FALSE(tick.parse);
}

TEST_F(FkStatDeviceTest, AReplyWithStatusLineAndHeadersIsStoredFromItsFirstTag) {
  const std::string headers = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n";
  testsupport::LoopbackTcpServer server([&](size_t, const testsupport::Bytes& received) {
    const std::string text(received.begin(), received.end());
    if (text.find("\r\n\r\n") == std::string::npos) return std::vector<testsupport::Bytes>{};
    // The status line and headers first; the page follows later.
    return std::vector<testsupport::Bytes>{testsupport::Bytes(headers.begin(), headers.end())};
  });
  TFendaKopStatThread::Options options;
  options.port_override = server.port();
  TFendaKopStatThread thread(FkLoopback(), options);
  thread.Start();
  ASSERT_TRUE(server.WaitForBytes(0, 19, testsupport::kHungTestMs));
  const testsupport::Bytes request = server.ReceivedFrom(0);
  EXPECT_EQ(std::string(request.begin(), request.end()), "GET /dout?thr=3\r\n\r\n");
  testsupport::WaitUntil([&] { return thread.state() == kFkConnected; });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string body = std::string("junk ") + kFkPage + "\n";
  ASSERT_TRUE(server.SendToClient(0, testsupport::Bytes(body.begin(), body.end())));
  ASSERT_TRUE(FkWaitEnded(thread));
  EXPECT_EQ(thread.state(), kFkReceived);
  EXPECT_EQ(ReadFileBytes(FendaKopPagePath()), std::string(kFkPage) + "\n");
}

// The page's end split between two blocks, the last shorter than the
// closing tag, still ends the page.
TEST_F(FkStatDeviceTest, APageWhoseEndComesSplitIsTakenWhole) {
  const std::string page = std::string(kFkPage) + "\n";
  const std::string last = page.substr(page.size() - 4);  // "ut>\n"
  testsupport::LoopbackTcpServer server([&](size_t, const testsupport::Bytes& received) {
    const std::string text(received.begin(), received.end());
    if (text.find("\r\n\r\n") == std::string::npos) return std::vector<testsupport::Bytes>{};
    return std::vector<testsupport::Bytes>{testsupport::Bytes(page.begin(), page.end() - 4)};
  });
  TFendaKopStatThread::Options options;
  options.port_override = server.port();
  TFendaKopStatThread thread(FkLoopback(), options);
  thread.Start();
  // The first block is stored before the rest is sent, so the rest is a
  // block of its own.
  testsupport::WaitUntil([&] { return thread.bytes_written() >= page.size() - 4; });
  ASSERT_EQ(thread.bytes_written(), page.size() - 4);
  ASSERT_TRUE(server.SendToClient(0, testsupport::Bytes(last.begin(), last.end())));
  ASSERT_TRUE(FkWaitEnded(thread));
  EXPECT_EQ(thread.state(), kFkReceived) << ReadFileBytes(FendaKopLogPath());
  EXPECT_EQ(ReadFileBytes(FendaKopPagePath()), page);
}

TEST_F(FkStatDeviceTest, APageThatCannotBeStoredIsNotTakenForAWholeOne) {
  // "Dout.xml" is a folder holding a file: it can be neither removed nor
  // written, so every block would be lost.
  ASSERT_EQ(::mkdir(FendaKopPagePath().c_str(), 0755), 0);
  WriteFileBytes(FendaKopPagePath() + "/keep", "x");
  FkPageServer server(std::string(kFkPage) + "\n");
  ASSERT_NE(server.port(), 0) << server.log();
  TFendaKopStatThread::Options options;
  options.port_override = server.port();
  TFendaKopStatThread thread(FkLoopback(), options);
  thread.Start();
  ASSERT_TRUE(FkWaitEnded(thread));
  EXPECT_EQ(thread.state(), kFkFinished);
  EXPECT_EQ(thread.bytes_written(), 0u);
  EXPECT_FALSE(FendaKopTick(&thread).parse);
  EXPECT_NE(ReadFileBytes(FendaKopLogPath()).find(cp::Utf8ToCp1251("Ошибка записи файла")), std::string::npos);
}

TEST_F(FkStatDeviceTest, SixtySecondsWithoutDataEndWithNoAnswer) {
  testsupport::LoopbackTcpServer server([](size_t, const testsupport::Bytes&) {
    return std::vector<testsupport::Bytes>{};
  });
  // Each look at the clock is a second later: the idle limit passes after
  // about sixty looks, without waiting a minute.
  std::atomic<uint64_t> clock{0};
  TFendaKopStatThread::Options options;
  options.port_override = server.port();
  options.now_ms = [&clock] { return clock.fetch_add(1000); };
  std::atomic<int32_t> ended{-1};
  options.ended = [&ended](int32_t state) { ended = state; };
  TFendaKopStatThread thread(FkLoopback(), options);
  thread.Start();
  ASSERT_TRUE(FkWaitEnded(thread));
  EXPECT_EQ(thread.state(), kFkNoAnswer);
  EXPECT_EQ(ended.load(), kFkNoAnswer);
  EXPECT_EQ(FendaKopTick(&thread).panel, "Нет ответа от сервера");
  EXPECT_GE(clock.load(), 60000u);
  EXPECT_FALSE(sys::FileExists(FendaKopPagePath()));
}

TEST_F(FkStatDeviceTest, AnEmptyAddressEndsWithAnOpeningErrorNotAtThisMachine) {
  // The socket layer reads an empty host as "any address", which connects
  // to this machine: the thread must not ask a peer nobody named.
  testsupport::LoopbackTcpServer here;
  TFendaKopStatThread::Options options;
  options.port_override = here.port();
  TFendaKopStatThread thread(MakeFendaKopDescription("x", "", 1, 0), options);
  thread.Start();
  ASSERT_TRUE(FkWaitEnded(thread));
  EXPECT_EQ(thread.state(), kFkOpenError);
  EXPECT_EQ(FendaKopTick(&thread).panel, "Ошибка открытия");
  EXPECT_EQ(here.AcceptedCount(), 0u);
  EXPECT_NE(ReadFileBytes(FendaKopLogPath()).find(cp::Utf8ToCp1251("Ошибка инициализации подключения...Завершение...")),
            std::string::npos);
}

TEST_F(FkStatDeviceTest, AServerThatRefusesIsTriedAgainUntilStopped) {
  testsupport::RefusingTcpPort refusing;
  TFendaKopStatThread::Options options;
  options.port_override = refusing.port();
  auto thread = std::make_unique<TFendaKopStatThread>(MakeFendaKopDescription("b", "127.0.0.1", 1, 0), options);
  thread->Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(thread->Running());
  EXPECT_EQ(FendaKopTick(thread.get()).panel, "Не определено");
  thread.reset();  // stops and waits
  const std::string log = ReadFileBytes(FendaKopLogPath());
  EXPECT_NE(log.find("127.0.0.1:81)"), std::string::npos) << "the log names the chosen port";
}

// A server that, once asked, sends without end: pieces of a page that
// never closes (kEndless), or a header announcing a page of 100 MB and
// then that page, which does end (kHuge). It stops when the client goes.
// kTrickle sends 600 small pieces, each in a block of its own, and closes.
class FkFloodServer {
 public:
  enum Kind { kEndless, kHuge, kTrickle };
  explicit FkFloodServer(Kind kind) : kind_(kind) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~FkFloodServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  uint16_t port() const { return port_; }
  uint64_t sent() const { return sent_; }

 private:
  void Run() {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    char request[64];
    (void)::recv(fd, request, sizeof request, 0);
    std::string start = "<?xml version=\"1.0\"?>\n<dout dnr=\"0\"><devices>";
    if (kind_ == kHuge) start = "HTTP/1.0 200 OK\r\nContent-Length: 100000000\r\n\r\n" + start;
    const std::string piece = "<d type=\"GPNR\" addr=\"1\"><sdevices/></d>\n";
    std::string block;
    while (block.size() < 8192) block += piece;
    const uint64_t huge = 100000000;
    bool ok = Send(fd, start);
    for (int i = 0; kind_ == kTrickle && ok && i < 600 && !stop_; ++i) {
      ok = Send(fd, piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    while (ok && !stop_ && kind_ != kTrickle) {
      if (kind_ == kHuge && sent_ + block.size() >= huge) {
        ok = Send(fd, "</devices></dout>\n");
        break;
      }
      ok = Send(fd, block);
    }
    ::close(fd);
  }
  bool Send(int fd, const std::string& bytes) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent_ += static_cast<uint64_t>(n);
    return true;
  }

  Kind kind_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  std::thread thread_;
};

size_t FkFileSize(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// A server that never ends its page, or sends one far larger than any
// polling thread gives, is refused at the page bound: the file keeps at
// most the bound, the log a capped number of lines, the status names the
// server, and nothing is parsed.
TEST_F(FkStatDeviceTest, APageBeyondTheBoundIsRefusedWithTheServerNamed) {
  for (const FkFloodServer::Kind kind : {FkFloodServer::kEndless, FkFloodServer::kHuge}) {
    SCOPED_TRACE(kind == FkFloodServer::kEndless ? "a page without end" : "a page of 100 MB");
    FkFloodServer server(kind);
    ASSERT_NE(server.port(), 0);
    TFendaKopStatThread::Options options;
    options.port_override = server.port();
    auto thread = std::make_unique<TFendaKopStatThread>(FkLoopback(), options);
    thread->Start();
    const bool ended = FkWaitEnded(*thread);
    if (!ended) thread.reset();  // the user's stop still ends it
    ASSERT_TRUE(ended) << "still receiving after " << server.sent() << " bytes";
    EXPECT_EQ(thread->state(), kFkFinished);
    EXPECT_TRUE(thread->refused());
    EXPECT_LE(thread->bytes_written(), kFendaKopPageLimit);
    EXPECT_LE(FkFileSize(FendaKopPagePath()), kFendaKopPageLimit);
    const FendaKopTickResult tick = FendaKopTick(thread.get());
    EXPECT_FALSE(tick.parse);
    EXPECT_EQ(tick.panel, "Страница сервера ФНВ-ПК RF 233 (127.0.0.1:80) больше 16 МБ: приём прекращён");
    const std::string log = ReadFileBytes(FendaKopLogPath());
    EXPECT_NE(log.find(cp::Utf8ToCp1251("Страница сервера ФНВ-ПК RF 233")), std::string::npos);
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), kFendaKopLoggedBlocks + 10) << "a line per block";
    ::remove(FendaKopLogPath().c_str());
  }
}

// A server that sends its page in many small blocks gives the log a
// capped number of block lines, then one line saying so.
TEST_F(FkStatDeviceTest, TheLogTakesACappedNumberOfBlockLines) {
  FkFloodServer server(FkFloodServer::kTrickle);
  ASSERT_NE(server.port(), 0);
  TFendaKopStatThread::Options options;
  options.port_override = server.port();
  TFendaKopStatThread thread(FkLoopback(), options);
  thread.Start();
  ASSERT_TRUE(FkWaitEnded(thread));
  EXPECT_EQ(thread.state(), kFkFinished);
  EXPECT_GT(thread.bytes_written(), 600u * 20) << "the blocks were stored";
  const std::string log = ReadFileBytes(FendaKopLogPath());
  const std::string received = cp::Utf8ToCp1251("Получено байтов: ");
  size_t lines = 0;
  for (size_t at = log.find(received); at != std::string::npos; at = log.find(received, at + 1)) ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(kFendaKopLoggedBlocks));
  EXPECT_NE(log.find(cp::Utf8ToCp1251("Дальнейшие блоки не записываются в журнал...")), std::string::npos);
}

// The page reader takes no file past the page bound (a saved page chosen
// from the menu may be anything): it names the file and builds nothing.
TEST_F(FkStatDeviceTest, AFileBeyondThePageBoundIsRefusedByName) {
  std::string page = "<dout dnr=\"0\"><devices>";
  page.resize(kDoutPageLimit - 19, ' ');
  page += "</devices></dout>\n";
  ASSERT_EQ(page.size(), kDoutPageLimit - 1);
  const std::string path = data_.File("big.xml");
  WriteFileBytes(path, page);
  {
    DoutRecordMap map;
    MapTables tables;
    ParseDout(path, map, tables);
    EXPECT_TRUE(map.boxes.empty()) << "a page within the bound is read: " << map.boxes.front();
  }
  page.insert(page.size() - 18, "  ");
  WriteFileBytes(path, page);
  DoutRecordMap map;
  MapTables tables;
  EXPECT_FALSE(ParseDout(path, map, tables).applied);
  ASSERT_EQ(map.boxes.size(), 1u);
  EXPECT_EQ(map.boxes[0], "Файл " + path + " больше 16 МБ: это не страница статистики сервера опроса...");
}

TEST(FkStatTest, RequestPortsAndPageBlocks) {
  EXPECT_EQ(FendaKopRequest(MakeFendaKopDescription("a", "b", 0, 0)), "GET /dout?thr=1\r\n\r\n");
  EXPECT_EQ(FendaKopRequest(MakeFendaKopDescription("a", "b", 1, 15)), "GET /dout?thr=16\r\n\r\n");
  EXPECT_EQ(FendaKopPort(MakeFendaKopDescription("a", "b", 0, 0)), 80);
  EXPECT_EQ(FendaKopPort(MakeFendaKopDescription("a", "b", 1, 0)), 81);
  std::string name(40, 'x');
  for (int i = 0; i < 20; ++i) name += "я";
  const FK_DESCRIPTION long_name = MakeFendaKopDescription(name, "h", 0, 0);
  EXPECT_EQ(FendaKopName(long_name).size(), 62u) << "63 bytes, never half a letter";
  EXPECT_EQ(FendaKopPageBytes("HTTP/1.0 200\r\n\r\n<dout>", true), "<dout>");
  EXPECT_EQ(FendaKopPageBytes("no tag here", true), "");
  EXPECT_EQ(FendaKopPageBytes("abc<d", false), "abc<d");
  EXPECT_TRUE(FendaKopPageComplete("</dout>\n"));
  EXPECT_TRUE(FendaKopPageComplete("x</dout>\n"));
  EXPECT_FALSE(FendaKopPageComplete("</dout>\r\n"));
  EXPECT_FALSE(FendaKopPageComplete("x</dout>"));
  EXPECT_FALSE(FendaKopPageComplete("/dout>\n"));
}

}  // namespace
}  // namespace radionet
