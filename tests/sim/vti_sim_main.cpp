// Standalone talk-unit controller (ВТИ) with two units on its line, on a
// pseudo-terminal, to open the "ВТИ" window on by hand: prints the
// terminal's path (map it as a COM port in [PORTS] of "ormix.ini") and
// answers until Ctrl+C.
//
//   vti_sim [--units N] [--minor N] [--fault WORD[:COUNT]] [--late-ms MS]
//
// WORD: silent, late, wrong-checksum, wrong-address, short, garbled,
// "surplus" (one byte more after the answer) and "gained" (one byte more
// inside the answer).

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/vti_sim.h"

int main(int argc, char** argv) {
  using Fault = sim::VtiSim::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kLate, Fault::kLate},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kWrongAddress, Fault::kWrongAddress},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {{"surplus", Fault::kSurplus}, {"gained", Fault::kGained}},
  };
  sim::VtiSim vti;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    long value = 0;
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--units") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 1, 64, &value)) {
      vti.info[0] = static_cast<uint8_t>(value);
      vti.rows.resize(static_cast<size_t>(value));
      for (long a = 1; a < value; ++a) {
        vti.rows[static_cast<size_t>(a)] = {0x20, static_cast<uint8_t>(5), static_cast<uint8_t>(a), 0, 0};
        vti.units[static_cast<uint8_t>(a)] = sim::VtiLineUnit{};
      }
      ++i;
    } else if (std::strcmp(argv[i], "--minor") == 0 && i + 1 < argc &&
               sim::ParseNumber(argv[i + 1], 0, 255, &value)) {
      vti.info[12] = static_cast<uint8_t>(value);
      vti.units[0].minor = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--late-ms") == 0 && i + 1 < argc &&
               sim::ParseNumber(argv[i + 1], 0, 60000, &value)) {
      vti.late_ms = static_cast<int>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
      vti.fault = *faults.Find(word);
      vti.fault_count = static_cast<int>(count);
      ++i;
    } else {
      ok = false;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "usage: vti_sim [--units N] [--minor N] [--late-ms MS] [--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  }
  std::vector<uint8_t> pending;
  return sim::ServeOnPty([&](const char* name) { std::printf("vti %s\n", name); },
                         [&](int, const uint8_t* buf, size_t n) {
                           pending.insert(pending.end(), buf, buf + n);
                           if (pending.size() > 4096) pending.clear();
                           std::vector<uint8_t> out = vti.Take(pending);
                           std::lock_guard<std::mutex> lock(vti.mutex);
                           vti.heard.clear();
                           return out;
                         });
}
