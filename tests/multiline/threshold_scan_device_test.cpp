// A sweep of the controller's line receive threshold against a simulated
// block that is heard only inside a threshold window: the threshold writes,
// the counts, the score and a sweep stopped half-way or by a controller that
// refuses the threshold.

#include "multiline/threshold_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "../lines/block_window_fixture.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "sim/threshold_window_sim.h"

namespace {

constexpr uint8_t kScanned = 12;

class ThresholdSweep : public blocktest::BlockCore {
 protected:
  void SetUp() override {
    window_ = sim::HearOnlyInside(site.controller, site.line, kScanned, 77, 40, 201);
    ASSERT_TRUE(site.Ready());
    saved_ = CurrentConnection;
    CurrentConnection = site.connection.get();
  }
  // Runs one sweep of `type` to its end, every probe in place.
  std::unique_ptr<multiline::TPorogThread> Sweep(int type, std::atomic<int>& position, multiline::ScanCounts& scan) {
    TZVDConnection* c = site.connection.get();
    auto worker = std::make_unique<multiline::TPorogThread>(
        scan, position, type, [c](uint8_t t) { return c->SetScanThreshold(t); },
        [c](uint8_t* id) {
          uint8_t a1 = 0, a2 = 0;
          if (!c->LineExchange(kScanned, 0, 255, 0, &a1, &a2, 1, 1)) return false;
          *id = a2;
          return true;
        },
        [](const std::function<void()>& probe) { probe(); });
    return worker;
  }
  std::shared_ptr<sim::ThresholdWindow> window_;
};

TEST_F(ThresholdSweep, AFastSweepFindsTheWindow) {
  multiline::ScanCounts scan;
  scan.probes = multiline::ScanTypeOf(1).probes;
  std::atomic<int> position{0};
  auto worker = Sweep(1, position, scan);
  worker->WaitFor();
  EXPECT_TRUE(worker->Done());
  EXPECT_FALSE(worker->Failed());
  EXPECT_EQ(worker->LastId(), 77);
  EXPECT_EQ(position.load(), 256);
  EXPECT_EQ(window_->writes.load(), 128);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(scan.counts[static_cast<size_t>(k)], k >= 40 && k <= 201 ? 8 : 0) << k;
  EXPECT_EQ(multiline::ScoreText(scan, true), "Показатель: 63 % (10..171=100% )");
}

TEST_F(ThresholdSweep, StoppedOrRefusedSweepsKeepWhatWasMeasured) {
  // Stopped: the loop ends after the threshold it is measuring.
  multiline::ScanCounts scan;
  std::atomic<int> position{0};
  window_->stop_after_writes = 30;
  // The worker starts measuring as it is made: the simulator may reach its
  // stop before this thread has the worker in hand, so it waits for it.
  std::atomic<multiline::TPorogThread*> running{nullptr};
  window_->on_stop = [&] {
    multiline::TPorogThread* w = nullptr;
    while ((w = running.load()) == nullptr) std::this_thread::yield();
    w->Terminate();
  };
  auto worker = Sweep(2, position, scan);
  running = worker.get();
  worker->WaitFor();
  EXPECT_TRUE(worker->Done());
  EXPECT_FALSE(worker->Failed());
  EXPECT_EQ(window_->writes.load(), 30);
  EXPECT_EQ(scan.counts[116], 4);
  EXPECT_EQ(scan.counts[120], 0) << "not measured";
  EXPECT_EQ(position.load(), 120);

  // A controller that refuses the threshold: the sweep fails there (the
  // scanner clears the retry question for its life).
  AskOnRetryExhausted = 0;
  multiline::ScanCounts refused;
  std::atomic<int> from{0};
  window_->writes = 0;
  window_->stop_after_writes = -1;
  window_->refuse_from = 100;
  auto failing = Sweep(0, from, refused);
  failing->WaitFor();
  EXPECT_TRUE(failing->Failed());
  EXPECT_EQ(from.load(), 100);
  EXPECT_EQ(refused.counts[99], 16);
  EXPECT_EQ(refused.counts[100], 0);
}

}  // namespace
