#pragma once
// A serial controller connection whose far end is the controller simulator
// with the line-bus model on its line: in memory (a fake port) for the
// protocol tests, or on a pseudo-terminal for the device tests; plus the
// line spy the line tests share.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/controller_connection.h"
#include "link/exchange_spy.h"
#include "link/serial_controller_connection.h"
#include "platform/ticks.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "support/fake_com.h"

namespace linebus {

// The controller and its line.
struct Site {
  explicit Site(uint16_t version, bool line_master = false) : controller(version) {
    line.AttachTo(controller, line_master);
  }
  uint16_t Version() {
    return controller.WithState([](sim::ControllerState& s) { return s.version_number; });
  }
  // Blocks of one kind the controller took: its echo of the command byte
  // (a data byte is answered with its complement, the 0xFF of a read is not
  // a block command).
  int BlocksTaken(uint8_t command) {
    int n = 0;
    for (const auto& e : controller.Transcript()) n += e.received == command && e.answer == command;
    return n;
  }
  sim::ControllerSim controller;
  sim::LineBusSim line;
};

// The site on an in-memory port.
struct MemorySite : Site {
  explicit MemorySite(uint16_t version = 240) : Site(version) {
    auto port = std::make_unique<testsupport::FakeCom>();
    fake = port.get();
    // The controller's clock is the line's quiet time: it drops a block half
    // taken only after the program gave up waiting for an answer, never
    // because a loaded test machine held the program up between two bytes.
    fake->SetResponder([this](const testsupport::FakeCom::Bytes& block) { return controller.Feed(block, fake->QuietMs()); });
    connection = std::make_unique<TRS232Connection>("1", std::move(port));
  }
  // Opens and connects as the shell does and gives the connection the
  // controller's version; the transcripts start empty.
  bool Ready() {
    if (!connection->Open() || !connection->Connect()) return false;
    connection->SetVersionNumber(Version());
    controller.ClearTranscript();
    line.ClearTranscript();
    return true;
  }
  testsupport::FakeCom* fake = nullptr;
  std::unique_ptr<TRS232Connection> connection;
};

// The site on a pseudo-terminal: the controller simulator reads and answers
// the master side, the connection opens COM<com> mapped to the slave. The
// controller always answers, so both ends get the loaded machine's times
// (sim/controller_sim.h).
struct PtySite : Site {
  explicit PtySite(uint16_t version = 240, int com = 47) : Site(version) {
    controller.resync_gap_ms = sim::kLoadedMachineResyncGapMs;
    if (!on_pty.ok()) return;
    on_pty.MapAsCom(com);
    connection = std::make_unique<TRS232Connection>(std::to_string(com));
  }
  ~PtySite() {
    connection.reset();
    on_pty.Stop();
  }
  // Opens and connects the connection (the fixture's own or one a test put
  // in its place) with the answer time above.
  bool Ready() {
    if (!connection) return false;
    connection->set_byte_answer_ms(sim::kLoadedMachineAnswerMs);
    if (!connection->Open() || !connection->Connect()) return false;
    connection->SetVersionNumber(Version());
    controller.ClearTranscript();
    line.ClearTranscript();
    return true;
  }
  sim::ControllerOnPty on_pty{controller};
  std::unique_ptr<TRS232Connection> connection;
};

// The line spy window.
struct LineSpy : LineSpySink {
  struct Entry {
    uint8_t address, data, command;
    uint16_t answer1, answer2;
    int32_t error;
  };
  LineSpy() { previous = spy::SetLineSpySink(this); }
  ~LineSpy() override { spy::SetLineSpySink(previous); }
  void AddLineExchange(uint8_t address, uint8_t data, uint8_t command, uint16_t answer1, uint16_t answer2,
                       int32_t last_error) override {
    entries.push_back({address, data, command, answer1, answer2, last_error});
  }
  LineSpySink* previous = nullptr;
  std::vector<Entry> entries;
};

// Milliseconds since construction.
struct Stopwatch {
  uint64_t start = sys::GetTickCount64();
  uint64_t Ms() const { return sys::GetTickCount64() - start; }
};

}  // namespace linebus
