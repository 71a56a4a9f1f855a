// The heat and water meters' polls against their simulators on a
// pseudo-terminal, each driving the meter's session core the way its
// window's poll does: the wall time per poll and per exchange and the
// polling thread's own CPU time per exchange (the program's work beyond
// waiting for the meter: frames, checks, decoding into the grid's texts,
// journal off, system calls of the exchange; target under 1 ms), and the
// resident set before and after 10,000 polls (flat memory):
//   - SA-94/2M: the wake-up, the fifteen parameters and the end byte;
//   - SPT941 and SPT943: the link opening and the RAM and FLASH reads of a
//     poll at 2400 baud;
//   - TEM-106: the current values and the error bytes;
//   - MAGIKA D2: serial number, link, configuration, model, current values,
//     integrators and the link's end (the window's "current" button);
//   - VIST: the text and binary poll of totals, values, date and time;
//   - KM-5: commands 8, 93, 95 and 0;
//   - TEM-104: every 64-byte block the current-values table shows;
//   - SV-200 and VT-200: the current registers;
//   - TERM-02 01/02 and 03/04/05: the exchange's start, the current values
//     and its end (the device's pauses off);
//   - VIST over Modbus: the clock and the current values of three systems;
//   - VKT-7: the identification read of the window's "Обновить";
//   - Wehrle (Энергоучет-1 and -2): clock, counters and class;
//   - ELSI-T-2000: the window's tick on a block the meter sent (it is never
//     asked: the time is the tick's own, the meter's talk excluded);
//   - SKU-02: the parameter request and the taking of the echo and answer
//     at the next tick (the wait between the halves excluded).
//
// links: ormix_heat

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "echo_line.h"
#include "foundation/program_globals.h"
#include "heat/elsi_block.h"
#include "heat/km5_session.h"
#include "heat/magika_session.h"
#include "heat/meter_view.h"
#include "heat/sa94_session.h"
#include "heat/sku02_meter.h"
#include "heat/spt_polls.h"
#include "heat/sv200_meter.h"
#include "heat/tem104_meter.h"
#include "heat/tem106_session.h"
#include "heat/term02_meter.h"
#include "heat/vist_modbus.h"
#include "heat/vist_session.h"
#include "heat/wehrle_meter.h"
#include "instruments/device_transceiver.h"
#include "instruments/heat_meter_frames.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "meter_bench_line.h"
#include "sim/elsi_meter_sim.h"
#include "sim/km5_meter_sim.h"
#include "sim/magika_meter_sim.h"
#include "sim/sa94_meter_sim.h"
#include "sim/sku02_meter_sim.h"
#include "sim/spt94x_meter_sim.h"
#include "sim/sv200_meter_sim.h"
#include "sim/tem104_meter_sim.h"
#include "sim/tem106_meter_sim.h"
#include "sim/term02_meter_sim.h"
#include "sim/vist_meter_sim.h"
#include "sim/vist_modbus_sim.h"
#include "sim/vkt7_meter_sim.h"
#include "sim/wehrle_meter_sim.h"

namespace {

// COM numbers of the benchmark's lines, clear of the other benchmarks'.
enum HeatBenchCom : int {
  kSa94Com = 160,
  kSptCom,
  kTem106Com,
  kMagikaCom,
  kVistCom,
  kKm5Com,
  kTem104Com,
  kSv200Com,
  kTerm02Com,
  kVistModbusCom,
  kVkt7Com,
  kWehrleCom,
  kElsiCom,
  kSku02Com,
};

// A folder of its own for the journals and the registry devices' files,
// removed at the end.
class BenchFolder {
 public:
  BenchFolder() {
    if (temp_.ok()) path_ = temp_.slash();
  }
  const std::string& path() const { return path_; }

 private:
  bench::TempFolder temp_{"heat_poll_bench"};
  std::string path_;
};

BenchFolder& Folder() {
  static BenchFolder folder;
  return folder;
}

// A simulated meter behind a pseudo-terminal at 9600 baud, mapped as the
// COM port given; every answer it gives counts as one exchange.
template <class Meter>
struct HeatBenchLine : MeterBenchLine<Meter> {
  template <class... Args>
  explicit HeatBenchLine(int com, Args... meter_args) : MeterBenchLine<Meter>(com, B9600, meter_args...) {}
};

struct HeatNullView : NullMeterView<heat::SptView> {
  void MeterMessage(const std::string&, const std::string& text) override { error = text; }
};

// One poll: an empty text on success, else the failure's text.
using PollStep = std::function<std::string()>;

// The resident set after 100 polls and after all `polls` (10,000; 1,000
// for the meters whose poll's own waits make it last 50 ms or more);
// `forget` empties the simulator's records after each.
template <class Line>
void PollsMemory(benchmark::State& state, Line& line, const PollStep& poll, const std::function<void()>& forget,
                 int polls) {
  state.counters["polls"] = polls;
  ResidentOverPolls rss;
  const auto after = [&] {
    line.TakeAnswers();
    forget();
  };
  if (PollsResident(state, polls, poll, after, &rss)) SetResidentGrowthCounters(state, rss);
}

// Each case builds its line and session and hands both steps to `run`: the
// timing case (memory false) or the memory case (memory true).
#define HEAT_POLL_BENCH(Name, ...)                                                                \
  void BM_##Name##Poll(benchmark::State& state) {                                                  \
    const bool memory = false;                                                                     \
    __VA_ARGS__                                                                                    \
  }                                                                                                \
  ORMIX_BENCHMARK(BM_##Name##Poll)->Unit(benchmark::kMillisecond)->Iterations(20);                       \
  void BM_##Name##MemoryOverTenThousandPolls(benchmark::State& state) {                            \
    const bool memory = true;                                                                      \
    __VA_ARGS__                                                                                    \
  }                                                                                                \
  ORMIX_BENCHMARK(BM_##Name##MemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

template <class Line>
void Run(benchmark::State& state, bool memory, Line& line, const PollStep& poll, const std::function<void()>& forget,
         int memory_polls = 10000) {
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  if (memory)
    PollsMemory(state, line, poll, forget, memory_polls);
  else
    TimeLinePolls(state, line, poll, poll);
}

// ---- SA-94/2M
HEAT_POLL_BENCH(Sa94, {
  HeatBenchLine<sim::Sa94Meter> line(kSa94Com);
  TRawRS232Connection connection;
  HeatNullView view;
  heat::Sa94Session session(&connection, &view, kSa94Com, "123456");
  session.ExchangeTimeOut = 500;
  Run(state, memory, line,
      [&] {
        if (!session.Poll(heat::kSpeed2400)) return Failed(view.error, "the SA-94 poll failed");
        // The end byte is on its way when the poll returns; the window's
        // next tick, a second on, finds the meter asleep, whereas a poll at
        // once would empty the channel with the end byte still in it.
        for (int i = 0; i < 20000; ++i) {
          bool awake = true;
          line.With([&awake](sim::Sa94Meter& m) { awake = m.awake; });
          if (!awake) return std::string();
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return std::string("the SA-94 did not hear the end byte");
      },
      [&] { line.With([](sim::Sa94Meter& m) { m.heard.clear(); }); },
      1000);
})

// ---- SPT941 and SPT943
template <class Session>
void SptCase(benchmark::State& state, bool memory, bool spt943) {
  HeatBenchLine<sim::Spt94xMeter> line(kSptCom, spt943);
  TRawRS232Connection connection;
  HeatNullView view;
  Session session(&connection, nullptr, &view, kSptCom, "1");
  Run(state, memory, line,
      [&] {
        bool complete = false;
        return session.Poll(0, &complete) == heat::SptPollEnd::kEnded && complete
                   ? std::string()
                   : Failed(view.error, "the SPT poll failed");
      },
      [&] { line.With([](sim::Spt94xMeter& m) { m.requests.clear(); }); });
}
HEAT_POLL_BENCH(Spt941, { SptCase<heat::Spt941Session>(state, memory, false); })
HEAT_POLL_BENCH(Spt943, { SptCase<heat::Spt943Session>(state, memory, true); })

// ---- TEM-106
struct Tem106NullHost : heat::Tem106Host {
  void Report(const std::string& text) override { last = text; }
  void ProcessMessages() override {}
  std::string last;
};

HEAT_POLL_BENCH(Tem106, {
  DataFolder = Folder().path();
  HeatBenchLine<sim::Tem106Meter> line(kTem106Com);
  TRawRS232Connection connection;
  connection.SetTimeout(500);
  Tem106NullHost host;
  heat::Tem106Session session(&connection, &host, kTem106Com, heat::kSpeed19200, Folder().path(), "5");
  Run(state, memory, line,
      [&] {
        if (!session.InitChannel() || !session.ReadCurrent(false)) return Failed(host.last, "the TEM-106 read failed");
        benchmark::DoNotOptimize(heat::Tem106CurrentCells(session.Data, session.Variant));
        return session.ReadErrors(false) ? std::string() : std::string("no error bytes");
      },
      [] {});
})

// ---- MAGIKA D2
struct MagikaNullHost : heat::MagikaHost {
  void Log(const std::string& text) override { last = text; }
  void ProcessMessages() override {}
  void SetCurrentRow(int, const std::string&, const std::string&) override { ++rows; }
  void SetArchiveRow(int, const std::vector<std::string>&) override {}
  std::string last;
  int rows = 0;
};

HEAT_POLL_BENCH(Magika, {
  HeatBenchLine<sim::MagikaMeter> line(kMagikaCom);
  TRawRS232Connection connection;
  connection.SetTimeout(500);
  MagikaNullHost host;
  heat::MagikaSession session(&connection, &host, kMagikaCom);
  if (!session.OpenChannel()) {
    state.SkipWithError("the MAGIKA channel did not open");
    return;
  }
  Run(state, memory, line,
      [&] {
        host.rows = 0;
        session.SerialNumber = session.ReadSerialNumber();
        session.StartLink();
        session.ReadConfiguration();
        session.ReadModelFlags();
        session.ReadCurrent();
        session.ReadIntegrators();
        session.EndLink();
        // No step stops the others: a poll without its rows failed.
        return host.rows > 0 && !session.SerialNumber.empty() ? std::string()
                                                              : Failed(host.last, "the MAGIKA read failed");
      },
      [] {}, 1000);
})

// ---- VIST
HEAT_POLL_BENCH(Vist, {
  HeatBenchLine<sim::VistMeter> line(kVistCom);
  TRawRS232Connection connection;
  HeatNullView view;
  heat::VistSession session(&connection, &view, kVistCom, "255:1");
  session.ExchangeTimeOut = 500;
  Run(state, memory, line,
      [&] {
        return session.Poll(heat::kSpeed19200) == heat::VistPollResult::kComplete
                   ? std::string()
                   : Failed(view.error, "the VIST poll failed");
      },
      [&] { line.With([](sim::VistMeter& m) { m.commands.clear(); }); });
})

// ---- KM-5
HEAT_POLL_BENCH(Km5, {
  HeatBenchLine<sim::Km5Meter> line(kKm5Com);
  TRawRS232Connection connection;
  HeatNullView view;
  heat::Km5Session session(&connection, &view, nullptr, kKm5Com, "12AB");
  session.ExchangeTimeOut = 500;
  Run(state, memory, line,
      [&] { return session.Poll() ? std::string() : Failed(view.error, "the KM-5 poll failed"); },
      [&] { line.With([](sim::Km5Meter& m) { m.addresses_heard.clear(); }); });
})

// ---- The registry meters: the device on a local serial port with the
// transceiver its window gets.
template <class Device, class Meter>
struct RegistryBench {
  template <class... Args>
  RegistryBench(int com, const std::string& address, Args... meter_args) : line(com, meter_args...) {
    if (!line.ok()) return;
    device.set_name("meter");
    device.set_dir(Folder().path());
    device.set_conn("com" + std::to_string(com));
    device.set_addr(address);
    transceiver.reset(device.create_transceiver(&error));
  }
  bool ok() const { return transceiver != nullptr; }

  HeatBenchLine<Meter> line;
  Device device;
  std::unique_ptr<device_transceiver> transceiver;
  std::string error;
};

template <class Bench>
bool RegistryReady(benchmark::State& state, Bench& bench) {
  if (bench.ok()) return true;
  state.SkipWithError(bench.error.empty() ? "no pseudo-terminal" : bench.error.c_str());
  return false;
}

// ---- TEM-104: the window's cycles until every row of the current values
// is shown, one 64-byte block of 2K memory or RAM a cycle.
HEAT_POLL_BENCH(Tem104, {
  RegistryBench<device_TEM104, sim::Tem104Meter> bench(kTem104Com, "7");
  if (!RegistryReady(state, bench)) return;
  std::set<int> blocks;
  for (const heat::TEM104_PARAM& row : heat::Tem104CurrentParams()) blocks.insert(heat::Tem104Block(row));
  std::vector<uint8_t> mem2k(2048), ram(0x10000);
  Run(state, memory, bench.line,
      [&] {
        device_transceiver* t = bench.transceiver.get();
        std::array<uint8_t, 64> bytes{};
        for (const int block : blocks) {
          const bool in_ram = block >= 1024;
          const uint32_t at = in_ram ? (64u * static_cast<uint32_t>(block)) % 0x10000 : 64u * static_cast<uint32_t>(block);
          const int failed = in_ram ? bench.device.read_ram(t, at, 64, bytes.data())
                                    : bench.device.read_mem2k(t, at, 64, bytes.data());
          if (failed) return Failed(bench.device.error_text, "the TEM-104 read failed");
          std::vector<uint8_t>& image = in_ram ? ram : mem2k;
          if (at + 64 <= image.size()) std::copy(bytes.begin(), bytes.end(), image.begin() + at);
        }
        for (const heat::TEM104_PARAM& row : heat::Tem104CurrentParams()) {
          const bool in_ram = row.address >= 0x10000;
          const std::span<const uint8_t> source = in_ram ? std::span<const uint8_t>(ram) : std::span<const uint8_t>(mem2k);
          const uint32_t offset = in_ram ? row.address - 0x10000 : row.address;
          if (offset < source.size())
            benchmark::DoNotOptimize(heat::Tem104FormatValue(source.subspan(offset), row.type, row.scale));
        }
        return std::string();
      },
      [&] { bench.line.With([](sim::Tem104Meter& m) { m.heard.clear(); }); },
      1000);
})

// ---- SV-200 and VT-200: the current registers of the window's cycle.
HEAT_POLL_BENCH(Sv200, {
  RegistryBench<device_SV200, sim::Sv200Meter> bench(kSv200Com, "1");
  if (!RegistryReady(state, bench)) return;
  Run(state, memory, bench.line,
      [&] {
        std::array<uint16_t, 20> block{};
        return bench.device.read_input_registers(bench.transceiver.get(), 0, 20, block.data()) == 0
                   ? std::string()
                   : Failed(bench.device.error_text, "the SV-200 read failed");
      },
      [&] { bench.line.With([](sim::Sv200Meter& m) { m.heard.clear(); }); });
})

HEAT_POLL_BENCH(Vt200, {
  RegistryBench<device_VT200, sim::Sv200Meter> bench(kSv200Com, "1", true);
  if (!RegistryReady(state, bench)) return;
  Run(state, memory, bench.line,
      [&] {
        std::array<uint16_t, 45> first{};
        std::array<uint16_t, 36> second{};
        device_transceiver* t = bench.transceiver.get();
        return bench.device.read_input_registers(t, 0, 45, first.data()) == 0 &&
                       bench.device.read_input_registers(t, 0x1300, 36, second.data()) == 0
                   ? std::string()
                   : Failed(bench.device.error_text, "the VT-200 read failed");
      },
      [&] { bench.line.With([](sim::Sv200Meter& m) { m.heard.clear(); }); });
})

// ---- TERM-02: the window's cycle without its rests and the device's
// pauses.
template <class Device>
void Term02Case(benchmark::State& state, bool memory, bool old_version) {
  RegistryBench<Device, sim::Term02Meter> bench(kTerm02Com, "1234", old_version);
  if (!RegistryReady(state, bench)) return;
  bench.device.pause_scale_percent = 0;
  Run(state, memory, bench.line,
      [&] {
        device_transceiver* t = bench.transceiver.get();
        if (!bench.device.begin_exchange(t)) {
          bench.device.end_exchange(t);
          return Failed(t->error_text, "the TERM-02 exchange did not start");
        }
        const bool read = bench.device.read_current(t);
        bench.device.end_exchange(t);
        return read ? std::string() : Failed(t->error_text, "the TERM-02 read failed");
      },
      [] {}, old_version ? 1000 : 10000);
}
HEAT_POLL_BENCH(Term02V0102, { Term02Case<device_TERM02_0102>(state, memory, true); })
HEAT_POLL_BENCH(Term02V030405, { Term02Case<device_TERM02_030405>(state, memory, false); })

// ---- VIST over Modbus: the window's tick of the current values.
HEAT_POLL_BENCH(VistModbus, {
  HeatBenchLine<sim::VistModbusMeter> line(kVistModbusCom, 3);
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kVistModbusCom, heat::kSpeed9600, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::string error;
  heat::VistModbusSession session(&connection, nullptr);
  session.address = 5;
  session.timeout_ms = 500;
  session.report = [&error](const std::string& text) { error = text; };
  Run(state, memory, line,
      [&] {
        session.rows.Clear();
        connection.AdapterPurge();
        return session.ReadCurrentAll() ? std::string() : Failed(error, "the VIST Modbus read failed");
      },
      [&] { line.With([](sim::VistModbusMeter& m) { m.functions_heard.clear(); }); });
})

// ---- VKT-7: the identification read and its rows.
HEAT_POLL_BENCH(Vkt7, {
  HeatBenchLine<sim::Vkt7Meter> line(kVkt7Com);
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kVkt7Com, heat::kSpeed9600, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  Run(state, memory, line,
      [&] {
        std::array<uint8_t, 64> answer{};
        std::string error;
        const int n = Vkt7Exchange(connection, 1, 16377, 0, answer, &error);
        if (n < 16) return Failed(error, "the VKT-7 answer is short");
        std::string digits(answer.begin() + 8, answer.begin() + 16);
        benchmark::DoNotOptimize(std::to_string(answer[3]));
        benchmark::DoNotOptimize(n > 18 ? "ВКТ-7-" + std::to_string(answer[18]) : std::string());
        benchmark::DoNotOptimize(digits.substr(digits.find_first_not_of('0')));
        return std::string();
      },
      [] {}, 1000);
})

// ---- Wehrle: Энергоучет-1 and Энергоучет-2.
template <class Session>
void WehrleCase(benchmark::State& state, bool memory, bool two, const char* failed) {
  HeatBenchLine<sim::WehrleMeter> line(kWehrleCom);
  line.With([two](sim::WehrleMeter& m) { m.two = two; });
  TRawRS232Connection connection;
  HeatNullView view;
  Session session(&connection, &view, nullptr, kWehrleCom, "285");
  session.ExchangeTimeOut = 1000;
  Run(state, memory, line,
      [&] { return session.OpenPort(heat::kSpeed4800) && session.Poll() ? std::string() : Failed(view.error, failed); },
      [&] { line.With([](sim::WehrleMeter& m) { m.heard.clear(); }); });
}
HEAT_POLL_BENCH(Wehrle, { WehrleCase<heat::WehrleSession>(state, memory, false, "the Wehrle poll failed"); })
HEAT_POLL_BENCH(Wehrle2, { WehrleCase<heat::Wehrle2Session>(state, memory, true, "the Wehrle-2 poll failed"); })

// ---- SKU-02: the request, the wait of the window's tick (not counted) and
// the taking of the echo and the answer with the rows' texts.
class Sku02Line : public HeatBenchLine<sim::Sku02Meter> {
 public:
  Sku02Line() : HeatBenchLine<sim::Sku02Meter>(kSku02Com) {}
};

bool WaitInQueue(TZVDConnection& connection, int32_t n) {
  int32_t waiting = 0;
  for (int i = 0; i < 20000; ++i) {
    if (connection.AdapterGetInQueue(&waiting) && waiting >= n) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

void Sku02Case(benchmark::State& state, bool memory) {
  Sku02Line line;
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kSku02Com, heat::kSpeed9600, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int32_t whole = static_cast<int32_t>(heat::kSku02RequestSize + heat::kSku02ParamAnswer);
  std::vector<uint8_t> bytes;
  double own = 0;
  const PollStep poll = [&]() -> std::string {
    double c0 = ThreadCpuSeconds();
    if (!heat::Sku02Send(&connection, heat::kSku02Params, 1)) return "the SKU-02 request was not written";
    own += ThreadCpuSeconds() - c0;
    if (!WaitInQueue(connection, whole)) return "SKU-02 не найден...";
    c0 = ThreadCpuSeconds();
    if (std::string error = heat::Sku02Take(&connection, &bytes); !error.empty()) return error;
    if (!heat::Sku02FrameValid(std::span<const uint8_t>(bytes).subspan(heat::kSku02RequestSize),
                               heat::kSku02ParamAnswer, 80))
      return "the SKU-02 answer is not whole";
    benchmark::DoNotOptimize(heat::Sku02ParamTexts(std::span<const uint8_t>(bytes).subspan(heat::kSku02RequestSize)));
    own += ThreadCpuSeconds() - c0;
    return std::string();
  };
  if (memory) {
    PollsMemory(state, line, poll, [] {}, 10000);
    return;
  }
  if (const std::string error = poll(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  line.TakeAnswers();
  own = 0;
  PollTimes times;
  if (!TimePolls(state, poll, [] { return size_t{0}; }, &times)) return;
  const double polls = static_cast<double>(state.iterations());
  state.counters["exchanges_per_poll"] = static_cast<double>(line.TakeAnswers()) / polls;
  state.counters["wall_ms_per_poll"] = times.wall * 1e3 / polls;
  state.counters["own_us_per_poll"] = own * 1e6 / polls;
  state.counters["own_us_per_exchange"] = own * 1e6 / polls;
}
HEAT_POLL_BENCH(Sku02, { Sku02Case(state, memory); })

// ---- ELSI-T-2000: the meter talks on its own, so its line is a bare
// pseudo-terminal the benchmark writes the meter's block into; the tick's
// work (the bytes waiting, their read, the last whole block searched and
// the rows' texts) is timed once the block is all there.
class ElsiLine {
 public:
  explicit ElsiLine(int com) {
    termios raw{};
    cfmakeraw(&raw);
    cfsetspeed(&raw, B1200);
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) return;
    MapBenchCom(com, name);
    block_ = meter_.Block();
  }
  ~ElsiLine() {
    for (int fd : {master_, slave_})
      if (fd >= 0) ::close(fd);
  }
  bool ok() const { return master_ >= 0 && block_.size() == heat::kElsiBlockSize; }
  bool Talk() const { return ::write(master_, block_.data(), block_.size()) == static_cast<ssize_t>(block_.size()); }

 private:
  sim::ElsiMeter meter_;
  std::vector<uint8_t> block_;
  int master_ = -1, slave_ = -1;
};

// The window's tick once bytes wait: false when no block was found.
bool ElsiTick(TZVDConnection& connection, std::vector<uint8_t>& carry) {
  int32_t count = 0;
  if (!connection.AdapterGetInQueue(&count) || count <= 0) return false;
  std::vector<uint8_t> bytes(carry);
  const size_t old = bytes.size();
  bytes.resize(old + static_cast<size_t>(count));
  if (!connection.AdapterRead(bytes.data() + old, count)) return false;
  const std::optional<heat::ElsiBlock> block = heat::ElsiDecodeBlock(bytes);
  if (!block) return false;
  benchmark::DoNotOptimize(heat::ElsiRows(*block));
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(block->position + heat::kElsiBlockSize));
  const size_t keep = std::min(bytes.size(), heat::kElsiBlockSize - 1);
  carry.assign(bytes.end() - static_cast<long>(keep), bytes.end());
  return true;
}

void ElsiCase(benchmark::State& state, bool memory) {
  ElsiLine line(kElsiCom);
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kElsiCom, heat::kSpeed1200, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::vector<uint8_t> carry;
  double own = 0, wall = 0;
  const auto tick = [&]() -> std::string {
    if (!line.Talk()) return "the block was not written";
    if (!WaitInQueue(connection, static_cast<int32_t>(heat::kElsiBlockSize))) return "no block arrived";
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!ElsiTick(connection, carry)) return "no block found";
    own += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    return std::string();
  };
  if (memory) {
    ResidentOverPolls rss;
    if (PollsResident(state, 10000, tick, [] {}, &rss)) SetResidentGrowthCounters(state, rss);
    return;
  }
  for (auto _ : state) {
    if (const std::string error = tick(); !error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  const double polls = static_cast<double>(state.iterations());
  state.counters["wall_ms_per_poll"] = wall * 1e3 / polls;
  state.counters["own_us_per_poll"] = own * 1e6 / polls;
}
HEAT_POLL_BENCH(Elsi, { ElsiCase(state, memory); })

}  // namespace

BENCHMARK_MAIN();
