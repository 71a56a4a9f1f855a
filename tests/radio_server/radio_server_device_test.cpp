// The radio packet server on a loopback port, driven by scripted clients:
// the login with both accounts, its failures and time-out, packet lines,
// log commands, the client limit, "SEND=" blocks through the send path,
// RadioServer.log and the settings.

#include "radio/server/radio_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/tcp_server.h"
#include "platform/codepage.h"
#include "radio/packet_format.h"
#include "radio/radio_requests.h"
#include "radio/send_path.h"
#include "support/memory_keyring.h"
#include "support/free_port.h"
#include "support/loopback_peers.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

std::string ServerText(const testsupport::Bytes& bytes) {
  return cp::Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
testsupport::Bytes ServerBytes(const std::string& text) {
  const std::string b = cp::Utf8ToCp1251(text);
  return testsupport::Bytes(b.begin(), b.end());
}

// A server on a free loopback port whose serving step runs every 5 ms on
// a thread of its own (the workbench's timer), with a clock the test moves.
class ServerBench {
 public:
  ServerBench() {
    server.log_folder = dir.path();
    server.listen_host = "127.0.0.1";
    server.host_name = "bench";
    server.NowMs = [this] { return now_ms.load(); };
    server.HandleBlock = [this](const std::string& block) {
      std::lock_guard<std::mutex> hold(lock);
      blocks.push_back(block);
    };
    server.SetLogin("tavi");
    server.SetPassword("tavi");
    server.SetLoginFull("pelor");
    server.SetPasswordFull("pelor");
  }
  ~ServerBench() {
    stop = true;
    if (serving.joinable()) serving.join();
    server.Stop();
  }
  // With `serving` false nothing runs the serving step: the test calls
  // ServeClients itself, as the owner's tick would, when it chooses.
  bool Start(bool serving_thread = true) {
    port = testsupport::StartOnFreePort([this](uint16_t p) {
      server.SetPort(p);
      server.Start();
      return server.ListeningPort() == p ? testsupport::PeerStart::kUp : testsupport::PeerStart::kPortTaken;
    });
    if (serving_thread) serving = std::thread([this] {
      while (!stop) {
        server.ServeClients();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    return port != 0;
  }
  // Reads until `text` arrived (within 5 s); all that came.
  static std::string ReadUntil(testsupport::LoopbackTcpClient& client, const std::string& text) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end)
      got += ServerText(client.Read(1, 100));
    return got;
  }
  // The next line, passing over the server's notice of a client's arrival
  // (its listener sends it after handing the connection on, so a client
  // whose log went on quickly may hear of itself).
  static std::string ReadLineOverArrivals(testsupport::LoopbackTcpClient& client) {
    for (;;) {
      const std::string line = ReadUntil(client, "\r\n");
      if (line.rfind("LOG=Новое подключение с ", 0) != 0) return line;
    }
  }
  // Connects and logs in; the greeting.
  std::string LogIn(testsupport::LoopbackTcpClient& client, const std::string& login, const std::string& password) {
    if (!client.Connect(port, 2000)) return "no connection";
    if (ReadUntil(client, "Login:") != "Login:") return "no login prompt";
    client.Send(ServerBytes(login + "\r\n"));
    if (ReadUntil(client, "Password:") != "Password:") return "no password prompt";
    client.Send(ServerBytes(password + "\r\n"));
    return ReadUntil(client, "\r\n");
  }
  bool WaitClients(int n) {
    return testsupport::WaitUntil([&] { return server.ClientCount() == n; });
  }

  testsupport::TempDir dir;
  radio_server::RADIOSERVER server;
  std::atomic<int64_t> now_ms{1000};
  std::atomic<bool> stop{false};
  std::thread serving;
  uint16_t port = 0;
  std::mutex lock;
  std::vector<std::string> blocks;
};

BUFFER_PACKET ServerPacket(uint8_t source, uint8_t address, uint8_t level) {
  BUFFER_PACKET p;
  const uint8_t bytes[12] = {12, 'G', 0x2C, 0x01, 21, 3, 0, 0, 0, 0, 0x39, 0x30};
  p.SetPacket(bytes);
  p.Info.Source = source;
  p.Info.Address = address;
  p.Info.Level = level;
  return p;
}

}  // namespace

TEST(RadioServer, LoginsPacketLinesAndLogCommands) {
  ServerBench bench;
  ASSERT_TRUE(bench.Start());
  testsupport::LoopbackTcpClient reader;
  EXPECT_EQ(bench.LogIn(reader, "tavi", "tavi"), "OK ORMIX_bench\r\n");
  testsupport::LoopbackTcpClient full;
  bench.server.SetMaxClients(2);
  EXPECT_EQ(bench.LogIn(full, "pe lor", "pelor"), "OK Full ORMIX_bench\r\n");
  ASSERT_TRUE(bench.WaitClients(2));

  const std::vector<std::string> sites = {"Дом"};
  const auto line = radio_server::ServerPacketLine(ServerPacket(0, 7, 120), sites);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "TDVE=Дом$7,RSSI=120,PACKET=0C472C011503000000003930\r\n");
  EXPECT_FALSE(radio_server::ServerPacketLine(ServerPacket(radio::kServerSource, 0, 120), sites).has_value());
  EXPECT_FALSE(radio_server::ServerPacketLine(BUFFER_PACKET{}, sites).has_value());
  bench.server.SendToAll(*line);
  EXPECT_EQ(ServerBench::ReadUntil(reader, "\r\n"), *line);
  EXPECT_EQ(ServerBench::ReadUntil(full, "\r\n"), *line);

  reader.Send(ServerBytes("NF"));
  EXPECT_EQ(ServerBench::ReadUntil(reader, "\r\n"), "Log is ON\r\n");
  bench.server.SendLog("проверка");
  EXPECT_EQ(ServerBench::ReadUntil(reader, "\r\n"), "LOG=проверка\r\n");
  reader.Send(ServerBytes("f"));
  EXPECT_EQ(ServerBench::ReadUntil(reader, "\r\n"), "Log is OFF\r\n");

  // Any other block reaches the workbench.
  full.Send(ServerBytes("TDVE=x,SEND=0A47\r\n"));
  testsupport::WaitUntil([&] {
    std::lock_guard<std::mutex> hold(bench.lock);
    return !bench.blocks.empty();
  });
  {
    std::lock_guard<std::mutex> hold(bench.lock);
    ASSERT_EQ(bench.blocks.size(), 1u);
    EXPECT_EQ(bench.blocks[0], "TDVE=x,SEND=0A47\r\n");
  }
  // 'Q' ends the connection; the serving step reaps it.
  full.Send(ServerBytes("Q"));
  EXPECT_TRUE(full.WaitPeerClosed(testsupport::kHungTestMs));
  EXPECT_TRUE(bench.WaitClients(1));
}

// Lines offered while a connection waits for the workbench to take its
// block, and a burst of packet lines, queue behind each other: none is
// dropped, the workbench never waits for the one before to go, and they
// reach the client in their order.
TEST(RadioServer, LinesOfferedInABurstAllGoInOrder) {
  ServerBench bench;
  bench.server.HandleBlock = [&bench](const std::string&) {
    for (int i = 0; i < 20; ++i) bench.server.SendToAll("LINE" + std::to_string(i) + "\r\n");
  };
  ASSERT_TRUE(bench.Start());
  testsupport::LoopbackTcpClient full;
  EXPECT_EQ(bench.LogIn(full, "pelor", "pelor"), "OK Full ORMIX_bench\r\n");
  ASSERT_TRUE(bench.WaitClients(1));
  full.Send(ServerBytes("TDVE=x,SEND=0A47\r\n"));
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += "LINE" + std::to_string(i) + "\r\n";
  EXPECT_EQ(ServerBench::ReadUntil(full, "LINE19\r\n"), expected);

  std::string burst;
  for (int i = 0; i < 500; ++i) {
    const std::string line = "TDVE=Дом$" + std::to_string(i) + ",RSSI=120,PACKET=0C47\r\n";
    burst += line;
    bench.server.SendToAll(line);
  }
  EXPECT_EQ(ServerBench::ReadUntil(full, "$499,RSSI=120,PACKET=0C47\r\n"), burst);
}

// A client answers the greeting with an empty line and may send its next
// command before the server read that line: the command letter after the
// line end still counts. A block of line ends alone still reaches the
// workbench.
TEST(RadioServer, CommandBehindALineEndStillCounts) {
  ServerBench bench;
  ASSERT_TRUE(bench.Start());
  testsupport::LoopbackTcpClient client;
  EXPECT_EQ(bench.LogIn(client, "tavi", "tavi"), "OK ORMIX_bench\r\n");
  ASSERT_TRUE(bench.WaitClients(1));
  EXPECT_FALSE(bench.server.ClientLogOn(0));
  EXPECT_FALSE(bench.server.ClientLogOn(1));
  EXPECT_FALSE(bench.server.ClientLogOn(-1));
  struct CommandCase {
    const char* block;
    const char* answer;
    bool log_on;
  };
  for (const CommandCase& c : std::vector<CommandCase>{{"\r\nN", "Log is ON\r\n", true},
                                                       {"\r\n\r\nf", "Log is OFF\r\n", false},
                                                       {"\nn", "Log is ON\r\n", true}}) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.block)));
    client.Send(ServerBytes(c.block));
    EXPECT_EQ(ServerBench::ReadLineOverArrivals(client), c.answer);
    EXPECT_EQ(bench.server.ClientLogOn(0), c.log_on);
  }
  EXPECT_FALSE(bench.server.ClientLogOn(1));
  // The log is on: a notice follows.
  bench.server.SendLog("проверка");
  EXPECT_EQ(ServerBench::ReadLineOverArrivals(client), "LOG=проверка\r\n");
  {
    std::lock_guard<std::mutex> hold(bench.lock);
    EXPECT_TRUE(bench.blocks.empty());
  }
  client.Send(ServerBytes("\r\n"));
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    std::lock_guard<std::mutex> hold(bench.lock);
    return !bench.blocks.empty();
  }));
  {
    std::lock_guard<std::mutex> hold(bench.lock);
    EXPECT_EQ(bench.blocks, std::vector<std::string>{"\r\n"});
  }
  client.Send(ServerBytes("\r\nQ"));
  EXPECT_TRUE(client.WaitPeerClosed(testsupport::kHungTestMs));
  EXPECT_TRUE(bench.WaitClients(0));
}

TEST(RadioServer, FailedLoginsEndTheConnection) {
  ServerBench bench;
  ASSERT_TRUE(bench.Start());
  bench.server.SetMaxClients(5);
  {
    testsupport::LoopbackTcpClient client;
    EXPECT_EQ(bench.LogIn(client, "tavi", "pelor"), "Wrong login...\r\n");
    EXPECT_TRUE(client.WaitPeerClosed(testsupport::kHungTestMs));
  }
  {
    testsupport::LoopbackTcpClient client;
    EXPECT_EQ(bench.LogIn(client, "nobody", "tavi"), "Wrong login...\r\n");
    EXPECT_TRUE(client.WaitPeerClosed(testsupport::kHungTestMs));
  }
  {
    // 30 s of silence after the connection, on the bench's clock.
    testsupport::LoopbackTcpClient client;
    ASSERT_TRUE(client.Connect(bench.port, 2000));
    EXPECT_EQ(ServerBench::ReadUntil(client, "Login:"), "Login:");
    bench.now_ms += 29000;
    EXPECT_TRUE(client.Read(1, 200).empty());
    bench.now_ms += 2000;
    EXPECT_EQ(ServerBench::ReadUntil(client, "\r\n"), "Wrong login...\r\n");
    EXPECT_TRUE(client.WaitPeerClosed(testsupport::kHungTestMs));
  }
  {
    // A name of 32 characters fails at once.
    testsupport::LoopbackTcpClient client;
    ASSERT_TRUE(client.Connect(bench.port, 2000));
    EXPECT_EQ(ServerBench::ReadUntil(client, "Login:"), "Login:");
    client.Send(ServerBytes(std::string(32, 'a') + "\r\n"));
    EXPECT_EQ(ServerBench::ReadUntil(client, "\r\n"), "Wrong login...\r\n");
  }
}

TEST(RadioServer, NoAccountsMeansNoLogin) {
  ServerBench bench;
  bench.server.SetLogin("");
  bench.server.SetLoginFull("");
  ASSERT_TRUE(bench.Start());
  testsupport::LoopbackTcpClient client;
  ASSERT_TRUE(client.Connect(bench.port, 2000));
  ASSERT_TRUE(bench.WaitClients(1));
  // No prompt: the first thing the connection says is its answer to a log
  // command, and from then on it takes lines. (Log off: no notice of the
  // connection itself comes in between.)
  client.Send(ServerBytes("F"));
  EXPECT_EQ(ServerBench::ReadUntil(client, "\r\n"), "Log is OFF\r\n");
  bench.server.SendToAll("TDVE=a$1,RSSI=0,PACKET=00\r\n");
  EXPECT_EQ(ServerBench::ReadUntil(client, "\r\n"), "TDVE=a$1,RSSI=0,PACKET=00\r\n");
}

TEST(RadioServer, ClientLimitRefusesSilentlyAndTellsLogClients) {
  ServerBench bench;
  ASSERT_TRUE(bench.Start());
  testsupport::LoopbackTcpClient first;
  EXPECT_EQ(bench.LogIn(first, "tavi", "tavi"), "OK ORMIX_bench\r\n");
  first.Send(ServerBytes("N"));
  EXPECT_EQ(ServerBench::ReadUntil(first, "\r\n"), "Log is ON\r\n");

  testsupport::LoopbackTcpClient second;
  ASSERT_TRUE(second.Connect(bench.port, 2000));
  EXPECT_TRUE(second.WaitPeerClosed(testsupport::kHungTestMs));
  EXPECT_TRUE(second.Read(1, 50).empty());
  const std::string notices = ServerBench::ReadUntil(first, "отсоединение");
  const std::string tail = ServerBench::ReadUntil(first, "\r\n");
  EXPECT_NE((notices + tail).find("LOG=Превышен лимит клиентов...отсоединение 127.0.0.1:"), std::string::npos)
      << notices + tail;
  EXPECT_EQ(bench.server.ClientCount(), 1);
  EXPECT_EQ(bench.server.ClientAddress(0).rfind("127.0.0.1:", 0), 0u);
  EXPECT_EQ(bench.server.ClientAddress(1), "");
}

// A peer opening connection after connection past the client limit: each
// is closed at once, the logged-in client stays, and the log takes the
// first refusals only.
TEST(RadioServer, ConnectionsPastTheLimitAreClosedAtOnceAndTheirLogLinesCapped) {
  ServerBench bench;
  ASSERT_TRUE(bench.Start());
  testsupport::LoopbackTcpClient first;
  EXPECT_EQ(bench.LogIn(first, "tavi", "tavi"), "OK ORMIX_bench\r\n");
  ASSERT_TRUE(bench.WaitClients(1));
  std::vector<std::unique_ptr<testsupport::LoopbackTcpClient>> held;
  for (int i = 0; i < 60; ++i) {
    held.push_back(std::make_unique<testsupport::LoopbackTcpClient>());
    ASSERT_TRUE(held.back()->Connect(bench.port, 2000));
  }
  for (auto& client : held) EXPECT_TRUE(client->WaitPeerClosed(testsupport::kHungTestMs));
  EXPECT_EQ(bench.server.ClientCount(), 1);
  const std::string log = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(bench.server.LogPath()));
  size_t lines = 0;
  for (size_t at = log.find("Новое подключение"); at != std::string::npos; at = log.find("Новое подключение", at + 1))
    ++lines;
  EXPECT_LE(lines, 1u + 16u) << log;
  EXPECT_NE(log.find("Дальнейшие отказы в подключении не записываются в журнал"), std::string::npos) << log;
}

// A client that has just ended leaves its place at once: a connection that
// comes before the owner's next tick reaps the ended one (up to 100 ms in
// the program) is taken, not closed as one past the limit of one client.
TEST(RadioServer, ConnectionRightAfterAnEndedClientIsTaken) {
  ServerBench bench;
  ASSERT_TRUE(bench.Start(false));
  ASSERT_EQ(bench.server.GetMaxClients(), 1);
  auto serve_until_live = [&](int n) {
    return testsupport::WaitUntil([&] {
      bench.server.ServeClients();
      return bench.server.LiveClientCount() == n;
    });
  };
  auto arrivals = [&] {
    const std::string log = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(bench.server.LogPath()));
    int n = 0;
    for (size_t at = log.find("Новое подключение"); at != std::string::npos; at = log.find("Новое подключение", at + 1))
      ++n;
    return n;
  };
  auto first = std::make_unique<testsupport::LoopbackTcpClient>();
  ASSERT_TRUE(first->Connect(bench.port, 2000));
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(serve_until_live(1));
    ASSERT_EQ(ServerBench::ReadUntil(*first, "Login:"), "Login:");
    first->Send(ServerBytes("tavi\r\n"));
    ASSERT_EQ(ServerBench::ReadUntil(*first, "Password:"), "Password:");
    first->Send(ServerBytes("tavi\r\n"));
    ASSERT_EQ(ServerBench::ReadUntil(*first, "\r\n"), "OK ORMIX_bench\r\n");
    // The client ends; no tick has reaped it when the next one comes.
    first->Send(ServerBytes("Q"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return bench.server.LiveClientCount() == 0; }));
    ASSERT_EQ(bench.server.ClientCount(), 1);
    auto next = std::make_unique<testsupport::LoopbackTcpClient>();
    ASSERT_TRUE(next->Connect(bench.port, 2000));
    // The listener has judged it (its log line) before the tick runs.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return arrivals() == round + 2; }));
    // The one before is reaped and the new one served by the same tick.
    ASSERT_TRUE(serve_until_live(1));
    ASSERT_EQ(bench.server.ClientCount(), 1);
    first = std::move(next);
  }
  EXPECT_EQ(ServerBench::ReadUntil(*first, "Login:"), "Login:");
}

TEST(RadioServer, SendBlocksGoThroughTheDefaultReceiver) {
  // A fake receiver records what the send path hands it.
  class ServerFakeSender final : public radio::TdveSender {
   public:
    uint8_t ReceiverIndex() const override { return 2; }
    bool PacketWaiting() const override { return false; }
    bool Send(std::span<const uint8_t> packet, uint8_t) override {
      sent.emplace_back(packet.begin(), packet.end());
      return true;
    }
    bool StartPeriodic(std::span<const uint8_t>, uint8_t, uint16_t, uint16_t) override { return true; }
    bool IsPaused() const override { return false; }
    void SetPauseRequest(bool) override {}
    bool PauseAcknowledged() const override { return true; }
    void SetLineAddress(uint8_t) override {}
    bool BlockCommand(uint8_t, uint8_t) override { return true; }
    std::vector<std::vector<uint8_t>> sent;
  } sender;
  radio::RadioSendPath path;
  path.busy_countdown = 0;
  path.default_source = 2;
  path.FindReceiver = [&](uint8_t s) -> radio::TdveSender* { return s == 2 ? &sender : nullptr; };
  path.Sleep = [](int) {};

  ServerBench bench;
  bench.server.HandleBlock = [&](const std::string& block) { path.HandleServerSendLine(block); };
  ASSERT_TRUE(bench.Start());
  testsupport::LoopbackTcpClient client;
  EXPECT_EQ(bench.LogIn(client, "pelor", "pelor"), "OK Full ORMIX_bench\r\n");

  radio::RequestArea request{};
  const int length = radio::BuildEpromReadPacket(request, 300 + (21u << 16), 4, 8, path.password);
  ASSERT_GT(length, 11);
  ASSERT_TRUE(radio::IsSignedPacketType(request[1]));
  std::vector<uint8_t> good(request.begin(), request.begin() + length);
  std::vector<uint8_t> bad = good;
  bad[8] ^= 0x55;
  bad.back() = 0;
  good.back() = 0;  // the server sets the CRC

  client.Send(ServerBytes("TDVE=x,SEND=" + radio::PacketHexDigits(bad) + "\r\n"));
  client.Send(ServerBytes(""));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  client.Send(ServerBytes("TDVE=x,SEND=" + radio::PacketHexDigits(good) + "\r\n"));
  testsupport::WaitUntil([&] { return !sender.sent.empty(); });
  bench.stop = true;
  bench.serving.join();
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0].size(), static_cast<size_t>(length));
  EXPECT_TRUE(radio::CheckPacketCrc(sender.sent[0]));
  EXPECT_TRUE(std::equal(good.begin(), good.end() - 1, sender.sent[0].begin()));
}

TEST(RadioServer, LogFileAndPortInUse) {
  ServerBench bench;
  ASSERT_TRUE(bench.Start());
  const std::string log = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(bench.server.LogPath()));
  const std::regex started("^\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d  INFO\tМенеджер подключений успешно стартовал на TCP "
                           "порту " +
                           std::to_string(bench.port) + "\r\n");
  EXPECT_TRUE(std::regex_search(log, started)) << log;

  testsupport::TempDir other_dir;
  radio_server::RADIOSERVER second;
  second.log_folder = other_dir.path();
  second.listen_host = "127.0.0.1";
  second.SetPort(bench.port);
  second.Start();
  EXPECT_EQ(second.ListeningPort(), 0);
  second.Stop();
  const std::string second_log = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(second.LogPath()));
  EXPECT_NE(second_log.find("ERROR\tTCP порт " + std::to_string(bench.port) +
                            " занят другим приложением  ! Завершаем работу...\r\n"),
            std::string::npos)
      << second_log;
  EXPECT_NE(second_log.find("INFO\tПоток подключений завершен.\r\n"), std::string::npos);
}

TEST(RadioServer, SettingsAndSecrets) {
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  radio_server::RADIOSERVER server;
  radio_server::LoadRadioServerSettings(server, ini);
  EXPECT_EQ(server.GetLogin(), "tavi");
  EXPECT_EQ(server.GetPassword(), "tavi");
  EXPECT_EQ(server.GetLoginFull(), "pelor");
  EXPECT_EQ(server.GetPasswordFull(), "pelor");
  EXPECT_EQ(server.GetPort(), 3600);
  EXPECT_EQ(server.GetMaxClients(), 1);
  EXPECT_FALSE(server.GetEnabled());

  testsupport::MemoryKeyring keyring;
  server.SetPassword("секрет");
  server.SetPort(0);
  server.SetMaxClients(0);
  server.SetLogin(std::string(40, 'x'));
  EXPECT_EQ(server.GetLogin().size(), 31u);
  EXPECT_EQ(server.GetPort(), 3600);
  EXPECT_EQ(server.GetMaxClients(), 1);
  radio_server::StoreRadioServerSettings(server, ini);
  // The password is kept in the keyring; the file holds none.
  EXPECT_EQ(ini.ReadString("Name", "RadioServerPass", "absent"), "absent");
  EXPECT_EQ(keyring.Secrets().at("radio-server/accepted"), "секрет");
  radio_server::RADIOSERVER reread;
  ASSERT_TRUE(radio_server::LoadRadioServerSettings(reread, ini));
  EXPECT_EQ(reread.GetPassword(), "секрет");
  // A damaged number is neither its leading digits nor the default: the
  // settings are refused naming the line, and the server stays as it was
  // made (not started on a port nobody chose).
  for (const char* damaged : {"abc", "3700x", "0", "70000"}) {
    SCOPED_TRACE(damaged);
    ini.WriteString("Name", "RadioServerPort", damaged);
    ini.WriteBool("Name", "RadioServerEnabled", true);
    radio_server::RADIOSERVER refused;
    foundation::SavedFileCheck check(ini.FileName(), ini.ToFileBytes());
    EXPECT_FALSE(radio_server::LoadRadioServerSettings(refused, ini, &check));
    EXPECT_NE(check.error().find(std::string("RadioServerPort=") + damaged), std::string::npos) << check.error();
    EXPECT_EQ(refused.GetPort(), 3600);
    EXPECT_TRUE(refused.GetPassword().empty()) << "nothing of the file taken";
    EXPECT_FALSE(refused.GetEnabled());
  }

  // A setter marks a change only when the value differs; applying clears it.
  radio_server::RADIOSERVER fresh;
  fresh.SetPort(3600);
  EXPECT_FALSE(fresh.Changed());
  fresh.SetMaxClients(3);
  EXPECT_TRUE(fresh.Changed());
  fresh.ApplySettings();
  EXPECT_FALSE(fresh.Changed());
  EXPECT_FALSE(fresh.Running());

  EXPECT_TRUE(radio_server::SecretsEqual("tavi", "tavi"));
  EXPECT_TRUE(radio_server::SecretsEqual("", ""));
  EXPECT_FALSE(radio_server::SecretsEqual("tavi", "tav"));
  EXPECT_FALSE(radio_server::SecretsEqual("tavi", "tavj"));
  EXPECT_FALSE(radio_server::SecretsEqual("", "a"));
}
