// The KTF-1 board's exchange and poll on a raw serial line to the simulated
// board on a pseudo-terminal: the status of the stops' length and its
// colours, the password test, the length refusal, an answer larger than
// the buffer, partial and silent answers, faults, writes and restarts.

#include "lines/ktf1_board.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "sim/ktf1_board_sim.h"
#include "support/board_line_test.h"
#include "support/event_pump.h"

namespace {

using Ktf1Bytes = std::vector<uint8_t>;
using Ktf1Req = std::array<uint8_t, 3>;
constexpr int kKtf1Com = 61;

class Ktf1OnPty : public testsupport::BoardLineTest<sim::Ktf1BoardSim, kKtf1Com> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BoardLineTest::SetUp());
    board_ = std::make_unique<lines::Ktf1Board>(&connection_, kKtf1Com, folder_.path());
    board_->time_limit_factor = 10;  // a loaded test machine answers late
    board_->on_error = [this](const std::string& text) { errors_.push_back(text); };
    board_->SetPasswords(47, 83);
  }
  std::vector<Ktf1Req> Requests() {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    return sim_.requests;
  }
  size_t CountOf(uint8_t command) {
    size_t n = 0;
    for (const Ktf1Req& r : Requests()) n += r[0] == command;
    return n;
  }
  // The answer of a write form's first send stays in the line and completes
  // the second at once, so the board may take the second request after the
  // call returned.
  bool WaitCount(uint8_t command, size_t n) {
    return testsupport::WaitUntil([&] { return CountOf(command) >= n; }) && CountOf(command) == n;
  }

  std::unique_ptr<lines::Ktf1Board> board_;
  std::vector<std::string> errors_;
};

TEST_F(Ktf1OnPty, FirstPollLoadsTheEpromTestsThePasswordAndReadsTheStatus) {
  ASSERT_EQ(board_->Poll(), lines::Ktf1Board::PollResult::kStatus) << (errors_.empty() ? "" : errors_[0]);
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(board_->port_open());
  EXPECT_TRUE(board_->eprom_loaded());
  EXPECT_FALSE(board_->setup_locked());
  // Two wake-ups, the whole EPROM, then the status of 8 stops + 10 bytes.
  const std::vector<Ktf1Req> expected = {{0x8D, 0x5A, 0xED}, {0x8D, 0x5A, 0xED}, {0x84, 0, 99}, {0x88, 0xFF, 0xFF}};
  EXPECT_EQ(Requests(), expected);
  EXPECT_EQ(board_->answer().size(), 18u);
  EXPECT_EQ(board_->status_count(), 1u);
  EXPECT_EQ(board_->status()[9], 0x3A);
  // Inputs equal to their masks are lime; output byte 0x80 lights UA only.
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 8; ++column)
      EXPECT_EQ(lines::Ktf1InputColour(board_->status(), true, row, column), lines::Colour::kLime);
  EXPECT_EQ(lines::Ktf1OutputColour(board_->status(), true, 0, 0), lines::Colour::kLime);
  for (int column = 1; column < 8; ++column)
    EXPECT_EQ(lines::Ktf1OutputColour(board_->status(), true, 0, column), lines::Colour::kYellow);
  EXPECT_EQ(lines::Ktf1InputColour(board_->status(), false, 0, 0), lines::Colour::kSilver);
  // A later poll keeps the loaded image and asks the status only.
  ASSERT_EQ(board_->Poll(), lines::Ktf1Board::PollResult::kStatus);
  EXPECT_EQ(CountOf(0x84), 1u);
  EXPECT_EQ(board_->status_count(), 2u);
}

TEST_F(Ktf1OnPty, AnInputAgainstItsMaskTurnsYellow) {
  sim_.status[1] = 0xF0;  // bit 0 of byte 1 clear where the mask has it set
  ASSERT_EQ(board_->Poll(), lines::Ktf1Board::PollResult::kStatus);
  EXPECT_EQ(lines::Ktf1InputColour(board_->status(), true, 1, 7), lines::Colour::kYellow);
  EXPECT_EQ(lines::Ktf1InputColour(board_->status(), true, 1, 6), lines::Colour::kLime);
}

TEST_F(Ktf1OnPty, AWrongPasswordLocksTheSetupButThePollGoesOn) {
  board_->SetPasswords(47, 84);
  EXPECT_EQ(board_->Poll(), lines::Ktf1Board::PollResult::kPasswordMismatch);
  EXPECT_TRUE(board_->setup_locked());
  EXPECT_EQ(CountOf(0x88), 0u);
  EXPECT_EQ(board_->Poll(), lines::Ktf1Board::PollResult::kStatus);
  EXPECT_TRUE(board_->setup_locked());
}

TEST_F(Ktf1OnPty, TooManyStopsIsALengthErrorWithoutAStatusRequest) {
  sim_.eprom[37] = 119;
  EXPECT_EQ(board_->Poll(), lines::Ktf1Board::PollResult::kLengthError);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "Ошибка длины...");
  EXPECT_EQ(CountOf(0x88), 0u);
}

TEST_F(Ktf1OnPty, AnAnswerLargerThanTheBufferIsRefused) {
  ASSERT_TRUE(board_->OpenPort());
  sim_.fault = sim::Ktf1BoardSim::Fault::kOverflow;
  EXPECT_FALSE(board_->Exchange({0x88, 0xFF, 0xFF}, 18));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "Слишком много байтов в ответе ...");
  EXPECT_TRUE(board_->answer().empty());
}

TEST_F(Ktf1OnPty, FaultsEndAtTheEndByteWithoutWaitingFor33Bytes) {
  sim_.faults = {17, 45};
  ASSERT_TRUE(board_->OpenPort());
  ASSERT_TRUE(board_->ReadFaults());
  const auto answer = board_->answer();
  EXPECT_EQ(Ktf1Bytes(answer.begin(), answer.end()), (Ktf1Bytes{17, 45, 99}));
  const std::vector<uint8_t> codes = lines::Ktf1FaultCodes(answer);
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(lines::Ktf1FaultText(codes[0]),
            "Разомкнута цепь системы безопасности (вход SC3) на 17-м этаже (неполадка запуска)");
  EXPECT_EQ(lines::Ktf1FaultText(codes[1]), "Скорость не переключается, дифект контакторов KGV или KPV");
  ASSERT_TRUE(board_->EraseFaults());
  EXPECT_TRUE(WaitCount(0x95, 2));  // the write form: sent twice
  EXPECT_TRUE(sim_.faults.empty());
}

TEST_F(Ktf1OnPty, ASilentBoardFailsOneAttemptWithoutABox) {
  ASSERT_TRUE(board_->OpenPort());
  sim_.fault = sim::Ktf1BoardSim::Fault::kSilent;
  EXPECT_FALSE(board_->WakeUp());
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(CountOf(0x8D), 1u);
}

TEST_F(Ktf1OnPty, APartialAnswerIsTriedTenTimesThenReported) {
  ASSERT_TRUE(board_->OpenPort());
  sim_.fault = sim::Ktf1BoardSim::Fault::kShort;
  board_->time_limit_factor = 1;
  EXPECT_FALSE(board_->Exchange({0x88, 0xFF, 0xFF}, 18));
  EXPECT_EQ(CountOf(0x88), 10u);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "Получено байт: 5");
}

TEST_F(Ktf1OnPty, AWriteIsSentTwiceAndARestartFollowsTheBoardsAnswer) {
  ASSERT_TRUE(board_->OpenPort());
  ASSERT_TRUE(board_->WriteEpromCell(5, 44));
  EXPECT_TRUE(WaitCount(0x94, 2));
  EXPECT_EQ(sim_.eprom[5], 44);
  ASSERT_TRUE(board_->BeginLink());
  ASSERT_TRUE(board_->Restart());
  EXPECT_TRUE(WaitCount(0x92, 2));
  EXPECT_FALSE(board_->eprom_loaded());
  std::vector<Ktf1Req> second_steps;
  for (const Ktf1Req& r : Requests())
    if (r[0] == 0x92) second_steps.push_back(r);
  EXPECT_EQ(second_steps, (std::vector<Ktf1Req>{{0x92, 0x3B, 0x90}, {0x92, 0x3B, 0x90}}));
  sim_.restart_answer = 0x11;
  ASSERT_TRUE(board_->RestartQuiet());
  EXPECT_TRUE(WaitCount(0x92, 4));
  EXPECT_EQ(Requests().back(), (Ktf1Req{0x92, 0x3B, 0x80}));
}

// A write's, an erase's and a restart's answer is the command byte again:
// a damaged byte in its place is no acknowledgement.
TEST_F(Ktf1OnPty, AGarbledAcknowledgementFailsTheCommand) {
  lines::Ktf1Board* board = board_.get();
  const std::vector<std::pair<const char*, std::function<bool()>>> cases = {
      {"write", [board] { return board->WriteEpromCell(5, 44); }},
      {"erase", [board] { return board->EraseFaults(); }},
      {"restart", [board] { return board->Restart(); }},
      {"quiet restart", [board] { return board->RestartQuiet(); }},
  };
  ASSERT_TRUE(board_->OpenPort());
  for (const auto& [name, command] : cases) {
    SCOPED_TRACE(name);
    {
      std::lock_guard<std::mutex> lock(sim_.mutex);
      sim_.fault = sim::Ktf1BoardSim::Fault::kNone;
    }
    EXPECT_TRUE(command());
    {
      std::lock_guard<std::mutex> lock(sim_.mutex);
      sim_.fault = sim::Ktf1BoardSim::Fault::kGarbled;
    }
    EXPECT_FALSE(command());
  }
}

TEST(Ktf1Frames, SpeedCodesTimeLimitsPasswordsAndFaultTexts) {
  const std::pair<int, int> speeds[] = {{300, 1}, {600, 2}, {1200, 3}, {2400, 4}, {4800, 5}, {9600, 6}, {19200, 4}};
  for (auto [baud, code] : speeds) EXPECT_EQ(lines::Ktf1SpeedCode(baud), code) << baud;
  EXPECT_EQ(lines::Ktf1TimeLimitMs(2), 200);
  EXPECT_EQ(lines::Ktf1TimeLimitMs(18), 500);
  EXPECT_EQ(lines::Ktf1TimeLimitMs(40), 1500);
  // The password pair: two numbers 0..99 (the second 0 without a comma);
  // a slip or a number outside the range is refused with the range.
  struct Case {
    const char* text;
    bool ok;
    uint8_t first, second;
  };
  const Case cases[] = {{"47,83", true, 47, 83}, {"12", true, 12, 0},  {" 5 , 7 ", true, 5, 7},
                        {"5x,7,9", false, 0, 0}, {"", false, 0, 0},    {",3", false, 0, 0},
                        {"300,5", false, 0, 0},  {"5,100", false, 0, 0}, {"4,7.5", false, 0, 0}};
  for (const Case& c : cases) {
    uint8_t a = 1, b = 1;
    std::string refusal;
    EXPECT_EQ(lines::Ktf1ParsePasswords(c.text, &a, &b, &refusal), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a, c.first) << c.text;
      EXPECT_EQ(b, c.second) << c.text;
    } else {
      EXPECT_NE(refusal.find("введите число от 0 до 99"), std::string::npos) << c.text;
    }
  }
  EXPECT_EQ(lines::Ktf1FaultText(35), "?");
  EXPECT_EQ(lines::Ktf1FaultText(200), "?");
  EXPECT_EQ(lines::Ktf1FaultText(61), "Ошибка 61");
  std::vector<uint8_t> full(33, 50);
  EXPECT_EQ(lines::Ktf1FaultCodes(full).size(), 32u);
  EXPECT_STREQ(lines::Ktf1InputName(4, 7), "EXC");
  EXPECT_STREQ(lines::Ktf1OutputName(2, 4), "GONG");
}

}  // namespace
