#pragma once
// What the standalone simulator programs share: the common command-line
// options, the sample equipment table and running until Ctrl+C.

#include <functional>
#include <string>

#include "sim/controller_sim.h"

namespace sim {

// The options every network simulator program takes. Each program sets its
// own defaults before parsing.
struct SimOptions {
  long port = 0;           // --udp PORT
  bool any = false;        // --any
  long version = 250;      // --version N
  long rows = 8;           // --rows N
  long late_ms = 0;        // --late-ms MS
  long fault_count = -1;   // --fault NAME[:COUNT]: COUNT; -1 for ever
};

// A whole decimal number within [low, high].
bool ParseNumber(const char* text, long low, long high, long* out);

enum class OptionResult { kTaken, kNotCommon, kBad };
// Takes argv[i] (and its value, advancing i) when it is one of the common
// options; kBad when its value is missing or malformed. The NAME of --fault
// goes to take_fault, which answers false for a name it does not know.
OptionResult TakeCommonOption(int argc, char** argv, int& i, SimOptions& options,
                              const std::function<bool(const std::string& name)>& take_fault);

// Fills the equipment table with `rows` sample devices.
void FillSampleRows(ControllerState& state, long rows);

// Makes Ctrl+C and SIGTERM end WaitForStop instead of the program.
void StopOnSignals();
// Sleeps until Ctrl+C or SIGTERM.
void WaitForStop();

}  // namespace sim
