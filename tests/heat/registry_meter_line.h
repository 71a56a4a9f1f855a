#pragma once
// A registry heat meter (ТЭМ-104, СВ-200, ВТ-200) on a local serial port
// whose far end (a pseudo-terminal) is its simulator, with the transceiver
// its window would get.

#include <memory>
#include <string>
#include <vector>

#include "instruments/device_transceiver.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace heattest {

template <class Device, class Sim>
class RegistryMeterLine {
 public:
  template <class... SimArgs>
  RegistryMeterLine(int com, const std::string& address, SimArgs... sim_args) : sim(sim_args...) {
    if (!pty.ok()) return;
    pty.MapAsCom(com);
    pty.StartResponder([this](const std::vector<uint8_t>& chunk) { return sim.Take(chunk); });
    device = std::make_unique<Device>();
    device->set_name("meter");
    device->set_dir(dir.path());
    device->set_conn("com" + std::to_string(com));
    device->set_addr(address);
    transceiver.reset(device->create_transceiver(&error));
  }
  ~RegistryMeterLine() { pty.StopPeer(); }

  bool ok() const { return transceiver != nullptr; }

  testsupport::TempDir dir;
  Sim sim;
  testsupport::PtyPair pty;
  std::unique_ptr<Device> device;
  std::unique_ptr<device_transceiver> transceiver;
  std::string error;
};

}  // namespace heattest
