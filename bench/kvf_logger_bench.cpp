// The EZM-GSM logger's exchange against the simulated logger on a
// pseudo-terminal at 115200 baud: the pin-state poll (command S, 50 bytes
// back) with the wall time per exchange and the polling thread's own CPU
// time per exchange (frames, checksums, system calls of the exchange,
// journal off; target under 1 ms); the resident set before and after
// 10,000 polls (flat memory); and the largest ".uspd" file (sixteen
// channels with every text full) loaded into the record (target under
// 50 ms). The same measures for the AKRON-01 meter's poll (functions 101,
// 102, 103 and 3 through the kit's exchange loop, the checks and the row
// texts), for the trial Modbus read through the logger (P, Q and the
// decoding) and for the firmware blocks of the largest image (A).

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "echo_line.h"
#include "link/raw_serial_connection.h"
#include "logger/kvf_config.h"
#include "logger/kvf_frames.h"
#include "logger/akron_meter.h"
#include "logger/kvf_link.h"
#include "logger/kvf_service.h"
#include "devkit/byte_exchange.h"
#include "sim/akron_meter_sim.h"
#include "platform/serial_device.h"
#include "meter_bench_line.h"
#include "sim/kvf_logger_sim.h"

namespace {

// Key in the process-wide COM port map under which the simulated logger's pseudo-terminal is
// entered. The line object writes the entry, the connection is then opened by this number, and
// every exchange runs through that connection into the simulator.
constexpr int kKvfBenchCom = 79;

// Holds the simulated logger and the pseudo-terminal it answers on. The answer callback and the
// benchmark's own calls both reach logger_, so every access takes mutex_.
class KvfBenchLine {
 public:
  KvfBenchLine() {
    // Without a pseudo-terminal the port map stays untouched, and each benchmark checks ok()
    // before it opens the port.
    if (!line_.ok()) return;
    // The map is copied, given one entry and set back whole, so that ports entered by others stay
    // in it.
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kKvfBenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  // Empties what the simulator recorded, so that its records do not count as memory growth of the
  // program. The timed benchmarks call it after their clocks are read.
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    logger_.heard.clear();
    logger_.firmware_blocks.clear();
  }
  // A Modbus device on the logger's RS port answering every request with a
  // float register pair.
  void AttachModbusDevice() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The request is ignored and the same frame goes back each time: address, function, byte count
    // 4, four data bytes, then the checksum.
    logger_.rs_device = [](const std::vector<uint8_t>&) {
      std::vector<uint8_t> answer{1, 3, 4, 0x00, 0x00, 0x48, 0x41};
      const uint16_t crc = sim::AkronSimCrc(answer.data(), answer.size());
      // Modbus RTU sends the checksum low byte first. It is computed over the seven bytes before
      // it, so both bytes must be appended after the call, which makes nine in all.
      answer.push_back(static_cast<uint8_t>(crc));
      answer.push_back(static_cast<uint8_t>(crc >> 8));
      return answer;
    };
  }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    return logger_.Take(std::vector<uint8_t>(bytes, bytes + count));
  }

  std::mutex mutex_;
  sim::KvfLogger logger_;
  // Declared last on purpose: the callback uses mutex_ and logger_ through this, so they must be
  // constructed before the line and destroyed after it.
  EchoLine line_{B115200, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

// Makes one pin-state exchange. The answer buffer is allocated anew at its full length for each
// poll, so that allocation is part of the measured cost. On false the caller reports the text in
// error.
bool KvfBenchPoll(logger::KvfLink& link, std::string& error) {
  std::vector<uint8_t> answer(logger::kKvfStateAnswerLength);
  return link.Exchange(logger::KvfBareRequest('S'), answer, error);
}

void BM_KvfStatePoll(benchmark::State& state) {
  KvfBenchLine line;
  TRawRS232Connection connection;
  // The line must be constructed before this, as its constructor enters the port number that
  // AdapterOpen is given. The test of ok() comes first, so no open is tried without a
  // pseudo-terminal.
  if (!line.ok() || !connection.AdapterOpen(kKvfBenchCom, 11, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  logger::KvfLink link(&connection, nullptr);
  std::string error;
  double cpu = 0, wall = 0;
  size_t exchanges = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!KvfBenchPoll(link, error)) {
      // Leaving here also skips the counters below, which would divide by zero if the very first
      // exchange failed.
      state.SkipWithError(error.c_str());
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    ++exchanges;
    line.Forget();
  }
  // Seconds summed over all exchanges become milliseconds for one: 1.0 s of wall time over 200
  // exchanges gives 5 ms.
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(exchanges);
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(exchanges);
}
ORMIX_BENCHMARK(BM_KvfStatePoll)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_KvfMemoryOverTenThousandPolls(benchmark::State& state) {
  KvfBenchLine line;
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kKvfBenchCom, 11, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  logger::KvfLink link(&connection, nullptr);
  std::string error;
  // The helper takes the poll's result as text, so the bool is turned into an empty string for
  // success and the error text otherwise. The second lambda empties the simulator's records.
  MemoryOverTenThousandPolls(
      state, [&] { return KvfBenchPoll(link, error) ? std::string() : error; }, [&] { line.Forget(); });
}
// One iteration is enough, since the ten thousand polls are counted inside the helper.
ORMIX_BENCHMARK(BM_KvfMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KvfLoadLargestSettingsFile(benchmark::State& state) {
  logger::KVF_CONFIG full{};
  full.SetPrefix(std::string(15, 'P'));
  full.SetSrvName(std::string(63, 's'));
  full.SetLogin(std::string(39, 'l'));
  full.SetPassword(std::string(19, 'p'));
  full.SetDevicePassword(std::string(31, 'd'));
  for (uint8_t& b : full.DeviceData) b = 0xAB;
  for (size_t n = 0; n < logger::kKvfChannelCount; ++n) {
    // The remainder keeps every name at eight characters: channel 12 becomes "channel2", so names
    // repeat from the eleventh channel on.
    full.Channels[n].SetName("channel" + std::to_string(n % 10));
    full.Channels[n].SetComments(std::string(31, 'c'));
    full.Channels[n].SetUnit(std::string(7, 'u'));
    full.Channels[n].SetFormat(std::string(15, 'f'));
    full.Channels[n].Mul = 0.125;
  }
  // The file's bytes are made once, outside the loop, so only loading is timed.
  const std::string bytes = full.SettingsFileBytes();
  for (auto _ : state) {
    // A fresh zeroed record for each pass, so no pass finds values left by the one before. The
    // zeroing is therefore part of the time.
    logger::KVF_CONFIG loaded{};
    loaded.LoadSettingsBytes(bytes);
    // Using a value of the last channel keeps the compiler from dropping the load as unused.
    benchmark::DoNotOptimize(loaded.Channels[15].Mul);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
ORMIX_BENCHMARK(BM_KvfLoadLargestSettingsFile)->Unit(benchmark::kMillisecond);

// Differs from the logger's number, so both entries can stand in the port map side by side.
constexpr int kAkronBenchCom = 78;

// The meter's counterpart of KvfBenchLine, with the same locking and the same need to exist before
// the port is opened.
class AkronBenchLine {
 public:
  AkronBenchLine() {
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kAkronBenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.heard.clear();
  }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.Take(std::vector<uint8_t>(bytes, bytes + count));
  }

  std::mutex mutex_;
  sim::AkronMeter meter_;
  // Last member for the same reason as in KvfBenchLine: its callback uses the two members above.
  EchoLine line_{B115200, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

// One poll of the meter window's four functions, each checked and made
// into its rows' texts.
bool AkronBenchPoll(TRawRS232Connection& connection, size_t* texts) {
  devkit::ByteExchange exchange(&connection, &logger::kAkronProtocol);
  devkit::ExchangeOptions options;
  options.drain_asks = 0;
  options.settle_ms = 0;
  options.timeout_ms = 1000;
  for (uint8_t function : {logger::kAkronIdentity, logger::kAkronCurrent, logger::kAkronLimits,
                           logger::kAkronRegisters}) {
    // The register read has its own request builder, while the other three functions share one
    // that takes the function code. Address 5 must match the one given to the check below.
    const std::vector<uint8_t> request = function == logger::kAkronRegisters ? logger::AkronRegisterRequest(5)
                                                                             : logger::AkronRequest(5, function);
    std::vector<uint8_t> answer(logger::AkronAnswerLength(function));
    // Anything but the full answer length ends the poll. Rows of the functions already done stay
    // counted in texts.
    if (exchange.Transact(request, answer, answer.size(), options) != static_cast<int32_t>(answer.size())) return false;
    // The check returns a text, and an empty one means the answer is accepted.
    if (!logger::AkronWindowCheck(answer, 5, function).empty()) return false;
    // The last branch takes whatever the first three do not, so a function added to the loop needs
    // its own branch here or it would be read as registers.
    const logger::AkronRowTexts rows = function == logger::kAkronIdentity  ? logger::AkronIdentityRows(answer)
                                       : function == logger::kAkronCurrent ? logger::AkronCurrentRows(answer)
                                       : function == logger::kAkronLimits  ? logger::AkronLimitsRows(answer)
                                                                           : logger::AkronRegisterRows(answer);
    *texts += rows.size();
  }
  return true;
}

void BM_AkronPoll(benchmark::State& state) {
  AkronBenchLine line;
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kAkronBenchCom, 11, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  double cpu = 0, wall = 0;
  size_t polls = 0, texts = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!AkronBenchPoll(connection, &texts)) {
      state.SkipWithError("AKRON poll failed");
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    ++polls;
    line.Forget();
  }
  // Each poll makes four exchanges, so 200 polls are averaged over 800. The factor must follow the
  // number of functions in AkronBenchPoll.
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(4 * polls);
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(4 * polls);
  // The row count runs on over all polls, hence the division.
  state.counters["rows_per_poll"] = static_cast<double>(texts) / static_cast<double>(polls);
}
ORMIX_BENCHMARK(BM_AkronPoll)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_AkronMemoryOverTenThousandPolls(benchmark::State& state) {
  AkronBenchLine line;
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kAkronBenchCom, 11, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  size_t texts = 0;
  MemoryOverTenThousandPolls(
      state, [&] { return AkronBenchPoll(connection, &texts) ? std::string() : std::string("AKRON poll failed"); },
      [&] { line.Forget(); });
}
ORMIX_BENCHMARK(BM_AkronMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

// The trial Modbus read through the logger: P with the request, Q for the
// answer of the device behind the logger, the decoding.
void BM_KvfModbusTrialRead(benchmark::State& state) {
  KvfBenchLine line;
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kKvfBenchCom, 11, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  // Must come before the first read, so that the simulated logger has a device to fetch an answer
  // from.
  line.AttachModbusDevice();
  logger::KvfLink link(&connection, nullptr);
  logger::KVF_CHANNEL channel{};
  // The three parts do not overlap: 2 + 4 + 32 gives 38.
  channel.RegSetup = 2 | (1 << 2) | (2 << 4);
  channel.ChanSetup = 5;
  channel.SetName("bench");
  std::string error;
  double cpu = 0, wall = 0;
  size_t reads = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    // Building the request lies inside the clocks, as does the decoding, so both count as the
    // program's own time. Both are given the same channel record.
    const logger::KvfModbusTrial trial = logger::KvfModbusTrialRequest(1, channel);
    std::vector<uint8_t> data;
    // The answer is asked for only after the request was sent; if sending fails, the read is not
    // tried.
    if (!link.SendRsData(trial.request, error) || !link.ReadRsAnswer(data, 256, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(logger::KvfModbusTrialDecode(data, 1, channel));
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    ++reads;
    line.Forget();
  }
  // A read is two exchanges, the sending and the fetching, so 200 reads are averaged over 400.
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(2 * reads);
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(2 * reads);
}
ORMIX_BENCHMARK(BM_KvfModbusTrialRead)->Unit(benchmark::kMillisecond)->Iterations(200);

// The largest firmware image's 464 blocks: the program's own time per
// block beside the line's.
void BM_KvfFirmwareBlocks(benchmark::State& state) {
  KvfBenchLine line;
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kKvfBenchCom, 11, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  logger::KvfLink link(&connection, nullptr);
  // The sixteen head bytes are written by hand and the image is appended after them. The block
  // loop goes by the length read from this file, not by kKvfFirmwareMax, so the two have to agree.
  std::vector<uint8_t> file{'K', 'V', 'F', '_', 'F', 'I', 'L', 'E', 0x00, 0xE8, 0, 0, 1, 2, 3, 4};
  // The cast keeps the low byte: i = 20 gives 260, stored as 4. As 13 is odd, all 256 byte values
  // occur before the pattern repeats.
  for (uint32_t i = 0; i < logger::kKvfFirmwareMax; ++i) file.push_back(static_cast<uint8_t>(i * 13));
  const logger::KvfFirmware head = logger::KvfReadFirmwareHead(file);
  std::string error;
  double cpu = 0, wall = 0;
  size_t blocks = 0;
  for (auto _ : state) {
    // Offsets advance by whole blocks while they are below the length, so a shorter last block
    // would still be requested.
    for (uint32_t offset = 0; offset < head.length; offset += logger::kKvfFirmwareBlock) {
      const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
      const auto request = logger::KvfFirmwareBlockRequest(file, head.length, offset);
      uint8_t answer[logger::kKvfAckLength] = {};
      // The request is optional and is tested before it is dereferenced.
      if (!request || !link.Exchange(*request, answer, error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      cpu += ThreadCpuSeconds() - c0;
      wall += WallSeconds() - w0;
      ++blocks;
    }
    // Called once per image, so the simulator holds the records of a whole pass until then.
    line.Forget();
  }
  state.counters["wall_ms_per_block"] = wall * 1e3 / static_cast<double>(blocks);
  state.counters["own_cpu_ms_per_block"] = cpu * 1e3 / static_cast<double>(blocks);
}
// A single pass already averages over all the blocks of the image.
ORMIX_BENCHMARK(BM_KvfFirmwareBlocks)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be in the global one.
BENCHMARK_MAIN();
