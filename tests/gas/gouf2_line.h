#pragma once
// A ГОуФ-2 instrument on a local serial port whose far end (a
// pseudo-terminal) is the unit simulator, with the transceiver the window
// would get.

#include <memory>
#include <string>
#include <vector>

#include "gas/gouf2_device.h"
#include "instruments/device_transceiver.h"
#include "sim/gouf2_unit_sim.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace gastest {

class Gouf2Line {
 public:
  explicit Gouf2Line(bool tp, int com = 93, const std::string& address = "3") : unit(tp) {
    if (!pty.ok()) return;
    pty.MapAsCom(com);
    pty.StartResponder([this](const std::vector<uint8_t>& chunk) { return unit.Feed(chunk); });
    device.reset(tp ? new device_GOUF2TP() : new device_GOUF2());
    device->set_name("ГОуФ");
    device->set_dir(dir.path());
    device->set_conn("com" + std::to_string(com));
    device->set_addr(address);
    device->state_pause_ms = 0;
    // The unit answers at once; a loaded machine may hold either end up
    // past the 250 ms a real line is given.
    device->answer_ms = 1000;
    transceiver.reset(device->create_transceiver(&error));
  }
  ~Gouf2Line() { pty.StopPeer(); }

  bool ok() const { return transceiver != nullptr; }

  testsupport::TempDir dir;
  sim::Gouf2UnitSim unit;
  testsupport::PtyPair pty;
  std::unique_ptr<device_GOUF2> device;
  std::unique_ptr<device_transceiver> transceiver;
  std::string error;
};

}  // namespace gastest
