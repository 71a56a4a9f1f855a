// Answers of radio devices completing the queued tasks, and a device that
// listens getting its next pending task or the closing packet.

#include "radio/task_answers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "radio/send_path.h"
#include "radio/task_queue.h"

namespace {

constexpr uint32_t kAnswerBlock = 300 + (21u << 16);

struct AnswerBench {
  uint32_t now = 1000;
  std::vector<std::vector<uint8_t>> sent;
  radio::RadioTaskQueue q;
  radio::RadioSendPath path;
  radio::RadioTaskAnswers answers{q, path};

  AnswerBench() {
    q.Tick = [this] { return now; };
    q.SendPacket = [this](const TTDVE&, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR&) {
      sent.emplace_back(p.begin(), p.begin() + n);
      return true;
    };
    path.busy_countdown = 0;
    path.FindReceiver = [](uint8_t) -> radio::TdveSender* { return nullptr; };
  }
  // Tasks sent once, so that an answer may complete them.
  void TryAll() {
    for (const auto& t : q.Tasks()) q.SendTaskPacket(*t, TTDVE{}, "");
  }
};

BUFFER_PACKET AnswerPacket(uint8_t type, std::vector<uint8_t> tail = {}) {
  BUFFER_PACKET p;
  p.Packet[0] = 16;
  p.Packet[1] = type;
  p.Packet[2] = 300 & 0xFF;
  p.Packet[3] = 300 >> 8;
  p.Packet[4] = 21;
  for (size_t i = 0; i < tail.size(); ++i) p.Packet[6 + i] = tail[i];
  return p;
}

}  // namespace

TEST(RadioTaskAnswers, ReadsModbusAndArchiveAnswersCompleteTheirTasks) {
  AnswerBench b;
  auto* untried = b.q.QueueEpromRead(TTDVE{}, kAnswerBlock, 6, 10, radio::ClearRetransAddr());
  b.TryAll();
  auto* tried = b.q.QueueEpromRead(TTDVE{}, kAnswerBlock, 6, 10, radio::ClearRetransAddr());
  (void)tried;
  b.answers.OnPacket(AnswerPacket('O'), radio::ClearRetransAddr());
  EXPECT_EQ(untried->state, radio::RF_TASK::kDone) << "the first tried 'e' is completed";
  EXPECT_TRUE(untried->tile->hint.ends_with("\nEPROM прочитано с 1-й попытки..."));

  const uint16_t words[] = {0};
  auto* m1 = b.q.QueueModbusOperation(TTDVE{}, kAnswerBlock, 3 | (100u << 8) | (2u << 24), words, radio::ClearRetransAddr());
  auto* m2 = b.q.QueueModbusOperation(TTDVE{}, kAnswerBlock, 3 | (100u << 8) | (2u << 24), words, radio::ClearRetransAddr());
  b.TryAll();
  BUFFER_PACKET modbus = AnswerPacket('B');
  modbus.Packet[10] = 0x83;
  modbus.Packet[11] = 100;
  modbus.Packet[13] = 2;
  modbus.Packet[14] = 2;
  b.answers.OnPacket(modbus, radio::ClearRetransAddr());
  EXPECT_EQ(m1->state, radio::RF_TASK::kDone);
  EXPECT_EQ(m2->state, radio::RF_TASK::kDone);
  EXPECT_TRUE(m1->tile->hint.ends_with("\nИсключительная ошибка MODBUS=2"));

  auto* ram = b.q.QueueRamRead(TTDVE{}, kAnswerBlock, 0x1234, 8, radio::ClearRetransAddr());
  auto* archive = b.q.QueueArchiveRead(TTDVE{}, kAnswerBlock, 3, radio::ClearRetransAddr());
  b.TryAll();
  b.answers.OnPacket(AnswerPacket('A', {0x34, 0x12, 7}), radio::ClearRetransAddr());
  EXPECT_TRUE(ram->Pending()) << "another byte count leaves the read pending";
  b.answers.OnPacket(AnswerPacket('A', {0x34, 0x12, 8}), radio::ClearRetransAddr());
  EXPECT_EQ(ram->state, radio::RF_TASK::kDone);
  b.answers.OnPacket(AnswerPacket('H', {2}), radio::ClearRetransAddr());
  EXPECT_TRUE(archive->Pending());
  b.answers.OnPacket(AnswerPacket('H', {3}), radio::ClearRetransAddr());
  EXPECT_EQ(archive->state, radio::RF_TASK::kDone);
}

TEST(RadioTaskAnswers, WriteConfirmations) {
  AnswerBench b;
  auto* fob = b.q.QueueKeyFobNumber(TTDVE{}, kAnswerBlock, 777);
  const uint32_t new_id = 5 + (22u << 16);
  auto* renumber = b.q.QueueTdvkIdWrite(TTDVE{}, kAnswerBlock, new_id, radio::ClearRetransAddr());
  b.TryAll();
  b.answers.OnPacket(AnswerPacket('+'), radio::ClearRetransAddr());
  EXPECT_EQ(fob->state, radio::RF_TASK::kDone) << "the OK carrying the old fob number";
  EXPECT_EQ(fob->tile->block_label, "Брелок: 777");
  EXPECT_TRUE(renumber->Pending());
  BUFFER_PACKET under_new = AnswerPacket('+');
  under_new.Packet[2] = 5;
  under_new.Packet[3] = 0;
  under_new.Packet[4] = 22;
  b.answers.OnPacket(under_new, radio::ClearRetransAddr());
  EXPECT_EQ(renumber->state, radio::RF_TASK::kDone);
  EXPECT_EQ(renumber->tile->block_label, "№: 22-5");
}

TEST(RadioTaskAnswers, ListeningDevicesGetTheirTaskOrTheClosingPacket) {
  AnswerBench b;
  BUFFER_PACKET g = AnswerPacket('g');
  b.answers.OnPacket(g, radio::ClearRetransAddr());
  EXPECT_TRUE(b.sent.empty()) << "no closing packet unless asked for";
  // The closing packet goes through the send path: a fake receiver takes it.
  struct ClosingReceiver : radio::TdveSender {
    std::vector<uint8_t> got;
    uint8_t ReceiverIndex() const override { return 0; }
    bool PacketWaiting() const override { return false; }
    bool Send(std::span<const uint8_t> p, uint8_t) override {
      got.assign(p.begin(), p.end());
      return true;
    }
    bool StartPeriodic(std::span<const uint8_t>, uint8_t, uint16_t, uint16_t) override { return false; }
    bool IsPaused() const override { return false; }
    void SetPauseRequest(bool) override {}
    bool PauseAcknowledged() const override { return false; }
    void SetLineAddress(uint8_t) override {}
    bool BlockCommand(uint8_t, uint8_t) override { return false; }
  } receiver;
  b.path.FindReceiver = [&receiver](uint8_t) -> radio::TdveSender* { return &receiver; };
  b.path.Sleep = [](int) {};
  b.answers.send_end = true;
  g.Info.Address = 5;
  b.answers.OnPacket(g, radio::ClearRetransAddr());
  ASSERT_GE(receiver.got.size(), 7u);
  EXPECT_EQ(std::vector<uint8_t>(receiver.got.begin(), receiver.got.begin() + 6),
            (std::vector<uint8_t>{7, 0xFF, 300 & 0xFF, 300 >> 8, 21, 0}));
  EXPECT_TRUE(radio::CheckPacketCrc(receiver.got));

  // A LoRaWAN route is not repeated within a minute.
  TTDVE lora;
  lora.Source = radio::kServerSource;
  std::strcpy(lora.TdveName, "LoraWan1");
  auto* t = b.q.QueueControlWrite(lora, kAnswerBlock, 1, 0, radio::ClearRetransAddr(), "", 0);
  b.q.SendTaskPacket(*t, lora, "");
  const uint32_t tries = t->tries;
  g.Info = lora;  // the meter heard through the same server
  b.now += 59999;
  receiver.got.clear();
  b.answers.OnPacket(g, radio::ClearRetransAddr());
  EXPECT_EQ(t->tries, tries);
  b.now += 1;
  b.answers.OnPacket(g, radio::ClearRetransAddr());
  EXPECT_EQ(t->tries, tries + 1);
}
