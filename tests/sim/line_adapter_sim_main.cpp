// Standalone simulator of the Ethernet line adapter's UDP port with the
// classic controller on the adapter's serial line, to connect the program to
// by hand (remote port kind 4, "ZIBUDP:" host and port in the site record).
//
//   line_adapter_sim [--udp PORT] [--any] [--version N] [--rows N]
//                    [--fault NAME[:COUNT]] [--late-ms MS]
//
//   --udp PORT   the adapter's UDP port (default 1030; 0 for a free port)
//   --any        listen on every interface instead of 127.0.0.1
//   --version N  the controller's 16-bit version number (default 250)
//   --rows N     fill the equipment table with N sample devices (default 8)
//   --fault F    noreply, late, short, sum or seq; COUNT answers (default
//                for ever)
//   --late-ms MS delay of the late fault (default 1500)
// Stops on Ctrl+C.

#include <cstdio>
#include <string>

#include "sim/controller_sim.h"
#include "sim/line_adapter_sim.h"
#include "sim/sim_program.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: line_adapter_sim [--udp PORT] [--any] [--version N] [--rows N]\n"
               "                        [--fault noreply|late|short|sum|seq[:COUNT]] [--late-ms MS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  sim::SimOptions o;
  o.port = 1030;
  o.late_ms = 1500;
  using F = sim::LineAdapterSim::Fault;
  F fault = F::kNone;
  auto take_fault = [&](const std::string& f) {
    if (f == "noreply") fault = F::kNoReply;
    else if (f == "late") fault = F::kLateReply;
    else if (f == "short") fault = F::kShortAnswer;
    else if (f == "sum") fault = F::kBadChecksum;
    else if (f == "seq") fault = F::kWrongSequence;
    else return false;
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    if (sim::TakeCommonOption(argc, argv, i, o, take_fault) != sim::OptionResult::kTaken) return Usage();
  }

  sim::ControllerSim controller(static_cast<uint16_t>(o.version));
  controller.WithState([&](sim::ControllerState& s) {
    sim::FillSampleRows(s, o.rows);
    return 0;
  });

  sim::StopOnSignals();
  sim::LineAdapterSim adapter(controller, static_cast<uint16_t>(o.port), o.any);
  if (!adapter.ok()) {
    std::perror("bind");
    return 1;
  }
  if (fault != F::kNone)
    adapter.SetFault(fault, static_cast<int>(o.fault_count), static_cast<uint32_t>(o.late_ms));
  std::printf("zibudp %u\n", static_cast<unsigned>(adapter.Port()));
  std::fflush(stdout);
  sim::WaitForStop();
  return 0;
}
