// The instrument registry:
//   BM_ParseConnectionStrings  100,000 connection strings of every kind;
//   BM_BatchLinkTest200        the batch link test over 200 Ethernet I/O
//                              controllers simulated on loopback UDP that
//                              answer at once; the counter "ratio" is the
//                              total time against ceil(200/16) waves of one
//                              exchange (the batch's concurrency limit times
//                              one exchange). Scheduler and collector ticks
//                              are 1 ms here (the window's timers tick every
//                              250 ms).
//
//   ./instrument_registry_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_flags.h"
#include "instruments/device_batch.h"
#include "instruments/device_connection.h"
#include "instruments/device_factory.h"
#include "sim/instrument_sim.h"

namespace {

// Two separate measurements: a parse loop that reuses one connection object, and a batch run over
// real UDP sockets. For the second, UdpFarm binds its sockets and starts its answering thread on
// construction, Instruments turns the bound ports into devices, and the benchmark lends raw
// pointers to them to each batch. The farm has to come first, because the devices' connection
// strings carry its port numbers. Single link tests on one device supply the time unit against
// which the batch total is judged.
void BM_ParseConnectionStrings(benchmark::State& state) {
  const char* const texts[] = {"none",        "com3,7:0:0",          "udp,10.0.0.7:5000,250", "rawtcp,10.0.0.7",
                               "budp,001A2B3C4D5E", "drbf,Дом 5,12,7:0:0", "mzr,S,0",                "sudp,h:9,6:2:2",
                               "fnvme,h",     "com03"};
  device_connection conn;
  for (auto _ : state) {
    int ok = 0;
    // The modulus must equal the number of entries in texts, now ten; a larger one would read past
    // the array.
    for (int i = 0; i < 100000; ++i) ok += conn.parse(texts[i % 10]) ? 1 : 0;
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
ORMIX_BENCHMARK(BM_ParseConnectionStrings)->Unit(benchmark::kMillisecond);

// UDP sockets on 127.0.0.1 answering the find request with a state record,
// served by one polling thread.
class UdpFarm {
 public:
  explicit UdpFarm(int count) {
    for (int i = 0; i < count; ++i) {
      const int fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // The zeroed sin_port asks the kernel for a free port, so getsockname must follow to learn
      // which one was given.
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      socklen_t len = sizeof a;
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
      fds_.push_back(fd);
      ports_.push_back(ntohs(a.sin_port));
    }
    // Started only after both vectors are filled; they don't change afterwards, so the thread
    // reads fds_ without a lock.
    thread_ = std::thread([this] { Serve(); });
  }
  ~UdpFarm() {
    stop_ = true;
    // Joining before closing keeps Serve from polling closed descriptors; an idle thread notices
    // the flag within one 20 ms poll timeout.
    thread_.join();
    for (int fd : fds_) close(fd);
  }
  const std::vector<uint16_t>& ports() const { return ports_; }

 private:
  void Serve() {
    std::vector<pollfd> p;
    for (int fd : fds_) p.push_back({fd, POLLIN, 0});
    while (!stop_) {
      if (poll(p.data(), p.size(), 20) <= 0) continue;
      for (auto& e : p) {
        if (!(e.revents & POLLIN)) continue;
        uint8_t in[64];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // Takes one datagram per ready socket in each pass; others stay queued and make the next
        // poll return at once.
        const ssize_t n = recvfrom(e.fd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        const auto out = sim::LbneAnswer(std::vector<uint8_t>(in, in + n), sim::InstrumentFault::kNone);
        sendto(e.fd, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    }
  }
  std::vector<int> fds_;
  std::vector<uint16_t> ports_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::vector<std::unique_ptr<rs_device>> Instruments(const UdpFarm& farm) {
  std::vector<std::unique_ptr<rs_device>> list;
  for (uint16_t port : farm.ports()) {
    std::unique_ptr<rs_device> d(CreateDevice(13));
    d->set_name("lbn");
    d->set_dir("d");
    d->set_conn("udp,127.0.0.1:" + std::to_string(port));
    list.push_back(std::move(d));
  }
  return list;
}

void BM_BatchLinkTest200(benchmark::State& state) {
  UdpFarm farm(200);
  auto list = Instruments(farm);
  // Non-owning: list must outlive every batch that uses these pointers.
  std::vector<rs_device*> pointers;
  for (auto& d : list) pointers.push_back(d.get());
  // One exchange: the mean of single link tests.
  const auto one_start = std::chrono::steady_clock::now();
  // Runs one after another and outside the timed loop, so it doesn't count towards the benchmark's
  // own time.
  for (int i = 0; i < 50; ++i) list[0]->check_link(nullptr);
  const double one_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - one_start).count() / 50;
  double total_ms = 0;
  for (auto _ : state) {
    device_batch batch({});
    const auto start = std::chrono::steady_clock::now();
    batch.start(pointers, device_batch::kLinkTest);
    batch.run(1);
    // Assigned, not summed, so the ratio describes the last iteration.
    total_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  // Integer division rounds up before the conversion to double: with 16 workers, 215 / 16 gives 13
  // waves, twelve full and one of 8.
  const double waves = (200 + device_batch::kWorkers - 1) / device_batch::kWorkers;
  state.counters["one_exchange_ms"] = one_ms;
  state.counters["ratio"] = total_ms / (waves * one_ms);
}
ORMIX_BENCHMARK(BM_BatchLinkTest200)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
