// The panel line test's core against an МЗР with the УВЛ panel on its loop:
// the rotating test bytes and their echoes, an unplugged panel and wrong
// echoes with their counters and qualities, the status request through the
// adapter (the transfer's one-byte pipeline), a status with a wrong sum, and
// a silent adapter.

#include "lines/uvl_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "block_window_fixture.h"
#include "sim/line_blocks_sim.h"

namespace {

// Drives the panel line test's core tick by tick against a simulated adapter and compares the
// bytes that reached it with the counters, texts and qualities the core reports. The fixture
// places the block first; a test then opens the core, clears the block's record where it checks
// sent bytes, and ticks. Panel faults are set in the shared panel object, adapter faults in the
// block. The quality arithmetic and the check of a status answer are tested without a line.
constexpr uint8_t kMzr = 81;

class Uvl : public blocktest::BlockCore {
 protected:
  void SetUp() override { Place(kMzr, sim::MzrPanelBlock(kMzr, panel)); }
  // The simulated block holds the same panel object, so f runs under the block's mutex, which is
  // released before the next tick needs an answer.
  template <typename F>
  void WithPanel(F f) {
    std::lock_guard<std::mutex> lock(block->mutex);
    f(*panel);
  }
  // Keeps the data of command 4 in sending order and drops the adapter's other commands. Tests
  // call ClearTaken after Open to leave out the opening's traffic.
  std::vector<uint8_t> LinkBytesSent() {
    std::vector<uint8_t> sent;
    for (auto [command, data] : block->Taken())
      if (command == 4) sent.push_back(data);
    return sent;
  }
  std::shared_ptr<sim::UvlLoopPanel> panel = std::make_shared<sim::UvlLoopPanel>();
};

TEST_F(Uvl, RequestsRotateTheTestBytesAndCheckTheirEchoes) {
  lines::UvlTest uvl(kMzr);
  EXPECT_EQ(uvl.Open(), "Пульт через МЗР, адрес=81");
  EXPECT_EQ(uvl.identity_text().rfind("ID=55 VER=257 [", 0), 0u) << uvl.identity_text();
  EXPECT_EQ(uvl.qualities(), (std::array<double, 4>{100, 100, 100, 100}));
  block->ClearTaken();
  for (int i = 0; i < 5; ++i) {
    uvl.Tick();
    EXPECT_EQ(uvl.link_text(), "Обмен с Пультом УВЛ хороший") << i;
  }
  // The test bytes form a cycle of four, so the fifth tick sends 0x80 again, and expected() then
  // holds that last byte.
  EXPECT_EQ(LinkBytesSent(), (std::vector<uint8_t>{0x80, 0x55, 0xFF, 0x00, 0x80}));
  EXPECT_EQ(uvl.requests(), 5u);
  EXPECT_EQ(uvl.no_answers() + uvl.wrong_answers() + uvl.errors(), 0u);
  EXPECT_EQ(uvl.expected(), 0x80);
  EXPECT_EQ(uvl.status_text().rfind("Обменов: 5, Ошибок: 0, Время опроса: ", 0), 0u);
}

TEST_F(Uvl, AnUnpluggedPanelAndWrongEchoesAreCountedAndLowerTheQualities) {
  lines::UvlTest uvl(kMzr);
  uvl.Open();
  WithPanel([](sim::UvlLoopPanel& p) { p.plugged = false; });
  // Each tick lowers one of the four qualities: four losses on the same one would leave about
  // 81.5, not 95.
  for (int i = 0; i < 4; ++i) uvl.Tick();
  EXPECT_EQ(uvl.link_text(), "МЗР отвечает, а Пульт УВЛ не отвечает !");
  EXPECT_EQ(uvl.no_answers(), 4u);
  for (double q : uvl.qualities()) EXPECT_DOUBLE_EQ(q, 95);  // 5 % of their value, once each
  WithPanel([](sim::UvlLoopPanel& p) {
    p.plugged = true;
    p.echo_wrong = true;
  });
  uvl.Tick();
  EXPECT_EQ(uvl.link_text(), "Пульт УВЛ ответил неверно !");
  EXPECT_EQ(uvl.wrong_answers(), 1u);
  EXPECT_EQ(uvl.errors(), 5u);
}

TEST(UvlQuality, RisesByFivePercentOfTheGapAndRoundsUpFrom99) {
  EXPECT_DOUBLE_EQ(lines::UvlTest::NextQuality(100, true), 95);
  // The gap to 100 is 5, and 5 % of it is 0.25.
  EXPECT_DOUBLE_EQ(lines::UvlTest::NextQuality(95, false), 95.25);
  // 98.96 + 0.05 * 1.04 = 99.012, which is above 99 and becomes 100; without the rounding the
  // value would only creep towards 100.
  EXPECT_DOUBLE_EQ(lines::UvlTest::NextQuality(98.96, false), 100);
}

// Status answers: the lamps or the hint.
struct StatusCase {
  std::vector<uint8_t> answer;
  bool good;
  uint8_t bits;
};
class UvlStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(UvlStatus, ChecksHeadAndSum) {
  const StatusCase& c = GetParam();
  const auto bits = lines::UvlTest::StatusBits(c.answer);
  ASSERT_EQ(bits.has_value(), c.good);
  if (c.good) EXPECT_EQ(*bits, c.bits);
}

// The last byte is the sum of the two before it modulo 256, without the head 0x14: 0x80 + 0x90 =
// 0x110 leaves 0x10. A short or empty answer gives no bits.
INSTANTIATE_TEST_SUITE_P(Answers, UvlStatus,
                         ::testing::Values(StatusCase{{0x14, 0xFE, 0x00, 0xFE}, true, 0xFE},
                                           StatusCase{{0x14, 0xFF, 0x00, 0xFE}, false, 0},
                                           StatusCase{{0x15, 0xFE, 0x00, 0xFE}, false, 0},
                                           StatusCase{{0x14, 0x80, 0x90, 0x10}, true, 0x80},
                                           StatusCase{{0x14, 0xFE, 0x00}, false, 0},
                                           StatusCase{{}, false, 0}));

TEST_F(Uvl, TheStatusComesThroughTheAdapter) {
  lines::UvlTest uvl(kMzr);
  uvl.Open();
  uvl.SetStateMode(true);
  EXPECT_EQ(uvl.interval_ms(), 1000);
  block->ClearTaken();
  uvl.Tick();
  // Each transfer returns the reply to the byte before it, so four filler bytes follow 0x14 to
  // bring out the four-byte answer.
  EXPECT_EQ(LinkBytesSent(), (std::vector<uint8_t>{0x14, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(uvl.lamps()[0] == lines::Colour::kRed);  // "Проверка газа нажата"
  for (int i = 1; i < 8; ++i) EXPECT_TRUE(uvl.lamps()[i] == lines::Colour::kGrey) << i;
  EXPECT_EQ(uvl.errors(), 0u);
  // A wrong sum: the hint, the lamps kept.
  WithPanel([](sim::UvlLoopPanel& p) {
    p.status = 0xFF;
    p.bad_sum = true;
  });
  uvl.Tick();
  EXPECT_EQ(uvl.hint(), "Неверный ответ пульта");
  EXPECT_TRUE(uvl.lamps()[0] == lines::Colour::kRed);
  EXPECT_EQ(uvl.errors(), 1u);
  // Back to the link test: the loop is filled again with 0x00.
  block->ClearTaken();
  // The switch itself sends the filling byte, without a tick, so the next tick has an echo to
  // compare.
  uvl.SetStateMode(false);
  EXPECT_EQ(LinkBytesSent(), (std::vector<uint8_t>{0x00}));
  EXPECT_EQ(uvl.expected(), 0x00);
}

TEST_F(Uvl, AnUnpluggedPanelFailsTheStatusRequest) {
  lines::UvlTest uvl(kMzr);
  uvl.Open();
  uvl.SetStateMode(true);
  WithPanel([](sim::UvlLoopPanel& p) { p.plugged = false; });
  uvl.Tick();
  EXPECT_EQ(uvl.hint(), "Ошибка получения статуса (ком.14h)");
  EXPECT_EQ(uvl.errors(), 1u);
}

TEST_F(Uvl, ASilentAdapterIsNamed) {
  block->SetFault(sim::BlockState::Fault::kSilent);
  lines::UvlTest uvl(kMzr);
  EXPECT_EQ(uvl.Open(), "Пульт");
  EXPECT_EQ(uvl.qualities(), (std::array<double, 4>{0, 0, 0, 0}));
  uvl.Tick();
  EXPECT_EQ(uvl.link_text(), "МЗР не отвечает !");
  EXPECT_EQ(uvl.no_answers(), 1u);
}

TEST_F(Uvl, GarbledEchoesCountAsWrongAnswers) {
  lines::UvlTest uvl(kMzr);
  uvl.Open();
  block->SetFault(sim::BlockState::Fault::kBadValues);
  for (int i = 0; i < 20; ++i) uvl.Tick();
  EXPECT_EQ(uvl.requests(), 20u);
  // The split between the two counters is left open; only their sum is fixed.
  EXPECT_EQ(uvl.no_answers() + uvl.wrong_answers(), uvl.errors());
  EXPECT_GT(uvl.errors(), 0u);
}

}  // namespace
