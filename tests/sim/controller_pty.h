#pragma once
// The classic controller simulator on a pseudo-terminal, as the tests that
// connect the program to a controller through a COM number use it: the
// fixture's own simulator, or one the test keeps elsewhere (a line-bus
// site's controller, one made for the test's version). The program's COM
// port map is kept and put back when the object goes.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "sim/controller_sim.h"

namespace sim {

class ControllerOnPty {
 public:
  // Its own simulator of that version.
  explicit ControllerOnPty(uint16_t version);
  // Serves `served`, which must outlive the object (or Stop).
  explicit ControllerOnPty(ControllerSim& served);
  ~ControllerOnPty();
  ControllerOnPty(const ControllerOnPty&) = delete;
  ControllerOnPty& operator=(const ControllerOnPty&) = delete;

  bool ok() const { return pty.ok(); }
  // Makes COM<com> the pseudo-terminal (the only port in the map).
  void MapAsCom(int com);
  // Stops answering the line, before the objects the simulator's handlers
  // use (a line bus, a device) go.
  void Stop() { pty.Stop(); }

 private:
  std::unique_ptr<ControllerSim> own_;

 public:
  ControllerSim& sim;
  SimPty pty{sim};

 private:
  std::map<int, std::string> saved_map_;
};

}  // namespace sim
