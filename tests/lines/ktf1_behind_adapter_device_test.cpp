// The KTF-1 board behind a simulated ДРБФ line adapter on the controller's
// line: the port set to 2400 baud, the EPROM loaded, the password tested
// and the status of 8 stops read through the adapter's pass-through.

#include <gtest/gtest.h>

#include <memory>

#include "lines/ktf1_board.h"
#include "link/line_bus_fixture.h"
#include "sim/drbf_bridge_sim.h"
#include "sim/ktf1_board_sim.h"
#include "support/temp_dir.h"

namespace {

constexpr uint8_t kKtf1Adapter = 20;

TEST(Ktf1BehindAdapter, PollsTheBoardThroughTheAdapterAt2400Baud) {
  sim::Ktf1BoardSim board_sim;
  auto port = std::make_shared<sim::DrbfBridgePort>();
  linebus::MemorySite site;
  site.line.SetDevice(kKtf1Adapter, sim::BlockDevice(sim::DrbfBridgeBlock(
                                        kKtf1Adapter, port, [&](std::span<const uint8_t> b) { return board_sim.Feed(b); })));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir folder;
  lines::Ktf1Board board(site.connection.get(), kKtf1Adapter, folder.path());
  board.time_limit_factor = 10;
  std::vector<std::string> errors;
  board.on_error = [&](const std::string& text) { errors.push_back(text); };
  board.SetPasswords(47, 83);
  ASSERT_EQ(board.Poll(), lines::Ktf1Board::PollResult::kStatus) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(port->mode, 3);  // the adapter's setting byte of 2400 baud
  EXPECT_EQ(board.answer().size(), 18u);
  EXPECT_EQ(board.status()[9], 0x3A);
  EXPECT_EQ(board_sim.requests.back(), (std::array<uint8_t, 3>{0x88, 0xFF, 0xFF}));
  // A wrong password through the adapter as well.
  board.SetPasswords(1, 2);
  board_sim.restart_answer = 0x90;
  ASSERT_TRUE(board.Restart());
  EXPECT_EQ(board.Poll(), lines::Ktf1Board::PollResult::kPasswordMismatch);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
