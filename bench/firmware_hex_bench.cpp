// Loading a 512 KiB Intel HEX firmware image: LoadHexImage next to srec_cat
// converting the same file to binary (the srecord package's tool, started
// as a process and waited for, as a person would run it). Both run
// interleaved in one process; the last line gives the ratio of the medians.
//
//   ./firmware_hex_bench [--benchmark_repetitions=9]

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "controllers/firmware_files.h"
#include "paired_main.h"

extern char** environ;

namespace {

constexpr uint32_t kImageSize = 512 * 1024;

// The generated file: 16-byte data records, an extended address record
// before each 64 KiB, CR LF line ends.
const std::string& HexFile() {
  static const std::string path = [] {
    const std::string p = "/tmp/ormix_firmware_bench_" + std::to_string(::getpid()) + ".hex";
    FILE* f = std::fopen(p.c_str(), "wb");
    uint32_t x = 12345;
    for (uint32_t at = 0; at < kImageSize; at += 16) {
      if (at % 0x10000 == 0) {
        const uint8_t high = static_cast<uint8_t>(at >> 16);
        std::fprintf(f, ":02000004%04X%02X\r\n", high, static_cast<uint8_t>(-(2 + 4 + high)));
      }
      uint8_t sum = static_cast<uint8_t>(16 + (at >> 8 & 0xFF) + (at & 0xFF));
      std::fprintf(f, ":10%04X00", at & 0xFFFF);
      for (int i = 0; i < 16; ++i) {
        x = x * 1103515245 + 12345;
        const uint8_t b = static_cast<uint8_t>(x >> 16);
        sum = static_cast<uint8_t>(sum + b);
        std::fprintf(f, "%02X", b);
      }
      std::fprintf(f, "%02X\r\n", static_cast<uint8_t>(-sum));
    }
    std::fprintf(f, ":00000001FF\r\n");
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_LoadHexImage512K(benchmark::State& state) {
  std::vector<uint8_t> image(kImageSize);
  uint8_t config[kHexConfigSize];
  for (auto _ : state) {
    const int32_t length = LoadHexImage(image.data(), config, HexFile(), kImageSize);
    if (length != static_cast<int32_t>(kImageSize)) {
      state.SkipWithError("the image did not load");
      break;
    }
    benchmark::DoNotOptimize(image.data());
  }
}

void BM_SrecCat512K(benchmark::State& state) {
  const std::string out = HexFile() + ".bin";
  std::vector<std::string> args{"srec_cat", HexFile(), "-intel", "-o", out, "-binary"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "srec_cat", nullptr, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("srec_cat did not run (Debian package srecord)");
      break;
    }
  }
  ::unlink(out.c_str());
}

}  // namespace

ORMIX_BENCHMARK(BM_LoadHexImage512K)->UseRealTime()->MinTime(0.5);
ORMIX_BENCHMARK(BM_SrecCat512K)->UseRealTime()->MinTime(0.5);

int main(int argc, char** argv) {
  const int result = paired::RunPaired(argc, argv, {{"BM_LoadHexImage512K", "BM_SrecCat512K"}});
  ::unlink(HexFile().c_str());
  return result;
}
