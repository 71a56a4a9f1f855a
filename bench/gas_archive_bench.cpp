// The gas-meter archive tools of the radio workbench, measured on their
// largest inputs:
//  - the LOBUS daily archive: 93 'H' answers (records 0..92) taken one by
//    one as the counter frame hands them over, then the archive JSON built
//    (one line for the upload, pretty for the file): time per answer and
//    per whole archive (target: the whole under 50 ms);
//  - the LOBUS monthly archive: 13 months of two register replies each;
//  - the archive upload of the largest daily archive against the simulated
//    fume vault server on loopback: wall time per exchange and the
//    process's CPU time per exchange (the simulator's small share included:
//    an upper bound of the program's own time; target under 1 ms);
//  - the flow measurement's own time per impulse packet;
//  - the resident set after 100 and after 10,000 archive answers and after
//    100 and 10,000 uploads (flat memory).
//
// links: ormix_gasverify

#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "gasverify/archive_upload.h"
#include "gasverify/flow_measure.h"
#include "gasverify/lobus_archive.h"
#include "resident_set.h"
#include "sim/fume_vault_server_sim.h"

namespace {

constexpr uint32_t kMeter = 345 + 12 * 65536;

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The 'H' answer of daily record `record` (a day of March 2024).
std::vector<uint8_t> DailyAnswer(uint8_t record) {
  std::vector<uint8_t> p(40, 0);
  p[0] = 40;
  p[1] = 'H';
  p[2] = 345 & 0xFF;
  p[3] = 345 >> 8;
  p[4] = 12;
  p[6] = record;
  p[10] = 1;
  p[11] = 24;
  p[12] = 3;
  p[13] = static_cast<uint8_t>(1 + record % 28);
  p[14] = 10;
  const uint32_t pascal = 95000 + record * 100u;
  p[15] = pascal & 0xFF;
  p[16] = (pascal >> 8) & 0xFF;
  p[17] = (pascal >> 16) & 0xFF;
  p[18] = 215;
  p[22] = 4567 & 0xFF;
  p[23] = 4567 >> 8;
  p[24] = static_cast<uint8_t>(record);
  p[25] = 1;
  return p;
}

std::vector<uint8_t> MonthReply(uint16_t first, uint8_t count) {
  std::vector<uint8_t> p(14, 0);
  p[2] = 345 & 0xFF;
  p[3] = 345 >> 8;
  p[4] = 12;
  p[10] = 0x04;
  p[11] = first & 0xFF;
  p[12] = first >> 8;
  p[13] = count;
  const std::vector<uint16_t> words = count == 9 ? std::vector<uint16_t>{2024, 2, 1, 0, 0, 0x1234, 0x0567, 77, 0}
                                                 : std::vector<uint16_t>{3600, 0, 0, 0, 7200, 0};
  for (uint16_t w : words) {
    p.push_back(w & 0xFF);
    p.push_back(w >> 8);
  }
  p[0] = static_cast<uint8_t>(p.size());
  return p;
}

const std::vector<std::vector<uint8_t>>& DailyAnswers() {
  static const std::vector<std::vector<uint8_t>> answers = [] {
    std::vector<std::vector<uint8_t>> a;
    for (int r = 0; r <= 92; ++r) a.push_back(DailyAnswer(static_cast<uint8_t>(r)));
    return a;
  }();
  return answers;
}

// One whole daily read, as the counter frame drives it; the records taken.
int ReadDailyArchive(gasverify::LobusArchive& archive) {
  int next = archive.NextRecord();
  int taken = 0;
  while (next >= 0) {
    const std::optional<int> after = archive.TakeDailyAnswer(DailyAnswers()[static_cast<size_t>(next)]);
    if (!after) break;
    ++taken;
    next = *after;
  }
  return taken;
}

std::string LargestDailyJson() {
  gasverify::LobusArchive archive(gasverify::LobusView::Daily, kMeter);
  ReadDailyArchive(archive);
  return archive.BuildArchiveJson(false);
}

void BM_LobusDailyArchiveReadAndJson(benchmark::State& state) {
  size_t answers = 0, bytes = 0;
  double wall = 0;
  for (auto _ : state) {
    const double w0 = WallSeconds();
    gasverify::LobusArchive archive(gasverify::LobusView::Daily, kMeter);
    answers += static_cast<size_t>(ReadDailyArchive(archive));
    const std::string line = archive.BuildArchiveJson(false);
    const std::string pretty = archive.BuildArchiveJson(true);
    bytes += line.size() + pretty.size();
    benchmark::DoNotOptimize(bytes);
    wall += WallSeconds() - w0;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ms_per_archive"] = wall * 1e3 / n;
  state.counters["us_per_answer"] = wall * 1e6 / static_cast<double>(answers);
  state.counters["records"] = static_cast<double>(answers) / n;
  state.counters["json_bytes"] = static_cast<double>(bytes) / n;
}
ORMIX_BENCHMARK(BM_LobusDailyArchiveReadAndJson)->Unit(benchmark::kMicrosecond);

void BM_LobusDailyJsonOnly(benchmark::State& state) {
  gasverify::LobusArchive archive(gasverify::LobusView::Daily, kMeter);
  ReadDailyArchive(archive);
  for (auto _ : state) benchmark::DoNotOptimize(archive.BuildArchiveJson(true));
}
ORMIX_BENCHMARK(BM_LobusDailyJsonOnly)->Unit(benchmark::kMicrosecond);

void BM_LobusMonthlyArchiveReadAndJson(benchmark::State& state) {
  size_t replies = 0;
  double wall = 0;
  for (auto _ : state) {
    const double w0 = WallSeconds();
    gasverify::LobusArchive archive(gasverify::LobusView::Monthly, kMeter);
    gasverify::LobusArchive::RegisterRequest r = gasverify::LobusArchive::kFirstMonthRequest;
    for (;;) {
      ++replies;
      const auto next = archive.TakeMonthlyReply(MonthReply(r.first, r.count));
      if (!next) break;
      r = *next;
    }
    benchmark::DoNotOptimize(archive.BuildArchiveJson(false));
    wall += WallSeconds() - w0;
  }
  state.counters["ms_per_archive"] = wall * 1e3 / static_cast<double>(state.iterations());
  state.counters["us_per_reply"] = wall * 1e6 / static_cast<double>(replies);
}
ORMIX_BENCHMARK(BM_LobusMonthlyArchiveReadAndJson)->Unit(benchmark::kMicrosecond);

gasverify::UploadSettings UploadTo(uint16_t port) {
  gasverify::UploadSettings s;
  s.address = "127.0.0.1";
  s.port = port;
  s.interface_text = "127.0.0.1";
  s.client_id = "1";
  s.key = sim::FumeVaultServerSim::kDefaultKey;
  s.timeout_ms = 5000;
  return s;
}

void BM_ArchiveUploadExchange(benchmark::State& state) {
  sim::FumeVaultServerSim server;
  if (!server.ok()) {
    state.SkipWithError("no server");
    return;
  }
  const std::string data = LargestDailyJson();
  const gasverify::UploadSettings settings = UploadTo(server.Port());
  std::atomic<bool> stop{false};
  double cpu = 0, wall = 0;
  size_t sent = 0;
  for (auto _ : state) {
    const double c0 = ProcessCpuSeconds(), w0 = WallSeconds();
    sent += gasverify::RunArchiveUpload(data, settings, stop, [](const std::string&) {});
    cpu += ProcessCpuSeconds() - c0;
    wall += WallSeconds() - w0;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / n;
  state.counters["process_cpu_ms_per_exchange"] = cpu * 1e3 / n;
  state.counters["sent_share"] = static_cast<double>(sent) / n;
  state.counters["data_bytes"] = static_cast<double>(data.size());
}
ORMIX_BENCHMARK(BM_ArchiveUploadExchange)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_FlowMeasurePacket(benchmark::State& state) {
  gasverify::FlowMeasure measure(kMeter);
  measure.Start();
  measure.SetReference("4000");
  std::vector<uint8_t> p(26, 0);
  p[0] = 26;
  p[1] = 'g';
  p[2] = 345 & 0xFF;
  p[3] = 345 >> 8;
  p[4] = 12;
  uint32_t litres = 1000;
  uint16_t stamp = 0;
  for (auto _ : state) {
    litres += 1;
    stamp = static_cast<uint16_t>(stamp + 58);
    for (int i = 0; i < 4; ++i) p[10 + i] = static_cast<uint8_t>(litres >> (8 * i));
    p[16] = stamp & 0xFF;
    p[17] = stamp >> 8;
    benchmark::DoNotOptimize(measure.AddPacket(p, 45000.5));
  }
}
ORMIX_BENCHMARK(BM_FlowMeasurePacket);

void BM_ArchiveMemoryOverTenThousandPolls(benchmark::State& state) {
  sim::FumeVaultServerSim server;
  const std::string data = LargestDailyJson();
  const gasverify::UploadSettings settings = UploadTo(server.Port());
  std::atomic<bool> stop{false};
  long answers_before = 0, answers_after = 0, uploads_before = 0, uploads_after = 0;
  size_t sent = 0;
  for (auto _ : state) {
    // 10,000 archive answers: whole daily reads one after another.
    int answers = 0;
    while (answers < 10000) {
      gasverify::LobusArchive archive(gasverify::LobusView::Daily, kMeter);
      answers += ReadDailyArchive(archive);
      benchmark::DoNotOptimize(archive.BuildArchiveJson(false));
      if (answers_before == 0 && answers >= 100) answers_before = ResidentKb();
    }
    answers_after = ResidentKb();
    for (int i = 0; i < 10000; ++i) {
      if (i == 100) uploads_before = ResidentKb();
      sent += gasverify::RunArchiveUpload(data, settings, stop, [](const std::string&) {});
    }
    uploads_after = ResidentKb();
  }
  state.counters["rss_kb_after_100_answers"] = static_cast<double>(answers_before);
  state.counters["rss_kb_after_10000_answers"] = static_cast<double>(answers_after);
  state.counters["rss_kb_after_100_uploads"] = static_cast<double>(uploads_before);
  state.counters["rss_kb_after_10000_uploads"] = static_cast<double>(uploads_after);
  state.counters["uploads_sent"] = static_cast<double>(sent);
}
ORMIX_BENCHMARK(BM_ArchiveMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
