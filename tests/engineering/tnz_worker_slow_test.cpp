// The TNZ worker's waits at their real lengths: the sensor search keeps
// off the search register for its first 5 seconds, and a controller that
// never comes back after a firmware update is given up after ten rounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "engineering/tnz_test_support.h"

namespace {

using engineering::TNZ_TASK;
using testsupport::TnzReport;

constexpr int kTnzSlowCom = 72;

class TnzSlow : public testsupport::TnzWorkerTest<kTnzSlowCom> {};

TEST_F(TnzSlow, SensorSearchLeavesTheRegisterAloneForFiveSeconds) {
  meter_.search_reads = 1;
  StartAndSettle();
  ClearRequests();
  worker_->tasks.AddFindSensors(5);
  ASSERT_TRUE(recorder_.WaitFor([](const TnzReport& r) { return r.what == "input" && r.start == 2048; }, 60));
  const auto requests = Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].function, 6);
  const auto first_read = std::find_if(requests.begin(), requests.end(),
                                       [](const auto& r) { return r.function == 3 && r.address == 16384; });
  ASSERT_NE(first_read, requests.end());
  EXPECT_GE(first_read->when - requests[0].when, std::chrono::milliseconds(5000));
}

TEST_F(TnzSlow, ControllerThatNeverReturnsGivesCode13AfterTenRounds) {
  meter_.restart_silence = -1;
  // Long enough for the image's writes to be answered on a loaded machine;
  // only the ten silent rounds after the restart should run out.
  worker_->SetTimeout(1500);
  worker_->attempts = 1;
  std::fill(worker_->image.begin(), worker_->image.end(), 0xFF);
  for (int i = 0; i < 1400; ++i) worker_->image[i] = 0x22;
  StartAndSettle();
  worker_->tasks.AddTask(TNZ_TASK::kUpdateFirmware);
  ASSERT_TRUE(recorder_.WaitFor("update-finished", "failed", 120));
  EXPECT_TRUE(recorder_.Has("result", "ТНЗ не отвечает...."));
  EXPECT_TRUE(recorder_.Has("result", "Ошибка обновления ПО: 13"));
  const auto reports = recorder_.Reports();
  int rounds = 0;
  bool after_restart = false;
  for (const TnzReport& r : reports) {
    if (r.what == "range" && r.number == 10) after_restart = true;
    if (after_restart && r.what == "progress") ++rounds;
  }
  EXPECT_EQ(rounds, 10);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto requests = meter_.Requests();
  const auto version_reads = std::count_if(requests.begin(), requests.end(),
                                           [](const auto& r) { return r.function == 3 && r.address == 8193; });
  EXPECT_EQ(version_reads, 10);
}

}  // namespace
