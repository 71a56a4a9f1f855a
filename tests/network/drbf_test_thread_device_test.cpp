// The line adapter test worker against the block simulator on the loopback
// interface: loop blocks counted answered, lost by a damaged answer (no
// message) and lost by silence; the first- and second-variant state; the
// serial channel opened by 'B' and a byte through both queues by 'P', a
// 'P' answer with another packet number; the RTS and relay commands.

#include "network/drbf_test_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "link/link_settings.h"
#include "network/eth_block_exchange.h"
#include "sim/eth_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"

namespace {

using DrbfTstFault = sim::EthBlockSim::Fault;

class DrbfTestThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(sim_.ok());
    network::SetBlockPort(sim_.Port());
    saved_wait_ = TimeOutUdp;
    TimeOutUdp = 400;
  }
  void TearDown() override {
    thread_.reset();
    network::SetBlockPort(network::kBlockPort);
    TimeOutUdp = saved_wait_;
  }
  void Start(int major) {
    sim::EthBlock b = sim::SampleEthBlock(1, 3, major, 4);
    std::iota(b.state.begin(), b.state.end(), uint8_t{1});
    sim_.AddBlock(b);
    ZIB_FIND_INFO_DRBF record;
    record.Marker = 'I';
    record.Ip = StrToIp("127.0.0.1");
    record.Mac = StrToMac("00-04-A3-01-00-03");
    record.VersionH = static_cast<uint8_t>(major);
    network::DrbfTestHandlers h;
    h.port_status = [this](const std::string& t) { port_texts_.push_back(t); };
    h.status = [this](const std::string& t) { texts_.push_back(t); };
    h.state = [this](const std::vector<uint8_t>& s) { states_.push_back(s); };
    h.no_state = [this] { ++no_states_; };
    thread_ = std::make_unique<network::TEthernetThread>(record, false, h);
    thread_->Start();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return port_texts_.size() == 2; }));
    EXPECT_EQ(port_texts_[0], "Не удалось открыть UDP порт 1030...");
    EXPECT_EQ(port_texts_[1], "UDP порт 1030 открыт...");
  }
  // Requests an operation and waits until the worker is idle again and
  // its events have arrived.
  void Run(int op) {
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return thread_->CurrentOp == network::EthOpIdle; }));
    thread_->RequestedOp = op;
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return thread_->RequestedOp == network::EthOpIdle && thread_->CurrentOp == network::EthOpIdle; }));
    QCoreApplication::processEvents();
  }

  sim::EthBlockSim sim_{"127.0.0.1", 0};
  int32_t saved_wait_ = 0;
  std::unique_ptr<network::TEthernetThread> thread_;
  std::vector<std::string> port_texts_, texts_;
  std::vector<std::vector<uint8_t>> states_;
  int no_states_ = 0;
};

TEST_F(DrbfTestThreadTest, LoopBlocksAnsweredDamagedAndMissing) {
  Start(1);
  Run(network::EthOpLoopBlock);
  EXPECT_EQ(thread_->BlocksSent, 1u);
  EXPECT_EQ(thread_->BlocksAnswered, 1u);
  EXPECT_EQ(thread_->StartByte, 1);
  // One damaged 67-byte answer: lost, no message.
  sim_.SetFault(DrbfTstFault::kWrongChecksum, 1);
  Run(network::EthOpLoopBlock);
  EXPECT_EQ(thread_->BlocksLost, 1u);
  EXPECT_TRUE(texts_.empty());
  // A missing answer: lost, with its message.
  sim_.SetFault(DrbfTstFault::kSilent, 1);
  Run(network::EthOpLoopBlock);
  EXPECT_EQ(thread_->BlocksLost, 2u);
  EXPECT_EQ(thread_->BlocksAnswered, 1u);
  EXPECT_EQ(texts_, std::vector<std::string>{"Нет UDP ответа..."});
  EXPECT_EQ(thread_->StartByte, 3);
}

TEST_F(DrbfTestThreadTest, StateRtsRelayAndTheSerialChannel) {
  Start(1);
  Run(network::EthOpState);
  ASSERT_EQ(states_.size(), 1u);
  EXPECT_EQ(states_[0].size(), 20u);
  EXPECT_EQ(states_[0][18], 19);
  thread_->ClearErrors = true;
  Run(network::EthOpState);
  EXPECT_EQ(sim_.Log().back(), "C");
  sim_.SetFault(DrbfTstFault::kSilent, 1);
  Run(network::EthOpState);
  EXPECT_EQ(no_states_, 1);

  // 'B' opens the channel, then a byte goes out and comes back.
  thread_->PacketNumber = 7;
  Run(network::EthOpOpenChannel);
  EXPECT_EQ(thread_->PacketNumber, 0);
  thread_->SendQueue.PutChar('1');
  Run(network::EthOpExchange);
  uint8_t echoed = 0;
  EXPECT_EQ(thread_->PacketNumber, 1);
  EXPECT_EQ(sim_.Log().back(), "P:13");
  EXPECT_TRUE(thread_->ReceiveQueue.GetChar(echoed));
  EXPECT_EQ(echoed, '1');
  Run(network::EthOpExchange);
  EXPECT_EQ(sim_.Log().back(), "P:12");
  // Another packet number: the failure with the answer's length, nothing queued.
  sim_.SetPacketSkew(0, 1);
  thread_->SendQueue.PutChar('2');
  texts_.clear();
  Run(network::EthOpExchange);
  EXPECT_EQ(texts_, std::vector<std::string>{"Ошибка UDP... Получено байтов: 13"});
  EXPECT_EQ(thread_->ReceiveQueue.GetCount(), 0u);
  EXPECT_EQ(thread_->PacketNumber, 2);
  // A 'B' answer with a wrong sequence.
  sim_.SetFault(DrbfTstFault::kWrongAddress, 1);
  texts_.clear();
  Run(network::EthOpOpenChannel);
  EXPECT_EQ(texts_, std::vector<std::string>{"Ошибка в UDP овете..."});
  EXPECT_EQ(thread_->PacketNumber, 2);

  // RTS and two relay requests in a row.
  texts_.clear();
  thread_->RtsValue = 1;
  thread_->RtsRequest = true;
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return texts_.size() == 1; }));
  EXPECT_EQ(texts_[0], "RTS=1");
  thread_->RelayValue = 1;
  thread_->RelayRequest = true;
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return texts_.size() == 2; }));
  thread_->RelayValue = 0;
  thread_->RelayRequest = true;
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return texts_.size() == 3; }));
  EXPECT_EQ(texts_[1], "RELE=1");
  EXPECT_EQ(texts_[2], "RELE=0");
  sim_.SetFault(DrbfTstFault::kSilent, 1);
  thread_->RelayRequest = true;
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return texts_.size() == 4; }));
  EXPECT_EQ(texts_[3], "Не удалось управлять реле...");
}

TEST_F(DrbfTestThreadTest, SecondVariantStateIs35Bytes) {
  Start(2);
  Run(network::EthOpState);
  ASSERT_EQ(states_.size(), 1u);
  EXPECT_EQ(states_[0].size(), 35u);
  EXPECT_EQ(states_[0][34], 35);
}

TEST(DrbfTestThreadVariant, HexBlocksAsTyped) {
  const struct {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {{"1,22,333", {0x01, 0x22, 0x33}},
               {"A5,,5A", {0xA5, 0x00, 0x5A}},
               {"", {}},
               {"55,01,fe,0F, x1", {0x55, 0x01, 0xFE, 0x0F, 0x01}}};
  for (const auto& c : cases) EXPECT_EQ(network::ParseDrbfHexBlock(c.text), c.bytes) << c.text;
  // More than 254 bytes are refused whole, never cut to the first 254.
  EXPECT_EQ(network::ParseDrbfHexBlock(std::string(254, ',')), std::vector<uint8_t>(254, 0x00));
  EXPECT_EQ(network::ParseDrbfHexBlock(std::string(255, ',')), std::nullopt);
  EXPECT_EQ(network::ParseDrbfHexBlock(std::string(600, ',')), std::nullopt);
}

TEST(DrbfTestThreadVariant, DinAndVersionTwoAreTheSecondVariant) {
  ZIB_FIND_INFO_DRBF r;
  r.Marker = 'I';
  r.VersionH = 1;
  EXPECT_FALSE(network::IsDrbfSecondVariant(r));
  r.VersionH = 2;
  EXPECT_TRUE(network::IsDrbfSecondVariant(r));
  r.VersionH = 0;
  r.Marker = 'i';
  EXPECT_TRUE(network::IsDrbfSecondVariant(r));
}

}  // namespace
