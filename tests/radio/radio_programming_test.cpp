// Reprogramming a device over the air: the image in 32-byte blocks, one
// block per confirmation, the restart packet after the last one, repeats on
// silence until the task fails, and images that do not fit the flash.

#include "radio/radio_programming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "radio/packet_format.h"
#include "radio/send_path.h"
#include "radio/task_answers.h"
#include "radio/task_queue.h"

namespace {

// The same id that Confirm() writes into bytes [2] to [4]. If the two differ, a confirmation no
// longer belongs to the task.
constexpr uint32_t kProgrammedBlock = 300 + (21u << 16);

// Joins the real queue, answers and programmer with a clock set by hand and a list in place of the
// radio. The queue and the send path are declared first because the later members keep references
// to them, and the callbacks capture this, so a bench must stay where it was made.
struct ProgrammingBench {
  uint32_t now = 1000;
  std::vector<std::vector<uint8_t>> sent;
  std::vector<std::string> log;
  std::vector<std::string> refused;
  radio::RadioTaskQueue q;
  radio::RadioSendPath path;
  radio::RadioTaskAnswers answers{q, path};
  radio::RadioProgrammer programmer{q, [this](const TTDVE&, std::span<uint8_t> p, uint8_t n,
                                              const radio::RETRANS_ADDR&) {
                                      // Only the first n bytes are kept, since the span may be
                                      // longer than the packet. The queue's own sends go to the
                                      // same list, so repeats are counted too.
                                      sent.emplace_back(p.begin(), p.begin() + n);
                                      return true;
                                    }};

  ProgrammingBench() {
    q.Tick = [this] { return now; };
    q.SendPacket = [this](const TTDVE&, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR&) {
      sent.emplace_back(p.begin(), p.begin() + n);
      return true;
    };
    q.ProgramBlockStep = [this](radio::RF_TASK& t, const TTDVE& r) { programmer.ProgramBlockStep(t, r); };
    // A copy, so it has to come after the queue's callback is set. Timeouts and confirmations then
    // lead to the same step.
    answers.ProgramBlockStep = q.ProgramBlockStep;
    answers.NowMs = [] { return int64_t{0}; };
    programmer.Log = [this](const std::string& line) { log.push_back(line); };
    programmer.Refuse = [this](const std::string& text) { refused.push_back(text); };
    answers.Log = programmer.Log;
    answers.RestoreReceiverPeriod = [this](const TTDVE& route) { restored.push_back(route.Source); };
  }
  std::vector<int> restored;
  // The receiver that hears the device.
  uint8_t heard_by = 0;
  void Load(uint32_t length) {
    programmer.image.Forget();
    // Byte i holds i + 1, so a block's first data byte tells where in the image it came from:
    // block 1 starts with 33.
    for (uint32_t i = 0; i < length; ++i) programmer.image.bytes[i] = static_cast<uint8_t>(i + 1);
    programmer.image.length = length;
    programmer.image.loaded = true;
  }
  // The device's OK message: block number at [5], `sixth` at [6].
  void Confirm(uint8_t n, uint8_t sixth = 0) {
    // No CRC is set, as the packet is handed straight to the answers.
    BUFFER_PACKET ok;
    ok.Packet[0] = 11;
    ok.Packet[1] = '+';
    ok.Packet[2] = 300 & 0xFF;
    ok.Packet[3] = 300 >> 8;
    ok.Packet[4] = 21;
    ok.Packet[5] = n;
    ok.Packet[6] = sixth;
    // The receiver named here is the one whose polling period is put back at the end.
    ok.Info.Source = heard_by;
    answers.OnPacket(ok, radio::ClearRetransAddr());
  }
};

// The address is stored low byte first.
uint16_t ProgrammedAddress(const std::vector<uint8_t>& p) { return static_cast<uint16_t>(p[10] | p[11] << 8); }

}  // namespace

TEST(RadioProgramming, ImageGoesInConfirmedBlocksThenTheRestartCompletesOnItsOk) {
  ProgrammingBench b;
  b.Load(33);
  // 33 bytes fill one block and leave a single byte for a second.
  EXPECT_EQ(b.programmer.image.BlockCount(), 2u);
  radio::RF_TASK* task = b.programmer.QueueProgramming(TTDVE{}, radio::ClearRetransAddr(), kProgrammedBlock,
                                                       radio::kProgramBaseBlock, "Программирование ...");
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(b.sent.empty()) << "nothing goes before the device reports";
  // The dots and the space before them are dropped for the caption, while the hint keeps the full
  // text.
  EXPECT_EQ(task->tile->caption, "Программирование");

  b.heard_by = 3;
  TTDVE heard;
  heard.Source = 3;
  // Stands for the device's first report, which is what starts the sending.
  b.programmer.ProgramBlockStep(*task, heard);
  ASSERT_EQ(b.sent.size(), 1u);
  const auto& first = b.sent[0];
  // 12 bytes of header, 32 of data at [12] to [43], and the CRC at [44].
  ASSERT_EQ(first.size(), 45u);
  EXPECT_EQ(first[0], 45);
  EXPECT_EQ(first[1], 'F');
  EXPECT_EQ(first[5], 0);
  EXPECT_EQ(ProgrammedAddress(first), 0x4100);
  EXPECT_EQ(first[12], 1);
  EXPECT_EQ(first[43], 32);
  EXPECT_TRUE(radio::CheckPacketCrc(first));
  EXPECT_TRUE(radio::CheckPacketSignature(first, b.q.password));
  EXPECT_EQ(task->tile->progress, 0);
  EXPECT_EQ(task->tile->hint, "Программирование ... 0%\nПослан пакет 0 из 2...Попытка 1");
  EXPECT_EQ(b.log.front(), "Посылка пакета программирования...Пакет номер: 0 из 2 Попытка:1");
  EXPECT_EQ(b.log[1], "Адрес во Flash: 0x4100");

  // A confirmation of another block changes nothing; block 0's sends block 1.
  b.Confirm(1);
  EXPECT_EQ(b.sent.size(), 1u);
  b.Confirm(0);
  ASSERT_EQ(b.sent.size(), 2u);
  const auto& second = b.sent[1];
  EXPECT_EQ(second[5], 1);
  EXPECT_EQ(ProgrammedAddress(second), 0x4120);
  EXPECT_EQ(second[12], 33);
  // The image ends after one byte of this block, and the other 31 are filled with 0xFF, so a block
  // is always sent at full size.
  for (int i = 13; i < 44; ++i) EXPECT_EQ(second[i], 0xFF) << i;
  EXPECT_EQ(task->tile->info, "50%");

  // The clock is in milliseconds: 125000 is the 2 min 5 s expected in the closing texts.
  b.now += 125000;
  b.Confirm(1);
  ASSERT_EQ(b.sent.size(), 3u);
  const auto& restart = b.sent[2];
  EXPECT_EQ(restart.size(), 11u);
  EXPECT_EQ(restart[1], 'U');
  // The restart is not a new task: the same one changes its type and counts its tries from 1
  // again, so the pointer stays good. A progress of -1 means there is no percentage to show.
  EXPECT_EQ(task->Type(), 'U');
  EXPECT_EQ(task->tries, 1u);
  EXPECT_EQ(task->tile->progress, -1);
  EXPECT_EQ(task->tile->picture, radio::TaskPicture::Restart);

  // An OK without 'U' at [6] leaves the task; the one with it completes it.
  b.Confirm(0, 0);
  EXPECT_TRUE(task->Pending());
  EXPECT_TRUE(b.restored.empty()) << "the receiver keeps its 20 ms while the device has not confirmed";
  b.Confirm(0, 'U');
  EXPECT_EQ(task->state, radio::RF_TASK::kDone);
  EXPECT_TRUE(task->tile->hint.ends_with("Заняло времени: 2 мин 5 сек...")) << task->tile->hint;
  EXPECT_EQ(b.log.back(), "Программа записана...Заняло времени: 2 мин 5 сек...");
  // The receiver the programming went by (and polled every 20 ms) gets the
  // workbench's own period back.
  ASSERT_EQ(b.restored.size(), 1u);
  EXPECT_EQ(b.restored[0], 3);
}

TEST(RadioProgramming, SilenceRepeatsABlockAHundredTimesThenTheTaskFails) {
  ProgrammingBench b;
  b.Load(64);
  radio::RF_TASK* task = b.programmer.QueueProgramming(TTDVE{}, radio::ClearRetransAddr(), kProgrammedBlock,
                                                       radio::kProgramBaseBlock, "Программирование ...");
  ASSERT_NE(task, nullptr);
  b.programmer.ProgramBlockStep(*task, TTDVE{});
  // 120 is only a stop for the loop should the task never fail. It must stay above the 100
  // repeats.
  for (int i = 0; i < 120 && task->Pending(); ++i) {
    // Each pass moves the clock by the task's own timeout, so one check finds one expired answer.
    b.now += task->answerTimeout;
    b.q.CheckTaskTimeouts();
  }
  EXPECT_EQ(task->state, radio::RF_TASK::kFailed);
  EXPECT_EQ(b.sent.size(), 101u) << "the first send and 100 repeats";
  // Silence repeats block 0 and never moves on to block 1.
  for (const auto& p : b.sent) EXPECT_EQ(p[5], 0);
}

TEST(RadioProgramming, EmptyImagesWrappedNumbersAndImagesTooBigForTheFlash) {
  ProgrammingBench b;
  // No image: no task.
  EXPECT_EQ(b.programmer.QueueProgramming(TTDVE{}, radio::ClearRetransAddr(), kProgrammedBlock,
                                          radio::kProgramBaseBlock, "x"),
            nullptr);
  // An empty image goes straight to the restart packet.
  b.Load(0);
  // A loaded image of length 0 is accepted, unlike no image at all. It has no blocks, so the first
  // step is already past the last one.
  radio::RF_TASK* empty = b.programmer.QueueProgramming(TTDVE{}, radio::ClearRetransAddr(), kProgrammedBlock,
                                                        radio::kProgramBaseBlock, "x");
  ASSERT_NE(empty, nullptr);
  b.programmer.ProgramBlockStep(*empty, TTDVE{});
  ASSERT_EQ(b.sent.size(), 1u);
  EXPECT_EQ(b.sent[0][1], 'U');

  // Block 256: its number wraps to 0 while the address goes on.
  b.Load(0x4000);
  radio::RF_TASK* big = b.programmer.QueueProgramming(TTDVE{}, radio::ClearRetransAddr(), kProgrammedBlock,
                                                      radio::kProgramBaseBlock, "x");
  ASSERT_NE(big, nullptr);
  // Set directly to save 256 confirmations. The image has 0x4000 / 32 = 512 blocks, so this one
  // exists.
  big->programStep = 256;
  b.programmer.ProgramBlockStep(*big, TTDVE{});
  // The packet has one byte for the number, so 256 is sent as 0. Only the address, 0x4100 + 0x2000
  // = 0x6100, tells it from block 0.
  EXPECT_EQ(b.sent.back()[5], 0);
  EXPECT_EQ(ProgrammedAddress(b.sent.back()), 0x4100 + 256 * 32);

  // A retransmitter's flash starts at 0x8100: 0x7F00 bytes fit, one more not.
  b.Load(0x7F00);
  // 0x8100 + 0x7F00 is exactly 0x10000, so the last byte lands on 0xFFFF, the highest 16-bit
  // address.
  EXPECT_NE(b.programmer.QueueProgramming(TTDVE{}, radio::ClearRetransAddr(), kProgrammedBlock,
                                          radio::kProgramBaseRetrans, "x"),
            nullptr);
  b.Load(0x7F01);
  EXPECT_EQ(b.programmer.QueueProgramming(TTDVE{}, radio::ClearRetransAddr(), kProgrammedBlock,
                                          radio::kProgramBaseRetrans, "x"),
            nullptr);
  // One refusal for the whole test: the oversized image gives a text, while the missing image at
  // the start only returned null.
  ASSERT_EQ(b.refused.size(), 1u);
  EXPECT_NE(b.refused[0].find("0x8100"), std::string::npos);
}
