#pragma once
// A serial controller connection whose port is an in-memory fake with the
// controller simulator at its far end, for the tests of the controller
// operations; plus the small recorders those tests share.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/ticks.h"
#include "services/progress_seam.h"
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
  explicit SimLine(uint16_t version = 250) : sim(version) {
    auto port = std::make_unique<testsupport::FakeCom>();
    fake = port.get();
    fake->SetResponder([this](const testsupport::FakeCom::Bytes& block) {
      testsupport::FakeCom::Bytes out;
      for (uint8_t b : block) {
        auto r = sim.OnByte(b, sys::GetTickCount64());
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
      }
      return out;
    });
    connection = std::make_unique<TestConnection>("1", std::move(port));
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

// Restores AskOnRetryExhausted after a test.
struct AskFlag {
  explicit AskFlag(uint8_t v) : saved(AskOnRetryExhausted) { AskOnRetryExhausted = v; }
  ~AskFlag() { AskOnRetryExhausted = saved; }
  uint8_t saved;
};

// Records the progress window's calls; SetProgress reports Esc at one
// position.
struct ProgressRecorder : ProgressHandler {
  ProgressRecorder() { SetProgressHandler(this); }
  ~ProgressRecorder() override { SetProgressHandler(nullptr); }
  void ShowProgress(int maximum, const std::string& caption) override { shown.push_back({maximum, caption}); }
  bool SetProgress(int position) override {
    positions.push_back(position);
    return position == cancel_at;
  }
  void ProcessMessagesThrottled() override {}
  std::vector<std::pair<int, std::string>> shown;
  std::vector<int> positions;
  int cancel_at = -1;
};

}  // namespace simline
