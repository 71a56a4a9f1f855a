// The ЛБН-С window's exchanges through its worker thread against a
// simulated block: the answers and the link quality, a thousand exchanges
// handed over and back, and operator commands that arrive while an exchange
// waits, which run after it and never beside it.

#include "multiline/lbns_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "../lines/block_window_fixture.h"

namespace {

constexpr uint8_t kLbns = 40;

class LbnsLinkTest : public blocktest::BlockCore {
 protected:
  void SetUp() override {
    auto state = std::make_shared<sim::BlockState>();
    state->address = kLbns;
    state->id = 40;
    state->version = 111;
    state->memory.fill(0xFF);
    state->answers_by_data[{10, 8}] = {0, 193};
    Place(kLbns, state);
  }
};

TEST_F(LbnsLinkTest, AnswersComeBackAndTheQualityFollowsTheResults) {
  multiline::LbnsLink link(kLbns);
  ASSERT_TRUE(link.Exchange(0, 255));
  EXPECT_EQ(link.answer2(), 40);
  ASSERT_TRUE(link.Exchange(8, 10));
  EXPECT_EQ(link.answer2(), 193);
  link.set_quality(100.0f);
  block->SetFault(sim::BlockState::Fault::kSilent);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(link.Exchange(0, 2));
  EXPECT_EQ(link.QualityText(), "Качество: 59 %");
  // A failed exchange keeps the answer bytes of the last good one.
  EXPECT_EQ(link.answer2(), 193);
  block->SetFault(sim::BlockState::Fault::kNone);
  link.set_quality(98.95f);
  EXPECT_TRUE(link.Exchange(0, 2));
  EXPECT_EQ(link.quality(), 100.0f);
}

TEST_F(LbnsLinkTest, AThousandExchangesAreHandedOverOneAtATime) {
  int commands_in_wait = 0;
  multiline::LbnsLink* self = nullptr;
  std::vector<int> order;
  multiline::LbnsLink link(kLbns, [&] {
    // An operator's click while the exchange waits: it must not start a
    // second exchange now.
    if (commands_in_wait < 50) {
      ++commands_in_wait;
      const uint32_t before = self->exchanges();
      self->RunOrDefer([&, before] {
        EXPECT_GT(self->exchanges(), before);  // the waiting one has finished
        order.push_back(1);
        self->Exchange(1, 11);
      });
    }
  });
  self = &link;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(link.BeginTick());
    ASSERT_TRUE(link.Exchange(static_cast<uint8_t>(i % 8), 10)) << i;
    EXPECT_FALSE(link.BeginTick());  // no second tick inside a tick
    link.EndTick();
  }
  EXPECT_EQ(order.size(), 50u);
  EXPECT_EQ(link.exchanges(), 1050u);
  // The block saw them strictly one after the other: every request answered
  // before the next, in the order sent.
  const auto taken = block->Taken();
  ASSERT_EQ(taken.size(), 1050u);
  size_t resets = 0;
  for (const auto& [command, data] : taken) resets += command == 11;
  EXPECT_EQ(resets, 50u);
}

}  // namespace
