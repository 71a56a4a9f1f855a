// The automatic reading cycle on an injected clock: start (retried while it
// fails), transmission, 64 s of listening from the start, start again.

#include "radio/bench/auto_read.h"

#include <gtest/gtest.h>

TEST(AutoReadCycle, StartsTransmitsListensSixtyFourSecondsAndStartsAgain) {
  uint32_t now = 0xFFFFF000;  // the tick wraps during the cycle
  bool start_ok = false, transmitting = true;
  int starts = 0;
  radio::AutoReadCycle cycle;
  cycle.Tick = [&] { return now; };
  cycle.StartTransmission = [&] {
    ++starts;
    return start_ok;
  };
  cycle.Transmitting = [&] { return transmitting; };

  EXPECT_FALSE(cycle.Step(true));
  EXPECT_EQ(cycle.state(), 0) << "a failed start is tried again";
  start_ok = true;
  now += 100;
  EXPECT_FALSE(cycle.Step(true));
  EXPECT_EQ(cycle.state(), 1);
  EXPECT_EQ(starts, 2);
  now += 2500;
  EXPECT_EQ(cycle.Step(true).value_or(""), "Считывание (Передача)...2");
  EXPECT_EQ(cycle.Step(false), std::nullopt) << "without a receiver the end is not seen";
  EXPECT_EQ(cycle.state(), 1);
  transmitting = false;
  EXPECT_FALSE(cycle.Step(true));
  EXPECT_EQ(cycle.state(), 2);
  now += 10000;
  EXPECT_EQ(cycle.Step(true).value_or(""), "Считывание (Прием)...12");
  now += 64000 - 12500 - 1;
  EXPECT_EQ(cycle.Step(true).value_or(""), "Считывание (Прием)...63");
  EXPECT_EQ(cycle.state(), 2);
  now += 1;
  EXPECT_FALSE(cycle.Step(true));
  EXPECT_EQ(cycle.state(), 0);
  EXPECT_FALSE(cycle.Step(true));
  EXPECT_EQ(cycle.state(), 1);
  EXPECT_EQ(starts, 3);
  cycle.Stop();
  EXPECT_EQ(cycle.state(), 0);
}
