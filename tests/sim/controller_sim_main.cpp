// Standalone classic controller simulator, to connect the program to by hand.
//
//   controller_sim [--pty | --udp PORT | --tcp PORT] [--any] [--version N]
//                  [--rows N] [--fault WORD[:COUNT]] [--late-ms MS]
//
//   --pty        a pseudo-terminal; its path is printed (map a COM number to
//                it in the [PORTS] section of ormix.ini: COM7=/dev/pts/5)
//   --udp PORT   raw serial bytes over UDP (as a network serial converter)
//   --tcp PORT   raw serial bytes over TCP
//   --any        listen on every interface instead of 127.0.0.1
//   --version N  the controller's 16-bit version number (default 250)
//   --rows N     fill the equipment table with N sample devices (default 8);
//                the controller also holds a sample control program, links,
//                legends and link statistics of those rows
//                (sim::SampleHeldContents)
//   --fault F    silent, late, wrong-checksum, wrong-address (a wrong row),
//                short (a dropped byte) or garbled (a wrong echo)
//                (sim/sim_fault.h; also noreply, echo, sum, drop, row);
//                COUNT times (default for ever)
// Stops on Ctrl+C.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "sim/controller_sim.h"
#include "sim/controller_sim_tables.h"
#include "sim/sim_program.h"

namespace {

int ControllerSimUsage(const std::string& fault_words) {
  std::fprintf(stderr,
               "usage: controller_sim [--pty | --udp PORT | --tcp PORT] [--any] [--version N]\n"
               "                      [--rows N] [--fault %s[:COUNT]] [--late-ms MS]\n",
               fault_words.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  enum { kPty, kUdp, kTcp } transport = kPty;
  sim::SimOptions o;
  o.late_ms = 700;
  using F = sim::Fault;
  const sim::FaultWords<F>& faults = sim::ControllerFaultWords();
  F fault = F::kNone;
  auto take_fault = [&](const std::string& f) {
    const std::optional<F> found = faults.Find(f);
    if (found) fault = *found;
    return found.has_value();
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pty") {
      transport = kPty;
    } else if (a == "--udp" || a == "--tcp") {
      transport = a == "--udp" ? kUdp : kTcp;
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 0, 65535, &o.port)) return ControllerSimUsage(faults.Usage());
    } else if (sim::TakeCommonOption(argc, argv, i, o, take_fault) != sim::OptionResult::kTaken) {
      return ControllerSimUsage(faults.Usage());
    }
  }

  sim::ControllerSim controller(static_cast<uint16_t>(o.version));
  controller.WithState([&](sim::ControllerState& s) {
    sim::FillSampleRows(s, o.rows);
    s.journal.push_back({0, 1, 0x01, 0, 0x12, 0x30, 0x00, 0x24, 0x05, 0x17});
    return 0;
  });
  sim::SetHeldContents(controller, sim::SampleHeldContents(static_cast<int>(o.rows)));
  if (fault != sim::Fault::kNone)
    controller.SetFault(fault, static_cast<int>(o.fault_count), static_cast<uint32_t>(o.late_ms));

  sim::StopOnSignals();

  std::unique_ptr<sim::SimPty> pty;
  std::unique_ptr<sim::SimNetServer> server;
  if (transport == kPty) {
    pty = std::make_unique<sim::SimPty>(controller);
    if (!pty->ok()) {
      std::perror("openpty");
      return 1;
    }
    std::printf("%s\n", pty->SlavePath().c_str());
  } else {
    server = std::make_unique<sim::SimNetServer>(
        controller, transport == kUdp ? sim::SimNetServer::Protocol::kUdp : sim::SimNetServer::Protocol::kTcp,
        static_cast<uint16_t>(o.port), o.any);
    if (!server->ok()) {
      std::perror("bind");
      return 1;
    }
    std::printf("%s %u\n", transport == kUdp ? "udp" : "tcp", static_cast<unsigned>(server->Port()));
  }
  std::fflush(stdout);
  sim::WaitForStop();
  return 0;
}
