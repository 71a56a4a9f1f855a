// Standalone FNV-M controller with an intercom unit behind it, on the talk
// byte stream, on a pseudo-terminal: prints the terminal's path (map it as
// a COM port in [PORTS] of "ormix.ini", site kind "ФНВ-М") and serves until
// Ctrl+C. While the talk listens, the unit sends a 1 kHz tone of amplitude
// 10000 (the talk window's 1 kHz measure shows about 205).
//
//   fnvm_stream_sim [--fault WORD[:COUNT]]
//
// WORD: silent, wrong-address, short, garbled.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sim/fnvm_stream_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

namespace {

// G.711 mu-law of a 16-bit sample (the unit's own compressor).
uint8_t Mulaw(int x) {
  const bool negative = x < 0;
  int m = (negative ? -x : x) + 132;
  if (m > 32767) m = 32767;
  int segment = 0;
  while (segment < 7 && m > (255 << segment)) ++segment;
  const uint8_t code = static_cast<uint8_t>((segment << 4) | ((m >> (segment + 3)) & 0x0F));
  return static_cast<uint8_t>(code ^ (negative ? 0x7F : 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  using Fault = sim::FnvmStreamSim::Fault;
  const sim::FaultWords<Fault> faults{{{sim::FaultWord::kSilent, Fault::kSilent},
                                       {sim::FaultWord::kWrongAddress, Fault::kWrongAddress},
                                       {sim::FaultWord::kShort, Fault::kShort},
                                       {sim::FaultWord::kGarbled, Fault::kGarbled}},
                                      {}};
  sim::FnvmStreamSim unit;
  unit.KeepAudio(false);
  for (int i = 1; i < argc; ++i) {
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc && sim::SplitFaultSwitch(argv[i + 1], &word, &count) &&
        faults.Find(word)) {
      unit.SetFault(*faults.Find(word), static_cast<int>(count));
      ++i;
    } else {
      std::fprintf(stderr, "usage: fnvm_stream_sim [--fault %s[:COUNT]]\n", faults.Usage().c_str());
      return 2;
    }
  }
  std::atomic<int> master{-1};
  std::atomic<bool> stop{false};
  std::thread tone([&] {
    size_t phase = 0;
    while (!stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      const int fd = master;
      if (fd < 0 || unit.CurrentMode() != sim::FnvmStreamSim::Mode::kListening) continue;
      std::vector<uint8_t> block(128);
      for (auto& b : block) b = Mulaw(static_cast<int>(std::lrint(10000 * std::sin(2 * M_PI * double(phase++) / 8.0))));
      const auto bytes = sim::FnvmStreamSim::UnitAudio(block);
      (void)!::write(fd, bytes.data(), bytes.size());
    }
  });
  const int result = sim::ServeOnPty([&](const char* name) { std::printf("fnvm_stream %s\n", name); },
                                     [&](int fd, const uint8_t* buf, size_t n) {
                                       master = fd;
                                       return unit.Feed(std::vector<uint8_t>(buf, buf + n));
                                     });
  stop = true;
  tone.join();
  return result;
}
