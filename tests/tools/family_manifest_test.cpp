// tools/check_families on a small tree of its own (two registered families
// with their simulators, benchmark and fuzz target), with one planted
// violation at a time, and on the project's own manifest and tree, also with
// a row or a family planted into a copy of the manifest.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/source_files.h"
#include "support/temp_dir.h"
#include "tools/planted_tree.h"

// A named namespace: the folder's tests share one unity batch.
namespace check_families_test {

using Files = std::map<std::string, std::string>;

// The path is relative to the tree's root. It serves as the key of the manifest in a planted tree
// and, through SourceFile, as the way to the project's own manifest, so both must keep theirs in
// the same place.
constexpr char kManifest[] = "tests/tools/family_manifest.txt";

// Both names are string literals inside the calls, and heat and gas are the families that the rows
// of kManifestText must cover. The text is four lines long, so a registration appended to it is
// reported at family_list.cpp:5, which FamilyWithoutRowsLacksEveryKind relies on.
const char kRegistrations[] =
    "void shell::RegisterFamilies() {\n"
    "  devkit::RegisterFamily(\"heat\", &heat::RegisterHeat);\n"
    "  devkit::RegisterFamily(\"gas\", &gas_ui::RegisterGas);\n"
    "}\n";

// One of two accepted ways to take the fault switch: the program compares the argument with
// "--fault" itself and hands the word to the shared sim::FaultWords. Two planted cases each take
// away one half: one keeps the words without the switch, the other keeps the switch without the
// words.
const char kTv7Sim[] =
    "int main(int argc, char** argv) {\n"
    "  const auto faults = sim::AllFaultWords<Fault>();\n"
    "  const sim::FaultWords<Fault>& words = faults;\n"
    "  if (arg == \"--fault\") sim::SetFaultFromSwitch(words, argv[++i], device);\n"
    "}\n";

// The other accepted way: the shared option parser takes the switch, so "--fault" stands only in
// the usage comment and not in the code. CleanTreePasses would fail if the tool demanded the form
// of kTv7Sim from every simulator.
const char kGoufSim[] =
    "// gouf_sim [--fault WORD[:COUNT]]\n"
    "int main(int argc, char** argv) {\n"
    "  sim::ControllerFaultOptions faults;\n"
    "  if (sim::TakeControllerFaultOption(argc, argv, i, faults) != sim::OptionResult::kTaken) return Usage();\n"
    "}\n";

// The expected reports quote places in this text, and its comment and empty line count too: heat's
// simulator is :3, its first fuzz row :5 and the parser row :12. With twelve lines here, a row
// appended by a case is reported at :13. Adding or removing a line means changing those numbers.
// Heat and gas may name the same fuzz target, because a row repeats another only within one
// family.
const char kManifestText[] =
    "# family kind file [what | missing: why]\n"
    "\n"
    "heat  simulator  tests/sim/tv7_sim_main.cpp   the ТВ-7\n"
    "heat  bench      bench/tv7_poll_bench.cpp     the ТВ-7 poll\n"
    "heat  fuzz       fuzz/tv7_answer_fuzz.cpp     ТВ-7 answers\n"
    "heat  fuzz       fuzz/tv7_archive_fuzz.cpp    missing: the archive file has no target yet\n"
    "gas   simulator  tests/sim/gouf_sim_main.cpp\n"
    "gas   bench      bench/gouf_poll_bench.cpp    missing: no poll benchmark yet\n"
    "gas   fuzz       fuzz/tv7_answer_fuzz.cpp     shared with the heat meters\n"
    "heat  folder     src/heat                     the heat meters\n"
    "gas   folder     src/gas\n"
    "heat  parser     src/heat/tv7_frames.cpp      fuzz/tv7_answer_fuzz.cpp the ТВ-7 answers\n";

// Besides what the rows need, the tree holds things that must not be reported. The definition of
// RegisterFamily is no registration, and src/site neither builds on the device kit nor does more
// than mention ByteReader in a comment. The parser is reached through a chain of includes:
// tv7_answer_fuzz.cpp includes fuzz/answers.h, which includes heat/tv7_frames.h, the header beside
// tv7_frames.cpp. Replacing answers.h alone is therefore enough to break the parser row.
Files CleanTree() {
  return {
      {"src/shell/ui/family_list.cpp", kRegistrations},
      {"src/devkit/ui/family_kit.cpp", "void devkit::RegisterFamily(const std::string& name, Register r) {}\n"},
      {"tests/sim/tv7_sim_main.cpp", kTv7Sim},
      {"tests/sim/gouf_sim_main.cpp", kGoufSim},
      {"bench/tv7_poll_bench.cpp",
       "static void BM_Poll(benchmark::State& state) {\n  const long before = ResidentKb();\n}\n"},
      {"fuzz/tv7_answer_fuzz.cpp", "#include \"fuzz/answers.h\"\n"
                                   "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {}\n"},
      {"fuzz/answers.h", "#include \"heat/tv7_frames.h\"\n"},
      {"src/heat/CMakeLists.txt", "ormix_library(ormix_heat DEPENDS ormix_devkit ormix_link)\n"},
      {"src/heat/tv7_frames.h", "int Tv7Value(std::span<const uint8_t> answer);\n"},
      {"src/heat/tv7_frames.cpp", "int Tv7Value(std::span<const uint8_t> answer) {\n"
                                  "  wire::ByteReader r(answer);  // a ByteReader\n  return r.U8();\n}\n"},
      {"src/gas/ui/CMakeLists.txt", "ormix_library(ormix_gas_ui DEPENDS ormix_devkit_ui)\n"},
      {"src/site/CMakeLists.txt", "ormix_library(ormix_site DEPENDS ormix_foundation)\n"},
      {"src/site/legend.cpp", "// no ByteReader here\nint Legend();\n"},
      {kManifest, kManifestText},
  };
}

using plantedtree::CheckResult;
using plantedtree::WriteTree;

// Passes the options on unchanged. With none, the tool works on its default tree and manifest,
// which is what ProjectManifestHolds checks; a planted tree has to come with --root.
CheckResult RunCheck(const std::vector<std::string>& options) { return plantedtree::RunTool("check_families", options); }

// Writes the files to a new temporary folder on each call, so nothing is left over from an earlier
// tree. The folder lives until the tool has finished, as the result is made before dir goes out of
// scope. --root goes in front of the caller's options.
CheckResult CheckTree(const Files& files, std::vector<std::string> options = {}) {
  testsupport::TempDir dir;
  WriteTree(dir, files);
  options.insert(options.begin(), {"--root", dir.File("")});
  return RunCheck(options);
}

TEST(CheckFamilies, CleanTreePasses) {
  const CheckResult r = CheckTree(CleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  // The tree has two rows marked missing, so this also shows that such rows are neither violations
  // nor mentioned unless --list-missing asks for them.
  EXPECT_EQ(r.output, "");
}

TEST(CheckFamilies, ListsTheRowsMarkedMissing) {
  const CheckResult r = CheckTree(CleanTree(), {"--list-missing"});
  EXPECT_TRUE(r.passed) << r.output;
  // One line a row in the manifest's order, with tabs between family, kind, file and reason. The
  // reason is the text after "missing:" without the space before it.
  EXPECT_EQ(r.output,
            "heat\tfuzz\tfuzz/tv7_archive_fuzz.cpp\tthe archive file has no target yet\n"
            "gas\tbench\tbench/gouf_poll_bench.cpp\tno poll benchmark yet\n");
}

// A bench may leave its memory loop to a shared header beside it; one
// whose header does not measure memory still fails.
TEST(CheckFamilies, ABenchsSharedHeaderBesideItCounts) {
  Files files = CleanTree();
  // The benchmark itself no longer names ResidentKb, so only the included header can satisfy the
  // check.
  files["bench/tv7_poll_bench.cpp"] = "#include \"meter_line.h\"\nBENCHMARK(BM_Poll);\n";
  files["bench/meter_line.h"] = "inline long Grown() { return ResidentKb(); }\n";
  const CheckResult shared = CheckTree(files);
  EXPECT_TRUE(shared.passed) << shared.output;
  // The include stays and only the header's body changes, which shows that the header's content is
  // read and that having a header is not enough.
  files["bench/meter_line.h"] = "inline long Grown() { return 0; }\n";
  const CheckResult none = CheckTree(files);
  EXPECT_FALSE(none.passed);
  EXPECT_NE(none.output.find("bench/tv7_poll_bench.cpp measures no memory"), std::string::npos) << none.output;
}

struct Planted {
  const char* what;
  // A key of the Files map, relative to the root. It may name a file the clean tree has, which is
  // then replaced or removed, or a new one, which is added.
  const char* file;
  // A std::string and not a pointer, because several cases build their text by appending a row to
  // the manifest.
  std::string text;      // kRemoved: the file is removed
  const char* reported;  // the place and a word of the reason
};

// Starts with a control character so that no planted source or manifest text can equal it. An
// empty text could not serve as the mark, since it would also be a valid empty file.
const std::string kRemoved = "\x01removed";

// A report is looked for as a part of the output, so a case may cause further violations. Removing
// tv7_answer_fuzz.cpp, for example, takes away the file that heat's and gas's fuzz rows and the
// parser row all name, but only the report at :5 is asked for.
TEST(CheckFamilies, EachPlantedViolationFailsWithItsPlace) {
  const std::string manifest = std::string(kManifestText);
  const Planted cases[] = {
      {"a registered family without rows", "src/heat/ui/register_heat.cpp",
       "void heat::RegisterHeat() {}\nvoid RegisterBoiler() {\n  devkit::RegisterFamily(\"boiler\", &Boiler);\n}\n",
       "src/heat/ui/register_heat.cpp:3: family boiler has no simulator row in tests/tools/family_manifest.txt"},
      {"a fuzz target that is not there", "fuzz/tv7_answer_fuzz.cpp", kRemoved,
       "family_manifest.txt:5: fuzz/tv7_answer_fuzz.cpp does not exist"},
      {"a simulator program that is not there", "tests/sim/gouf_sim_main.cpp", kRemoved,
       "family_manifest.txt:7: tests/sim/gouf_sim_main.cpp does not exist"},
      {"a benchmark that is not there", "bench/tv7_poll_bench.cpp", kRemoved,
       "family_manifest.txt:4: bench/tv7_poll_bench.cpp does not exist"},
      {"a simulator without the fault switch", "tests/sim/tv7_sim_main.cpp",
       "int main() { const sim::FaultWords<Fault> words; return Serve(); }\n",
       "family_manifest.txt:3: tests/sim/tv7_sim_main.cpp does not take the --fault switch"},
      {"a simulator with a fault switch of its own", "tests/sim/tv7_sim_main.cpp",
       "int main(int argc, char** argv) { if (arg == \"--fault\") device.silent = true; }\n",
       "family_manifest.txt:3: tests/sim/tv7_sim_main.cpp does not read --fault through the simulators' shared words"},
      {"a benchmark without the memory", "bench/tv7_poll_bench.cpp", "static void BM_Poll(benchmark::State&) {}\n",
       "family_manifest.txt:4: bench/tv7_poll_bench.cpp measures no memory over its polls"},
      {"a fuzz file without its entry", "fuzz/tv7_answer_fuzz.cpp", "int main() {}\n",
       "family_manifest.txt:5: fuzz/tv7_answer_fuzz.cpp defines no LLVMFuzzerTestOneInput"},
      {"a missing mark on a file that was written", "bench/gouf_poll_bench.cpp", "long kb = ResidentKb();\n",
       "family_manifest.txt:8: bench/gouf_poll_bench.cpp exists: remove its missing mark"},
      {"a missing mark without its reason", kManifest,
       "heat simulator tests/sim/tv7_sim_main.cpp\nheat bench bench/tv7_poll_bench.cpp\n"
       "heat fuzz fuzz/tv7_answer_fuzz.cpp   missing:  \n"
       "gas simulator tests/sim/gouf_sim_main.cpp\ngas bench bench/tv7_poll_bench.cpp\n"
       "gas fuzz fuzz/no_such_fuzz.cpp missing: later\n",
       // (and its file exists: two violations of one row)
       "family_manifest.txt:3: the missing mark of fuzz/tv7_answer_fuzz.cpp gives no reason"},
      {"a row of a family nobody registers", kManifest, manifest + "boiler fuzz fuzz/tv7_answer_fuzz.cpp\n",
       "family_manifest.txt:13: family boiler is not registered"},
      {"a fuzz target outside fuzz/", kManifest, manifest + "heat fuzz tests/sim/tv7_answer_fuzz.cpp\n",
       "family_manifest.txt:13: a fuzz is a file fuzz/*_fuzz.cpp, not tests/sim/tv7_answer_fuzz.cpp"},
      {"a simulator that is not a program", kManifest, manifest + "heat simulator tests/sim/tv7_sim.cpp\n",
       "family_manifest.txt:13: a simulator is a file tests/sim/*_main.cpp, not tests/sim/tv7_sim.cpp"},
      {"an unknown kind", kManifest, manifest + "heat unit tests/heat/tv7_test.cpp\n",
       "family_manifest.txt:13: unknown kind unit"},
      {"a repeated row", kManifest, manifest + "heat fuzz fuzz/tv7_answer_fuzz.cpp again\n",
       "family_manifest.txt:13: repeats the row of line 5"},
      {"a registration through a constant", "src/heat/ui/register_heat.cpp",
       "constexpr char kBoiler[] = \"boiler\";\nvoid RegisterBoiler() {\n  devkit::RegisterFamily(kBoiler, &Boiler);\n}\n",
       "src/heat/ui/register_heat.cpp:3: family boiler has no folder row"},
      {"a registration spread over lines", "src/heat/ui/register_heat.cpp",
       "void RegisterBoiler() {\n  devkit::RegisterFamily(\n      \"boiler\", &Boiler);\n}\n",
       "src/heat/ui/register_heat.cpp:2: family boiler has no simulator row"},
      {"a registration whose name cannot be read", "src/heat/ui/register_heat.cpp",
       "void RegisterBoiler() {\n  devkit::RegisterFamily(NameOf(kind), &Boiler);\n  devkit::RegisterFamily(name, &B);\n}\n",
       "src/heat/ui/register_heat.cpp:3: the family name name of this registration is no string the check can read"},
      {"a new folder on the kit that never registers", "src/boiler/ui/CMakeLists.txt",
       "ormix_library(ormix_boiler_ui DEPENDS ormix_devkit_ui)\n",
       "src/boiler: the folder builds on the device kit but has no folder row"},
      {"a new parser in a family's folder", "src/heat/boiler_frames.cpp",
       "int Boiler(std::span<const uint8_t> a) { return wire::ByteReader(a).U8(); }\n",
       "src/heat/boiler_frames.cpp: reads outside bytes (ByteReader) but has no parser row"},
      {"a parser row whose target never reaches it", "fuzz/answers.h", "#include \"heat/other.h\"\n",
       "family_manifest.txt:12: fuzz/tv7_answer_fuzz.cpp does not reach the parser src/heat/tv7_frames.cpp"},
      {"a folder of no family without its reason", kManifest, manifest + "none folder src/site\n",
       "family_manifest.txt:13: the folder src/site of no family says why"},
      {"a row without its file", kManifest, manifest + "heat fuzz\n",
       "family_manifest.txt:13: a row needs a family, a kind and a file"},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh clean tree, so that its report cannot come from the case
    // before it.
    Files files = CleanTree();
    if (c.text == kRemoved)
      files.erase(c.file);
    else
      files[c.file] = c.text;
    const CheckResult r = CheckTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
    // Matches the summary in the singular and the plural, as the number of violations differs
    // between cases.
    EXPECT_NE(r.output.find("family manifest violation"), std::string::npos) << r.output;
  }
}

TEST(CheckFamilies, FamilyWithoutRowsLacksEveryKind) {
  Files files = CleanTree();
  files["src/shell/ui/family_list.cpp"] =
      std::string(kRegistrations) + "void More() { devkit::RegisterFamily(\"boiler\", &Boiler); }\n";
  const CheckResult r = CheckTree(files);
  EXPECT_FALSE(r.passed);
  // These are the kinds every registered family needs. A parser row is not among them: the total
  // of four below shows that its absence is not reported for a family without parser files.
  for (const char* kind : {"folder", "simulator", "bench", "fuzz"})
    EXPECT_NE(r.output.find("src/shell/ui/family_list.cpp:5: family boiler has no " + std::string(kind) + " row"),
              std::string::npos)
        << r.output;
  EXPECT_NE(r.output.find("4 family manifest violations"), std::string::npos) << r.output;
}

TEST(CheckFamilies, UnreadableManifestStopsTheCheck) {
  Files files = CleanTree();
  files.erase(kManifest);
  const CheckResult r = CheckTree(files);
  EXPECT_FALSE(r.passed);
  // Asks for the tool's own error and not for a violation, so a manifest that cannot be read does
  // not pass for one without rows.
  EXPECT_NE(r.output.find("check_families: cannot read"), std::string::npos) << r.output;
}

TEST(CheckFamilies, ProjectManifestHolds) {
  const CheckResult r = RunCheck({});
  EXPECT_TRUE(r.passed) << r.output;
}

// The project's manifest with one planted row, and without the rows of one
// of its families, fails against the project's tree.
TEST(CheckFamilies, ProjectManifestWithAPlantedViolationFails) {
  const std::string manifest = testsupport::ReadFileBytes(testsupport::SourceFile(kManifest));
  // The second half drops the logger rows, which proves something only if there are any. The
  // newline in front makes sure that the word starts a line.
  ASSERT_NE(manifest.find("\nlogger "), std::string::npos);
  testsupport::TempDir dir;

  const std::string planted = dir.File("planted.txt");
  // The row is appended as it is, so the manifest has to end with a newline, or the row would run
  // into the last line.
  testsupport::WriteFileBytes(planted, manifest + "heat fuzz fuzz/no_such_meter_fuzz.cpp\n");
  CheckResult r = RunCheck({"--root", testsupport::SourceFile(""), "--manifest", planted});
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("fuzz/no_such_meter_fuzz.cpp does not exist"), std::string::npos) << r.output;
  // The exact count shows that the planted row is the only violation, and so that the tool took
  // the manifest from --manifest while looking for the files under --root.
  EXPECT_NE(r.output.find("1 family manifest violation\n"), std::string::npos) << r.output;

  std::istringstream lines(manifest);
  std::string without_logger, line;
  // rfind with position 0 tests only the start of the line, and the space after the name keeps a
  // family whose name merely begins with "logger". getline strips the newline, so it is put back.
  while (std::getline(lines, line))
    if (line.rfind("logger ", 0) != 0) without_logger += line + "\n";
  const std::string dropped = dir.File("dropped.txt");
  testsupport::WriteFileBytes(dropped, without_logger);
  r = RunCheck({"--root", testsupport::SourceFile(""), "--manifest", dropped});
  EXPECT_FALSE(r.passed);
  // Its folder, simulator, bench and fuzz rows, the folder's own row and the
  // rows of its four parsers.
  EXPECT_NE(r.output.find("family logger has no simulator row"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("src/logger: the folder builds on the device kit"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("src/logger/kvf_link.cpp: reads outside bytes"), std::string::npos) << r.output;
  // Four missing kinds, one folder and four parsers make nine. The number follows the project's
  // tree: a parser added to or removed from src/logger changes it.
  EXPECT_NE(r.output.find("9 family manifest violations"), std::string::npos) << r.output;
}

}  // namespace check_families_test
