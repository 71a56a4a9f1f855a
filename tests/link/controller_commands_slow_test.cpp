// The self-test's time limit: a test that never ends is given up after
// about 50 s and reported as the failure of the part tested.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/ticks.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"

namespace {

TEST(SelfTestLimit, StateThatNeverEndsGivesTheTestsCode) {
  sim::ControllerOnPty on_pty{250};
  ASSERT_TRUE(on_pty.ok());
  on_pty.MapAsCom(44);
  sim::ControllerSim& controller = on_pty.sim;
  controller.WithState([](sim::ControllerState& s) {
    s.self_test_states = {1};  // running, for ever
    return 0;
  });
  TRS232Connection connection("44");
  ASSERT_TRUE(connection.Open());
  ASSERT_TRUE(connection.Connect());
  uint64_t start = sys::GetTickCount64();
  EXPECT_FALSE(connection.RunSelfTest(3));
  uint64_t elapsed = sys::GetTickCount64() - start;
  EXPECT_EQ(connection.GetLastError(), 24);
  EXPECT_EQ(connection.GetLastErrorText(), "Не работают часы");
  EXPECT_GE(elapsed, 50000u);
  EXPECT_LT(elapsed, 120000u);
  // It kept asking all the time: one state read about every 100 ms.
  size_t reads = controller.WithState([](sim::ControllerState& s) { return s.self_test_position; });
  EXPECT_GT(reads, 100u);
  EXPECT_LE(reads, 500u);
  connection.Close();
}

}  // namespace
