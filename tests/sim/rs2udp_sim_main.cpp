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

#include "sim/rs2udp_sim.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  sim::SimOptions defaults;
  defaults.port = 0;
  defaults.late_ms = 2000;
  using F = sim::Rs2UdpSim::Fault;
  return sim::RunUdpSimProgram<sim::Rs2UdpSim>(
      argc, argv, defaults,
      {
          {"noreply", F::kNoReply},
          {"late", F::kLateReply},
          {"short", F::kShortAnswer},
          {"seq", F::kWrongSequence},
          {"stale", F::kStaleAnswer},
          {"status", F::kBadStatus},
      },
      "usage: rs2udp_sim [--udp PORT] [--any] [--version N] [--rows N]\n"
      "                  [--fault noreply|late|short|seq|stale|status[:COUNT]] [--late-ms MS]\n",
      "rs2udp");
}
