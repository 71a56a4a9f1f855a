// The retransmitter set-up reads: an EPROM request to the retransmitter
// itself, sent at once through it, resent after 20 s until answered, with
// the answer kind that tells which set-up step the bytes belong to.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "radio/send_path.h"
#include "radio/task_queue.h"

namespace {

// Runs the EPROM reads from one table of member function pointers, so they all pass the same
// checks of request bytes, reply kind, immediate send and resend. SetupReadBench gives the queue a
// settable clock, a sender that records bytes and a prompt with a preset answer. The last test
// covers the opposite direction, a write whose data and EPROM address are built from a parameter
// record.
constexpr uint32_t kSetupReadRetrans = 5 + (21u << 16);

// As the lambdas capture this, a bench must not be moved or copied once built.
struct SetupReadBench {
  uint32_t now = 1000;
  std::vector<std::vector<uint8_t>> sent;
  int choices = 0;
  std::optional<radio::RETRANS_ADDR> chosen;
  radio::RadioTaskQueue q;

  SetupReadBench() {
    q.Tick = [this] { return now; };
    q.SendPacket = [this](const TTDVE&, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR&) {
      sent.emplace_back(p.begin(), p.begin() + n);
      return true;
    };
    q.DefaultSendInfo = [] {
      TTDVE r;
      r.Address = 5;
      return r;
    };
    q.ChooseRetransmitter = [this](const radio::RETRANS_ADDR&) {
      ++choices;
      return chosen;
    };
  }
};

using SetupRead = radio::RF_TASK* (radio::RadioTaskQueue::*)(const TTDVE&, const radio::RETRANS_ADDR&);

// The address and count are compared with bytes 10 and 11 of the request; the reply kind stays in
// the task and is checked there.
struct SetupReadCase {
  SetupRead read;
  uint8_t address;
  uint8_t count;
  uint8_t reply_kind;
};

}  // namespace

TEST(RetransSetupReads, EachAsksItsEpromBytesOfTheRetransmitterAndRetriesAfter20s) {
  // Rows one and four share reply kind 2 and differ in address and count; rows three and four
  // share address 15 and differ in count and kind.
  const SetupReadCase cases[] = {
      {&radio::RadioTaskQueue::QueueRetransParamsRequest, 6, 10, 2},
      {&radio::RadioTaskQueue::QueueRetransRequestKind1, 36, 6, 1},
      {&radio::RadioTaskQueue::QueueRetransRequestKind3, 15, 10, 3},
      {&radio::RadioTaskQueue::QueueRetransRequestKind2, 15, 17, 2},
      {&radio::RadioTaskQueue::QueueRetransRestartsRequest, 33, 2, 4},
      {&radio::RadioTaskQueue::QueueRetransMercuryRequest, 35, 19, 5},
  };
  for (const auto& c : cases) {
    SetupReadBench b;
    // The parentheses are needed: a call binds tighter than .*, so without them this would not
    // compile.
    radio::RF_TASK* t = (b.q.*c.read)(TTDVE{}, radio::MakeRetransAddr(kSetupReadRetrans, 0));
    ASSERT_NE(t, nullptr) << int(c.address);
    EXPECT_EQ(t->Type(), 'e');
    EXPECT_EQ(t->Addressee(), kSetupReadRetrans);
    EXPECT_EQ(t->packet[10], c.address);
    EXPECT_EQ(t->packet[11], c.count);
    EXPECT_EQ(t->replyKind, c.reply_kind);
    EXPECT_TRUE(t->retryOnTimeout);
    EXPECT_EQ(t->answerTimeout, 20000u);
    EXPECT_EQ(t->route.Address, 5) << "a task without a route takes the default receiver";
    // Sent through the retransmitter at once.
    ASSERT_EQ(b.sent.size(), 1u);
    // Unanswered: nothing before 20 s, resent after.
    b.now += 19999;
    // The clock stands at 20999, 19999 ms after the send at 1000 and so 1 ms short of the timeout.
    b.q.CheckTaskTimeouts();
    EXPECT_EQ(b.sent.size(), 1u);
    // This makes it 20001 ms, just past the limit.
    b.now += 2;
    b.q.CheckTaskTimeouts();
    EXPECT_EQ(b.sent.size(), 2u) << int(c.address);
  }
}

TEST(RetransSetupReads, WithoutARetransmitterTheOperatorChoosesOneOrNothingIsQueued) {
  SetupReadBench b;
  EXPECT_EQ(b.q.QueueRetransMercuryRequest(TTDVE{}, radio::ClearRetransAddr()), nullptr);
  EXPECT_EQ(b.choices, 1);
  EXPECT_EQ(b.q.Count(), 0);
  // Only now does the operator have an answer, so the same empty address leads to a task.
  b.chosen = radio::MakeRetransAddr(kSetupReadRetrans, 2);
  radio::RF_TASK* t = b.q.QueueRetransRestartsRequest(TTDVE{}, radio::ClearRetransAddr());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Addressee(), kSetupReadRetrans);
  EXPECT_EQ(t->replyKind, 4);
}

TEST(RetransSetupReads, ParamsWriteGoesToTheModelsEpromAddress) {
  SetupReadBench b;
  std::vector<uint8_t> s(20, 0);
  s[10] = 5;
  s[11] = 3;
  s[12] = 0x08;
  s[13] = 0x07;
  s[14] = 0x31;
  s[15] = 24;
  for (const uint8_t model : {uint8_t{1}, uint8_t{4}}) {
    s[17] = model;
    // No retransmitter is given and none is chosen, yet the write is queued: it is addressed to
    // block 300 and does not depend on a choice.
    radio::RF_TASK* t = b.q.QueueParamsWrite(TTDVE{}, 300, s, radio::ClearRetransAddr());
    ASSERT_NE(t, nullptr);
    // Of the two models tried, 4 writes at 59 and 1 at 25.
    EXPECT_EQ(t->packet[10], model == 4 ? 59 : 25);
    EXPECT_EQ(t->packet[11], 8);
    const std::vector<uint8_t> data(t->packet.begin() + 12, t->packet.begin() + 20);
    // Six record bytes, 10 to 15, become eight: 0x08 and 0x07 are each followed by their
    // complement, 0xF7 and 0xF8, while the others go as they are.
    EXPECT_EQ(data, (std::vector<uint8_t>{5, 3, 0x08, 0xF7, 0x07, 0xF8, 0x31, 24}));
    EXPECT_EQ(t->text, model == 4 ? "Запись параметров ИРБАС-УВ..." : "Запись параметров ТДВ-К...");
  }
}
