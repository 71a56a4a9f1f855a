// Standalone simulator of the Ethernet line adapter's UDP port with the
// classic controller on the adapter's serial line, to connect the program to
// by hand (remote port kind 4, "ZIBUDP:" host and port in the site record).
//
//   line_adapter_sim [--udp PORT] [--any] [--version N] [--rows N]
//                    [--fault WORD[:COUNT]] [--late-ms MS]
//
//   --udp PORT   the adapter's UDP port (default 1030; 0 for a free port)
//   --any        listen on every interface instead of 127.0.0.1
//   --version N  the controller's 16-bit version number (default 250)
//   --rows N     fill the equipment table with N sample devices (default 8)
//   --fault F    silent, late, wrong-checksum, wrong-address or short
//                (sim/sim_fault.h; also noreply, sum, seq); COUNT answers
//                (default for ever)
//   --late-ms MS delay of the late fault (default 1500)
// Stops on Ctrl+C.

#include "sim/line_adapter_sim.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  sim::SimOptions defaults;
  defaults.port = 1030;
  defaults.late_ms = 1500;
  using F = sim::LineAdapterSim::Fault;
  using W = sim::FaultWord;
  const sim::FaultWords<F> faults{
      {{W::kSilent, F::kNoReply},
       {W::kLate, F::kLateReply},
       {W::kWrongChecksum, F::kBadSum},
       {W::kWrongAddress, F::kWrongSequence},
       {W::kShort, F::kShortAnswer}},
      {{"noreply", F::kNoReply}, {"sum", F::kBadSum}, {"seq", F::kWrongSequence}},
  };
  return sim::RunUdpSimProgram<sim::LineAdapterSim>(
      argc, argv, defaults, faults,
      "usage: line_adapter_sim [--udp PORT] [--any] [--version N] [--rows N]\n"
      "                        [--fault " + faults.Usage() + "[:COUNT]] [--late-ms MS]\n",
      "zibudp");
}
