#pragma once
// What the standalone simulator programs share: the common command-line
// options, the sample equipment table and running until Ctrl+C.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/controller_sim.h"
#include "sim/sim_fault.h"

namespace sim {

// The options every network simulator program takes. Each program sets its
// own defaults before parsing.
struct SimOptions {
  long port = 0;           // --udp PORT
  bool any = false;        // --any
  long version = 250;      // --version N
  long rows = 8;           // --rows N
  long late_ms = 0;        // --late-ms MS
  long fault_count = -1;   // --fault WORD[:COUNT] (sim/sim_fault.h): COUNT; -1 for ever
};

// A whole decimal number within [low, high].
bool ParseNumber(const char* text, long low, long high, long* out);

enum class OptionResult { kTaken, kNotCommon, kBad };
// Takes argv[i] (and its value, advancing i) when it is one of the common
// options; kBad when its value is missing or malformed. The WORD of --fault
// goes to take_fault, which answers false for a word it does not know.
OptionResult TakeCommonOption(int argc, char** argv, int& i, SimOptions& options,
                              const std::function<bool(const std::string& name)>& take_fault);

// The controller's faults as the programs that serve it on a
// pseudo-terminal take them: --fault WORD[:COUNT] (the words of
// ControllerFaultWords) and --late-ms MS.
struct ControllerFaultOptions {
  Fault fault = Fault::kNone;
  long count = -1;  // -1: for ever
  long late_ms = 700;
};
// Takes argv[i] (and its value, advancing i) when it is --fault or
// --late-ms; kBad when its value is missing or malformed.
OptionResult TakeControllerFaultOption(int argc, char** argv, int& i, ControllerFaultOptions& options);
// Sets the faults on the controller, prints the path of a pseudo-terminal
// that serves it and serves until Ctrl+C or SIGTERM; 1 when no
// pseudo-terminal can be had.
int ServeControllerOnPty(ControllerSim& controller, const ControllerFaultOptions& faults);

// Opens a raw pseudo-terminal, prints its path alone as the program's first
// line, hands the path to `announce` (which prints the program's line of
// details after it) and serves it until Ctrl+C or SIGTERM: each
// chunk read from it goes to `feed` (with the terminal's descriptor, for
// its line settings), whose answer is written back. 1 when no
// pseudo-terminal can be had.
int ServeOnPty(const std::function<void(const char* path)>& announce,
               const std::function<std::vector<uint8_t>(int master, const uint8_t* data, size_t size)>& feed);

// Fills the equipment table with `rows` sample devices.
void FillSampleRows(ControllerState& state, long rows);

// Makes Ctrl+C and SIGTERM end WaitForStop instead of the program.
void StopOnSignals();
// Sleeps until Ctrl+C or SIGTERM.
void WaitForStop();

// Blocks Ctrl+C and SIGTERM in the calling thread (and the threads it
// starts later) and waits for one of them.
void WaitForStopSignal();

// Serves `sim` (with ListenTcp(port) and StopTcp()) on 127.0.0.1:`port`
// until Ctrl+C or SIGTERM: `announce` prints the program's first line once
// it listens. 1 (with "<program>: cannot listen on ...") when the port
// cannot be had.
template <class Sim>
int ServeTcpUntilStopped(Sim& sim, const char* program, long port, const std::function<void()>& announce) {
  if (!sim.ListenTcp(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "%s: cannot listen on 127.0.0.1:%ld\n", program, port);
    return 1;
  }
  announce();
  std::fflush(stdout);
  WaitForStopSignal();
  sim.StopTcp();
  return 0;
}

// The whole of a standalone program that serves the controller simulator,
// its table filled with sample rows, through a UDP converter simulator `Sim`
// (constructed from the controller, port and any-address flag, with ok(),
// Port() and SetFault(fault, count, late_ms)). Parses the common options
// over `options` (which holds the program's defaults; `faults` gives the
// --fault words it plays); a wrong command line prints `usage` and gives 2. Prints
// "<label> <port>" once serving, and serves until Ctrl+C.
template <class Sim>
int RunUdpSimProgram(int argc, char** argv, SimOptions options, const FaultWords<typename Sim::Fault>& faults,
                     const std::string& usage, const char* label) {
  using Fault = typename Sim::Fault;
  Fault fault = Fault::kNone;
  auto take_fault = [&](const std::string& name) {
    const std::optional<Fault> found = faults.Find(name);
    if (found) fault = *found;
    return found.has_value();
  };
  for (int i = 1; i < argc; ++i) {
    if (TakeCommonOption(argc, argv, i, options, take_fault) != OptionResult::kTaken) {
      std::fputs(usage.c_str(), stderr);
      return 2;
    }
  }

  ControllerSim controller(static_cast<uint16_t>(options.version));
  controller.WithState([&](ControllerState& s) {
    FillSampleRows(s, options.rows);
    return 0;
  });

  StopOnSignals();
  Sim sim(controller, static_cast<uint16_t>(options.port), options.any);
  if (!sim.ok()) {
    std::perror("bind");
    return 1;
  }
  if (fault != Fault::kNone)
    sim.SetFault(fault, static_cast<int>(options.fault_count), static_cast<uint32_t>(options.late_ms));
  std::printf("%s %u\n", label, static_cast<unsigned>(sim.Port()));
  std::fflush(stdout);
  WaitForStop();
  return 0;
}

}  // namespace sim
