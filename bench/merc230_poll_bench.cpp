// The Mercury 230 poll against the simulated meter on a pseudo-terminal:
// a full pass of its 36 requests, with the wall time per request and the
// poll thread's own CPU time per request (the program's work beyond waiting
// for the meter: frames, journal off, system calls of the exchange; target
// under 0.2 ms), and the window's update cost per poll (the grid's 46 rows
// rewritten and painted as a pass does).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QTableWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "echo_line.h"
#include "link/raw_serial_connection.h"
#include "meters/merc230_session.h"
#include "meters/merc230_texts.h"
#include "meters/ui/merc230_form.h"
#include "platform/serial_device.h"
#include "qt_bench_main.h"
#include "services/current_connection.h"
#include "sim/mercury230_meter_sim.h"

namespace {

constexpr int kCom = 77;

// The simulated meter behind the master side of a pseudo-terminal, mapped
// as COM77.
class MeterLine {
 public:
  MeterLine() {
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) return;
    if (::pipe2(stop_, O_CLOEXEC) != 0) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kCom] = name;
    sys::SetComPortMap(map);
    thread_ = std::thread([this] { Run(); });
  }
  ~MeterLine() {
    if (thread_.joinable()) {
      (void)!::write(stop_[1], "x", 1);
      thread_.join();
    }
    for (int fd : {master_, slave_, stop_[0], stop_[1]})
      if (fd >= 0) ::close(fd);
  }
  bool ok() const { return thread_.joinable(); }
  size_t Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.requests.size();
  }

 private:
  void Run() {
    std::vector<uint8_t> pending;
    uint8_t buf[256];
    for (;;) {
      pollfd p[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
      if (p[1].revents) return;
      if (!(p[0].revents & POLLIN)) continue;
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      pending.insert(pending.end(), buf, buf + n);
      std::vector<uint8_t> out;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t before = meter_.requests.size();
        out = meter_.Answer(pending);
        if (meter_.requests.size() != before) pending.clear();
      }
      if (!out.empty()) (void)!::write(master_, out.data(), out.size());
    }
  }

  int master_ = -1, slave_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  sim::Mercury230Meter meter_;
};

struct NullView : meters::Merc230View {
  void ReportError(const std::string& text) override { error = text; }
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void HideSetTimeButton() override {}
  void Refresh() override {}
  std::string error;
};

void BM_Merc230FullPoll(benchmark::State& state) {
  MeterLine line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  NullView view;
  meters::Merc230Session session(&connection, nullptr, &view, kCom);
  session.Request.Address = 17;
  const meters::SMerc230Address a = meters::ParseMerc230AddressText("17");
  std::copy(a.password, a.password + 6, session.Request.Password);
  double cpu = 0, wall = 0;
  size_t requests = 0;
  for (auto _ : state) {
    const size_t before = line.Requests();
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!session.PollPass()) {
      state.SkipWithError(view.error.c_str());
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    requests += line.Requests() - before;
  }
  if (requests == 0) return;
  state.counters["requests_per_poll"] = static_cast<double>(requests) / static_cast<double>(state.iterations());
  state.counters["wall_ms_per_request"] = wall * 1e3 / static_cast<double>(requests);
  state.counters["own_cpu_ms_per_request"] = cpu * 1e3 / static_cast<double>(requests);
}
BENCHMARK(BM_Merc230FullPoll)->Unit(benchmark::kMillisecond)->Iterations(5);

// The window's side of one poll: the grid rewritten three times (cleared,
// after the pass, at its end) and painted.
void BM_Merc230WindowUpdatePerPoll(benchmark::State& state) {
  TRawRS232Connection connection;
  TZVDConnection* saved = CurrentConnection;
  CurrentConnection = &connection;
  {
    TMerc230 form(nullptr, kCom, "17");
    form.Timer1->stop();
    form.resize(799, 652);
    meters::Merc230Session& session = form.session();
    session.ResetRows();
    for (int row = 1; row <= meters::kMerc230Rows; ++row)
      session.Values[static_cast<size_t>(row)] = "U1=229,05 В  U2=230,00 В  U3=229,99 В";
    session.DataFresh = true;
    for (auto _ : state) {
      form.Refresh();
      form.Refresh();
      form.Refresh();
      benchmark::DoNotOptimize(form.StringGrid1->viewport()->grab());
    }
  }
  CurrentConnection = saved;
}
BENCHMARK(BM_Merc230WindowUpdatePerPoll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
