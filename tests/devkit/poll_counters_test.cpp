// Poll counters counting by exchange and by cycle, and their status text.

#include <gtest/gtest.h>

#include <vector>

#include "devkit/poll_counters.h"

namespace {

// The same two cycles run under both ways of counting, so a difference in the totals comes from
// the mode alone.
TEST(PollCounters, CountByExchangeOrByCycle) {
  // Two cycles: the first with exchanges good, bad, good; the second with
  // one good exchange.
  const std::vector<std::vector<bool>> cycles = {{true, false, true}, {true}};
  // By exchange, the four calls give 3 good ones and 1 error, and the bad one is left out of the
  // exchanges. By cycle, both cycles count as exchanges and the first also as an error.
  const struct {
    devkit::CountBy by;
    uint32_t exchanges;
    uint32_t errors;
  } cases[] = {
      {devkit::CountBy::Exchange, 3, 1},
      {devkit::CountBy::Cycle, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.by));
    devkit::PollCounters counters(c.by);
    uint32_t ms = 10;
    for (const auto& cycle : cycles) {
      // Cleared before each cycle, so that the first cycle's bad exchange is not charged to the
      // second.
      counters.ClearCycleFailed();
      for (bool ok : cycle) counters.CountExchange(ok);
      counters.EndCycle(ms++);
    }
    EXPECT_EQ(counters.exchanges(), c.exchanges);
    EXPECT_EQ(counters.errors(), c.errors);
    EXPECT_EQ(counters.last_cycle_ms(), 11u);
    EXPECT_EQ(counters.status_text(), "Обменов: " + std::to_string(c.exchanges) + ", Ошибок: " +
                                          std::to_string(c.errors) + ", Время опроса: 11 мс");
  }
}

TEST(PollCounters, ACycleNotCountedOnlyRebuildsTheText) {
  devkit::PollCounters counters(devkit::CountBy::Cycle);
  counters.MarkCycleFailed();
  // With false the totals stay at 0 and only the time in the text moves to 7; the failure mark
  // survives, so the counted end below gives 1 exchange and 1 error.
  counters.EndCycle(7, false);
  EXPECT_EQ(counters.exchanges(), 0u);
  EXPECT_EQ(counters.errors(), 0u);
  EXPECT_EQ(counters.status_text(), "Обменов: 0, Ошибок: 0, Время опроса: 7 мс");
  counters.EndCycle(8);
  EXPECT_EQ(counters.status_text(), "Обменов: 1, Ошибок: 1, Время опроса: 8 мс");
  counters.Reset();
  EXPECT_EQ(counters.exchanges(), 0u);
  EXPECT_EQ(counters.errors(), 0u);
}

}  // namespace
