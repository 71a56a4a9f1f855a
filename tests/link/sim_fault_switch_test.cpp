// The one --fault switch of the simulator programs: the common words, the
// older spellings kept as aliases, and the count after the colon.

#include "sim/sim_fault.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Runs fault words through a table built for an invented simulator with four faults, and through
// the free functions FaultWordOf and SplitFaultSwitch. Text goes in, and an enum value, nullopt, a
// usage line or a word with its count comes out. Looking up a word and splitting off a count are
// tested apart: no case hands Find a text with a colon. The tests share just this constant table,
// so they may run in any order.
enum class TestFault { kNone, kNoReply, kLate, kBadSum, kWrongRow };

// Two words may lead to one fault: "silent" and "noreply" both give kNoReply. The usage test
// expects the words in the order written here.
const sim::FaultWords<TestFault> kFaults{
    {{sim::FaultWord::kSilent, TestFault::kNoReply},
     {sim::FaultWord::kLate, TestFault::kLate},
     {sim::FaultWord::kWrongChecksum, TestFault::kBadSum},
     {sim::FaultWord::kWrongAddress, TestFault::kWrongRow}},
    {{"noreply", TestFault::kNoReply}, {"sum", TestFault::kBadSum}},
};

TEST(SimFaultSwitch, CommonWordsAndAliasesFindTheSimulatorsFault) {
  struct Case {
    const char* text;
    std::optional<TestFault> fault;
  };
  const Case cases[] = {
      {"silent", TestFault::kNoReply},
      {"late", TestFault::kLate},
      {"wrong-checksum", TestFault::kBadSum},
      {"wrong-address", TestFault::kWrongRow},
      {"noreply", TestFault::kNoReply},
      {"sum", TestFault::kBadSum},
      // Common words this simulator does not play, and unknown words.
      {"short", std::nullopt},
      {"garbled", std::nullopt},
      {"Silent", std::nullopt},
      {"", std::nullopt},
      {"echo", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kFaults.Find(c.text), c.fault);
  }
}

TEST(SimFaultSwitch, EveryCommonWordIsKnownAndOnlyThose) {
  for (const auto& [name, word] : sim::kFaultWords) EXPECT_EQ(sim::FaultWordOf(name), word) << name;
  EXPECT_EQ(sim::FaultWordOf("noreply"), std::nullopt);
}

TEST(SimFaultSwitch, UsageListsTheWordsPlayedThenTheAliases) {
  EXPECT_EQ(kFaults.Usage(), "silent|late|wrong-checksum|wrong-address|noreply|sum");
}

TEST(SimFaultSwitch, CountFollowsAColon) {
  struct Case {
    const char* text;
    bool ok;
    const char* word;
    long count;
  };
  // A count of -1 means none was given or it was refused; 0 is a valid count. The word is still
  // delivered on failure, so "late:2x" returns false with "late" and -1.
  const Case cases[] = {
      {"late", true, "late", -1},        {"late:3", true, "late", 3},      {"silent:0", true, "silent", 0},
      {"late:", false, "late", -1},      {"late:x", false, "late", -1},    {"late:-1", false, "late", -1},
      {"late:1000001", false, "late", -1}, {"late:2x", false, "late", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string word;
    long count = -1;
    EXPECT_EQ(sim::SplitFaultSwitch(c.text, &word, &count), c.ok);
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(count, c.count);
  }
}

}  // namespace
