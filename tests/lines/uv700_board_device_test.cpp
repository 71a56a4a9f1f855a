// The UV700 board's read on a raw serial line to the simulated board on a
// pseudo-terminal: the request frame, the words and the picture of an
// answer, a wrong completion code, a silent board, a partial answer, too
// long an answer and a node the frame cannot carry.

#include "lines/uv700_board.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/uv700_board_sim.h"
#include "support/board_line_test.h"

namespace {

constexpr int kUv700Com = 65;

std::string Uv700Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Uv700Frames, RequestWordsAndPictures) {
  EXPECT_EQ(Uv700Text(lines::BuildUv700ReadRequest(7, "RR", 226, 6)), "@07RR0226000647*\r");
  EXPECT_EQ(Uv700Text(lines::BuildUv700ReadRequest(0, "RR", 226, 6)).substr(13, 2), "40");
  const std::string answer = "@00RR00010200200000000300000000XX*\r";
  bool code_ok = false;
  const auto words = lines::Uv700AnswerWords({reinterpret_cast<const uint8_t*>(answer.data()), answer.size()}, &code_ok);
  ASSERT_TRUE(words);
  EXPECT_EQ((*words)[0], 0x0102);
  EXPECT_EQ((*words)[1], 0x0020);
  EXPECT_EQ((*words)[3], 3);
  const lines::Uv700Picture fault = lines::Uv700PictureOf(*words, true, false, false);
  EXPECT_EQ(fault.index, 6);
  EXPECT_EQ(fault.hint, std::string("Неисправность лифта...Этаж 1\n") + lines::Uv700AlarmText(0) + "\n" +
                            lines::Uv700AlarmText(1));
  EXPECT_EQ(lines::Uv700PictureOf({}, false, false, false).index, 7);
  EXPECT_EQ(lines::Uv700PictureOf({}, false, true, false).hint, "Все в норме...Этаж 0");
  const std::array<uint16_t, 6> down = {0x0302, 0, 0, 0, 0, 0};
  EXPECT_EQ(lines::Uv700PictureOf(down, true, false, true).index, 4);
  EXPECT_EQ(lines::Uv700PictureOf(down, true, false, false).index, 1);
  EXPECT_EQ(lines::Uv700PictureOf(down, true, false, false).hint, "Кабина движется вниз...Этаж 3");
  const std::array<uint16_t, 6> up = {0x0001, 0, 0, 0, 0, 0};
  EXPECT_EQ(lines::Uv700PictureOf(up, true, false, true).index, 5);
  const std::string short_answer = "@00RR13";
  EXPECT_FALSE(lines::Uv700AnswerWords({reinterpret_cast<const uint8_t*>(short_answer.data()), 7}, &code_ok));
  EXPECT_FALSE(code_ok);
  EXPECT_EQ(lines::HexWordAt(std::vector<uint8_t>{'a', 'B', 'x', '1'}), 0xAB01);
}

// Node 07 asked. The answer must name the node and the command asked and
// be exactly as long as the six words with or without the frame check; the
// frame check, when the answer carries one, covers the bytes before it.
TEST(Uv700Frames, AnAnswerIsThisBoardsByItsNodeAndItsCheck) {
  const std::vector<uint8_t> request = lines::BuildUv700ReadRequest(7, "RR", 226, 6);
  auto framed = [](std::string body) {
    const uint8_t fcs = lines::HostLinkFcs({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
    char check[4];
    std::snprintf(check, sizeof check, "%02X", fcs);
    return body + check + "*\r";
  };
  const std::string words = "010200200000000300000000";
  struct Case {
    std::string answer;
    lines::Uv700AnswerCheck check;
  };
  const Case cases[] = {
      {framed("@07RR00" + words), lines::Uv700AnswerCheck::kOk},
      {"@07RR00" + words + "*\r", lines::Uv700AnswerCheck::kOk},  // no check carried
      {framed("@07RR13"), lines::Uv700AnswerCheck::kOk},            // an error answer, checked
      {framed("@08RR00" + words), lines::Uv700AnswerCheck::kOtherNode},
      {"@08RR00" + words + "*\r", lines::Uv700AnswerCheck::kOtherNode},
      {"@7", lines::Uv700AnswerCheck::kOtherNode},
      {"@07RR00" + words + "00*\r", lines::Uv700AnswerCheck::kBadCheck},
      {"@07RR00" + words + "XY*\r", lines::Uv700AnswerCheck::kBadCheck},
      {"@07RR1300*\r", lines::Uv700AnswerCheck::kBadCheck},
      {"@07RR13*\r", lines::Uv700AnswerCheck::kOk},  // an error answer without words or check
      {framed("@07RD00" + words), lines::Uv700AnswerCheck::kOtherCommand},
      {"@07WR00" + words + "*\r", lines::Uv700AnswerCheck::kOtherCommand},
      {"@07R", lines::Uv700AnswerCheck::kOtherCommand},
      {"@07RR00*\r", lines::Uv700AnswerCheck::kBadLength},  // "00" without its words
      {"@07RR0", lines::Uv700AnswerCheck::kBadLength},
      // A byte lost or gained, with the check (its presence was once guessed
      // from the length) or without it.
      {framed("@07RR00" + words.substr(1)), lines::Uv700AnswerCheck::kBadLength},
      {framed("@07RR00" + words + "0"), lines::Uv700AnswerCheck::kBadLength},
      {"@07RR00" + words.substr(1) + "*\r", lines::Uv700AnswerCheck::kBadLength},
      {"@07RR00" + words + "0*\r", lines::Uv700AnswerCheck::kBadLength},
      {framed("@07RR00" + words + "0000"), lines::Uv700AnswerCheck::kBadLength},
      {framed("@07RR13" + words.substr(4)), lines::Uv700AnswerCheck::kBadLength},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines::CheckUv700Answer({reinterpret_cast<const uint8_t*>(c.answer.data()), c.answer.size()}, request),
              c.check)
        << c.answer;
  }
  // A board held to its check: an answer without one is refused by its
  // length, whatever its length (a checked answer that lost two digits of
  // its words is as long as an unchecked one).
  const Case held[] = {
      {framed("@07RR00" + words), lines::Uv700AnswerCheck::kOk},
      {framed("@07RR13"), lines::Uv700AnswerCheck::kOk},
      {"@07RR00" + words + "*\r", lines::Uv700AnswerCheck::kBadLength},
      {"@07RR00" + words.substr(0, 20) + "3A*\r", lines::Uv700AnswerCheck::kBadLength},
      {"@07RR13*\r", lines::Uv700AnswerCheck::kBadLength},
  };
  for (const Case& c : held) {
    bool carried = false;
    EXPECT_EQ(lines::CheckUv700Answer({reinterpret_cast<const uint8_t*>(c.answer.data()), c.answer.size()}, request,
                                      true, &carried),
              c.check)
        << c.answer;
    EXPECT_EQ(carried, c.check == lines::Uv700AnswerCheck::kOk) << c.answer;
  }
}

class Uv700OnPty : public testsupport::BoardLineTest<sim::Uv700BoardSim, kUv700Com> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BoardLineTest::SetUp());
    board_ = std::make_unique<lines::Uv700Board>(&connection_, kUv700Com, folder_.path());
    board_->on_error = [this](const std::string& text) { errors_.push_back(text); };
  }
  size_t RequestCount() {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    return sim_.requests.size();
  }
  void SetFault(sim::Uv700BoardSim::Fault fault) {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    sim_.fault = fault;
  }

  std::unique_ptr<lines::Uv700Board> board_;
  std::vector<std::string> errors_;
};

TEST_F(Uv700OnPty, ReadsTheSixWordsOfItsNode) {
  sim_.node = 7;
  sim_.registers[226] = 0x0102;
  sim_.registers[227] = 0x0020;
  sim_.registers[229] = 3;
  board_->node = 7;
  ASSERT_TRUE(board_->Read()) << (errors_.empty() ? "" : errors_[0]);
  {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    ASSERT_EQ(sim_.requests.size(), 1u);
    EXPECT_EQ(sim_.requests[0], "@07RR0226000647*\r");
  }
  EXPECT_EQ(board_->words[0], 0x0102);
  EXPECT_EQ(board_->words[3], 3);
  EXPECT_TRUE(board_->data_received());
  EXPECT_EQ(board_->read_count(), 1u);
}

TEST_F(Uv700OnPty, AWrongCompletionCodeKeepsTheWords) {
  board_->words[0] = 0x1234;
  sim_.completion = "13";
  EXPECT_FALSE(board_->Read());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "Ошибочный код завершения ...");
  EXPECT_EQ(board_->words[0], 0x1234);
  EXPECT_FALSE(board_->data_received());
}

// An answer naming another node or command, one that lost or gained a
// byte on the line, or whose frame check is wrong, is not shown as this
// lift's state: the words and the no-answer picture stay.
TEST_F(Uv700OnPty, AnotherNodesOrAGarbledAnswerIsNotTaken) {
  struct Case {
    sim::Uv700BoardSim::Fault fault;
    const char* error;
  };
  const Case cases[] = {
      {sim::Uv700BoardSim::Fault::kWrongAddress, "Ответ от другого узла: 08 вместо 07"},
      {sim::Uv700BoardSim::Fault::kWrongChecksum, "Ошибочная контрольная сумма ответа ..."},
      {sim::Uv700BoardSim::Fault::kLostByte, "Ошибочная длина ответа: 34 байт ..."},
      {sim::Uv700BoardSim::Fault::kGainedByte, "Ошибочная длина ответа: 36 байт ..."},
      {sim::Uv700BoardSim::Fault::kOtherCommand, "Ответ на другую команду: RD вместо RR"},
  };
  sim_.node = 7;
  sim_.registers[229] = 0xFFFF;  // every fault lamp, were it taken
  board_->node = 7;
  for (const Case& c : cases) {
    SetFault(c.fault);
    errors_.clear();
    EXPECT_FALSE(board_->Read()) << c.error;
    EXPECT_EQ(errors_, std::vector<std::string>{c.error});
    EXPECT_EQ(board_->words[3], 0);
    EXPECT_FALSE(board_->data_received());
    EXPECT_EQ(board_->read_count(), 0u);
    EXPECT_EQ(lines::Uv700PictureOf(board_->words, board_->data_received(), false, false).index, 7);
  }
  SetFault(sim::Uv700BoardSim::Fault::kNone);
  EXPECT_TRUE(board_->Read());
  EXPECT_EQ(board_->words[3], 0xFFFF);
}

// An error answer (a completion code other than 00) that names another
// node or whose frame check is wrong is refused for that, before its code
// is read: the words stay.
TEST_F(Uv700OnPty, AGarbledErrorAnswerIsRefusedByItsFrame) {
  struct Case {
    sim::Uv700BoardSim::Fault fault;
    const char* error;
  };
  const Case cases[] = {
      {sim::Uv700BoardSim::Fault::kWrongAddress, "Ответ от другого узла: 08 вместо 07"},
      {sim::Uv700BoardSim::Fault::kWrongChecksum, "Ошибочная контрольная сумма ответа ..."},
  };
  sim_.node = 7;
  sim_.completion = "13";
  board_->node = 7;
  board_->words[0] = 0x1234;
  for (const Case& c : cases) {
    SetFault(c.fault);
    errors_.clear();
    EXPECT_FALSE(board_->Read()) << c.error;
    EXPECT_EQ(errors_, std::vector<std::string>{c.error});
    EXPECT_EQ(board_->words[0], 0x1234);
    EXPECT_FALSE(board_->data_received());
  }
}

// Once the board has answered with its frame check it is held to it: an
// answer of it that lost two digits of its words on the line is 33 bytes,
// the length of an answer without a check, and is refused instead of being
// read with shifted words (floor and fault lamps shown as good data).
TEST_F(Uv700OnPty, ACheckedBoardsAnswerThatLostTwoBytesIsNotTakenAsAnUncheckedOne) {
  sim_.node = 7;
  sim_.registers[226] = 0x0300;  // standing at floor 3
  board_->node = 7;
  ASSERT_TRUE(board_->Read());
  ASSERT_EQ(board_->words[0], 0x0300);
  {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    sim_.registers[226] = 0x0501;
    sim_.registers[229] = 0;
    sim_.fault = sim::Uv700BoardSim::Fault::kLostTwoBytes;
    sim_.fault_count = 1;
  }
  errors_.clear();
  EXPECT_FALSE(board_->Read());
  EXPECT_EQ(errors_, std::vector<std::string>{"Ошибочная длина ответа: 33 байт ..."});
  const std::array<uint16_t, lines::kUv700Words> before{0x0300, 0, 0, 0, 0, 0};
  EXPECT_EQ(board_->words, before);
  EXPECT_EQ(board_->read_count(), 1u);
  // The next whole answer is taken.
  EXPECT_TRUE(board_->Read());
  EXPECT_EQ(board_->words[0], 0x0501);
  EXPECT_EQ(board_->read_count(), 2u);
}

TEST_F(Uv700OnPty, ASilentBoardFailsAfterOneTimeOut) {
  board_->timeout_ms = 300;
  sim_.fault = sim::Uv700BoardSim::Fault::kSilent;
  EXPECT_FALSE(board_->Read());
  EXPECT_EQ(errors_, std::vector<std::string>{"Плата UV700 не отвечает..."});
  EXPECT_EQ(RequestCount(), 1u);
}

TEST_F(Uv700OnPty, APartialAnswerIsSentThreeTimes) {
  // The partial answer must come inside each wait to be counted: the
  // board's own time-out, not a short one that a loaded machine outruns.
  sim_.fault = sim::Uv700BoardSim::Fault::kShort;
  EXPECT_FALSE(board_->Read());
  EXPECT_EQ(errors_, std::vector<std::string>{"Получено байт: 10"});
  EXPECT_EQ(RequestCount(), 3u);
}

TEST_F(Uv700OnPty, ANodeAboveNinetyNineIsRefusedWithoutARequest) {
  board_->node = 100;
  EXPECT_FALSE(board_->Read());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(RequestCount(), 0u);
}

TEST_F(Uv700OnPty, TooLongAnAnswerIsRefused) {
  ASSERT_TRUE(board_->OpenBoardPort());
  std::vector<uint8_t> noise(300, 'A');
  pty_.StopPeer();
  pty_.StartResponder([noise](const std::vector<uint8_t>&) { return noise; });
  EXPECT_FALSE(board_->Read());
  EXPECT_EQ(errors_, std::vector<std::string>{"Слишком много байтов в ответе ..."});
}

}  // namespace
