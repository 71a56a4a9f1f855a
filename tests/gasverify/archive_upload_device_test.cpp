// The archive upload exchange against the simulated fume vault server on a
// loopback socket: the progress lines of a good run, the digest checked by
// the server and with md5sum, the server's faults, a stop request and a
// refused connection.

#include "gasverify/archive_upload.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "sim/fume_vault_server_sim.h"
#include "support/run_program.h"
#include "support/source_files.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace gasverify {
namespace {

using Server = sim::FumeVaultServerSim;

// Gives the tests a digest that does not come from the code under test. printf '%s' adds no
// newline, which would change the hash. The text stands in single quotes for the shell, so it must
// not contain one itself.
std::string Md5Sum(const std::string& text) {
  FILE* pipe = popen(("printf '%s' '" + text + "' | md5sum").c_str(), "r");
  if (!pipe) return "?";
  char buffer[64] = {};
  // Takes the 32 hex digits and leaves the file name column that md5sum prints after them. The
  // zeroed buffer is larger than the read, and a short read gives a shorter string.
  const size_t n = fread(buffer, 1, 32, pipe);
  pclose(pipe);
  return std::string(buffer, n);
}

// The default 20 s is long enough that a run on loopback should end by what the server does; tests
// that need the time-out itself pass a short one.
UploadSettings Settings(uint16_t port, uint32_t timeout_ms = 20000) {
  UploadSettings s;
  s.address = "127.0.0.1";
  s.port = port;
  s.interface_text = "lo";
  s.client_id = "ormix";
  s.key = Server::kDefaultKey;
  s.timeout_ms = timeout_ms;
  return s;
}

struct UploadRun {
  bool ok = false;
  std::vector<std::string> lines;
};

// Runs one upload to its end. The stop flag stays false, so the run can end by success, an error
// or the time-out, but not by a stop.
UploadRun Upload(const std::string& data, const UploadSettings& settings) {
  UploadRun run;
  std::atomic<bool> stop{false};
  run.ok = RunArchiveUpload(data, settings, stop, [&](const std::string& l) { run.lines.push_back(l); });
  return run;
}

TEST(ArchiveUploadDeviceTest, GoodRunSendsAuthorisedDataAndReportsEachStep) {
  Server server;
  ASSERT_TRUE(server.ok());
  // Two objects joined by a comma without enclosing brackets: the upload puts the brackets round
  // them when it builds the request.
  const std::string data = R"({"id":"1200345","mf":6},{"id":"1200345","mf":7})";
  const UploadRun run = Upload(data, Settings(server.Port()));
  ASSERT_TRUE(run.ok);
  const std::string digest = Md5Sum(std::string("abc") + Server::kDefaultKey);
  // Catches a missing md5sum here, before a wrong digest shows up as a confusing mismatch in the
  // lines below.
  ASSERT_EQ(digest.size(), 32u);
  // The order is part of the check. The waiting and sending lines come twice: first for the
  // greeting and the login with its data, then for the server's status and the closing object.
  const std::vector<std::string> expected{"Сервер: 127.0.0.1:" + std::to_string(server.Port()),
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
  EXPECT_EQ(run.lines, expected);
  // The server records on its own side of the connection, so its entry may come after the client
  // has returned; at(0) needs it to be there.
  ASSERT_TRUE(server.WaitForUploads(1));
  const Server::Upload u = server.Uploads().at(0);
  EXPECT_TRUE(u.auth_ok) << "the server takes the login";
  // Login and data travel in one line ended by a newline, so the data goes out before the server
  // has judged the digest.
  EXPECT_EQ(u.request, R"({"id":"ormix","mf":22,"auth":")" + digest + R"(","data":[)" + data + "]}\n");
  EXPECT_EQ(u.data, data);
  EXPECT_EQ(u.status, R"({"st":1})");
  EXPECT_EQ(u.closing, R"({"st":2})");
  // The operator sees these lines, so the digest may appear in them but the key it was made from
  // may not.
  for (const std::string& l : run.lines) EXPECT_EQ(l.find(Server::kDefaultKey), std::string::npos) << "key shown";
}

// The digest follows the salt of each greeting and the key: another salt
// still logs in, another key does not.
TEST(ArchiveUploadDeviceTest, TheServerChecksTheDigestOfSaltAndKey) {
  struct Case {
    const char* salt;
    const char* client_key;
    bool auth_ok;
  };
  const Case cases[] = {
      {"9f8e7d", Server::kDefaultKey, true},
      {"abc", "00000000000000000000000000000000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.salt);
    Server server;
    server.SetSalt(c.salt);
    UploadSettings s = Settings(server.Port());
    // Replaces the key on the client's side alone; the simulated server goes on checking against
    // its own.
    s.key = c.client_key;
    const UploadRun run = Upload("{}", s);
    ASSERT_TRUE(server.WaitForUploads(1));
    const Server::Upload u = server.Uploads().at(0);
    // Holds in the refused case too: the digest is correct for the key the client has, so the
    // refusal comes from the key and not from a badly built digest.
    EXPECT_EQ(u.auth, Md5Sum(std::string(c.salt) + c.client_key));
    EXPECT_EQ(u.auth_ok, c.auth_ok);
    EXPECT_EQ(u.status, c.auth_ok ? R"({"st":1})" : R"({"st":0})");
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), std::string("Запрос авторизации: ") + c.salt),
              run.lines.end());
  }
}

TEST(ArchiveUploadDeviceTest, ServerFaultsEndWithTheirErrorLine) {
  struct Case {
    Server::Fault fault;
    uint32_t timeout_ms;
    const char* last;
    // Whether the fault strikes after the client has sent its request. A bad or absent greeting
    // stops the run before that, while kDrop lets the request through first.
    bool request_sent;
  };
  // The silent server is the one case meant to run into its time-out, so it gets 300 ms. The
  // others keep 20 s, so their error line has to come from the fault.
  const Case cases[] = {
      {Server::Fault::kSilent, 300, "Ошибка - cервер не отвечает", false},
      {Server::Fault::kShort, 20000, "Ошибочный JSON", false},
      {Server::Fault::kWrongAddress, 20000, "Ошибочный JSON", false},
      {Server::Fault::kGarbled, 20000, "Ошибочный JSON", false},
      {Server::Fault::kFlood, 20000, "Ошибка - получено много данных", false},
      {Server::Fault::kDrop, 20000, "Ошибка - Сервер отключился", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    Server server;
    server.SetFault(c.fault);
    const UploadRun run = Upload("{}", Settings(server.Port(), c.timeout_ms));
    EXPECT_FALSE(run.ok);
    ASSERT_GE(run.lines.size(), 2u);
    // The error stands last but one, because an empty line closes the run.
    EXPECT_EQ(run.lines[run.lines.size() - 2], c.last);
    EXPECT_EQ(run.lines.back(), "") << "every run ends with its empty line";
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "Данные успешно отправлены..."), 0);
    // A connection is recorded even when no request arrived on it, so an empty request can be told
    // from a missing entry.
    ASSERT_TRUE(server.WaitForUploads(1));
    EXPECT_EQ(!server.Uploads().at(0).request.empty(), c.request_sent);
    EXPECT_TRUE(server.Uploads().at(0).closing.empty()) << "no closing object after a failure";
  }
}

// A late server within the time-out is waited for; a fault on the first
// connection only leaves the next upload whole.
TEST(ArchiveUploadDeviceTest, LateServerAndAFaultOnOneConnectionOnly) {
  Server server;
  // 300 ms is far below the 20 s this upload allows, so the delay must not count as silence.
  server.SetLateMs(300);
  server.SetFault(Server::Fault::kLate, 1);
  EXPECT_TRUE(Upload("{}", Settings(server.Port())).ok);
  // The count of 1 uses the fault up on the next connection, so the third upload meets a normal
  // server without any reset in between.
  server.SetFault(Server::Fault::kSilent, 1);
  const std::vector<std::string> silent = Upload("{}", Settings(server.Port(), 300)).lines;
  EXPECT_EQ(silent[silent.size() - 2], "Ошибка - cервер не отвечает");
  EXPECT_TRUE(Upload("{}", Settings(server.Port())).ok);
  ASSERT_TRUE(server.WaitForUploads(3));
  EXPECT_EQ(server.Connections(), 3);
  EXPECT_TRUE(server.Uploads()[0].auth_ok);
  // Entry 1 belongs to the silent connection, so the third upload is entry 2.
  EXPECT_TRUE(server.Uploads()[2].auth_ok);
}

TEST(ArchiveUploadDeviceTest, StopEndsTheWaitForASilentServer) {
  Server server;
  server.SetFault(Server::Fault::kSilent);
  std::vector<std::string> lines;
  std::atomic<bool> stop{false};
  // RunArchiveUpload blocks this thread, so the stop has to come from another one; that is why the
  // flag is atomic.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  // An EXPECT and not an ASSERT: returning from the test before join() would destroy a running
  // std::thread, which terminates the program.
  EXPECT_FALSE(RunArchiveUpload("{}", Settings(server.Port()), stop, [&](const std::string& l) { lines.push_back(l); }));
  stopper.join();
  // Ten seconds leaves room for a slow machine after the 300 ms stop and still rules out that the
  // time-out ended the run.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "well within the 20 s time-out";
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Ожидание сообщения сервера...") << "a stop gives no error line";
  EXPECT_EQ(lines.back(), "");
}

// A stop while the connection is still being opened ends the run at once,
// as a stop during the wait for the greeting does. The listener's accept
// queue is full and never served, so the kernel leaves the connect pending.
TEST(ArchiveUploadDeviceTest, StopEndsAConnectThatIsStillPending) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 from the zeroed address lets the kernel pick a free port; getsockname below reads it
  // back into the same structure for the fillers and the upload.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // Fill the accept queue with connections that are never accepted.
  std::vector<int> fillers;
  // With a backlog of 0 the queue takes fewer than four connections, so it is full before the
  // upload tries to connect.
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because a filler that finds the queue full would otherwise hang the test in
    // its own connect.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Kept open until the run is over, then closed together with the listener.
    fillers.push_back(fd);
  }
  std::vector<std::string> lines;
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  // The port comes back in network byte order, hence ntohs. The 60 s time-out keeps the run from
  // ending by itself before the stop at 500 ms.
  EXPECT_FALSE(RunArchiveUpload("{}", Settings(ntohs(address.sin_port), 60000), stop,
                                [&](const std::string& l) { lines.push_back(l); }));
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "well within the 60 s time-out";
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Открытие TCP/IP соединения...");
  // The waiting line appears although the connection never opened, so a pending connect is
  // reported like the wait for the greeting.
  EXPECT_EQ(lines[lines.size() - 2], "Ожидание сообщения сервера...") << "a stop gives no error line";
  EXPECT_EQ(lines.back(), "");
  for (int fd : fillers) ::close(fd);
  ::close(listener);
}

// An independent server written in Python that answers the data line as
// it is told: a refused login ({"st":0}) or no status at all is an error
// line, never the success line; {"st":1} is success.
TEST(ArchiveUploadDeviceTest, OnlyTheServersAcceptanceIsSuccess) {
  struct Case {
    const char* status;
    bool ok;
  };
  // The spaced form must pass and {"st":12} must fail, so the status has to be read as a JSON
  // number: comparing the exact text would refuse the first, and looking for "st":1 would accept
  // the second.
  const Case cases[] = {{R"({"st":0})", false}, {R"({"error":"auth"})", false}, {R"({"st":1})", true},
                        {R"({ "st" : 1 })", true}, {R"({"st":12})", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The status is a start argument, so each case runs its own peer, with its port file and log
    // in that peer's folder.
    testsupport::RunningProgram peer;
    const std::string port_file = peer.Dir().File("port");
    const std::string log = peer.Dir().File("log");
    ASSERT_TRUE(peer.Start({"/usr/bin/python3", testsupport::SourceFile("tests/gasverify/fume_vault_peer.py"),
                            "--port-file", port_file, "--log", log, "--status", c.status}));
    std::string port;
    // The peer reports its port through the file. The lambda stores what it read in port, so the
    // value that ended the wait is the one used below.
    ASSERT_TRUE(peer.WaitUntil([&] { return !(port = testsupport::ReadFileBytes(port_file)).empty(); }, testsupport::kHungTestMs))
        << peer.Output();
    const UploadRun run = Upload(R"({"id":"7"})", Settings(static_cast<uint16_t>(std::atoi(port.c_str()))));
    EXPECT_EQ(run.ok, c.ok);
    ASSERT_GE(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[run.lines.size() - 2], c.ok ? "Данные успешно отправлены..." : "Ошибка - сервер не принял данные");
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "Данные успешно отправлены..."), c.ok ? 1 : 0);
    // Checked for the refused cases too: the data shares a line with the login, so a refusal comes
    // after it has been sent.
    EXPECT_NE(testsupport::ReadFileBytes(log).find(R"("data":[{"id":"7"}])"), std::string::npos) << "the data went out";
  }
}

// Without a client key no login can succeed: nothing is sent, and the
// operator is told why.
TEST(ArchiveUploadDeviceTest, NoClientKeySendsNothing) {
  Server server;
  ASSERT_TRUE(server.ok());
  UploadSettings s = Settings(server.Port());
  // The server is running and reachable, so the empty key is the one thing that can stop this
  // upload.
  s.key.clear();
  const UploadRun run = Upload("{}", s);
  EXPECT_FALSE(run.ok);
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[run.lines.size() - 2], "Ошибка - не задан ключ клиента");
  EXPECT_EQ(run.lines.back(), "");
  // No connection at all shows that the key is checked before the socket is opened, not just
  // before the login is built.
  EXPECT_EQ(server.Connections(), 0);
}

TEST(ArchiveUploadDeviceTest, RefusedConnection) {
  uint16_t closed_port = 0;
  {
    // Borrows a port number that was just in use by a server. When the block ends that server is
    // gone, so the connect below finds no listener and is refused.
    Server server;
    closed_port = server.Port();
  }
  const UploadRun run = Upload("{}", Settings(closed_port));
  EXPECT_FALSE(run.ok);
  ASSERT_GE(run.lines.size(), 2u);
  // A refusal has its own error line, distinct from the one for a server that accepts the
  // connection and then stays silent.
  EXPECT_EQ(run.lines[run.lines.size() - 2], "Ошибка открытия TCP");
}

}  // namespace
}  // namespace gasverify
