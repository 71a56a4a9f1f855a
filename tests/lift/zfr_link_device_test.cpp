// The lift block link against the simulated block on an in-memory
// controller line: the command sequences on the line, the echoes, the
// skipped writes and the failures.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/line_answer_faults.h"
#include "zfr_fixture.h"

namespace {

using lifttest::ZfrOnLine;
using Taken = std::vector<std::pair<uint8_t, uint8_t>>;

TEST_F(ZfrOnLine, ReadLkByteOpensTheChannelAndAlternatesItsCommands) {
  With([](sim::ZfrState& s) { s.params[0x33] = 0x5C; });
  uint8_t value = 0;
  ASSERT_TRUE(link().ReadLkByte(0x33, &value));
  EXPECT_EQ(value, 0x5C);
  EXPECT_EQ(Taken(), (::Taken{{19, 0}, {20, 0xF1}, {21, 0x33}, {20, 0x41}}));
}

TEST_F(ZfrOnLine, SequencesCostTheirExchangesAndKeepWhatWasWritten) {
  struct Case {
    const char* what;
    std::function<bool(ZfrLink&)> run;
    size_t exchanges;
  };
  const Case cases[] = {
      {"byte write", [](ZfrLink& l) { return l.WriteLkByte(40, 77); }, 8},
      {"word read", [](ZfrLink& l) { uint16_t w; return l.ReadLkWord(0x1005, &w); }, 8},
      {"word write", [](ZfrLink& l) { return l.WriteLkWord(0x1005, 0xBEEF); }, 12},
      {"word write of the value held", [](ZfrLink& l) { return l.WriteLkWord(0x1005, 0xBEEF); }, 8},
      {"КС word write", [](ZfrLink& l) { return l.WriteKsWord(0x0010, 0x1234); }, 4},
      {"КС word write of the value held", [](ZfrLink& l) { return l.WriteKsWord(0x0010, 0x1234); }, 2},
      {"КС register write", [](ZfrLink& l) { return l.WriteKsRegister(13, 90); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Taken();
    EXPECT_TRUE(c.run(link()));
    EXPECT_EQ(Taken().size(), c.exchanges);
    EXPECT_EQ(link().Error, 0);
  }
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.params[40]; }), 77);
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.lk_words[0x1005]; }), 0xBEEF);
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.ks_words[0x0010]; }), 0x1234);
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.registers[13]; }), 90);
  uint16_t word = 0;
  ASSERT_TRUE(link().ReadLkWord(0x1005, &word));
  EXPECT_EQ(word, 0xBEEF);
  EXPECT_EQ(slept, 16u);  // 8 ms after each word actually written
}

// A bus that answers the channel with a wrong echo on a chosen transfer.
TEST_F(ZfrOnLine, WrongEchoOrInvalidAnswerFailsWithErrorTwo) {
  // The ЛК's echo is the byte before: a read right after another sequence's
  // last byte echoes that byte, so put a bus-level fake in front instead.
  site.line.SetDevice(lifttest::kAddress, [&] {
    sim::LineDevice d = sim::ZfrDevice(block);
    d.commands[21] = [](uint8_t) { return sim::Answer(0x77, 1); };  // second transfer's echo is not 0xF1
    return d;
  }());
  uint8_t value = 0xEE;
  EXPECT_FALSE(link().ReadLkByte(3, &value));
  EXPECT_EQ(link().Error, 2);
  EXPECT_EQ(value, 0);

  With([](sim::ZfrState& s) { s.lk_present = false; });
  site.line.SetDevice(lifttest::kAddress, sim::ZfrDevice(block));
  EXPECT_EQ(link().QueryLk(lift::kQueryVersion), 0);
  EXPECT_EQ(link().Error, 2);
  EXPECT_FALSE(link().IsLkPresent());
}

TEST_F(ZfrOnLine, SilentBlockAndTriesAndMissingMemories) {
  With([](sim::ZfrState& s) { s.answers_left = 0; });
  Taken();
  EXPECT_FALSE(link().Exchange(0, 255, 0));
  EXPECT_EQ(link().Error, 1);
  EXPECT_EQ(Taken().size(), 1u);  // tries 0 is one attempt
  EXPECT_FALSE(link().Exchange(0, 255, 3));
  EXPECT_EQ(Taken().size(), 3u);

  // One failed sample out of 20 gives 0.
  With([](sim::ZfrState& s) { s.answers_left = 19; });
  EXPECT_EQ(link().MeasureLineVoltage(), 0u);
  With([](sim::ZfrState& s) { s.answers_left = -1; });
  EXPECT_EQ(link().MeasureLineVoltage(), 96u);

  Taken();
  uint8_t b = 0;
  EXPECT_FALSE(link().ReadGotsMemoryByte(0, &b));
  EXPECT_FALSE(link().ReadGotsRomByte(0, &b));
  EXPECT_TRUE(Taken().empty());
}

TEST_F(ZfrOnLine, RestartStopAndOutputs) {
  EXPECT_TRUE(link().ResetLk());
  EXPECT_TRUE(link().StopLift());
  EXPECT_TRUE(link().SetLkOutputs(0x21));
  EXPECT_TRUE(link().PowerResetLk());
  EXPECT_EQ(slept, 10000u);
  With([](sim::ZfrState& s) {
    EXPECT_EQ(s.lk_resets, 3);
    EXPECT_EQ(s.lift_stops, 3);
    EXPECT_EQ(s.outputs, 0x21);
    EXPECT_EQ(s.power_restarts, 1);
  });
}

// The controller on a pseudo-terminal spoils one kind of answer for good
// (a short answer once): the link reads no word and writes neither a
// register nor a word of the block; after the one short answer the block's
// own word comes and the writes go in.
class ZfrOnPty : public ::testing::TestWithParam<testsupport::LineAnswerKind> {
 protected:
  void SetUp() override {
    block = sim::UsualZfr(lifttest::kAddress);
    site.line.SetDevice(lifttest::kAddress, sim::ZfrDevice(block));
    ASSERT_TRUE(site.Ready()) << site.connection->GetLastErrorText();
    saved_sleep_ = lift::SetLinkSleep([](uint32_t) {});
    link.Address = lifttest::kAddress;
    link.Connection = site.connection.get();
  }
  void TearDown() override { lift::SetLinkSleep(saved_sleep_); }

  linebus::PtySite site{250};
  std::shared_ptr<sim::ZfrState> block;
  testsupport::AskFlag ask{0};
  ZfrLink link;
  lift::LinkSleep saved_sleep_;
};

TEST_P(ZfrOnPty, SpoiltAnswersAreNotTaken) {
  using testsupport::LineAnswerKind;
  const LineAnswerKind kind = GetParam();
  const bool recovers = kind == LineAnswerKind::kShort;
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->ks_words[0x0020] = 0x4321;
    if (kind == LineAnswerKind::kError) block->answers_left = 0;
  }
  testsupport::SpoilLineAnswers(site.controller, kind, recovers ? 1 : -1);
  uint16_t word = 0xEEEE;
  const bool word_read = link.ReadKsWord(0x0020, &word);
  const bool register_written = link.WriteKsRegister(13, 90);
  const bool word_written = link.WriteKsWord(0x0010, 0x1234);
  std::lock_guard<std::mutex> lock(block->mutex);
  if (recovers) {
    EXPECT_TRUE(word_read && register_written && word_written);
    EXPECT_EQ(word, 0x4321);
    EXPECT_EQ(block->registers[13], 90);
    EXPECT_EQ(block->ks_words[0x0010], 0x1234);
    return;
  }
  EXPECT_FALSE(word_read);
  EXPECT_EQ(word, 0);
  EXPECT_FALSE(register_written);
  EXPECT_FALSE(word_written);
  EXPECT_NE(link.Error, 0);
  EXPECT_EQ(block->registers[13], 255);
  EXPECT_EQ(block->ks_words.count(0x0010), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ZfrOnPty, testsupport::kEveryLineAnswerKind, testsupport::LineAnswerKindParamName);

}  // namespace
