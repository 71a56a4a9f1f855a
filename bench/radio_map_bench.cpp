// The radio map's largest file: 255 TDV-E (every number a TDV-E can have),
// 245 retransmitters with tables of 32 entries and 1500 radio blocks with
// eight receivers and four channels each (2000 tiles); and a quarter of it. Measures reading the file,
// writing it, and loading it into the map window (tiles, labels, hints and
// links), with the resident-set growth over the repeated loads
// (rss_growth_kb): a load replaces the tiles, it does not add to them.
// And the polling server's statistics reader against the page size: a
// loopback server sends a page of 1 to 256 MB; the reader fetches it into
// "Dout.xml" and builds the page; its peak memory (peak_rss_growth_mb) and
// the file left on disk (file_mb) stay flat past the page bound.
//
// links: ormix_radionet_map_ui ormix_radionet_map ormix_foundation_ui

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_flags.h"
#include "foundation/program_globals.h"

#include "qt_bench_main.h"
#include "radionet/map/map_files.h"
#include "radionet/map/map_setup.h"
#include "radionet/map/ui/map_window.h"
#include "radionet/map/fk_stat_page.h"
#include "radionet/map/fk_stat_thread.h"
#include "resident_set.h"
#include "temp_folder.h"

namespace {

// `quarter`: a quarter of each kind (500 tiles).
std::vector<radionet::RadioBlockRecord> MapBenchRecords(bool quarter) {
  const int tdve = quarter ? 64 : 255;
  const int rtr = quarter ? 61 : 245;
  const int blocks = quarter ? 375 : 1500;
  std::vector<radionet::RadioBlockRecord> records;
  const QDateTime when(QDate(2026, 12, 1), QTime(10, 20, 30));
  for (int n = 1; n <= tdve; ++n) {
    radionet::RadioBlockRecord r;
    r.DeviceType = radionet::kKindTdve;
    r.MasterIndex = static_cast<uint8_t>(n);
    r.Adr = static_cast<uint8_t>(n);
    r.Vcc = 12.1f;
    r.PacketCnt = 100000 + n;
    r.MasterState = "Ok";
    records.push_back(std::move(r));
  }
  for (int n = 1; n <= rtr; ++n) {
    radionet::RadioBlockRecord r;
    r.DeviceType = radionet::kKindRetransmitter;
    r.BlockId = BLOCK_ID{static_cast<uint16_t>(n), 11};
    r.Zona = static_cast<uint8_t>(n % 16);
    r.RtrStatus = "Активен";
    r.RtrLevelText = "-60.5/-65.0/-70.5/-66.0";
    r.RtrLastTime = when;
    for (int e = 0; e < 32; ++e)
      r.RtrTable.Add({BLOCK_ID{static_cast<uint16_t>(1000 + e), 21}, static_cast<uint8_t>(e % 8), -60.0f - e});
    records.push_back(std::move(r));
  }
  for (int n = 1; n <= blocks; ++n) {
    radionet::RadioBlockRecord r;
    r.DeviceType = static_cast<uint8_t>(1 + n % 4);
    r.BlockId = BLOCK_ID{static_cast<uint16_t>(1000 + n), 21};
    r.Snr = 12.5f;
    for (int e = 0; e < 8; ++e) {
      FK_RECEIVER rec;
      if (e % 2)
        rec.MasterIndex = static_cast<uint8_t>(1 + (n + e) % 255);
      else
        rec.Retransmitter = BLOCK_ID{static_cast<uint16_t>(1 + (n + e) % 245), 11};
      rec.LevelText = "-61.5/-70.0/-80.5/-72.0";
      rec.Packets = 1234;
      rec.LastTime = when;
      r.Receivers.Add(rec);
    }
    for (int c = 0; c < 4; ++c) {
      CS_INFO ch;
      ch.Name = "K" + std::to_string(c + 1);
      ch.Type = "Счетчик";
      ch.Value = "123456.7";
      ch.Remark = "кв. " + std::to_string(n);
      ch.Active = 1;
      r.Channels.Add(ch);
    }
    records.push_back(std::move(r));
  }
  return records;
}

std::string MapBenchFile(bool quarter) {
  {
    const std::vector<radionet::RadioBlockRecord> records = MapBenchRecords(quarter);
    std::vector<radionet::MapTileRef> refs;
    int i = 0;
    for (const auto& r : records) {
      refs.push_back({&r, 54 * (i % 15) + 4, 47 * (i / 15) + 4});
      ++i;
    }
    return radionet::MapFileBytes(MAPSETUP{"", 0, 1, 0, 0, 0}, refs);
  }
}

const std::string& MapBenchBytes() {
  static const std::string bytes = MapBenchFile(false);
  return bytes;
}

void BM_MapFileRead(benchmark::State& state) {
  const std::string& bytes = MapBenchBytes();
  size_t tiles = 0;
  for (auto _ : state) {
    const radionet::MapFileContent content = radionet::ParseMapFile(bytes);
    tiles = content.tiles.size();
    benchmark::DoNotOptimize(tiles);
  }
  state.counters["tiles"] = static_cast<double>(tiles);
  state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024;
}
ORMIX_BENCHMARK(BM_MapFileRead)->Unit(benchmark::kMillisecond);

void BM_MapFileWrite(benchmark::State& state) {
  const radionet::MapFileContent content = radionet::ParseMapFile(MapBenchBytes());
  std::vector<radionet::MapTileRef> refs;
  for (const auto& t : content.tiles) refs.push_back({&t.record, t.left, t.top});
  for (auto _ : state) benchmark::DoNotOptimize(radionet::MapFileBytes(content.setup, refs).size());
}
ORMIX_BENCHMARK(BM_MapFileWrite)->Unit(benchmark::kMillisecond);

// The window's load of the file from disk: 2000 tiles (argument 0 = 0) or
// 500 (1), all links shown (argument 1 = 1) or none.
void BM_MapWindowLoad(benchmark::State& state) {
  const std::string file = MapBenchFile(state.range(0) != 0);
  const std::string path = QDir::tempPath().toStdString() + "/radio_map_bench.rmap";
  if (!radionet::WriteMapFile(path, MAPSETUP{}, {})) {
    state.SkipWithError("cannot write the map file");
    return;
  }
  {
    const radionet::MapFileContent content = radionet::ParseMapFile(file);
    std::vector<radionet::MapTileRef> refs;
    for (const auto& t : content.tiles) refs.push_back({&t.record, t.left, t.top});
    radionet::WriteMapFile(path, MAPSETUP{"", 0, state.range(1) ? uint8_t{1} : uint8_t{0}, 0, 0, 0}, refs);
  }
  TFormMap form(nullptr);
  FormMap = &form;
  form.MapFileName = path;
  form.LoadMap();
  QCoreApplication::sendPostedEvents();
  const long before = ResidentKb();
  // A load and the window's own events it leaves (polish, layout), which
  // the event loop runs before the operator sees the map.
  for (auto _ : state) {
    form.LoadMap();
    QCoreApplication::sendPostedEvents();
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  state.counters["tiles"] = static_cast<double>(form.TileList.size());
  form.Modified = false;
  FormMap = nullptr;
  QFile::remove(QString::fromStdString(path));
}
ORMIX_BENCHMARK(BM_MapWindowLoad)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The process's peak resident set (kB) since the last ResetPeakKb.
long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}
void ResetPeakKb() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One loopback connection answered with a page of `size` bytes that ends
// as a page ends; sending stops when the reader goes.
class PageServer {
 public:
  explicit PageServer(size_t size) : size_(size) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(listener_, 1) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port_ = ntohs(a.sin_port);
      thread_ = std::thread([this] { Run(); });
    }
  }
  ~PageServer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  void Run() {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    char request[64];
    (void)::recv(fd, request, sizeof request, 0);
    const std::string head = "<?xml version=\"1.0\"?>\n<dout dnr=\"0\"><devices>";
    const std::string tail = "</devices></dout>\n";
    std::string block;
    for (int n = 0; block.size() < 8192; ++n)
      block += "<d" + std::to_string(n) + " type=\"GPNR\" addr=\"" + std::to_string(n % 250) + "\"><sdevices/></d" +
               std::to_string(n) + ">\n";
    size_t sent = 0;
    bool ok = Send(fd, head, sent);
    // Paced as a server's pages come, so that the reader takes each block
    // whole (it drops a block of 32 kB or more).
    while (ok && sent + block.size() + tail.size() <= size_) {
      ok = Send(fd, block, sent);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (ok) ok = Send(fd, std::string(size_ - tail.size() - sent, ' '), sent) && Send(fd, tail, sent);
    ::close(fd);
  }
  static bool Send(int fd, const std::string& bytes, size_t& sent) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    sent += done;
    return true;
  }
  size_t size_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// The statistics reader against a page of range(0) MB: the fetch into the
// page file and the page built as the window's worker builds it.
void BM_StatisticsReaderMemory(benchmark::State& state) {
  bench::TempFolder folder("ormix-map-bench");
  const std::string saved = DataFolder;
  DataFolder = folder.slash();
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  long peak_growth = 0;
  size_t file = 0;
  bool refused = false;
  for (auto _ : state) {
    PageServer server(size);
    radionet::TFendaKopStatThread::Options options;
    options.port_override = server.port();
    const long before = ResidentKb();
    ResetPeakKb();
    {
      radionet::TFendaKopStatThread thread(radionet::MakeFendaKopDescription("bench", "127.0.0.1", 0, 0), options);
      thread.Start();
      while (thread.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      refused = thread.refused();
      if (thread.state() == radionet::kFkReceived) {
        radionet::DoutRecordMap map;
        radionet::MapTables tables;
        radionet::ApplyDoutPage(*radionet::ReadDoutPage(radionet::FendaKopPagePath()), map, tables);
      }
    }
    peak_growth = PeakKb() - before;
    struct stat st {};
    file = ::stat(radionet::FendaKopPagePath().c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  }
  DataFolder = saved;
  state.counters["page_mb"] = static_cast<double>(state.range(0));
  state.counters["peak_rss_growth_mb"] = static_cast<double>(peak_growth) / 1024;
  state.counters["file_mb"] = static_cast<double>(file) / (1 << 20);
  state.counters["refused"] = refused ? 1 : 0;
}
ORMIX_BENCHMARK(BM_StatisticsReaderMemory)->Arg(1)->Arg(4)->Arg(15)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
