/*
 * Builds a simulated LoRa block and wires it to one of two in-memory controller connections,
 * chosen by a flag. Both paths share one block state, so a test can drive the device through
 * Connection() and then count what reached it with Taken() or BlockFrames(). Check `ready` before
 * use, because the constructor records a failed connection there instead of throwing.
 */
#pragma once
// A LoRa block on the line of a serial controller (line commands only) or
// of a network controller of kind 5 (block commands too), in memory, for
// the thread and window tests.

#include <functional>
#include <memory>

#include "controllers/controller_kinds.h"
#include "controllers/fnv_m_connection.h"
#include "link/line_bus_fixture.h"
#include "platform/ticks.h"
#include "sim/fnv_m_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/lora_block_sim.h"
#include "support/fake_com.h"
#include "support/event_pump.h"

namespace lora_test {

inline constexpr uint8_t kLoraAt = 9;

// Waits until `done` holds.
inline bool LoraWaitFor(const std::function<bool()>& done) {
  return testsupport::WaitUntil(done);
}

// The responder captures `this`, so the object must stay where it was built. Members are destroyed
// in reverse order: the connection goes before the simulator that answers it, and the simulator
// before `line`, which it was given.
struct LoraSite {
  explicit LoraSite(bool network) {
    controllers::RegisterControllerConnectionKinds();
    model = std::make_shared<sim::LoraModel>();
    block = sim::LoraBlock(kLoraAt, model);
    if (network) {
      fnvm = std::make_unique<sim::FnvMSim>(line);
      fnvm->SetBlockDevice(kLoraAt, sim::LoraBlockInterface(block, model));
      line.SetDevice(kLoraAt, sim::BlockDevice(block));
      auto port = std::make_unique<testsupport::FakeCom>();
      // The raw pointer is taken before the port moves into the connection, so the responder can
      // still be set.
      auto* fake = port.get();
      fake->SetResponder([this](const std::vector<uint8_t>& bytes) { return fnvm->Feed(bytes); });
      network_connection = std::make_unique<TFNV_MConnection>("1", std::move(port));
      ready = network_connection->Open() && network_connection->Connect();
    } else {
      serial = std::make_unique<linebus::MemorySite>();
      serial->line.SetDevice(kLoraAt, sim::BlockDevice(block));
      ready = serial->Ready();
    }
  }
  TZVDConnection* Connection() {
    return serial ? static_cast<TZVDConnection*>(serial->connection.get()) : network_connection.get();
  }
  int Taken(uint8_t command, int data = -1) {
    int n = 0;
    // A negative `data` matches every data byte; Taken(63, 1) counts only command 63 sent with 1.
    for (const auto& t : block->Taken()) n += t.first == command && (data < 0 || t.second == data);
    return n;
  }
  int BlockFrames(uint8_t command) {
    if (!fnvm) return 0;
    int n = 0;
    // The command is read at index 4, so shorter frames are skipped.
    for (const auto& f : fnvm->Frames()) n += f.size() > 4 && f[4] == command;
    return n;
  }

  std::shared_ptr<sim::LoraModel> model;
  std::shared_ptr<sim::BlockState> block;
  sim::LineBusSim line;
  std::unique_ptr<sim::FnvMSim> fnvm;
  std::unique_ptr<TFNV_MConnection> network_connection;
  std::unique_ptr<linebus::MemorySite> serial;
  bool ready = false;
};

}  // namespace lora_test
