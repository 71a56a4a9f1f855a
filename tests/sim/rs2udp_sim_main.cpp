// Standalone RS2UDP converter simulator with the classic controller on its
// serial line, to connect the program to by hand (remote port kind 1,
// "RS2UDP:" host and port in the site record).
//
//   rs2udp_sim [--udp PORT] [--any] [--version N] [--rows N]
//              [--fault NAME[:COUNT]] [--late-ms MS]
//
//   --udp PORT   the converter's UDP port (default 0: a free port, printed)
//   --any        listen on every interface instead of 127.0.0.1
//   --version N  the controller's 16-bit version number (default 250)
//   --rows N     fill the equipment table with N sample devices (default 8)
//   --fault F    noreply, late, short, seq, stale or status; COUNT answers
//                (default for ever)
//   --late-ms MS delay of the late fault (default 2000)
// Stops on Ctrl+C.

#include <cstdio>
#include <string>

#include "sim/controller_sim.h"
#include "sim/rs2udp_sim.h"
#include "sim/sim_program.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: rs2udp_sim [--udp PORT] [--any] [--version N] [--rows N]\n"
               "                  [--fault noreply|late|short|seq|stale|status[:COUNT]] [--late-ms MS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  sim::SimOptions o;
  o.port = 0;
  o.late_ms = 2000;
  using F = sim::Rs2UdpSim::Fault;
  F fault = F::kNone;
  auto take_fault = [&](const std::string& f) {
    if (f == "noreply") fault = F::kNoReply;
    else if (f == "late") fault = F::kLateReply;
    else if (f == "short") fault = F::kShortAnswer;
    else if (f == "seq") fault = F::kWrongSequence;
    else if (f == "stale") fault = F::kStaleAnswer;
    else if (f == "status") fault = F::kBadStatus;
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
  sim::Rs2UdpSim converter(controller, static_cast<uint16_t>(o.port), o.any);
  if (!converter.ok()) {
    std::perror("bind");
    return 1;
  }
  if (fault != F::kNone)
    converter.SetFault(fault, static_cast<int>(o.fault_count), static_cast<uint32_t>(o.late_ms));
  std::printf("rs2udp %u\n", static_cast<unsigned>(converter.Port()));
  std::fflush(stdout);
  sim::WaitForStop();
  return 0;
}
