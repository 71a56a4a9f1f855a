// Transfers through a device's moving memory pointer after one late answer:
// each user of devkit::PointerTransfer (the LRG-DIN, ZB-BUS and
// ZB-DO3-DIH6-DI6 firmware updates, the R-DMX update, the ТОРВИН-Д
// read-back and update) against its simulator on a pseudo-terminal at the
// answer time-out its window starts with (and a short one for the ТОРВИН-Д
// window, whose own is 500 ms), with one answer late by 0.3, 0.8
// or 1.5 s at a data word of the transfer: the first, the second, the
// middle pair and the last. The device is busy with that word and deaf
// meanwhile; what it heard then it answers afterwards.
//
// Users: 0 LRG-DIN, 1 ZB-BUS, 2 ZB-DO3, 3 R-DMX, 4 ТОРВИН-Д read-back,
// 5 ТОРВИН-Д update. Counters per user: the late runs and how many of them failed (the goal:
// none), the seconds of a clean transfer and the mean and largest seconds a
// late answer added to it.
//
// Also one answer 1.5 s late to a request outside the data words: the
// modules' keys and first pointer (start key, pointer, finish key, launch
// key) at the window's time-out, and the ТОРВИН-Д update's requests before
// its first block (identifier, check unlock, check, check result, memory
// unlock, pointer) at a 100 ms time-out; the same counters.
//
// And a line that loses every seventh request (not heard, not carried
// out): the whole LRG-DIN and R-DMX update at the window's time-out, its
// seconds, whether it ended done, and the requests lost; a run is given up
// after 700 s (done 0). The same line with the finish key also answered
// 1.5 s late (both at once; late_key 1).

#include <benchmark/benchmark.h>

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "devkit/fw4087_update.h"
#include "engineering/lrg_io_module.h"
#include "engineering/zbbus_io_module.h"
#include "gas/torvin_registers.h"
#include "gas/torvin_thread.h"
#include "lighting/rdmx_session.h"
#include "lighting/rdmx_update.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "sim/io_module_sim.h"
#include "sim/torvin_bus_sim.h"
#include "thread_cpu.h"

namespace {

constexpr int kModuleBenchCom = 243;
constexpr int kTorvinBenchCom = 244;
constexpr uint16_t kHwid = 0x0D12;
constexpr int kLateMs[] = {300, 800, 1500};

enum class User { kLrg, kZbBus, kZbDo3, kRdmx, kTorvinReadBack, kTorvinUpdate };

devkit::Fw4087Image ModuleImage(int32_t last) {
  devkit::Fw4087Image image;
  image.fill(0xFF);
  for (int32_t i = 0x208; i <= last; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 7 + (i >> 8)) & 0x7F);
  image[0x204] = 3;
  image[0x205] = 2;
  image[0x206] = static_cast<uint8_t>(kHwid);
  image[0x207] = static_cast<uint8_t>(kHwid >> 8);
  return image;
}

// One module on its line; each run is one whole update, true when it ended
// done with the flash the image.
class ModuleRun {
 public:
  explicit ModuleRun(User user) : user_(user), line_(kModuleBenchCom, B19200) {
    line_.With([](sim::IoModuleLine& m) {
      m.address = 5;
      m.SetHolding(4096, 0x2000);
      for (uint16_t r = 0; r < 32; ++r) m.SetHolding(r, 0);
      for (uint16_t r = 1024; r <= 1033; ++r) m.SetHolding(r, 0);
      m.SetHolding(1024, 5);
    });
    ready_ = line_.ok() && connection_.AdapterOpen(kModuleBenchCom, 7, 0, 0, 0);
    lrg_.connection = zb_.connection = do3_.connection = rdmx_.connection = &connection_;
    lrg_.port = zb_.port = do3_.port = rdmx_.port = kModuleBenchCom;
    lrg_.address = zb_.address = do3_.address = rdmx_.address = 5;
    lrg_.port_open = zb_.port_open = do3_.port_open = rdmx_.port_ready = true;
    // The R-DMX window updates a controller it has read.
    if (ready_ && user_ == User::kRdmx) ready_ = rdmx_.ReadParameters();
  }
  bool ready() const { return ready_; }
  int Lost() {
    return line_.With([](sim::IoModuleLine& m) { return m.Lost(); });
  }
  int32_t last() const { return user_ == User::kLrg ? 0x1F80 : user_ == User::kRdmx ? 0x1FC5 : 0x1234; }
  int words() const {
    const int32_t end = user_ == User::kRdmx ? 0x1FFF : (last() | 0x3F);
    return (end - 511) / 64 * 32;
  }
  bool Run(int late_word, int late_ms) {
    return Run([&](sim::IoModuleLine& m) { m.LateAtWord(late_word, late_ms); });
  }
  // `fault` sets the module's fault for the run; a run still going after
  // `cap_s` seconds (0: none) is given up.
  bool Run(const std::function<void(sim::IoModuleLine&)>& fault, double cap_s = 0) {
    line_.With([&](sim::IoModuleLine& m) {
      m.ClearRequests();
      fault(m);
    });
    const double until = cap_s > 0 ? WallSeconds() + cap_s : 0;
    const auto over = [until] { return until > 0 && WallSeconds() > until; };
    const devkit::Fw4087Image image = ModuleImage(last());
    const int32_t length = last() + 1;
    bool done = false;
    if (user_ == User::kRdmx) {
      lighting::RdmxUpdate update(rdmx_, image, length, {});
      update.Start();
      while (!update.Done() && !over()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      done = update.Done() && update.outcome() == devkit::Fw4087Update::Outcome::kDone;
    } else {
      const devkit::Fw4087Profile& profile = user_ == User::kLrg     ? devkit::LrgDinFw4087Profile()
                                             : user_ == User::kZbDo3 ? devkit::ZbDo3Fw4087Profile()
                                                                     : devkit::ZbBusFw4087Profile();
      const devkit::Fw4087Port port = user_ == User::kLrg     ? lrg_.UpdatePort()
                                      : user_ == User::kZbDo3 ? do3_.UpdatePort()
                                                              : zb_.UpdatePort();
      int64_t clock = 0;
      devkit::Fw4087Update update(profile, image, length, port, {}, [&clock] { return clock += 250; });
      devkit::Fw4087Update::Outcome o = devkit::Fw4087Update::Outcome::kRunning;
      for (int step = 0; step < 100000 && o == devkit::Fw4087Update::Outcome::kRunning && !over(); ++step)
        o = update.Step();
      done = o == devkit::Fw4087Update::Outcome::kDone;
    }
    line_.With([](sim::IoModuleLine& m) { m.lose_every = 0; });
    if (!done) return false;
    const uint32_t base = 0x2200;
    return line_.With([&](sim::IoModuleLine& m) {
      for (int32_t i = 0x204; i <= last(); ++i)
        if (m.Flash(base + static_cast<uint32_t>(i - 0x200)) != image[static_cast<size_t>(i)]) return false;
      return true;
    });
  }

 private:
  User user_;
  MeterBenchLine<sim::IoModuleLine> line_;
  TRawRS232Connection connection_;
  engineering::LrgSession lrg_;
  engineering::ZbSession zb_{engineering::ZbBusMap()};
  engineering::ZbSession do3_{engineering::ZbDo3Map()};
  lighting::RdmxSession rdmx_;
  bool ready_ = false;
};

struct QuietTorvinWindow : gas::TorvinWindowLink {
  std::string last;
  void PortStatus(const std::string&) override {}
  void Status(const std::string&) override {}
  void Message(const std::string& text) override { last = text; }
  void SensorResult(int) override {}
  void ClearTiles() override {}
  void HideProgress() override {}
  void ProgressPosition(int) override {}
  void ProgressRange(int) override {}
  void RegisterValue(int, int, int) override {}
};

// A ТОРВИН-Д sensor at address 5 on its line, read back or updated whole.
class TorvinRun {
 public:
  TorvinRun(User user, int timeout_ms, const std::string& file) : user_(user), line_(kTorvinBenchCom, B19200) {
    line_.With([](sim::TorvinBus& bus) { bus.sensors.push_back(sim::TorvinSensor::Make(5, 123)); });
    thread_ = std::make_unique<gas::ThreadTorvinD>(timeout_ms, kTorvinBenchCom, &window_, nullptr, &connection_);
    thread_->firmware_file = file;
    ready_ = line_.ok() && thread_->OpenPort();
  }
  bool ready() const { return ready_; }
  int words() const { return user_ == User::kTorvinReadBack ? 8192 : 2240; }
  bool Run(int late_word, int late_ms) {
    return Run([&](sim::TorvinBus& bus) {
      bus.late_word = late_word;
      bus.late_word_ms = late_ms;
      bus.words_heard = 0;
    });
  }
  bool Run(const std::function<void(sim::TorvinBus&)>& fault) {
    line_.With([&](sim::TorvinBus& bus) {
      bus.faults_once.clear();
      bus.late_word = 0;
      bus.requests.clear();
      fault(bus);
    });
    if (user_ == User::kTorvinReadBack) {
      thread_->firmware_read_address = 5;
      thread_->ReadFirmware();
      std::ifstream in(thread_->firmware_file, std::ios::binary);
      const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return line_.With([&](sim::TorvinBus& bus) {
        return file.size() == 16384 && std::equal(file.begin(), file.end(), bus.sensors[0].memory.begin());
      });
    }
    std::vector<uint8_t> image(gas::kTorvinImageRoom, 0xFF);
    for (int i = 0x0204; i <= 0x1234; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>(i ^ 0x5C);
    for (int i = 0x2008; i <= 0x2100; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>(i ^ 0x3A);
    // The image is for the sensor's own hardware: the update starts only then.
    const uint16_t hardware_id =
        line_.With([](sim::TorvinBus& bus) { return bus.sensors[0].regs[gas::kTorvinRegHardwareId]; });
    image[0x0206] = static_cast<uint8_t>(hardware_id & 0xFF);
    image[0x0207] = static_cast<uint8_t>(hardware_id >> 8);
    thread_->image = image;
    thread_->image_length = 0x2101;
    thread_->firmware_update_address = 5;
    thread_->UpdateFirmware();
    if (window_.last != "Обновление ПО выполнено") return false;
    return line_.With([&](sim::TorvinBus& bus) {
      const std::vector<uint8_t>& m = bus.sensors[0].memory;
      return std::equal(thread_->image.begin() + 0x0200, thread_->image.begin() + 0x1240, m.begin() + 0x0200) &&
             std::equal(thread_->image.begin() + 0x2000, thread_->image.begin() + 0x2140, m.begin() + 0x2000);
    });
  }

 private:
  User user_;
  MeterBenchLine<sim::TorvinBus> line_;
  TRawRS232Connection connection_;
  QuietTorvinWindow window_;
  std::unique_ptr<gas::ThreadTorvinD> thread_;
  bool ready_ = false;
};

template <class Run>
void LateAnswers(benchmark::State& state, Run& run) {
  if (!run.ready()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int n = run.words();
  const int positions[] = {1, 2, n / 2 + 1, n / 2 + 2, n};
  double clean = 0, extra_sum = 0, extra_max = 0;
  int runs = 0, failed = 0;
  for (auto _ : state) {
    const double w0 = WallSeconds();
    if (!run.Run(0, 0)) {
      state.SkipWithError("a clean transfer failed");
      return;
    }
    clean = WallSeconds() - w0;
    for (const int late_ms : kLateMs) {
      for (const int word : positions) {
        const double w1 = WallSeconds();
        const bool ok = run.Run(word, late_ms);
        const double extra = WallSeconds() - w1 - clean;
        ++runs;
        if (!ok) {
          ++failed;
          continue;
        }
        extra_sum += extra;
        extra_max = std::max(extra_max, extra);
      }
    }
  }
  state.counters["late_runs"] = runs;
  state.counters["failed"] = failed;
  state.counters["clean_s"] = clean;
  state.counters["late_cost_mean_s"] = runs > failed ? extra_sum / (runs - failed) : 0;
  state.counters["late_cost_max_s"] = extra_max;
}

void BM_LateAnswerModule(benchmark::State& state) {
  ModuleRun run(static_cast<User>(state.range(0)));
  LateAnswers(state, run);
}
ORMIX_BENCHMARK(BM_LateAnswerModule)
    ->ArgName("user")
    ->Arg(static_cast<int>(User::kLrg))
    ->Arg(static_cast<int>(User::kZbBus))
    ->Arg(static_cast<int>(User::kZbDo3))
    ->Arg(static_cast<int>(User::kRdmx))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_LateAnswerTorvin(benchmark::State& state) {
  bench::TempFolder folder("ormix-pointer-bench");
  if (!folder.ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  TorvinRun run(static_cast<User>(state.range(0)), static_cast<int>(state.range(1)), folder.path() + "/torvind.bin");
  LateAnswers(state, run);
}
// The window's answer time-out as it starts (500 ms) and a short one the
// operator may set (150 ms).
ORMIX_BENCHMARK(BM_LateAnswerTorvin)
    ->ArgNames({"user", "timeout_ms"})
    ->Args({static_cast<int>(User::kTorvinReadBack), 500})
    ->Args({static_cast<int>(User::kTorvinReadBack), 150})
    ->Args({static_cast<int>(User::kTorvinUpdate), 500})
    ->Args({static_cast<int>(User::kTorvinUpdate), 150})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// One answer 1.5 s late to each of `requests` (a fault setter each) in
// turn, after a clean run.
template <class Run, class Line>
void LateRequests(benchmark::State& state, Run& run, const std::vector<std::function<void(Line&)>>& requests) {
  if (!run.ready()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  double clean = 0, extra_sum = 0, extra_max = 0;
  int runs = 0, failed = 0;
  for (auto _ : state) {
    const double w0 = WallSeconds();
    if (!run.Run([](Line&) {})) {
      state.SkipWithError("a clean transfer failed");
      return;
    }
    clean = WallSeconds() - w0;
    for (const auto& late : requests) {
      const double w1 = WallSeconds();
      const bool ok = run.Run(late);
      const double extra = WallSeconds() - w1 - clean;
      ++runs;
      if (!ok) {
        ++failed;
        continue;
      }
      extra_sum += extra;
      extra_max = std::max(extra_max, extra);
    }
  }
  state.counters["late_runs"] = runs;
  state.counters["failed"] = failed;
  state.counters["clean_s"] = clean;
  state.counters["late_cost_mean_s"] = runs > failed ? extra_sum / (runs - failed) : 0;
  state.counters["late_cost_max_s"] = extra_max;
}

void BM_LateKeyModule(benchmark::State& state) {
  ModuleRun run(static_cast<User>(state.range(0)));
  using Fault = sim::IoModuleLine::Fault;
  std::vector<std::function<void(sim::IoModuleLine&)>> keys;
  for (const auto& key : {std::pair<uint16_t, int>{4095, 1}, {4087, 1}, {4095, 2}, {4093, 1}})
    keys.push_back([key](sim::IoModuleLine& m) {
      m.FaultOnce(key.first, key.second, Fault::kLate, static_cast<int>(devkit::kLateAnswerMs));
    });
  LateRequests(state, run, keys);
}
ORMIX_BENCHMARK(BM_LateKeyModule)
    ->ArgName("user")
    ->Arg(static_cast<int>(User::kLrg))
    ->Arg(static_cast<int>(User::kRdmx))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_LateBeforeFirstBlockTorvin(benchmark::State& state) {
  bench::TempFolder folder("ormix-pointer-bench");
  if (!folder.ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  TorvinRun run(User::kTorvinUpdate, static_cast<int>(state.range(0)), folder.path() + "/torvind.bin");
  std::vector<std::function<void(sim::TorvinBus&)>> requests;
  const std::pair<uint8_t, uint16_t> before[] = {{3, gas::kTorvinRegHardwareId}, {6, gas::kTorvinRegUnlock},
                                                 {6, gas::kTorvinRegCheck},      {3, gas::kTorvinRegCheck},
                                                 {6, 0},                         {6, gas::kTorvinRegFirmwarePointer}};
  for (const auto& request : before) {
    // {6, 0}: the memory unlock, the second write of the unlock register.
    const uint8_t function = request.first;
    const uint16_t r = request.second == 0 ? gas::kTorvinRegUnlock : request.second;
    const int nth = request.second == 0 ? 2 : 1;
    requests.push_back([function, r, nth](sim::TorvinBus& bus) {
      bus.faults_once.push_back({function, r, nth, sim::TorvinBus::Fault::kLate, static_cast<int>(devkit::kLateAnswerMs)});
    });
  }
  LateRequests(state, run, requests);
}
ORMIX_BENCHMARK(BM_LateBeforeFirstBlockTorvin)->ArgName("timeout_ms")->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LossyLineModule(benchmark::State& state) {
  ModuleRun run(static_cast<User>(state.range(0)));
  if (!run.ready()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  double seconds = 0;
  bool done = false;
  int lost = 0;
  for (auto _ : state) {
    const double w0 = WallSeconds();
    const bool late_key = state.range(1) != 0;
    done = run.Run(
        [late_key](sim::IoModuleLine& m) {
          m.lose_every = 7;
          if (late_key)
            m.FaultOnce(4095, 2, sim::IoModuleLine::Fault::kLate, static_cast<int>(devkit::kLateAnswerMs));
        },
        700);
    seconds = WallSeconds() - w0;
    lost = run.Lost();
  }
  state.counters["update_s"] = seconds;
  state.counters["done"] = done ? 1 : 0;
  state.counters["lost"] = lost;
}
ORMIX_BENCHMARK(BM_LossyLineModule)
    ->ArgNames({"user", "late_key"})
    ->Args({static_cast<int>(User::kLrg), 0})
    ->Args({static_cast<int>(User::kRdmx), 0})
    ->Args({static_cast<int>(User::kLrg), 1})
    ->Args({static_cast<int>(User::kRdmx), 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
