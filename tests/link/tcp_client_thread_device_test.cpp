// The TCP client thread against loopback listeners: connecting, status
// texts on the owner's thread, both byte queues, reconnecting after a lost
// connection or a restarted listener, and stopping.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/link_settings.h"
#include "link/tcp_client_thread.h"
#include "support/loopback_peers.h"
#include "support/program_log.h"
#include "support/qt_app.h"
#include "support/event_pump.h"
#include "support/wake_ups.h"

namespace {

using testsupport::Bytes;
using testsupport::LoopbackTcpServer;
using Clock = std::chrono::steady_clock;

// Runs the event loop until the condition holds or ms pass.
// An owner window that records the status texts it is given, and checks
// that they come on its own thread.
class OwnerWindow : public QWidget {
 public:
  OwnerWindow() {
    thread_.SetStatusEvent(this, [this](const std::string& text) {
      if (QThread::currentThread() != thread()) wrong_thread_ = true;
      texts_.push_back(text);
    });
  }
  // The window stops its thread before it goes.
  ~OwnerWindow() override {
    thread_.Terminate();
    thread_.WaitFor();
  }

  TTcpClientThread& client() { return thread_; }
  const std::vector<std::string>& texts() const { return texts_; }
  bool wrong_thread() const { return wrong_thread_; }
  size_t Count(const std::string& text) const {
    size_t n = 0;
    for (const std::string& t : texts_) n += t == text ? 1 : 0;
    return n;
  }
  bool WaitForText(const std::string& text, size_t times, int ms) {
    return testsupport::PumpEventsUntil([&] { return Count(text) >= times; });
  }

 private:
  TTcpClientThread thread_;
  std::vector<std::string> texts_;
  bool wrong_thread_ = false;
};

std::string Target(uint16_t port) { return " (127.0.0.1 : " + std::to_string(port) + ")"; }

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// Takes every received byte out of the thread's queue.
Bytes Drain(TTcpClientThread& t) {
  Bytes out;
  uint8_t b;
  while (t.ReadByte(&b)) out.push_back(b);
  return out;
}

class TcpClientThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::EnsureApp(); }
};

TEST_F(TcpClientThreadTest, ConnectsReportsAndCarriesBytesBothWays) {
  LoopbackTcpServer server(0, [](size_t, const Bytes&) { return std::vector<Bytes>{}; });
  OwnerWindow owner;
  TTcpClientThread& t = owner.client();
  EXPECT_EQ(t.GetState(), TTcpClientThread::kNotConnected);
  uint8_t byte = 0;
  EXPECT_FALSE(t.ReadByte(&byte));  // nothing received, at once

  t.Start();
  t.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(owner.WaitForText("Подключены TCP" + Target(server.port()), 1, 10000));
  ASSERT_GE(owner.texts().size(), 2u);
  EXPECT_EQ(owner.texts()[0], "Подключение TCP" + Target(server.port()));
  EXPECT_EQ(owner.texts()[1], "Подключены TCP" + Target(server.port()));
  EXPECT_EQ(t.GetStatusText(), "Подключены TCP" + Target(server.port()));
  EXPECT_EQ(t.GetState(), TTcpClientThread::kConnected);
  EXPECT_FALSE(owner.wrong_thread());
  ASSERT_TRUE(server.WaitForClients(1, testsupport::kHungTestMs));

  // At rest, connected and with nothing to carry, the thread waits on its
  // socket: a few wake-ups a second, not one a millisecond.
  auto wake_ups_at_rest = [] {
    const auto before = testsupport::ThreadWakeUps();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    return testsupport::OtherThreadsWakeUpsSince(before);
  };
  EXPECT_LE(wake_ups_at_rest(), 30u) << "connected";

  // Sending: several batches, each as much as the send queue holds, arrive
  // whole and in order.
  Bytes sent;
  for (int batch = 0; batch < 8; ++batch) {
    const Bytes b = Pattern(2000, static_cast<uint8_t>(batch));
    ASSERT_TRUE(t.Send(b.data(), static_cast<int>(b.size())));
    sent.insert(sent.end(), b.begin(), b.end());
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return t.PendingSendCount() == 0; }));
  }
  ASSERT_TRUE(t.SendByte(0xA5));
  sent.push_back(0xA5);
  ASSERT_TRUE(server.WaitForBytes(0, sent.size(), testsupport::kHungTestMs));
  EXPECT_EQ(server.ReceivedFrom(0), sent);

  // Receiving.
  const Bytes reply = Pattern(1500, 3);
  ASSERT_TRUE(server.SendToClient(0, reply));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return t.ReceivedCount() >= reply.size(); }));
  EXPECT_EQ(Drain(t), reply);
  EXPECT_FALSE(t.ReadByte(&byte));
  EXPECT_EQ(t.GetLastError(), 0);

  ASSERT_TRUE(server.SendToClient(0, Bytes{1, 2, 3}));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return t.ReceivedCount() == 3; }));
  t.ClearReceived();
  EXPECT_EQ(t.ReceivedCount(), 0u);

  t.Disconnect();
  ASSERT_TRUE(owner.WaitForText("Нет подключения TCP" + Target(server.port()), 1, 5000));
  EXPECT_EQ(t.GetState(), TTcpClientThread::kNotConnected);
  EXPECT_TRUE(server.WaitClientGone(0, testsupport::kHungTestMs));
  EXPECT_LE(wake_ups_at_rest(), 30u) << "not connected";
}

TEST_F(TcpClientThreadTest, ReconnectsAfterTheListenerRestarts) {
  auto server = std::make_unique<LoopbackTcpServer>(0, [](size_t, const Bytes&) { return std::vector<Bytes>{}; });
  const uint16_t port = server->port();
  OwnerWindow owner;
  TTcpClientThread& t = owner.client();
  t.Start();
  t.Connect("127.0.0.1", port);
  ASSERT_TRUE(owner.WaitForText("Подключены TCP" + Target(port), 1, 10000));
  ASSERT_TRUE(server->WaitForClients(1, testsupport::kHungTestMs));
  // Bytes that the owner has not taken yet.
  ASSERT_TRUE(server->SendToClient(0, Bytes{9, 9, 9}));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return t.ReceivedCount() == 3; }));

  // The listener goes away (its connection with it) and comes back on the
  // same port a little later: the connects in between are refused.
  server.reset();
  ASSERT_TRUE(owner.WaitForText("Подключение TCP" + Target(port), 2, 5000));
  EXPECT_EQ(t.ReceivedCount(), 0u);  // emptied when the connection dropped
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  QCoreApplication::processEvents();
  EXPECT_NE(t.GetState(), TTcpClientThread::kConnected);
  server = std::make_unique<LoopbackTcpServer>(port, [](size_t, const Bytes&) { return std::vector<Bytes>{}; });

  // Connected again, to the new listener.
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return server->AcceptedCount() >= 1 && t.GetState() == TTcpClientThread::kConnected; }));
  EXPECT_TRUE(owner.WaitForText("Подключены TCP" + Target(port), 2, 5000));
  const Bytes b = Pattern(100, 1);
  ASSERT_TRUE(t.Send(b.data(), static_cast<int>(b.size())));
  ASSERT_TRUE(server->WaitForBytes(0, b.size(), testsupport::kHungTestMs));
  EXPECT_EQ(server->ReceivedFrom(0), b);
  EXPECT_FALSE(owner.wrong_thread());
}

TEST_F(TcpClientThreadTest, APeerResetMakesItReconnect) {
  LoopbackTcpServer server(0, [](size_t, const Bytes&) { return std::vector<Bytes>{}; });
  OwnerWindow owner;
  TTcpClientThread& t = owner.client();
  t.Start();
  t.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(owner.WaitForText("Подключены TCP" + Target(server.port()), 1, 10000));
  ASSERT_TRUE(server.WaitForClients(1, testsupport::kHungTestMs));
  ASSERT_TRUE(server.SendToClient(0, Bytes{1, 2, 3, 4}));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return t.ReceivedCount() == 4; }));

  server.ResetClient(0);
  ASSERT_TRUE(owner.WaitForText("Подключение TCP" + Target(server.port()), 2, 5000));
  ASSERT_TRUE(owner.WaitForText("Подключены TCP" + Target(server.port()), 2, 10000));
  EXPECT_TRUE(server.WaitForClients(2, testsupport::kHungTestMs));
  EXPECT_EQ(t.ReceivedCount(), 0u);
  EXPECT_EQ(t.GetState(), TTcpClientThread::kConnected);
  // The texts came in their order: connecting, connected, connecting, connected.
  ASSERT_GE(owner.texts().size(), 4u);
  EXPECT_EQ(owner.texts()[2], "Подключение TCP" + Target(server.port()));
  EXPECT_EQ(owner.texts()[3], "Подключены TCP" + Target(server.port()));
}

TEST_F(TcpClientThreadTest, AConnectToAHostThatNeverAnswersWaitsUntilDisconnect) {
  testsupport::UnansweringTcpPort silent;
  if (!silent.ready()) GTEST_SKIP() << "the listener's accept queue could not be filled";
  OwnerWindow owner;
  TTcpClientThread& t = owner.client();
  t.Start();
  t.Connect("127.0.0.1", silent.port());
  ASSERT_TRUE(owner.WaitForText("Подключение TCP" + Target(silent.port()), 1, 5000));
  // The text is posted before the thread has begun the connect: wait for it.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return t.GetState() == TTcpClientThread::kConnecting; }));
  // Longer than the pause before a failed connect is tried again.
  const auto until = Clock::now() + std::chrono::milliseconds(TTcpClientThread::kRetryAfterFailedConnectMs + 800);
  while (Clock::now() < until) {
    QCoreApplication::processEvents();
    ASSERT_EQ(t.GetState(), TTcpClientThread::kConnecting);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(owner.Count("Подключение TCP" + Target(silent.port())), 1u);

  t.Disconnect();
  ASSERT_TRUE(owner.WaitForText("Нет подключения TCP" + Target(silent.port()), 1, 5000));
  EXPECT_EQ(t.GetState(), TTcpClientThread::kNotConnected);
}

TEST_F(TcpClientThreadTest, AnotherConnectEndsAPendingOne) {
  testsupport::UnansweringTcpPort silent;
  if (!silent.ready()) GTEST_SKIP() << "the listener's accept queue could not be filled";
  LoopbackTcpServer server(0, [](size_t, const Bytes&) { return std::vector<Bytes>{}; });
  OwnerWindow owner;
  TTcpClientThread& t = owner.client();
  t.Start();
  t.Connect("127.0.0.1", silent.port());
  ASSERT_TRUE(owner.WaitForText("Подключение TCP" + Target(silent.port()), 1, 5000));
  t.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(owner.WaitForText("Подключены TCP" + Target(server.port()), 1, 10000));
  EXPECT_EQ(t.GetHost(), "127.0.0.1");
  EXPECT_EQ(t.GetPort(), server.port());
}

TEST_F(TcpClientThreadTest, AConnectThatCannotStartIsReported) {
  // A local interface this computer does not have: the socket cannot be bound.
  const std::string saved = LocalNetInterface;
  LocalNetInterface = "203.0.113.77";
  {
    OwnerWindow owner;
    TTcpClientThread& t = owner.client();
    t.Start();
    t.Connect("127.0.0.1", 9);
    EXPECT_TRUE(owner.WaitForText("Ошибка подключения TCP (127.0.0.1 : 9)", 1, 5000));
    EXPECT_EQ(owner.texts().front(), "Подключение TCP (127.0.0.1 : 9)");
    EXPECT_EQ(t.GetState(), TTcpClientThread::kNotConnected);
  }
  LocalNetInterface = saved;
}

// A listener whose connections are never accepted: the system completes
// them and takes what a client sends, and nothing ever closes them.
class UnservedTcpPort {
 public:
  UnservedTcpPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~UnservedTcpPort() { ::close(fd_); }
  UnservedTcpPort(const UnservedTcpPort&) = delete;
  UnservedTcpPort& operator=(const UnservedTcpPort&) = delete;
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// This process's socket connected to 127.0.0.1:port; -1 when there is none.
int SocketConnectedTo(uint16_t port) {
  for (int fd = 3; fd < 4096; ++fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
        ntohs(address.sin_port) == port)
      return fd;
  }
  return -1;
}

// A chunk that the socket does not take whole (a send ended by its time-out,
// or one that fails) is gone from the send queue: the thread says so in its
// last error and in the program log. Here the thread's socket is shut for
// sending under it, so every send fails at once.
TEST_F(TcpClientThreadTest, AChunkThatDidNotGoOutIsRecorded) {
  testsupport::ScopedProgramLog log;
  UnservedTcpPort server;
  ASSERT_NE(server.port(), 0);
  OwnerWindow owner;
  TTcpClientThread& t = owner.client();
  t.Start();
  t.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(owner.WaitForText("Подключены TCP" + Target(server.port()), 1, 10000));
  const int client_socket = SocketConnectedTo(server.port());
  ASSERT_GE(client_socket, 0);
  ASSERT_EQ(::shutdown(client_socket, SHUT_WR), 0);

  const Bytes chunk = Pattern(100, 9);
  ASSERT_TRUE(t.Send(chunk.data(), static_cast<int>(chunk.size())));
  // The log is read the moment the error shows (no pause between looking
  // and reading): whoever sees the error must find its line in the log.
  const auto deadline = Clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while (t.GetLastError() == 0 && Clock::now() < deadline) std::this_thread::yield();
  const std::vector<std::string> lines = log.Lines();
  ASSERT_NE(t.GetLastError(), 0);
  EXPECT_EQ(t.GetLastError(), TTcpClientThread::kSendCutShort);
  EXPECT_EQ(t.PendingSendCount(), 0u);
  bool logged = false;
  for (const std::string& line : lines)
    logged |= line.find("ERROR\t") != std::string::npos && line.find(Target(server.port())) != std::string::npos &&
              line.find("0 из 100") != std::string::npos;
  EXPECT_TRUE(logged) << log.Bytes();
}

TEST_F(TcpClientThreadTest, StatusTextIsKeptWithoutAStatusEvent) {
  LoopbackTcpServer server;
  TTcpClientThread t;
  t.Start();
  t.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return t.GetState() == TTcpClientThread::kConnected; }));
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return t.GetStatusText() == "Подключены TCP" + Target(server.port()); }));
}

TEST_F(TcpClientThreadTest, ClosingTheOwnerWindowStopsAndJoinsTheThread) {
  // Bytes in the send queue, a connect pending and status texts still
  // queued for the window when it goes.
  LoopbackTcpServer server(0, [](size_t, const Bytes&) { return std::vector<Bytes>{}; });
  testsupport::UnansweringTcpPort silent;
  {
    auto owner = std::make_unique<OwnerWindow>();
    TTcpClientThread& t = owner->client();
    t.Start();
    t.Connect("127.0.0.1", server.port());
    ASSERT_TRUE(owner->WaitForText("Подключены TCP" + Target(server.port()), 1, 10000));
    const Bytes b = Pattern(2000, 0);
    for (int i = 0; i < 50; ++i) t.Send(b.data(), static_cast<int>(b.size()));
    t.Connect("127.0.0.1", silent.ready() ? silent.port() : server.port());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // texts queued, not delivered
    const auto started = Clock::now();
    owner.reset();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
  }
  // The texts queued for the gone window are dropped.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

TEST_F(TcpClientThreadTest, TheDestructorStopsARunningThread) {
  LoopbackTcpServer server;
  const auto started = Clock::now();
  {
    TTcpClientThread t;
    t.Start();
    t.Connect("127.0.0.1", server.port());
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return t.GetState() == TTcpClientThread::kConnected; }));
  }
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(server.WaitClientGone(0, testsupport::kHungTestMs));  // the client was closed at the end
}

}  // namespace
