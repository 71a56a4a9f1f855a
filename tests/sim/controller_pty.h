#pragma once
// The classic controller simulator on a pseudo-terminal, as the tests that
// connect the program to a controller through a COM number use it. The
// program's COM port map is kept and put back when the object goes.

#include <cstdint>
#include <map>
#include <string>

#include "sim/controller_sim.h"

namespace sim {

class ControllerOnPty {
 public:
  explicit ControllerOnPty(uint16_t version);
  ~ControllerOnPty();
  ControllerOnPty(const ControllerOnPty&) = delete;
  ControllerOnPty& operator=(const ControllerOnPty&) = delete;

  bool ok() const { return pty.ok(); }
  // Makes COM<com> the pseudo-terminal (the only port in the map).
  void MapAsCom(int com);

  ControllerSim sim;
  SimPty pty{sim};

 private:
  std::map<int, std::string> saved_map_;
};

}  // namespace sim
