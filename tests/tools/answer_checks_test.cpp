// tools/check_answer_checks on a small tree of its own (two registered
// families, their simulators in the family manifest, a test of garbled
// answers), with one planted violation at a time, and on the project's own
// table and tree, also with a family's rows dropped from a copy of it.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/source_files.h"
#include "support/temp_dir.h"
#include "tools/planted_tree.h"

// A named namespace: the folder's tests share one unity batch.
namespace check_answer_checks_test {

using Files = std::map<std::string, std::string>;

// Serves both as the table's key in the planted tree and as its path in the project's source tree.
constexpr char kTable[] = "tests/tools/answer_checks.txt";

const char kCleanTable[] =
    "# simulator kind cell\n"
    "tests/sim/tv7_sim_main.cpp   data   checked Tv7Pty.GarbledAnswersAreNoData\n"
    "tests/sim/tv7_sim_main.cpp   error  checked Tv7Pty.GarbledAnswersAreNoData Tv7Frames.ErrorCodes\n"
    "tests/sim/tv7_sim_main.cpp   ack    no check: the meter is only read\n"
    "tests/sim/tv7_sim_main.cpp   short  checked Tv7Frames.ErrorCodes\n"
    "tests/sim/gouf_sim_main.cpp  data   checked Tv7Pty.GarbledAnswersAreNoData\n"
    "tests/sim/gouf_sim_main.cpp  error  missing: the unit's error answer has no fault yet\n"
    "tests/sim/gouf_sim_main.cpp  ack    no check: the acknowledgement is one character\n"
    "tests/sim/gouf_sim_main.cpp  short  checked Tv7Frames.ErrorCodes\n";

// The smallest tree the tool accepts, with traps that must not count: the gouf3 simulator is
// marked missing in the manifest and needs no rows, and one TEST stands only in a comment. Each
// call returns a fresh map, so a test may change its copy freely.
Files CleanTree() {
  return {
      {"src/shell/ui/family_list.cpp",
       "void shell::RegisterFamilies() {\n"
       "  devkit::RegisterFamily(\"heat\", &heat::RegisterHeat);\n"
       "  devkit::RegisterFamily(\"gas\", &gas_ui::RegisterGas);\n"
       "}\n"},
      {"src/devkit/ui/family_kit.cpp", "void devkit::RegisterFamily(const std::string& name, Register r) {}\n"},
      {"tests/tools/family_manifest.txt",
       "heat  simulator  tests/sim/tv7_sim_main.cpp   the ТВ-7\n"
       "gas   simulator  tests/sim/gouf_sim_main.cpp\n"
       "gas   simulator  tests/sim/gouf3_sim_main.cpp  missing: not written yet\n"},
      {"tests/heat/tv7_device_test.cpp",
       "TEST_F(Tv7Pty, GarbledAnswersAreNoData) {}\n"
       "TEST(Tv7Frames, ErrorCodes) {}\n"
       "// TEST(Tv7Frames, OnlyInAComment) {}\n"},
      {kTable, kCleanTable},
  };
}

using plantedtree::CheckResult;
using plantedtree::WriteTree;

CheckResult RunCheck(const std::vector<std::string>& options) {
  return plantedtree::RunTool("check_answer_checks", options);
}

CheckResult CheckTree(const Files& files, std::vector<std::string> options = {}) {
  // The planted tree is deleted when dir goes out of scope, so the tool has to finish before the
  // return.
  testsupport::TempDir dir;
  WriteTree(dir, files);
  // File("") is the folder itself with its trailing '/'. The caller's options follow the root.
  options.insert(options.begin(), {"--root", dir.File("")});
  return RunCheck(options);
}

TEST(CheckAnswerChecks, CleanTreePassesAndListsItsMissingCells) {
  const CheckResult r = CheckTree(CleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
  const CheckResult missing = CheckTree(CleanTree(), {"--list-missing"});
  EXPECT_TRUE(missing.passed) << missing.output;
  // The one missing cell of the clean table, as simulator, kind and reason with tabs between. A
  // missing cell with a reason is listed but does not fail the check.
  EXPECT_EQ(missing.output, "tests/sim/gouf_sim_main.cpp\terror\tthe unit's error answer has no fault yet\n");
  const CheckResult table = CheckTree(CleanTree(), {"--print-table"});
  // After the family and the simulator come the cells for data, error, ack and short. gas is
  // printed before heat although the table starts with the heat simulator.
  EXPECT_EQ(table.output,
            "gas\tgouf_sim_main.cpp\tchecked\tmissing\tno check\tchecked\n"
            "heat\ttv7_sim_main.cpp\tchecked\tchecked\tno check\tchecked\n");
}

// Each case changes one piece of a fresh clean table and looks for the report that this change
// must cause. The repeated row is tried apart, since it is added at the end and replaces nothing.
TEST(CheckAnswerChecks, EachPlantedViolationIsReported) {
  struct Planted {
    const char* name;
    std::string from, to;  // replaced in the table
    std::string reported;
  };
  // Some texts run on into the next row to pick the right one. "checked
  // Tv7Pty.GarbledAnswersAreNoData" also ends the tv7 data row, but only in the gouf data row is
  // it followed by a line starting with tests/sim/gouf.
  const Planted cases[] = {
      {"a kind without its row", "tests/sim/tv7_sim_main.cpp   ack    no check: the meter is only read\n", "",
       "tests/sim/tv7_sim_main.cpp: has no ack row"},
      {"a test that does not exist", "checked Tv7Pty.GarbledAnswersAreNoData\ntests/sim/gouf",
       "checked Tv7Pty.NoSuchTest\ntests/sim/gouf", "test Tv7Pty.NoSuchTest does not exist"},
      {"a test only in a comment", "short  checked Tv7Frames.ErrorCodes\ntests/sim/gouf",
       "short  checked Tv7Frames.OnlyInAComment\ntests/sim/gouf", "test Tv7Frames.OnlyInAComment does not exist"},
      {"a checked cell without its test", "gouf_sim_main.cpp  short  checked Tv7Frames.ErrorCodes",
       "gouf_sim_main.cpp  short  checked", "a checked cell names its test"},
      {"a cell of no known form", "no check: the meter is only read", "fine", "a cell is \"checked Suite.Test\""},
      {"a no-check cell without its reason", "no check: the acknowledgement is one character", "no check:",
       "the cell \"no check\" gives no reason"},
      {"a missing cell without its reason", "missing: the unit's error answer has no fault yet", "missing:",
       "the cell \"missing\" gives no reason"},
      {"an unknown kind", "gouf_sim_main.cpp  ack ", "gouf_sim_main.cpp  echo ", "unknown answer kind echo"},
      {"a simulator outside the manifest", "tests/sim/gouf_sim_main.cpp  data", "tests/sim/gouf3_sim_main.cpp  data",
       "tests/sim/gouf3_sim_main.cpp is no simulator of a registered family"},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.name);
    Files files = CleanTree();
    std::string& table = files[kTable];
    const size_t at = table.find(c.from);
    // Fails when an edit of kCleanTable has removed the text a case replaces; without this,
    // replace would throw on npos.
    ASSERT_NE(at, std::string::npos);
    table.replace(at, c.from.size(), c.to);
    const CheckResult r = CheckTree(files);
    EXPECT_FALSE(r.passed);
    // Only the expected part is looked for, because one change can cause several reports: renaming
    // the gouf data row to gouf3 also leaves gouf without a data row.
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("answer check violation"), std::string::npos) << r.output;
  }
  // A row repeated.
  Files files = CleanTree();
  files[kTable] += "tests/sim/tv7_sim_main.cpp short checked Tv7Frames.ErrorCodes\n";
  const CheckResult r = CheckTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("repeats the row of line 5"), std::string::npos) << r.output;
}

// A family registered with the kit and given a simulator, but no rows in
// the table, fails at its registration and at each of its kinds.
TEST(CheckAnswerChecks, FamilyWithoutRowsFails) {
  Files files = CleanTree();
  files["src/shell/ui/family_list.cpp"] += "void More() { devkit::RegisterFamily(\"boiler\", &Boiler); }\n";
  files["tests/tools/family_manifest.txt"] += "boiler simulator tests/sim/boiler_sim_main.cpp\n";
  const CheckResult r = CheckTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/shell/ui/family_list.cpp:5: family boiler has no simulator in"), std::string::npos)
      << r.output;
  for (const char* kind : {"data", "error", "ack", "short"})
    EXPECT_NE(r.output.find("tests/sim/boiler_sim_main.cpp: has no " + std::string(kind) + " row"),
              std::string::npos)
        << r.output;
  // One report for the registration and one for each of the four kinds.
  EXPECT_NE(r.output.find("5 answer check violations"), std::string::npos) << r.output;
}

TEST(CheckAnswerChecks, UnreadableTableStopsTheCheck) {
  Files files = CleanTree();
  // WriteTree then gets no table, and the tool must fail with a read error instead of passing with
  // nothing to check.
  files.erase(kTable);
  const CheckResult r = CheckTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("check_answer_checks: cannot read"), std::string::npos) << r.output;
}

// With no options the tool works on its default root and table, so this test fails when the
// project's own table breaks a rule.
TEST(CheckAnswerChecks, ProjectTableHolds) {
  const CheckResult r = RunCheck({});
  EXPECT_TRUE(r.passed) << r.output;
}

// The project's table without the rows of the electricity meters fails at
// the family's registration and at every kind of each of its simulators.
TEST(CheckAnswerChecks, ProjectTableWithAFamilyDroppedFails) {
  // An unreadable table reads as "", which drops no rows and so fails at the count below.
  const std::string table = testsupport::ReadFileBytes(testsupport::SourceFile(kTable));
  std::istringstream lines(table);
  std::string without, line;
  int dropped = 0;
  while (std::getline(lines, line)) {
    // Seven name parts have to pick out eight simulators, so they are searched for anywhere in the
    // line.
    const bool electricity = line.find("mercury") != std::string::npos || line.find("merc225") != std::string::npos ||
                             line.find("psch3ta") != std::string::npos || line.find("set4tm") != std::string::npos ||
                             line.find("cc101") != std::string::npos || line.find("ce303") != std::string::npos ||
                             line.find("ce6827") != std::string::npos;
    // The prefix limits the dropping to simulator rows; a comment line that names a meter stays in
    // the copy.
    if (electricity && line.rfind("tests/sim/", 0) == 0) {
      ++dropped;
      continue;
    }
    without += line + "\n";
  }
  // Eight simulators with four rows each, 32 in all. A simulator added to or taken from this
  // family changes this number and the total expected at the end.
  ASSERT_EQ(dropped, 8 * 4);
  testsupport::TempDir dir;
  const std::string path = dir.File("dropped.txt");
  testsupport::WriteFileBytes(path, without);
  // The root is the real source tree, while --table points the tool at the shortened copy, so the
  // project's table is not touched.
  const CheckResult r = RunCheck({"--root", testsupport::SourceFile(""), "--table", path});
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("family electricity has no simulator in"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("tests/sim/ce303_meter_sim_main.cpp: has no error row"), std::string::npos) << r.output;
  // The 32 dropped rows and the family's registration make 33. The exact total also shows that no
  // other family lost a row.
  EXPECT_NE(r.output.find("33 answer check violations"), std::string::npos) << r.output;
}

}  // namespace check_answer_checks_test
