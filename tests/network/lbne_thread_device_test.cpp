// The ЛБН-Е worker against the block simulator on the loopback interface:
// the polled commands with their texts and results, the pending writes,
// retries and a silent block, the loop-back counters, the serial
// pass-through and the journal; the pass-through frames on their own.

#include "network/lbne_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "link/link_settings.h"
#include "network/eth_block_exchange.h"
#include "sim/eth_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"

namespace {

using F = sim::EthBlockSim::Fault;

// Runs a real worker against one simulated block. The handlers store what the worker reports in
// the members below, and the tests pump events until the expected report is there before they
// check it.
class LbneThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(sim_.ok());
    // The simulator was opened on port 0, so the system chose a free port. The block port and the
    // answer time are globals shared with other tests, which is why TearDown puts both back.
    network::SetBlockPort(sim_.Port());
    saved_wait_ = TimeOutUdp;
    TimeOutUdp = 400;
    sim::EthBlock b = sim::SampleEthBlock(2, 5, 2, 6);
    // Byte i holds i + 1, so a state that arrives shifted or cut short shows at once: byte 0 must
    // be 1 and byte 61 must be 62.
    std::iota(b.state.begin(), b.state.end(), uint8_t{1});
    // Cleared so that the relay test can expect the exact value 0x02 after switching one relay.
    b.state[48] = 0;
    // Neighbouring addresses hold different values, and a value repeats only 256 addresses further
    // on, so a read from a slightly wrong address fails. Address 104 holds 728 mod 256 = 216.
    for (size_t i = 0; i < b.memory.size(); ++i) b.memory[i] = static_cast<uint8_t>(i * 7);
    b.counters[0] = 0x2A;
    sim_.AddBlock(b);
    block_.Ip = StrToIp("127.0.0.1");
    block_.Mac = StrToMac("00-04-A3-02-00-05");
  }
  void TearDown() override {
    // The worker goes first, before the globals it uses change. It is also declared ahead of the
    // vectors its handlers fill, so left to the destructor it would outlive them.
    thread_.reset();
    network::SetBlockPort(network::kBlockPort);
    TimeOutUdp = saved_wait_;
  }

  // Builds the worker with the given number of tries per command and returns once its socket is
  // reported open. A failed ASSERT leaves just this function; the calling test goes on.
  void Start(int attempts) {
    network::LbneHandlers h;
    h.socket_text = [this](const std::string& t) { socket_texts_.push_back(t); };
    h.command_text = [this](const std::string& t) { texts_.push_back(t); };
    h.state = [this](const network::LbneState& s) { states_.push_back(s); };
    h.state_failed = [this] { ++state_failures_; };
    // Called for a failed read too, with ok false, so the calls are counted apart from the result.
    h.counters = [this](const network::LbneCounters& c, bool ok) {
      counters_ = c;
      counters_ok_ = ok;
      ++counter_calls_;
    };
    h.settings = [this](const network::LbneSettings& s) { settings_.push_back(s); };
    h.keys = [this](const network::LbneKeyTable& k) { keys_.push_back(k); };
    h.journal_failed = [this] { ++journal_failures_; };
    thread_ = std::make_unique<network::TLbneEthernetThread>(block_, false, attempts, h);
    thread_->Start();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return socket_texts_.size() == 2; }));
    EXPECT_EQ(socket_texts_[1], "UDP порт 1030 открыт...");
  }

  // Requests a command and waits for its text.
  std::string Run(int command) {
    // Counted before the request is made, since the worker may answer at any moment after it.
    const size_t before = texts_.size();
    thread_->RequestedCommand = command;
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return texts_.size() > before; }));
    // After a wait that ran out the result is an empty string: the caller's comparison then fails,
    // and back() is not called on an empty vector.
    return texts_.size() > before ? texts_.back() : std::string();
  }

  // Looks for a whole log entry, not a part of one. The log is held in a variable so that both
  // iterators belong to the same vector.
  bool Logged(const std::string& entry) {
    const auto log = sim_.Log();
    return std::find(log.begin(), log.end(), entry) != log.end();
  }

  // Declared first and so destroyed last, after the worker that talks to it.
  sim::EthBlockSim sim_{"127.0.0.1", 0};
  ZIB_FIND_INFO_DRBF block_;
  int32_t saved_wait_ = 0;
  std::unique_ptr<network::TLbneEthernetThread> thread_;
  std::vector<std::string> socket_texts_, texts_;
  std::vector<network::LbneState> states_;
  std::vector<network::LbneSettings> settings_;
  std::vector<network::LbneKeyTable> keys_;
  network::LbneCounters counters_{};
  bool counters_ok_ = false;
  int counter_calls_ = 0, state_failures_ = 0, journal_failures_ = 0;
};

TEST_F(LbneThreadTest, CommandsAndPendingWrites) {
  Start(3);
  EXPECT_EQ(Run(network::kLbneState), "Получено состояние...");
  // The text and the data come through separate handlers, so having the text does not prove that
  // the state has arrived.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return states_.size() == 1; }));
  EXPECT_EQ(states_[0][0], 1);
  EXPECT_EQ(states_[0][61], 62);
  thread_->ClearErrors = true;
  Run(network::kLbneState);
  EXPECT_TRUE(Logged("C"));
  // The worker lowers the flag once it has sent the clearing request; otherwise the next state
  // request would clear again.
  EXPECT_FALSE(thread_->ClearErrors);

  // Relay 2 on: command 78 with 01 1E.
  thread_->RelayNumber = 1;
  // 30 is 0x1E in the log entry. Relay index 1 is bit 1 of state byte 48, hence 0x02 below.
  thread_->RelayValue = 30;
  EXPECT_EQ(Run(network::kLbneRelay), "Управление реле ОК...");
  EXPECT_TRUE(Logged("N 01 1E"));
  EXPECT_EQ(sim_.Block(0).state[48], 0x02);

  EXPECT_EQ(Run(network::kLbneReadSettings), "Чтение настроек ... ОК...");
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return settings_.size() == 1; }));
  // The settings are the 64 bytes from address 104 to 167. The cast repeats the wrap of the fill
  // pattern.
  EXPECT_EQ(settings_[0][0], static_cast<uint8_t>(104 * 7));
  EXPECT_EQ(settings_[0][63], static_cast<uint8_t>(167 * 7));

  EXPECT_EQ(Run(network::kLbneReadKeys), "Чтение ключей ... ОК...");
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return keys_.size() == 1; }));
  // The key table is the 800 bytes from address 224 to 1023, eight bytes per key.
  EXPECT_EQ(keys_[0][0], static_cast<uint8_t>(224 * 7));
  EXPECT_EQ(keys_[0][799], static_cast<uint8_t>(1023 * 7));

  EXPECT_EQ(Run(network::kLbneCounters), "Получены счётчики...");
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return counter_calls_ == 1; }));
  EXPECT_TRUE(counters_ok_);
  EXPECT_EQ(counters_[0], 0x2A);
  thread_->CounterNumber = 3;
  thread_->CounterValue = 0x01020304;
  EXPECT_EQ(Run(network::kLbneWriteCounter), "Запись счётчика...OK...");
  // Counter 3 starts at byte 3 * 4 = 12, lowest byte first, so 0x04 comes first and 0x01 last.
  EXPECT_EQ(sim_.Block(0).counters[12], 0x04);
  EXPECT_EQ(sim_.Block(0).counters[15], 0x01);

  EXPECT_EQ(Run(network::kLbneSmokeReset), "Выполняется сброс дымовых шлейфов...");
  EXPECT_TRUE(Logged("O 32"));
  EXPECT_TRUE(thread_->SmokeReset);
  thread_->ClockValue = 1000;
  EXPECT_EQ(Run(network::kLbneSetClock), "Время установлено успешно...");
  thread_->KeyIndex = 5;
  thread_->KeyCode = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Run(network::kLbneWriteKey), "Ключ записан...");
  // Key 5 starts 5 * 8 = 40 bytes into the table.
  EXPECT_EQ(sim_.Block(0).memory[224 + 40], 1);

  // Pending writes in their order: the loop settings read just before
  // them, then thresholds, second settings, zone, types; loops 1..4 edited
  // in each, the others written as the block holds them.
  sim_.ClearLog();
  // A copy of the block's settings before the edits, to compare the untouched loops with at the
  // end.
  const network::LbneSettings held = [&] {
    network::LbneSettings s{};
    const sim::EthBlock b = sim_.Block(0);
    std::copy_n(b.memory.begin() + 104, s.size(), s.begin());
    return s;
  }();
  thread_->Zone = 3;
  thread_->ZoneValue = 1;
  thread_->ZoneText = "Зона 4 взята...";
  const size_t before = texts_.size();
  // Two threshold bytes per loop, where the second settings and the types have one.
  std::array<uint8_t, 16> thresholds{};
  thresholds.fill(60);
  std::array<uint8_t, 8> middle{}, types{};
  middle.fill(132);
  types.fill(5);
  // Bits 0 to 3 of the mask select loops 1 to 4. The writes are queued in the reverse of the order
  // expected below, so that order has to come from the worker and not from the calls.
  thread_->QueueLoopTypes(types, 0x0F);
  thread_->WriteZone = true;
  thread_->QueueSecondLoopSettings(middle, 0x0F);
  thread_->QueueLoopThresholds(thresholds, 0x0F);
  // The worker may start its pass before the last flag is set: that write
  // then comes in a pass of its own, after a read of its own.
  const auto writes_of = [](const std::vector<std::string>& log) {
    // Drops the reads, whose number depends on how many passes the worker made.
    std::vector<std::string> writes;
    for (const std::string& entry : log)
      if (entry != "E@104") writes.push_back(entry);
    return writes;
  };
  // The simulator logs a write before its text reaches this thread, so both are awaited. The
  // comparisons are "at least" because extra passes add entries.
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return writes_of(sim_.Log()).size() >= 4 && texts_.size() >= before + 5; }));
  const std::vector<std::string> log = sim_.Log();
  // Must stop the test here, as front() on an empty log is undefined.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "E@104") << "the loop settings are read before the writes";
  std::vector<std::string> writes = writes_of(log);
  // Sorted because a split into several passes can change the order; capital Z sorts before w.
  std::sort(writes.begin(), writes.end());
  EXPECT_EQ(writes, (std::vector<std::string>{"Z 03 01", "w@104/8", "w@112/16", "w@128/8"}));
  // Five entries are one read and four writes, so everything went in a single pass and the order
  // is fixed.
  if (log.size() == 5) {
    EXPECT_EQ(log, (std::vector<std::string>{"E@104", "w@112/16", "w@104/8", "Z 03 01", "w@128/8"}));
  }
  EXPECT_NE(std::find(texts_.begin() + static_cast<std::ptrdiff_t>(before), texts_.end(), "Зона 4 взята..."),
            texts_.end());
  const sim::EthBlock b = sim_.Block(0);
  // Index k = 4 is the first untouched loop: address 112 + 8 = 120 must still hold held[16], the
  // byte copied from 104 + 16. The base addresses 112 and 128 lie 8 and 24 bytes into the
  // settings.
  for (size_t k = 0; k < 8; ++k) {
    const bool edited = k < 4;
    EXPECT_EQ(b.memory[112 + 2 * k], edited ? 60 : held[8 + 2 * k]) << k;
    EXPECT_EQ(b.memory[104 + k], edited ? 132 : held[k]) << k;
    EXPECT_EQ(b.memory[128 + k], edited ? 5 : held[24 + k]) << k;
  }
}

TEST_F(LbneThreadTest, RetriesAndASilentBlock) {
  Start(3);
  // One request goes unanswered and the second try succeeds; the text then counts the one try that
  // failed.
  sim_.SetFault(F::kSilent, 1);
  EXPECT_EQ(Run(network::kLbneState), "Получен ответ с 1 попытки...");
  // Shortened between commands, as every command below waits out all its tries: three waits of 50
  // ms and not of 400.
  TimeOutUdp = 50;
  // With no count given, the block stays silent until the fault is taken back near the end of the
  // test.
  sim_.SetFault(F::kSilent);
  sim_.ClearLog();
  thread_->RequestedCommand = network::kLbneState;
  // Busy for all the attempts, then the failure.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return thread_->CurrentCommand != 0; }));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return state_failures_ == 1; }));
  EXPECT_EQ(texts_.back(), "Нет UDP ответа...");
  // One entry per try, matching the 3 given to Start.
  EXPECT_EQ(sim_.Log(), (std::vector<std::string>{"S", "S", "S"}));
  EXPECT_EQ(Run(network::kLbneSetClock), "НЕ УДАЛОСЬ установить время...");
  EXPECT_EQ(Run(network::kLbneWriteKey), "Ключ не записан...");
  EXPECT_EQ(Run(network::kLbneReadJournal), "НЕ прочитан журнал...");
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return journal_failures_ == 1; }));
  EXPECT_EQ(Run(network::kLbneCounters), "Нет UDP ответа...");
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return counter_calls_ == 1; }));
  EXPECT_FALSE(counters_ok_);

  // The loop test against a silent block: sent and lost grow together.
  for (int i = 0; i < 3; ++i) {
    thread_->RequestedCommand = network::kLbneLoopBack;
    // Waits for the loss to be counted before the next request, so that no two loop blocks
    // overlap.
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return thread_->BlocksLost == static_cast<uint32_t>(i + 1); }));
  }
  // Three requests count as three blocks, although the worker was started with three tries: a lost
  // loop block is not sent again.
  EXPECT_EQ(thread_->BlocksSent, 3u);
  // The fill byte stays put through the losses and moves on after the intact echo below.
  EXPECT_EQ(thread_->FillByte, 0);
  sim_.SetFault(F::kNone, 0);
  thread_->RequestedCommand = network::kLbneLoopBack;
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return thread_->BlocksIntact == 1u; }));
  EXPECT_EQ(thread_->FillByte, 1);
}

TEST_F(LbneThreadTest, SerialPassThroughAndJournal) {
  Start(2);
  thread_->RequestedCommand = network::kLbneSerialOpen;
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Logged("B"); }));
  thread_->SerialOut.Put("AB", 2);
  thread_->RequestedCommand = network::kLbneSerialExchange;
  // Two bytes were put in, but one byte back is what this exchange is expected to bring.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return thread_->SerialIn.GetCount() == 1; }));
  uint8_t got = 0;
  EXPECT_TRUE(thread_->SerialIn.GetChar(got));
  EXPECT_EQ(got, 'A');
  // An empty output buffer is still polled.
  thread_->SerialOut.Clear();
  sim_.ClearLog();
  thread_->RequestedCommand = network::kLbneSerialExchange;
  // One exchange request leads to eleven log entries. The log was cleared just before, so none of
  // them belong to the first exchange.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return sim_.Log().size() == 11; }));
  EXPECT_EQ(Run(network::kLbneReadJournal), "Журнал получен...");
  EXPECT_EQ(journal_failures_, 0);
}

TEST(LbneFrames, PassThroughFrames) {
  const MacAddress mac = StrToMac("00-04-A3-02-00-2A");
  uint8_t open[18];
  network::BuildSerialOpenRequest(open, mac, 7);
  const uint8_t want[18] = {66, 0x00, 0x04, 0xA3, 0x02, 0x00, 0x2A, 7, 0, 0, 6, 0, 0, 255, 255, 255, 0, 0};
  // Compares 17 of the 18 bytes; the last is the checksum, tested through the sum below.
  EXPECT_EQ(std::memcmp(open, want, 17), 0);
  uint8_t sum = 0;
  for (uint8_t b : open) sum = static_cast<uint8_t>(sum + b);
  // The checksum brings the sum of the frame to 0 modulo 256. The first 17 bytes add up to 1055,
  // or 31 modulo 256, so the last byte is 225.
  EXPECT_EQ(sum, 0);

  uint8_t data[13];
  const uint8_t one = 'x';
  // Eleven bytes of head, one of data and the checksum make 13. The packet number 0x0102 goes out
  // low byte first, at bytes 8 and 9.
  EXPECT_EQ(network::BuildSerialDataRequest(data, mac, 9, 0x0102, &one, 1), 13u);
  EXPECT_EQ(data[0], 80);
  EXPECT_EQ(data[8], 0x02);
  EXPECT_EQ(data[9], 0x01);
  EXPECT_EQ(data[10], 1);
  EXPECT_EQ(data[11], 'x');

  // A reply: head, 2 data bytes, checksum; N = 10.
  std::vector<uint8_t> r = {80, 9, 10, 0x02, 0x01, 0, 0, 0, 0, 0, 2, 'o', 'k'};
  uint8_t s = 0;
  for (uint8_t b : r) s = static_cast<uint8_t>(s + b);
  // The bytes so far add up to 322, or 66 modulo 256, so the checksum is 190 and the reply is 14
  // bytes long.
  r.push_back(static_cast<uint8_t>(-s));
  EXPECT_TRUE(network::IsSerialDataReply(r.data(), r.size(), 9, 0x0102));
  // The next three checks each spoil one thing: the request's number, the packet number and the
  // length.
  EXPECT_FALSE(network::IsSerialDataReply(r.data(), r.size(), 8, 0x0102));
  EXPECT_FALSE(network::IsSerialDataReply(r.data(), r.size(), 9, 0x0103));
  EXPECT_FALSE(network::IsSerialDataReply(r.data(), r.size() - 1, 9, 0x0102));
  // Byte 10 now claims 200 data bytes, which would need 11 + 200 + 1 = 212 bytes where 14 arrived.
  r[10] = 200;  // more data than the datagram holds
  EXPECT_FALSE(network::IsSerialDataReply(r.data(), r.size(), 9, 0x0102));
  std::vector<uint8_t> b(25);
  b[0] = 66;
  b[1] = 4;
  // In both replies built here byte 2 is the whole length less four: 25 - 4 = 21, and 14 - 4 = 10
  // above.
  b[2] = 21;
  b[24] = static_cast<uint8_t>(-(66 + 4 + 21));
  EXPECT_TRUE(network::IsSerialOpenReply(b.data(), 25, 4));
  EXPECT_FALSE(network::IsSerialOpenReply(b.data(), 24, 4));
}

}  // namespace
