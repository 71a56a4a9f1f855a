// The client of a radio packet server against the program's own server on
// a loopback port: login with either account, packet lines into the ring,
// notices, blocks sent back, a refused login; and the line parsing.

#include "radio/server/radio_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tcp_server.h"
#include "radio/send_path.h"
#include "radio/server/radio_server.h"
#include "support/free_port.h"
#include "support/temp_dir.h"
#include "support/wake_ups.h"
#include "support/event_pump.h"

namespace {

// The program's server on a free loopback port, served every 5 ms.
class ClientPeerServer {
 public:
  ClientPeerServer() {
    server.log_folder = dir.path();
    server.listen_host = "127.0.0.1";
    server.host_name = "peer";
    server.SetLogin("tavi");
    server.SetPassword("tavi");
    server.SetLoginFull("pelor");
    server.SetPasswordFull("pelor");
    server.SetMaxClients(4);
    server.HandleBlock = [this](const std::string& block) {
      std::lock_guard<std::mutex> hold(lock);
      blocks.push_back(block);
    };
    port = testsupport::StartOnFreePort([this](uint16_t p) {
      server.SetPort(p);
      server.Start();
      return server.ListeningPort() == p ? testsupport::PeerStart::kUp : testsupport::PeerStart::kPortTaken;
    });
    Serve();
  }
  void Serve() {
    stop = false;
    serving = std::thread([this] {
      while (!stop) {
        server.ServeClients();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  // The wake-ups of the process's other threads in one second while the
  // serving step (the test's 5 ms tick) rests: the server's listener and
  // connection threads (a few a second each, on their 100 ms time-outs)
  // and whatever the test's client makes.
  uint64_t WakeUpsWhileServingRests() {
    stop = true;
    serving.join();
    const auto before = testsupport::ThreadWakeUps();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const uint64_t wake_ups = testsupport::OtherThreadsWakeUpsSince(before);
    Serve();
    return wake_ups;
  }
  ~ClientPeerServer() {
    stop = true;
    serving.join();
    server.Stop();
  }
  std::vector<std::string> Blocks() {
    std::lock_guard<std::mutex> hold(lock);
    return blocks;
  }

  testsupport::TempDir dir;
  radio_server::RADIOSERVER server;
  std::atomic<bool> stop{false};
  std::thread serving;
  uint16_t port = 0;
  std::mutex lock;
  std::vector<std::string> blocks;
};

// A loopback port held by a bound socket: connects to it are refused until
// Listen(); after that every connection is accepted and closed at once.
class LateListener {
 public:
  LateListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~LateListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  LateListener(const LateListener&) = delete;
  LateListener& operator=(const LateListener&) = delete;
  uint16_t port() const { return port_; }
  bool Listen() { return ::listen(fd_, 8) == 0; }
  // Accepts and closes the connections waiting now; how many there were.
  int AcceptAndClose() {
    int count = 0;
    for (;;) {
      const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return count;
      ::close(connection);
      ++count;
    }
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace

TEST(RadioServerClient, FullAccountReceivesPacketsNoticesAndSends) {
  ClientPeerServer peer;
  ASSERT_NE(peer.port, 0);
  RECEIVED_PACKETS ring;
  std::atomic<int> announced{0};
  std::mutex notices_lock;
  std::vector<std::string> notices;
  radio_server::TRadioClientThread client(
      radio_server::MakeRadioClientEntry(peer.port, "Удалённый", "127.0.0.1", "pelor", "pelor"), &ring,
      [&] { ++announced; },
      [&](const std::string& text) {
        std::lock_guard<std::mutex> hold(notices_lock);
        notices.push_back(text);
      });
  client.Start();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return client.full_access(); }));
  EXPECT_EQ(client.state(), radio_server::TRadioClientThread::kConnected);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return peer.server.ClientCount() == 1; }));
  // Connected with nothing coming, the client waits on its socket (it once
  // woke every millisecond).
  EXPECT_LE(peer.WakeUpsWhileServingRests(), 60u);

  // The packet line of a packet heard at site "Дом", block 7, level 120.
  BUFFER_PACKET heard;
  const uint8_t bytes[4] = {4, 'G', 0x2C, 0x01};
  heard.SetPacket(bytes);
  heard.Info.Address = 7;
  heard.Info.Level = 120;
  const std::vector<std::string> sites = {"Дом"};
  // Logged in on both ends: one line offered reaches the client.
  peer.server.SendToAll(*radio_server::ServerPacketLine(heard, sites));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return announced.load() > 0; }));
  EXPECT_EQ(announced.load(), 1);
  EXPECT_EQ(client.packets(), 1u);
  BUFFER_PACKET got;
  ASSERT_TRUE(ring.Pop(got));
  EXPECT_EQ(got.Info.Source, radio::kServerSource);
  EXPECT_EQ(got.Info.Level, 120);
  EXPECT_EQ(got.Info.Restricted, 0);
  EXPECT_STREQ(got.Info.ServerName, "Удалённый");
  EXPECT_STREQ(got.Info.TdveName, "Дом$7");
  EXPECT_EQ(std::memcmp(got.Packet, bytes, 4), 0);
  EXPECT_EQ(got.Packet[4], 0);

  // Log on; once the server took the command, one notice reaches the
  // client.
  EXPECT_FALSE(peer.server.ClientLogOn(0));
  ASSERT_TRUE(client.SendLogCommand(true));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return peer.server.ClientLogOn(0); }));
  peer.server.SendLog("проверка");
  // The server's own notice of this client's arrival may come first when
  // its listener was slow to send it.
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    std::lock_guard<std::mutex> hold(notices_lock);
    return !notices.empty() && notices.back() == "проверка";
  }));
  {
    std::lock_guard<std::mutex> hold(notices_lock);
    for (size_t i = 0; i + 1 < notices.size(); ++i)
      EXPECT_EQ(notices[i].rfind("Новое подключение с 127.0.0.1:", 0), 0u) << notices[i];
  }

  // A packet sent through the client reaches the server's workbench.
  ASSERT_TRUE(client.QueueSend(radio::ServerSendLine("ТДВЭ", std::vector<uint8_t>{4, 'e', 1, 0})));
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    for (const auto& b : peer.Blocks())
      if (b.find("SEND=0465") != std::string::npos) return true;
    return false;
  }));
  EXPECT_FALSE(client.QueueSend(std::string(513, 'x')));
  client.Stop();
  EXPECT_EQ(client.state(), radio_server::TRadioClientThread::kStopped);
  EXPECT_FALSE(client.QueueSend("N"));
}

TEST(RadioServerClient, ReadOnlyAccountMarksItsPackets) {
  ClientPeerServer peer;
  ASSERT_NE(peer.port, 0);
  RECEIVED_PACKETS ring;
  std::atomic<int> announced{0};
  radio_server::TRadioClientThread client(
      radio_server::MakeRadioClientEntry(peer.port, "ro", "127.0.0.1", "tavi", "tavi"), &ring, [&] { ++announced; },
      nullptr);
  client.Start();
  // The client answers the greeting with an empty line, which the server
  // hands to its workbench: from then on the connection takes lines.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !peer.Blocks().empty(); }));
  EXPECT_EQ(peer.Blocks(), std::vector<std::string>{"\r\n"});
  peer.server.SendToAll("TDVE=b$1,RSSI=300,PACKET=0A47\r\n");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return announced.load() > 0; }));
  EXPECT_FALSE(client.full_access());
  BUFFER_PACKET got;
  ASSERT_TRUE(ring.Pop(got));
  EXPECT_EQ(got.Info.Restricted, 1);
  EXPECT_EQ(got.Info.Level, 300 & 0xFF);
  EXPECT_EQ(got.Length(), 0x0A);
  EXPECT_EQ(got.Type(), 0x47);
}

TEST(RadioServerClient, RefusedLoginEndsInState4) {
  ClientPeerServer peer;
  ASSERT_NE(peer.port, 0);
  radio_server::TRadioClientThread client(
      radio_server::MakeRadioClientEntry(peer.port, "x", "127.0.0.1", "tavi", "wrong"), nullptr, nullptr, nullptr);
  client.Start();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return client.state() == radio_server::TRadioClientThread::kLoginRefused; }));
  client.Stop();
  EXPECT_EQ(client.state(), radio_server::TRadioClientThread::kLoginRefused);
}

TEST(RadioServerClient, UnreachableServerKeepsTrying) {
  LateListener server;
  ASSERT_NE(server.port(), 0);
  radio_server::TRadioClientThread client(
      radio_server::MakeRadioClientEntry(server.port(), "x", "127.0.0.1", "a", "b"), nullptr, nullptr, nullptr);
  client.Start();
  // Refused: the client is connecting and takes nothing to send.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return client.state() == radio_server::TRadioClientThread::kConnecting; }));
  EXPECT_FALSE(client.QueueSend("N"));
  // Once the server listens the client gets through, and after each
  // connection the server closes at once it connects again.
  ASSERT_TRUE(server.Listen());
  int connections = 0;
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    connections += server.AcceptAndClose();
    return connections >= 3;
  }));
  const int32_t state = client.state();
  EXPECT_TRUE(state == radio_server::TRadioClientThread::kConnecting ||
              state == radio_server::TRadioClientThread::kConnected)
      << state;
  client.Stop();
  EXPECT_EQ(client.state(), radio_server::TRadioClientThread::kStopped);

  radio_server::TRadioClientThread nowhere(
      radio_server::MakeRadioClientEntry(1, "x", "no-such-host.invalid", "a", "b"), nullptr, nullptr, nullptr);
  nowhere.Start();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return nowhere.state() == radio_server::TRadioClientThread::kStartFailed; }));
}

TEST(RadioServerClient, LineParsing) {
  struct HexCase {
    const char* hex;
    std::vector<uint8_t> bytes;  // empty: no packet
  };
  for (const HexCase& c : std::vector<HexCase>{{"0A47", {0x0A, 0x47}},
                                               {"0a47f", {0x0A, 0x47}},
                                               {"0A 47", {}},
                                               {"0G", {}},
                                               {"", {}},
                                               {"A", {}}}) {
    SCOPED_TRACE(c.hex);
    const auto got = radio_server::ServerHexPacket(c.hex);
    if (c.bytes.empty())
      EXPECT_FALSE(got.has_value());
    else
      EXPECT_EQ(got.value_or(std::vector<uint8_t>{}), c.bytes);
  }
  EXPECT_TRUE(radio_server::ServerHexPacket(std::string(256, '1')).has_value());
  EXPECT_FALSE(radio_server::ServerHexPacket(std::string(258, '1')).has_value());

  EXPECT_FALSE(radio_server::ParseServerPacketLine("TDVE=a,PACKET=0A47", "s", true).has_value());
  EXPECT_FALSE(radio_server::ParseServerPacketLine("TDVE=a,RSSI=5", "s", true).has_value());
  EXPECT_FALSE(radio_server::ParseServerPacketLine("xTDVE=a,RSSI=5,PACKET=0A47", "s", true).has_value());
  const auto long_names = radio_server::ParseServerPacketLine(
      "TDVE=" + std::string(40, 'n') + ",RSSI=7,PACKET=0A47", std::string(80, 's'), true);
  ASSERT_TRUE(long_names.has_value());
  EXPECT_EQ(std::strlen(long_names->Info.TdveName), 31u);
  EXPECT_EQ(std::strlen(long_names->Info.ServerName), 63u);

  EXPECT_EQ(radio_server::ParseServerNoticeLine("log=текст").value_or(""), "текст");
  EXPECT_EQ(radio_server::ParseServerNoticeLine("LOG=a").value_or(""), "a");
  EXPECT_FALSE(radio_server::ParseServerNoticeLine("LOG=").has_value());
  EXPECT_FALSE(radio_server::ParseServerNoticeLine("Log is ON").has_value());

  const auto entry = radio_server::MakeRadioClientEntry(0, "n", "h", "l", "p");
  EXPECT_EQ(entry.Port, 3600);
  EXPECT_EQ(radio_server::RadioServerEntryName(entry), "n");
  EXPECT_EQ(radio_server::RadioServerEntryHost(entry), "h");
  EXPECT_EQ(radio_server::RadioServerEntryLogin(entry), "l");
  EXPECT_EQ(radio_server::RadioServerEntryPassword(entry), "p");
}
