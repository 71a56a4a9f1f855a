// tools/check_test_waits on a small tree of its own with one planted wait
// at a time (and the waits it must leave alone), its allow-list rules, and
// the project's own tests/ with tools/test_wait_allow.txt.

#include <gtest/gtest.h>

#include <string>

#include "support/source_files.h"
#include "support/temp_dir.h"
#include "tools/planted_tree.h"

namespace {

// A helper of the tests that waits up to a bound it is given, a program
// class of the same name that must not be taken for it, and a test that
// waits only in the ways the check accepts.
const char kWaitsHelperHeader[] =
    "#pragma once\n"
    "struct Peer {\n"
    "  bool WaitForBytes(size_t n, int ms) const;\n"
    "  bool WaitGone(int timeout_ms = 5000) const;\n"
    "};\n";

// Link is declared under src/, outside the directory given to --tests. The clean test calls its
// WaitForAnswer(100), and that short number must not be judged as the bound of a test helper.
const char kWaitsProgramHeader[] =
    "#pragma once\n"
    "struct Link { bool WaitForAnswer(int ms); };\n";

// Waits that must pass, each close to one that is planted later. Long bounds are given as a
// literal (240000 ms), as seconds(180) and through named constants. Short numbers are accepted
// where nothing is awaited: EXPECT_FALSE on a helper, PumpEvents, NothingHappensWithin, and loops
// that run a fixed number of turns. The return in the loop over three sends belongs to a lambda
// and does not leave the loop. The last loop does stop on an event, but it may run 24000 turns of
// 5000 microseconds, which is 120 seconds.
const char kWaitsCleanTest[] =
    "#include \"support/event_pump.h\"\n"
    "constexpr int kLong = testsupport::kHungTestMs;\n"
    "constexpr int kTwoMinutes = 120000;\n"
    "TEST(Form, Reads) {\n"
    "  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Done(); }));\n"
    "  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Done(); }, 240000));\n"
    "  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);\n"
    "  while (!done && clock.elapsed() < kLong) step();\n"
    "  while (!done && clock.elapsed() < kTwoMinutes) step();\n"
    "  ASSERT_TRUE(peer.WaitForBytes(3, testsupport::kHungTestMs));\n"
    "  EXPECT_FALSE(peer.WaitForBytes(1, 300)) << \"nothing more comes\";\n"
    "  ASSERT_TRUE(peer.WaitGone(kLong));\n"
    "  link.WaitForAnswer(100);\n"
    "  testsupport::PumpEvents(200);\n"
    "  EXPECT_TRUE(testsupport::NothingHappensWithin([&] { return peer.Sent() > 0; }, 500));\n"
    "  // std::chrono::steady_clock::now() + std::chrono::seconds(5) in a comment\n"
    "  for (int i = 0; i < 20; ++i) {\n"
    "    QApplication::processEvents();\n"
    "    ::usleep(5000);\n"
    "  }\n"
    "  for (int i = 0; i < 3; ++i) {\n"
    "    peer.Send(i, [&] { if (f.Done()) return; });\n"
    "    sys::Sleep(10);\n"
    "  }\n"
    "  for (int i = 0; i < 24000 && !f.Done(); ++i) ::usleep(5000);\n"
    "}\n";

// The allow list holds only its header line, so the clean test has to pass on its own merits and
// not through an entry.
plantedtree::Files WaitsCleanTree() {
  return {
      {"src/link/link.h", kWaitsProgramHeader},
      {"tests/support/peer.h", kWaitsHelperHeader},
      {"tests/form/form_test.cpp", kWaitsCleanTest},
      {"allow.txt", "# file | rule | text | reason\n"},
  };
}

// Writes the files to a temporary directory and runs the tool on its tests/ part. The tree must be
// written before the run, and dir must stay in scope until RunTool returns, since both arguments
// are paths inside it.
plantedtree::CheckResult CheckWaitsTree(const plantedtree::Files& files) {
  testsupport::TempDir dir;
  plantedtree::WriteTree(dir, files);
  return plantedtree::RunTool("check_test_waits", {"--tests", dir.File("tests"), "--allow", dir.File("allow.txt")});
}

TEST(CheckTestWaits, CleanTreePasses) {
  const plantedtree::CheckResult r = CheckWaitsTree(WaitsCleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  // With no entries in the list, any output at all would mean that an accepted wait was reported.
  EXPECT_EQ(r.output, "");
}

struct PlantedTestWait {
  const char* what;
  const char* line;      // the second line of the test
  const char* reported;  // its report: file:line: rule
};

// Covers each rule with a bound that is too short or cannot be read. The counted loops are judged
// by turns times pause: 400 turns of 5000 microseconds make 2 seconds, and 100 turns of 10 ms make
// 1 second, against the 120 seconds accepted in the clean test. The call WaitGone() shows no
// number, so its bound has to come from the default of 5000 in peer.h. The deadline of
// milliseconds(ms) fails because ms has no value that the tool can find.
TEST(CheckTestWaits, EachShortWaitFailsWithItsPlace) {
  const PlantedTestWait cases[] = {
      {"a short bound of the event pump", "  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return f.Done(); }, 15000));",
       "tests/form/wait_test.cpp:2: pump"},
      {"a bound named by a short constant", "  ASSERT_TRUE(PumpEventsUntil([&] { return f.Done(); }, kShort));",
       "tests/form/wait_test.cpp:2: pump"},
      {"a deadline of its own", "  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);",
       "tests/form/wait_test.cpp:2: deadline"},
      {"a deadline it cannot read", "  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);",
       "tests/form/wait_test.cpp:2: deadline"},
      {"an elapsed clock", "  while (!f.Done() && clock.elapsed() < 20000) step();", "tests/form/wait_test.cpp:2: elapsed"},
      {"a clock less its start", "  while (!f.Done() && sys::GetTickCount64() - start < 20000) step();",
       "tests/form/wait_test.cpp:2: elapsed"},
      {"a deadline timer", "  QDeadlineTimer deadline(5000);", "tests/form/wait_test.cpp:2: deadline-timer"},
      {"a pause the test repeats", "  if (!testsupport::PumpEventsUpTo([&] { return f.Heard(); }, 1500)) Ask();",
       "tests/form/wait_test.cpp:2: up-to"},
      {"a helper's short bound", "  ASSERT_TRUE(peer.WaitForBytes(3, 5000));", "tests/form/wait_test.cpp:2: helper"},
      {"a helper's short default", "  ASSERT_TRUE(peer.WaitGone());", "tests/form/wait_test.cpp:2: helper"},
      {"a counted loop whose head also waits for the event",
       "  for (int i = 0; i < 400 && !f.Done(); ++i) ::usleep(5000);", "tests/form/wait_test.cpp:2: counted"},
      {"a counted loop left by a break",
       "  for (int i = 0; i < 100; ++i) { if (f.Done()) break; std::this_thread::sleep_for(std::chrono::milliseconds(10)); }",
       "tests/form/wait_test.cpp:2: counted"},
  };
  for (const PlantedTestWait& c : cases) {
    SCOPED_TRACE(c.what);
    plantedtree::Files files = WaitsCleanTree();
    files["tests/form/wait_test.cpp"] = std::string("constexpr int kShort = 5000;\n") + c.line + "\n";
    const plantedtree::CheckResult r = CheckWaitsTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
}

// An entry is tied to file, rule and a piece of the source text, so it permits one wait and not a
// whole file.
TEST(CheckTestWaits, AllowListNamesOnePlaceWithItsReason) {
  plantedtree::Files files = WaitsCleanTree();
  files["tests/form/wait_test.cpp"] =
      "void Ask() {\n"
      "  if (!testsupport::PumpEventsUpTo([&] { return f.Heard(); }, 1500)) Again();\n"
      "}\n";
  // The third field is copied from the planted line and must go on matching it: a change to the
  // 1500 in one place needs the same change in the other.
  files["allow.txt"] =
      "tests/form/wait_test.cpp | up-to | return f.Heard(); }, 1500 | the peer may miss the first request: the test asks again\n";
  // Kept outside the loop below, because the check after the loop reads the last result.
  plantedtree::CheckResult r = CheckWaitsTree(files);
  EXPECT_TRUE(r.passed) << r.output;

  // The same entry under another rule, with no reason, or matching nothing.
  const std::string wrong_rule =
      "tests/form/wait_test.cpp | deadline | return f.Heard(); }, 1500 | the peer may miss the first request\n";
  const std::string no_reason = "tests/form/wait_test.cpp | up-to | return f.Heard(); }, 1500 | later\n";
  // The first entry is good and covers the planted wait, so the run can fail only for the second,
  // which names an elapsed wait that the file does not have.
  const std::string stale = "tests/form/wait_test.cpp | up-to | Heard(); }, 1500 | the peer may miss a request\n"
                            "tests/form/wait_test.cpp | elapsed | clock.elapsed() | an entry for a wait long gone\n";
  // Each text replaces the whole list. The stale list must stay last, since the message checked
  // after the loop belongs to that run.
  for (const std::string& allow : {wrong_rule, no_reason, stale}) {
    SCOPED_TRACE(allow);
    files["allow.txt"] = allow;
    r = CheckWaitsTree(files);
    EXPECT_FALSE(r.passed) << r.output;
  }
  EXPECT_NE(r.output.find("matches nothing"), std::string::npos) << r.output;
}

// This test file lies under tests/ as well, so the waits quoted in its string literals are inside
// the directory being checked.
TEST(CheckTestWaits, ProjectTestsPass) {
  const plantedtree::CheckResult r = plantedtree::RunTool(
      "check_test_waits",
      {"--tests", testsupport::SourceFile("tests"), "--allow", testsupport::SourceFile("tools/test_wait_allow.txt")});
  EXPECT_TRUE(r.passed) << r.output;
}

}  // namespace
