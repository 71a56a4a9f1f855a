// One poll tick of the line-block windows' cores not in line_blocks_bench
// (the ЗОД, ЗДТ, ГПН, ГПН-2, talk unit ЛЗИ, НЗТ1, РВК, CO sensor, ЛБН of the
// thirties, АОЗ-Р, and the КЗА remote panel) against the controller
// simulator and its line-bus model on a pseudo-terminal; the counters are
// those of line_block_ticks.h. The *Memory benchmarks run 10,000 ticks after
// a warm-up (1,000 or 2,000 for the longest ticks) and report the growth of
// the resident set (rss_growth_kb; rss_kb_after: the resident set at the
// end, ResidentKb).
//
// Each window's waits (the ЗОД's and the talk unit's measurement pauses, the
// ГПН's cycle spacing) are left out: the cycle itself is measured.
//
//   ./line_blocks2_bench
//
// links: ormix_lines

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>

#include "benchmark_flags.h"
#include "lines/aozr_test.h"
#include "lines/gas_sensor_tests.h"
#include "lines/gpn2_test.h"
#include "lines/gpn_test.h"
#include "lines/kza_panel.h"
#include "lines/lbn_test.h"
#include "lines/lzi_test.h"
#include "lines/zdt_test.h"
#include "lines/zod_test.h"
#include "line_block_ticks.h"
#include "sim/gas_sensor_sim.h"
#include "sim/gpn_block_sim.h"
#include "sim/talk_unit_sim.h"
#include "sim/zdt_block_sim.h"
#include "sim/zod_blocks_sim.h"

namespace {

using ticks::Blocks;
using ticks::MemoryBench;
using ticks::TickBench;

constexpr uint8_t kAddress = 9;

// The memory runs of the cores whose tick takes many exchanges (the ГПН's
// 42, the ГПН-2's 49) or long controller commands keep to 1,000 ticks.
#define TICK_CASE_N(Name, Core, LineOf, Make, kMemoryTicks, ...)                                              \
  void BM_##Name##Tick(benchmark::State& s) { TickBench<Core>(s, LineOf(), Make __VA_OPT__(, ) __VA_ARGS__); } \
  void BM_##Name##Memory(benchmark::State& s) {                                                         \
    MemoryBench<Core>(s, LineOf(), Make __VA_OPT__(, ) __VA_ARGS__);                                    \
    s.counters["rss_kb_after"] = static_cast<double>(ResidentKb());                                      \
  }                                                                                                     \
  ORMIX_BENCHMARK(BM_##Name##Tick)->Unit(benchmark::kMicrosecond);                                            \
  ORMIX_BENCHMARK(BM_##Name##Memory)->Iterations(kMemoryTicks)->Unit(benchmark::kMicrosecond);
#define TICK_CASE(Name, Core, LineOf, Make, ...) TICK_CASE_N(Name, Core, LineOf, Make, 10000 __VA_OPT__(, ) __VA_ARGS__)

// ---- ЗОД: the state lamps, the block's line voltage, and the controller's
// line voltage and current asked of address 0.
Blocks ZodLine() {
  return {{kAddress, sim::ZodBlock(kAddress, std::make_shared<sim::ZodModel>())},
          {0, sim::ControllerPower(200, 0xF000)}};
}
auto MakeZod = [] { return std::make_unique<lines::ZodTest>(kAddress); };
TICK_CASE(Zod, lines::ZodTest, ZodLine, MakeZod)

// ---- ЗДТ (24 cells): the LED mode with the current key, both LEDs on.
struct ZdtWithLeds : lines::ZdtTest {
  using lines::ZdtTest::ZdtTest;
  void Tick() { lines::ZdtTest::Tick(true, true); }
};
Blocks ZdtLine() { return {{kAddress, sim::ZdtBlock(kAddress, std::make_shared<sim::ZdtModel>())}}; }
auto MakeZdt = [] { return std::make_unique<ZdtWithLeds>(kAddress); };
TICK_CASE(Zdt, ZdtWithLeds, ZdtLine, MakeZdt)

// ---- ГПН: clock, 20 counters with their factors and the error flags,
// without the spacing of the cycles.
struct GpnRound : lines::GpnTest {
  explicit GpnRound(uint8_t address) : lines::GpnTest(address) {
    keep_spacing = false;
    now = [] {
      std::tm t{};
      t.tm_year = 125;
      t.tm_mday = 1;
      return t;
    };
    inputs.factors = {"0.5", "2,5", "1", "1", "1"};
  }
  void Tick() { lines::GpnTest::Tick(inputs); }
  Inputs inputs;
};
Blocks GpnLine() { return {{kAddress, sim::GpnBlock(kAddress, std::make_shared<sim::GpnModel>())}}; }
auto MakeGpn = [] { return std::make_unique<GpnRound>(kAddress); };
TICK_CASE_N(Gpn, GpnRound, GpnLine, MakeGpn, 1000)

// ---- ГПН-2 on its first page ("Каналы": the eight loops).
struct Gpn2OnChannels : lines::Gpn2Test {
  using lines::Gpn2Test::Gpn2Test;
  void Tick() { lines::Gpn2Test::Tick(0); }
};
Blocks Gpn2Line() { return {{kAddress, sim::Gpn2Block(kAddress, std::make_shared<sim::Gpn2Model>())}}; }
auto MakeGpn2 = [] { return std::make_unique<Gpn2OnChannels>(kAddress); };
TICK_CASE_N(Gpn2, Gpn2OnChannels, Gpn2Line, MakeGpn2, 1000)

// ---- The talk unit (ЛЗИ) manual page: its state and the controller's line
// measurements at address 0.
Blocks LziLine() {
  auto unit = sim::TalkUnitBlock(kAddress, std::make_shared<sim::TalkUnitModel>());
  unit->memory[9] = 7;
  unit->memory[16] = 255;
  unit->memory[17] = 60;
  return {{kAddress, unit}, {0, sim::TalkLineController(std::make_shared<sim::TalkLineModel>())}};
}
auto MakeLzi = [] { return std::make_unique<lines::LziTest>(kAddress); };
TICK_CASE(Lzi, lines::LziTest, LziLine, MakeLzi)

// ---- The gas-sensing blocks.
struct NztPowered : lines::NztTest {
  using lines::NztTest::NztTest;
  void Tick() { lines::NztTest::Tick(false, true); }
};
Blocks NztLine() { return {{kAddress, sim::NztBlock(kAddress, std::make_shared<sim::NztModel>())}}; }
Blocks RvkLine() { return {{kAddress, sim::RvkBlock(kAddress, std::make_shared<sim::RvkModel>())}}; }
Blocks CoLine() { return {{kAddress, sim::CoBlock(kAddress, std::make_shared<sim::CoModel>())}}; }
auto MakeNzt = [] { return std::make_unique<NztPowered>(kAddress); };
// The РВК's window spaces its cycles; the cycle itself is measured.
auto MakeRvk = [] {
  auto core = std::make_unique<lines::RvkTest>(kAddress);
  core->frame().set_spacing(0);
  return core;
};
auto MakeCo = [] { return std::make_unique<lines::CoTest>(kAddress); };
TICK_CASE(Nzt, NztPowered, NztLine, MakeNzt)
TICK_CASE(Rvk, lines::RvkTest, RvkLine, MakeRvk)
TICK_CASE(Co, lines::CoTest, CoLine, MakeCo)

// ---- The ЛБН of the thirties: inputs, masks and channel readings.
struct LbnOpened : lines::LbnTest {
  using lines::LbnTest::LbnTest;
  void Open() { ReadIdentity(); }
};
Blocks LbnLine() { return {{kAddress, sim::LbnBlock(kAddress)}}; }
auto MakeLbn = [] {
  auto core = std::make_unique<LbnOpened>(kAddress);
  core->frame().set_spacing(0);
  return core;
};
TICK_CASE(Lbn, LbnOpened, LbnLine, MakeLbn)

// ---- АОЗ-Р: status, the outputs from the boxes, the line voltage.
Blocks AozrLine() { return {{kAddress, sim::AozrBlock(kAddress)}}; }
auto MakeAozr = [] { return std::make_unique<lines::AozrTest>(kAddress); };
TICK_CASE_N(Aozr, lines::AozrTest, AozrLine, MakeAozr, 2000)

// ---- The КЗА remote panel behind its line adapter: the controller's panel
// signals and states of its row (two controller commands a refresh), the
// states compared with the last ones. A controller of version 400.
constexpr uint8_t kKzaRow = 9;
struct KzaRefresh : lines::KzaPanel {
  KzaRefresh() : lines::KzaPanel(Panel()) {
    clock = [] { return std::string("12:00:00"); };
  }
  static Params Panel() {
    Params p;
    p.title = "КЗА 1";
    p.address = kAddress;
    p.row = kKzaRow;
    p.signal_count = 256;
    // No names files: the signals are named by their numbers.
    p.signal_file = "/nonexistent/za9.txt";
    p.control_file = "/nonexistent/cntrl9.txt";
    return p;
  }
  void Open() { ReadIdentity(); }
  void Tick() { Refresh(); }
};
Blocks KzaLine() {
  auto adapter = std::make_shared<sim::BlockState>();
  adapter->address = kAddress;
  adapter->id = 57;
  adapter->version = 0x0096;
  return {{kAddress, adapter}};
}
auto MakeKza = [] { return std::make_unique<KzaRefresh>(); };
void KzaBare(ticks::Line& line) {
  uint8_t signals[32], outputs[8], state = 0;
  line.connection->ReadPanelSignals(kKzaRow, signals);
  line.connection->ReadPanelState(kKzaRow, outputs, &state);
}
const ticks::Options kKzaOptions{400, KzaBare, false};
TICK_CASE_N(KzaPanel, KzaRefresh, KzaLine, MakeKza, 2000, kKzaOptions)

}  // namespace

BENCHMARK_MAIN();
