#pragma once
// A lift dispatch block of the simulator on the line of an in-memory
// controller, the current connection while a test runs, no pauses.

#include <gtest/gtest.h>

#include <memory>

#include "lift/zfr_link.h"
#include "link/line_bus_fixture.h"
#include "services/current_connection.h"
#include "sim/zfr_sim.h"
#include "support/ask_flag.h"

namespace lifttest {

inline constexpr uint8_t kAddress = 5;

class ZfrOnLine : public ::testing::Test {
 protected:
  void SetUp() override {
    block = sim::UsualZfr(kAddress);
    site.line.SetDevice(kAddress, sim::ZfrDevice(block));
    ASSERT_TRUE(site.Ready());
    saved_ = CurrentConnection;
    CurrentConnection = site.connection.get();
    saved_sleep_ = lift::SetLinkSleep([this](uint32_t ms) { slept += ms; });
  }
  void TearDown() override {
    lift::SetLinkSleep(saved_sleep_);
    CurrentConnection = saved_;
  }
  // Line commands the block took since the last call (command, data).
  std::vector<std::pair<uint8_t, uint8_t>> Taken() {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (const auto& r : site.line.Transcript())
      if (r.address == kAddress) out.emplace_back(r.command, r.data);
    site.line.ClearTranscript();
    return out;
  }
  template <typename F>
  auto With(F f) {
    std::lock_guard<std::mutex> lock(block->mutex);
    return f(*block);
  }

  ZfrLink& link() {
    if (!link_ready_) {
      link_.Address = kAddress;
      link_ready_ = true;
    }
    return link_;
  }

  linebus::MemorySite site;
  std::shared_ptr<sim::ZfrState> block;
  testsupport::AskFlag ask{0};
  uint32_t slept = 0;

 private:
  ZfrLink link_;
  bool link_ready_ = false;
  TZVDConnection* saved_ = nullptr;
  lift::LinkSleep saved_sleep_;
};

}  // namespace lifttest
