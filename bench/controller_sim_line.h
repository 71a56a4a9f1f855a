#pragma once
// The serial controller's simulator on a pseudo-terminal, mapped as COM
// `Com`, for the benchmarks of the controller connection.

#include "com_map.h"
#include "sim/controller_sim.h"

template <int Com>
struct ControllerSimLine {
  static constexpr int kCom = Com;
  sim::ControllerSim controller{250};
  sim::SimPty pty{controller};
  ControllerSimLine() { MapBenchCom(kCom, pty.SlavePath()); }
};
