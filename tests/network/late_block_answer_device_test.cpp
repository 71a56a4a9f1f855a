// Answers that come after their wait ended, against the block simulator on
// the loopback interface: the simulator holds one answer back past the
// answer time (and, being busy meanwhile, the answer to the next request
// with it). The next request's wait passes over the late answer and takes
// its own: the line adapter's and the ЛБН-Е's loop tests count the next
// block answered, and an ЛБН-Е command asked again takes the second try's
// acknowledgement, not the first's.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/link_settings.h"
#include "network/drbf_test_thread.h"
#include "network/eth_block_exchange.h"
#include "network/lbne_thread.h"
#include "sim/eth_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"

namespace {

using LateFault = sim::EthBlockSim::Fault;

// The answer time, and how late the one answer comes: after its wait, and
// well before the end of the next request's wait.
constexpr int32_t kAnswerMs = 1500;
constexpr int kLateMs = 2250;

class LateBlockAnswer : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(sim_.ok());
    network::SetBlockPort(sim_.Port());
    saved_wait_ = TimeOutUdp;
    TimeOutUdp = kAnswerMs;
    sim_.late_ms = kLateMs;
  }
  void TearDown() override {
    adapter_.reset();
    lbne_.reset();
    network::SetBlockPort(network::kBlockPort);
    TimeOutUdp = saved_wait_;
  }
  static ZIB_FIND_INFO_DRBF Record(const char* mac) {
    ZIB_FIND_INFO_DRBF record;
    record.Marker = 'I';
    record.Ip = StrToIp("127.0.0.1");
    record.Mac = StrToMac(mac);
    record.VersionH = 2;
    return record;
  }

  sim::EthBlockSim sim_{"127.0.0.1", 0};
  int32_t saved_wait_ = 0;
  std::unique_ptr<network::TEthernetThread> adapter_;
  std::unique_ptr<network::TLbneEthernetThread> lbne_;
  std::vector<std::string> texts_;
};

TEST_F(LateBlockAnswer, TheLineAdaptersLoopTestPassesOverAnEarlierBlocksEcho) {
  sim_.AddBlock(sim::SampleEthBlock(1, 3, 2, 4));
  network::DrbfTestHandlers h;
  h.status = [this](const std::string& t) { texts_.push_back(t); };
  adapter_ = std::make_unique<network::TEthernetThread>(Record("00-04-A3-01-00-03"), false, h);
  adapter_->Start();
  sim_.SetFault(LateFault::kLate, 1);
  for (uint32_t block = 1; block <= 2; ++block) {
    adapter_->RequestedOp = network::EthOpLoopBlock;
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return adapter_->BlocksAnswered + adapter_->BlocksLost == block; }));
  }
  // The first block's echo came during the second block's wait.
  EXPECT_EQ(adapter_->BlocksSent, 2u);
  EXPECT_EQ(adapter_->BlocksLost, 1u);
  EXPECT_EQ(adapter_->BlocksAnswered, 1u);
}

TEST_F(LateBlockAnswer, TheLbneLoopTestAndACommandAskedAgainTakeTheirOwnAnswers) {
  sim_.AddBlock(sim::SampleEthBlock(2, 5, 2, 6));
  network::LbneHandlers h;
  h.command_text = [this](const std::string& t) { texts_.push_back(t); };
  lbne_ = std::make_unique<network::TLbneEthernetThread>(Record("00-04-A3-02-00-05"), false, 3, h);
  lbne_->Start();

  // Loop blocks: the first is lost (its echo late, the second block is the
  // same run and takes it); the third passes over the second's echo.
  sim_.SetFault(LateFault::kLate, 1);
  for (uint32_t block = 1; block <= 3; ++block) {
    lbne_->RequestedCommand = network::kLbneLoopBack;
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return lbne_->BlocksIntact + lbne_->BlocksLost == block; }));
  }
  EXPECT_EQ(lbne_->BlocksSent, 3u);
  EXPECT_EQ(lbne_->BlocksLost, 1u);
  EXPECT_EQ(lbne_->BlocksIntact, 2u);

  // The relay command: the first try's acknowledgement comes during the
  // second try, the second's right after it.
  lbne_->RelayNumber = 1;
  lbne_->RelayValue = 30;
  sim_.ClearLog();
  sim_.SetFault(LateFault::kLate, 1);
  const size_t before = texts_.size();
  lbne_->RequestedCommand = network::kLbneRelay;
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return texts_.size() > before; }));
  EXPECT_EQ(texts_.back(), "Получен ответ с 1 попытки...");
  const std::vector<std::string> log = sim_.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "N 01 1E"), 2);
}

}  // namespace
