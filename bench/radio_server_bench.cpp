// The radio packet server against a client over loopback TCP: the login
// dialogue and the "TDVE=" line of each packet the workbench hears. The
// server's serving step (the workbench's 100 ms timer) runs every 1 ms on
// a thread of its own here, so that the figures show the server's own work
// rather than the timer's period.
//
//   BM_RadioServerLogin   connect, "Login:", login, "Password:", password,
//                         "OK ..." greeting; login_ms per connection (the
//                         connection is closed and reaped between them);
//   BM_RadioServerPacket  one packet: its line made, offered to the logged-in
//                         client and read whole by it; us_per_packet,
//                         bare_us (the same bytes written and read over a
//                         plain loopback TCP pair) and beyond_bare_us (the
//                         server's own part: its connection thread, woken
//                         by the queued line, sends it), rss_growth_kb over
//                         10,000;
//   BM_RadioServerBurst   packets offered back to back, as a receiver's
//                         burst reaches the workbench, the client reading on
//                         a thread of its own; owner_us_per_packet (the time
//                         the workbench's thread spends offering each),
//                         lines_lost (offered but never sent), rss_growth_kb.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "platform/codepage.h"
#include "radio/received_packet.h"
#include "radio/server/radio_server.h"
#include "resident_set.h"

namespace {

double ServerBenchSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A plain TCP stream socket on 127.0.0.1.
class LoopbackStream {
 public:
  LoopbackStream() = default;
  explicit LoopbackStream(int fd) : fd_(fd) { NoDelay(); }
  ~LoopbackStream() { Close(); }
  LoopbackStream(const LoopbackStream&) = delete;
  LoopbackStream& operator=(const LoopbackStream&) = delete;

  bool Connect(uint16_t port) {
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    NoDelay();
    return true;
  }
  bool Send(const std::string& text) const {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Reads until `text` ends what came (within ms); false on close or time-out.
  // What came after the text stays in `buffer_` for the next read.
  bool ReadUntil(const std::string& text, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const size_t at = buffer_.find(text);
      if (at != std::string::npos) {
        buffer_.erase(0, at + text.size());
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char block[4096];
      const ssize_t n = ::recv(fd_, block, sizeof block, 0);
      if (n <= 0) return false;
      buffer_.append(block, static_cast<size_t>(n));
    }
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
  }
  int fd() const { return fd_; }

 private:
  void NoDelay() const {
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  int fd_ = -1;
  std::string buffer_;
};

// A listening socket on a free loopback port.
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~LoopbackListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  uint16_t port() const { return port_; }
  int Accept() const { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

uint16_t ServerBenchFreePort() {
  LoopbackListener probe;
  return probe.port();
}

// The server on a free loopback port with both accounts, RadioServer.log in
// a folder of its own, its serving step every 1 ms.
class ServerSite {
 public:
  ServerSite() {
    char pattern[] = "/tmp/radio_server_bench_XXXXXX";
    if (bench::MakeTempFolder(pattern)) folder_ = pattern;
    server.log_folder = folder_;
    server.listen_host = "127.0.0.1";
    server.host_name = "bench";
    server.HandleBlock = [](const std::string&) {};
    server.SetLogin("tavi");
    server.SetPassword("tavi");
    server.SetLoginFull("pelor");
    server.SetPasswordFull("pelor");
    for (int attempt = 0; attempt < 5 && server.ListeningPort() == 0; ++attempt) {
      server.SetPort(ServerBenchFreePort());
      server.Start();
    }
    port = server.ListeningPort();
    serving_ = std::thread([this] {
      while (!stop_) {
        server.ServeClients();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~ServerSite() {
    stop_ = true;
    if (serving_.joinable()) serving_.join();
    server.Stop();
    if (!folder_.empty()) {
      std::remove(server.LogPath().c_str());
      rmdir(folder_.c_str());
    }
  }
  bool LogIn(LoopbackStream& client) {
    return client.Connect(port) && client.ReadUntil("Login:", 5000) && client.Send("tavi\r\n") &&
           client.ReadUntil("Password:", 5000) && client.Send("tavi\r\n") && client.ReadUntil("OK ORMIX_bench\r\n", 5000);
  }
  bool WaitClients(int n) {
    for (int i = 0; i < 5000; ++i) {
      if (server.ClientCount() == n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  radio_server::RADIOSERVER server;
  uint16_t port = 0;

 private:
  std::string folder_;
  std::atomic<bool> stop_{false};
  std::thread serving_;
};

// The meter packets of three receivers, each its own line.
std::vector<BUFFER_PACKET> ServerBenchPackets() {
  std::vector<BUFFER_PACKET> packets;
  for (uint8_t n = 0; n < 24; ++n) {
    BUFFER_PACKET p;
    const uint8_t bytes[20] = {20, '5', static_cast<uint8_t>(44 + n), 0x01, 21, 3, 0, 0, 0, 0,
                               11,  36,  0x78, 0x56, 0x34, n, 0, 0, 0x39, 0x30};
    p.SetPacket(bytes);
    p.Info.Source = static_cast<uint8_t>(n % 3);
    p.Info.Address = 7;
    p.Info.Level = static_cast<uint8_t>(80 + n);
    packets.push_back(p);
  }
  return packets;
}

const std::vector<std::string> kServerBenchSites = {"Дом", "Котельная", "Насосная"};

void BM_RadioServerLogin(benchmark::State& state) {
  ServerSite site;
  if (site.port == 0) {
    state.SkipWithError("the server does not listen");
    return;
  }
  double wall = 0;
  int64_t n = 0;
  for (auto _ : state) {
    LoopbackStream client;
    const double t0 = ServerBenchSeconds();
    const bool in = site.LogIn(client);
    wall += ServerBenchSeconds() - t0;
    ++n;
    client.Close();
    if (!in || !site.WaitClients(0)) {
      state.SkipWithError("the login failed or the connection stayed");
      return;
    }
  }
  state.counters["login_ms"] = wall / static_cast<double>(n) * 1e3;
}
ORMIX_BENCHMARK(BM_RadioServerLogin)->Unit(benchmark::kMillisecond)->Iterations(50);

// Logs `client` in to `site`; false, the benchmark skipped, when it fails.
bool LoggedIn(benchmark::State& state, ServerSite& site, LoopbackStream& client) {
  if (site.port != 0 && site.LogIn(client) && site.WaitClients(1)) return true;
  state.SkipWithError("no logged-in client");
  return false;
}

void BM_RadioServerPacket(benchmark::State& state) {
  ServerSite site;
  LoopbackStream client;
  if (!LoggedIn(state, site, client)) return;
  const std::vector<BUFFER_PACKET> packets = ServerBenchPackets();
  std::vector<std::string> lines;
  // The lines as they travel (code page 1251).
  for (const BUFFER_PACKET& p : packets)
    lines.push_back(cp::Utf8ToCp1251(radio_server::ServerPacketLine(p, kServerBenchSites).value_or("")));
  // A few lines first: the connection's buffers exist before the count.
  for (size_t i = 0; i < 100; ++i) {
    site.server.SendToAll(*radio_server::ServerPacketLine(packets[i % packets.size()], kServerBenchSites));
    if (!client.ReadUntil(lines[i % lines.size()], 5000)) {
      state.SkipWithError("a line did not come");
      return;
    }
  }
  const long before = ResidentKb();
  double wall = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const size_t k = static_cast<size_t>(n++) % packets.size();
    const double t0 = ServerBenchSeconds();
    const auto line = radio_server::ServerPacketLine(packets[k], kServerBenchSites);
    site.server.SendToAll(*line);
    const bool came = client.ReadUntil(lines[k], 5000);
    wall += ServerBenchSeconds() - t0;
    if (!came) {
      state.SkipWithError("a line did not come");
      return;
    }
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  // The same bytes over a bare loopback pair.
  LoopbackListener listener;
  LoopbackStream writer;
  if (listener.port() == 0 || !writer.Connect(listener.port())) return;
  LoopbackStream accepted(listener.Accept());
  double bare = 0;
  for (int64_t i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i) % lines.size();
    const double t0 = ServerBenchSeconds();
    writer.Send(lines[k]);
    accepted.ReadUntil(lines[k], 5000);
    bare += ServerBenchSeconds() - t0;
  }
  state.counters["us_per_packet"] = wall / static_cast<double>(n) * 1e6;
  state.counters["bare_us"] = bare / static_cast<double>(n) * 1e6;
  state.counters["beyond_bare_us"] = (wall - bare) / static_cast<double>(n) * 1e6;
}
ORMIX_BENCHMARK(BM_RadioServerPacket)->Unit(benchmark::kMicrosecond)->Iterations(10000);

void BM_RadioServerBurst(benchmark::State& state) {
  ServerSite site;
  LoopbackStream client;
  if (!LoggedIn(state, site, client)) return;
  const std::vector<BUFFER_PACKET> packets = ServerBenchPackets();
  std::atomic<int64_t> received{0};
  std::atomic<bool> stop{false};
  std::thread reading([&] {
    while (!stop) {
      if (client.ReadUntil("\r\n", 20)) received.fetch_add(1);
    }
    while (client.ReadUntil("\r\n", 200)) received.fetch_add(1);
  });
  const long before = ResidentKb();
  double wall = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const double t0 = ServerBenchSeconds();
    site.server.SendToAll(*radio_server::ServerPacketLine(packets[static_cast<size_t>(n) % packets.size()],
                                                          kServerBenchSites));
    wall += ServerBenchSeconds() - t0;
    ++n;
  }
  // The last offered line goes within a few of the connection's 1 ms waits.
  for (int i = 0; i < 1000 && received.load() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  reading.join();
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  state.counters["owner_us_per_packet"] = wall / static_cast<double>(n) * 1e6;
  state.counters["lines_lost"] = static_cast<double>(n - received.load());
}
ORMIX_BENCHMARK(BM_RadioServerBurst)->Unit(benchmark::kMicrosecond)->Iterations(10000);

}  // namespace

BENCHMARK_MAIN();
