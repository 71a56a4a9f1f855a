#pragma once
// A serial controller connection whose port is an in-memory fake with the
// controller simulator at its far end, for the tests of the controller
// operations.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/ticks.h"
#include "sim/controller_sim.h"
#include "support/fake_com.h"

namespace simline {

// Gives the tests the protected state they need to set up.
class TestConnection : public TRS232Connection {
 public:
  using TRS232Connection::TRS232Connection;
  using TZVDConnection::SetLastError;
  void SetKind(int32_t kind) { kind_ = kind; }
};

struct SimLine {
  // Both ends run on the wall clock, so the controller gets the loaded
  // machine's block pause (sim/controller_sim.h); a test that breaks a
  // block off on purpose gives it the controllers' own pause back.
  explicit SimLine(uint16_t version = 250) : sim(version) {
    sim.resync_gap_ms = sim::kLoadedMachineResyncGapMs;
    auto port = std::make_unique<testsupport::FakeCom>();
    fake = port.get();
    fake->SetResponder(
        [this](const testsupport::FakeCom::Bytes& block) { return sim.Feed(block, sys::GetTickCount64()); });
    connection = std::make_unique<TestConnection>("1", std::move(port));
  }
  bool OpenAndConnect() { return connection->Open() && connection->Connect(); }
  // Bytes the controller received that equal `command` (block commands and
  // data alike).
  int CommandCount(uint8_t command) {
    int n = 0;
    for (const auto& e : sim.Transcript()) n += e.received == command;
    return n;
  }
  // Opens, connects and tells the connection the controller's version, as
  // the shell does from the site record; the bytes so far are forgotten.
  bool Ready() {
    if (!connection->Open() || !connection->Connect()) return false;
    connection->SetVersionNumber(sim.WithState([](sim::ControllerState& s) { return s.version_number; }));
    fake->ClearWritten();
    return true;
  }
  sim::ControllerSim sim;
  testsupport::FakeCom* fake = nullptr;
  std::unique_ptr<TestConnection> connection;
};

}  // namespace simline
