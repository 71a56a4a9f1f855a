// The house recorder editor's file work on a large DEVICE.INI: 256 blocks
// (every line address) of 64 channel lines and a few parameter lines each,
// with a DEVICE.TXT of 100 block types, each block's title looked up anew as
// the editor does at every load:
//   BM_EditorLoad       the grid rows of the whole file (target under 50 ms);
//   BM_ChannelList      every channel of the file for the monitoring server;
//   BM_ChannelRewrite   one block's 64 channel lines replaced in the file.
//
//   ./recorder_bench --benchmark_repetitions=3
//
// links: ormix_recorder

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "fixture_file.h"
#include "recorder/block_rewrite.h"
#include "recorder/channel_lines.h"
#include "recorder/editor_rows.h"

namespace {

struct Files {
  std::string folder;
  std::string device_ini;
  std::string device_txt;
  std::string bytes;

  Files() {
    char pattern[] = "/tmp/recorder_bench_XXXXXX";
    folder = bench::MakeTempFolder(pattern);
    device_ini = folder + "/Device.ini";
    device_txt = folder + "/device.txt";
    std::string txt;
    for (int t = 0; t < 100; ++t) {
      txt += "[TYPE" + std::to_string(t) + "]\r\nBLOCK=Block type " + std::to_string(t) + "\r\nCOLOR=0x00FF00\r\n";
      txt += "SHEETS=Main\r\n<SPEED>\r\nTYPE=INT\r\nDEFAULT=9600\r\n";
    }
    txt += "[FNV]\r\nBLOCK=Sensor block\r\n";
    bench::WriteFixtureFile(device_txt, txt);
    bytes = ";header\r\n<INCLUDE defines.inc>\r\n";
    for (int b = 0; b < 256; ++b) {
      bytes += "#FNV:" + std::to_string(b) + " ; block " + std::to_string(b) + "\r\nSPEED=9600\r\nMODE=1\r\n";
      for (int c = 1; c <= 64; ++c) {
        bytes += ">        3.1." + std::to_string(b + 1) + "." + std::to_string(c) +
                 ":            dtKD,             kd0  ;channel\r\n";
      }
    }
    bench::WriteFixtureFile(device_ini, bytes);
  }
  ~Files() {
    std::remove(device_ini.c_str());
    std::remove(device_txt.c_str());
    rmdir(folder.c_str());
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

void BM_EditorLoad(benchmark::State& state) {
  Files& files = TheFiles();
  for (auto _ : state) {
    const recorder::EditorLoad load = recorder::ReadEditorRows(files.device_ini, {"SPEED"}, 5, files.device_txt);
    if (load.rows.size() != 256) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(load);
  }
}
ORMIX_BENCHMARK(BM_EditorLoad)->Unit(benchmark::kMillisecond);

void BM_ChannelList(benchmark::State& state) {
  Files& files = TheFiles();
  for (auto _ : state) {
    recorder::GK_CHAN_List list(files.device_ini);
    if (list.Count() != 256 * 64) state.SkipWithError("wrong channel count");
  }
}
ORMIX_BENCHMARK(BM_ChannelList)->Unit(benchmark::kMillisecond);

void BM_ChannelRewrite(benchmark::State& state) {
  Files& files = TheFiles();
  recorder::BlockRow row;
  row.ordinal = 128;
  row.hidden_address = 127;
  row.name = "FNV";
  row.address_text = "127";
  row.section = "RUF";
  std::vector<std::string> channels;
  for (int c = 1; c <= 64; ++c) channels.push_back(">4.1.1." + std::to_string(c) + ":dtKD,kd1  ;x");
  for (auto _ : state) {
    const recorder::BlockRewrite rewrite = recorder::RewriteBlock(files.bytes, row, &channels, std::string("RUF"));
    if (!rewrite.found) state.SkipWithError("block not found");
    benchmark::DoNotOptimize(rewrite);
  }
}
ORMIX_BENCHMARK(BM_ChannelRewrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
