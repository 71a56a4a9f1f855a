// A silent controller without an operator (no dialog handler: command-line
// use, benchmarks): the retry question is refused and the block exchange
// ends after its tries instead of retrying for ever.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/dialog_seam.h"
#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/ticks.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "support/ask_flag.h"

namespace {

constexpr int kUnattendedRetryCom = 43;

// No dialog handler and the retry question on, for one scope.
class Unattended {
 public:
  Unattended() : handler_(foundation::SetDialogHandler(nullptr)) {}
  ~Unattended() { foundation::SetDialogHandler(handler_); }
  Unattended(const Unattended&) = delete;
  Unattended& operator=(const Unattended&) = delete;

 private:
  DialogHandler handler_;
  testsupport::AskFlag ask_{1};
};

TEST(UnattendedRetry, SilentControllerEndsAfterItsTries) {
  sim::ControllerOnPty on_pty{250};
  sim::ControllerSim& controller = on_pty.sim;
  ASSERT_TRUE(on_pty.ok());
  on_pty.MapAsCom(kUnattendedRetryCom);
  TRS232Connection connection(std::to_string(kUnattendedRetryCom));
  ASSERT_TRUE(connection.Open());
  ASSERT_TRUE(connection.Connect());
  controller.SetFault(sim::Fault::kNoReply);
  controller.ClearTranscript();

  Unattended unattended;
  uint8_t clock[6];
  const uint32_t start = sys::GetTickCount();
  EXPECT_FALSE(connection.ReadBlock(5, clock, 6, 2));
  EXPECT_EQ(connection.GetLastError(), zvderr::kNoAnswer);
  int commands = 0;
  for (const auto& e : controller.Transcript()) commands += e.received == 5 ? 1 : 0;
  EXPECT_EQ(commands, 2);
  EXPECT_LT(sys::GetTickCount() - start, 10000u);
}

}  // namespace
