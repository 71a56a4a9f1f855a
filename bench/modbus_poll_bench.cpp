// Polling 100 holding registers in groups over Modbus TCP on loopback
// against the libmodbus slave: the tool's table read (two group requests of
// 64 and 36 registers, permanent link) against a plain libmodbus client
// loop doing the same two reads, interleaved in one process. Beside it, the
// window's cost of showing a poll's results for 500 rows and repainting the
// grid.
//
// The table read waits for each answer as the tool does: on the port's own
// wait for input (a poll on the socket), as libmodbus blocks in select().
// The answer-wait comparison at several answer delays is
// modbus_answer_wait_bench, timed from outside. Last, the resident memory
// over 10,000 polls of the window's table and tiles.
//
// links: ormix_modbus_ui ormix_modbus

#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

#include <QApplication>
#include <QTableWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "benchmark_flags.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "modbus/modbus_session.h"
#include "modbus/ui/modbus_form.h"
#include "modbus/channel_tiles.h"
#include "paired_main.h"
#include "resident_set.h"
#include "sim/modbus_tcp_slave_sim.h"

namespace {

sim::ModbusTcpSlaveSim& Slave() {
  static sim::ModbusTcpSlaveSim slave;
  return slave;
}

void BM_ModbusTablePoll(benchmark::State& state) {
  TRawRS232Connection connection(kPortRawTcp, "127.0.0.1", Slave().port());
  modbus::ModbusSession session;
  session.connection = &connection;
  session.tcp = true;
  session.link_const = true;
  modbus::VariableTable table;
  table.AddRange(0, 100, modbus::kHoldingRegisters, "");
  for (auto _ : state) {
    session.ReadTable(&table);
    if (table.Row(99).value != "1099") state.SkipWithError("read failed");
  }
  state.counters["requests_per_s"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
ORMIX_BENCHMARK(BM_ModbusTablePoll)->UseRealTime();

void BM_LibmodbusPoll(benchmark::State& state) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", Slave().port());
  modbus_set_slave(ctx, 1);
  if (modbus_connect(ctx) != 0) {
    state.SkipWithError("no connection");
    modbus_free(ctx);
    return;
  }
  uint16_t registers[100];
  for (auto _ : state) {
    if (modbus_read_registers(ctx, 0, 64, registers) != 64 || modbus_read_registers(ctx, 64, 36, registers + 64) != 36)
      state.SkipWithError("read failed");
  }
  state.counters["requests_per_s"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
  modbus_close(ctx);
  modbus_free(ctx);
}
ORMIX_BENCHMARK(BM_LibmodbusPoll)->UseRealTime();

// What the window does after every poll of 500 rows: all value and group
// cells written again (alternating values so that every cell changes) and
// the grid repainted.
void BM_WindowShowPoll500(benchmark::State& state) {
  TFModbus form(nullptr, 1);
  form.resize(900, 700);
  form.show();
  modbus::VariableTable& table = form.Table();
  table.AddRange(0, 500, modbus::kHoldingRegisters, "register");
  form.ShowTable();
  int32_t round = 0;
  for (auto _ : state) {
    ++round;
    for (int32_t i = 0; i < table.Count(); ++i) {
      table.SetVariableValue(i, round + i);
      table.SetReadMark(i, 64);
      table.SetVariableGroup(i, 1 + i / 64);
    }
    form.ShowTable();
    form.StringGrid1->viewport()->repaint();
  }
  form.reject();
}
ORMIX_BENCHMARK(BM_WindowShowPoll500)->Unit(benchmark::kMillisecond)->UseRealTime();

// Memory over 10,000 polls as the window polls: the table of 100 holding
// registers read in groups into the window's table, shown in its grid, and
// four channel tiles (word, integer, float, unsigned) read and decoded. The
// resident set is taken after the first 1,000 polls (allocator and caches
// warm), half-way and after the last; the growth of each half is printed
// (flat memory: the second half grows no more than the first).
void BM_ModbusMemoryOverTenThousandPolls(benchmark::State& state) {
  for (auto _ : state) {
    TRawRS232Connection connection(kPortRawTcp, "127.0.0.1", Slave().port());
    modbus::ModbusSession session;
    session.connection = &connection;
    session.tcp = true;
    session.link_const = true;
    TFModbus form(nullptr, 1);
    form.resize(900, 700);
    form.show();
    modbus::VariableTable& table = form.Table();
    table.AddRange(0, 100, modbus::kHoldingRegisters, "register");
    form.ShowTable();
    std::vector<modbus::TileRecord> tiles(4);
    const int32_t tile_types[][2] = {{modbus::kRegW, modbus::kChanWord},
                                     {modbus::kRegI, modbus::kChanInteger},
                                     {modbus::kRegF, modbus::kChanFloat},
                                     {modbus::kRegU, modbus::kChanInteger}};
    for (size_t i = 0; i < tiles.size(); ++i) {
      tiles[i].address = static_cast<int32_t>(10 * i);
      tiles[i].func_type = modbus::kTileHoldingRegisters;
      tiles[i].reg_type = tile_types[i][0];
      tiles[i].chan_type = tile_types[i][1];
    }
    std::vector<modbus::TileReading> readings;
    std::string shown;
    long before = 0, middle = 0;
    constexpr int kPolls = 10000;
    for (int i = 0; i < kPolls; ++i) {
      if (i == 1000) before = ResidentKb();
      if (i == 5500) middle = ResidentKb();
      session.ReadTable(&table);
      form.ShowTable();
      readings.clear();
      session.PollTiles(tiles, false, &readings);
      if (table.Row(99).value != "1099" || readings.size() != tiles.size() || !readings[0].valid) {
        state.SkipWithError("poll failed");
        break;
      }
      for (size_t t = 0; t < tiles.size(); ++t) shown = modbus::DecodeTileValue(tiles[t], readings[t].registers, {});
      QApplication::processEvents();
      Slave().ClearRequests();  // the simulator in this process keeps every request it got
    }
    const long after = ResidentKb();
    std::printf("modbus memory over %d polls: resident %ld kB after 1000 polls, %ld kB after 5500, %ld kB after %d"
                " (growth %ld kB, then %ld kB)\n",
                kPolls, before, middle, after, kPolls, middle - before, after - middle);
    state.counters["resident_before_kb"] = static_cast<double>(before);
    state.counters["resident_after_kb"] = static_cast<double>(after);
    state.counters["resident_growth_kb"] = static_cast<double>(after - before);
    benchmark::DoNotOptimize(shown);
    form.reject();
  }
}
ORMIX_BENCHMARK(BM_ModbusMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return paired::RunPaired(argc, argv, {{"BM_LibmodbusPoll", "BM_ModbusTablePoll"}});
}
