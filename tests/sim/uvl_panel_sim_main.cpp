// Standalone УВЛ fire and guard operator panel on a pseudo-terminal, to open
// the panel's window on by hand: prints the terminal's path (map it as a COM
// port in [PORTS] of "ormix.ini" and give the panel instrument that port)
// and answers the row requests of the direct variant until Ctrl+C. The fire
// and guard tables, a few messages and a few journal records are filled.
//
//   uvl_panel_sim [--late-ms N]
//                 [--fault silent|late|wrong-checksum|short|garbled[:COUNT]]
//
// The direct answers carry no row number, so "wrong-address" is refused.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/uvl_panel_sim.h"

namespace {

// A message of the panel's own code page (the DOS Cyrillic one).
void SetMessage(sim::UvlPanelSim& panel, size_t row, const std::vector<uint8_t>& text) {
  std::copy(text.begin(), text.end(), panel.messages[row].begin());
}

void FillSample(sim::UvlPanelSim& panel) {
  for (size_t i = 0; i < 256; ++i) {
    const auto r = static_cast<uint8_t>(i);
    panel.fire[i] = {1, r, 0x0F, 2, r, 9, 0x7C, 0};
    panel.guard[i] = {2, static_cast<uint8_t>(255 - i), 0, 3, 1, 0, 4, 0};
  }
  // "Пожар|Этаж 1", "Охрана|Склад", and one above row 255: "Тревога".
  SetMessage(panel, 0, {0x8F, 0xAE, 0xA6, 0xA0, 0xE0, '|', 0x9D, 0xE2, 0xA0, 0xA6, ' ', '1'});
  SetMessage(panel, 1, {0x8E, 0xE5, 0xE0, 0xA0, 0xAD, 0xA0, '|', 0x91, 0xAA, 0xAB, 0xA0, 0xA4});
  SetMessage(panel, 300, {0x92, 0xE0, 0xA5, 0xA2, 0xAE, 0xA3, 0xA0});
  // 12:30:10 on the 5th of March: power on, then a smoke alarm at address 7.
  const std::array<uint8_t, 8> power_on{0x05 | (30 & 7) << 5, (30 >> 3) | 12 << 3, 5 | (3 & 7) << 5, 0, 0, 0, 0, 0};
  panel.journal[0] = power_on;
  panel.journal[1] = power_on;
  panel.journal[1][4] = 4 | 1 << 3;
  panel.journal[1][5] = 7;
}

}  // namespace

int main(int argc, char** argv) {
  using Fault = sim::UvlPanelSim::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kLate, Fault::kLate},
       {sim::FaultWord::kWrongChecksum, Fault::kBadSum},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {},
  };
  Fault fault = Fault::kNone;
  long fault_count = -1;
  long late_ms = sim::UvlPanelSim::kDefaultLateMs;
  for (int i = 1; i < argc; ++i) {
    std::string word;
    if (std::strcmp(argv[i], "--late-ms") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 60000, &late_ms)) {
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &fault_count) && faults.Find(word)) {
      fault = *faults.Find(word);
      ++i;
    } else {
      std::fprintf(stderr, "usage: uvl_panel_sim [--late-ms N] [--fault %s[:COUNT]]\n", faults.Usage().c_str());
      return 2;
    }
  }
  sim::UvlPanelSim panel(false);
  FillSample(panel);
  panel.SetFault(fault, static_cast<int>(fault_count), static_cast<int>(late_ms));
  std::vector<uint8_t> pending;
  return sim::ServeOnPty([](const char* name) { std::printf("uvl %s\n", name); },
                         [&](int, const uint8_t* buf, size_t n) {
                           pending.insert(pending.end(), buf, buf + n);
                           std::vector<uint8_t> out;
                           while (!pending.empty()) {
                             const size_t need = sim::UvlPanelSim::DirectRequestLength(pending[0]);
                             if (pending.size() < need) break;
                             const std::vector<uint8_t> request(pending.begin(),
                                                                pending.begin() + static_cast<long>(need));
                             pending.erase(pending.begin(), pending.begin() + static_cast<long>(need));
                             const std::vector<uint8_t> answer = panel.Answer(request);
                             out.insert(out.end(), answer.begin(), answer.end());
                           }
                           return out;
                         });
}
