// Standalone RS2UDP converter simulator with the classic controller on its
// serial line, to connect the program to by hand (remote port kind 1,
// "RS2UDP:" host and port in the site record).
//
//   rs2udp_sim [--udp PORT] [--any] [--version N] [--rows N]
//              [--fault WORD[:COUNT]] [--late-ms MS]
//
//   --udp PORT   the converter's UDP port (default 0: a free port, printed)
//   --any        listen on every interface instead of 127.0.0.1
//   --version N  the controller's 16-bit version number (default 250)
//   --rows N     fill the equipment table with N sample devices (default 8)
//   --fault F    silent, late, wrong-address or short (sim/sim_fault.h;
//                also noreply, seq, and stale or status of this protocol);
//                COUNT answers (default for ever)
//   --late-ms MS delay of the late fault (default 2000)
// Stops on Ctrl+C.

#include "sim/rs2udp_sim.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  sim::SimOptions defaults;
  defaults.port = 0;
  defaults.late_ms = 2000;
  using F = sim::Rs2UdpSim::Fault;
  using W = sim::FaultWord;
  const sim::FaultWords<F> faults{
      {{W::kSilent, F::kNoReply},
       {W::kLate, F::kLateReply},
       {W::kWrongAddress, F::kWrongSequence},
       {W::kShort, F::kShortAnswer}},
      {{"noreply", F::kNoReply}, {"seq", F::kWrongSequence}, {"stale", F::kStaleAnswer}, {"status", F::kBadStatus}},
  };
  return sim::RunUdpSimProgram<sim::Rs2UdpSim>(
      argc, argv, defaults, faults,
      "usage: rs2udp_sim [--udp PORT] [--any] [--version N] [--rows N]\n"
      "                  [--fault " + faults.Usage() + "[:COUNT]] [--late-ms MS]\n",
      "rs2udp");
}
