// tools/check_stored_limits on a small tree of its own with one planted raw
// read of a stored time-out, attempt count or period at a time (and
// look-alikes it must leave alone), its allow-list rules, and the project's
// own tree with tools/stored_limit_allow.txt.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tools/planted_tree.h"

namespace {

using LimitFiles = std::map<std::string, std::string>;

// A window that reads its limits through the bounded readers, with reads
// that are none (a flag, a write, a key of another kind, names in comments
// and strings) and one allowed read of a period a spin box keeps in range.
const char kLimitWindow[] =
    "#include \"foundation/stored_number.h\"\n"
    "// ini.ReadInteger(s, \"TimeOut\", 5) in a comment\n"
    "void TMeterForm::LoadSettings() {\n"
    "  timeout_ = devkit::ReadStoredTimeout(*ParamsIni, kSection, \"TimeOut\", 200, kRange);\n"
    "  attempts_ = foundation::ReadStoredBounded(*ParamsIni, kSection, \"Attempts\", 5, 1, 50);\n"
    "  pause_on_ = ParamsIni->ReadBool(kSection, \"UsePause\", false);\n"
    "  crc_ = ini.ReadInteger(kSection, \"PeriodicCrc\", 0);\n"
    "  baud_ = ini.ReadInteger(kSection, \"Baud\", 3);\n"
    "  const char* hint = \"ini.ReadInteger(s, \\\"Attempts\\\", 5)\";\n"
    "  Say(\"TimeOut\");\n"
    "}\n"
    "void TMeterForm::SaveSettings() {\n"
    "  ParamsIni->WriteInteger(kSection, \"TimeOut\", timeout_);\n"
    "}\n"
    "void TMeterForm::LoadPlacement() {\n"
    "  SpinPeriod->setValue(ini.ReadInteger(section, \"Period\", 60));\n"
    "}\n";

const char kLimitAllow[] =
    "# file | function | reason\n"
    "src/meter/ui/meter_form.cpp | LoadPlacement | the period goes straight into its spin box\n";

LimitFiles LimitCleanTree() {
  return {
      {"src/meter/ui/meter_form.cpp", kLimitWindow},
      {"allow.txt", kLimitAllow},
  };
}

using LimitCheck = plantedtree::CheckResult;

LimitCheck CheckLimitTree(const LimitFiles& files) { return plantedtree::CheckWithAllowList("check_stored_limits", files); }

TEST(CheckStoredLimits, CleanTreePasses) {
  const LimitCheck r = CheckLimitTree(LimitCleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
}

struct PlantedLimitRead {
  const char* what;
  const char* file;      // where the function goes
  const char* body;      // the second line of the function
  const char* reported;  // its report: file:line: function: reader "key"
};

TEST(CheckStoredLimits, EachPlantedRawReadFailsWithItsPlace) {
  const PlantedLimitRead cases[] = {
      {"a time-out", "src/meter/ui/bad.cpp", "  t = std::max(5, ParamsIni->ReadInteger(kSection, \"TimeOut\", 200));",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadInteger \"TimeOut\""},
      {"an attempt count", "src/meter/ui/bad.cpp", "  n = ini.ReadInteger(Section(), \"Attempts\", 5);",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadInteger \"Attempts\""},
      {"a time-out in any case", "src/meter/ui/bad.cpp", "  t = ini.ReadInteger(s, \"TcpConnectionTimeout\", 5);",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadInteger \"TcpConnectionTimeout\""},
      {"a period as text", "src/meter/ui/bad.cpp", "  p = Number(ini->ReadString(s, \"AutoPeriod\", \"30\"));",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadString \"AutoPeriod\""},
      {"a pause as a 64-bit number", "src/meter/ui/bad.cpp", "  p = ini.ReadInt64(s, \"Pause\", 500);",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadInt64 \"Pause\""},
      {"tries in a settings file outside a window", "src/link/settings.cpp", "  n = file.ReadInteger(s, \"Tries\", 3);",
       "src/link/settings.cpp:2: TForm::Load: ReadInteger \"Tries\""},
      {"a key named by a constant", "src/meter/ui/bad.cpp", "  n = ini.ReadInteger(s, kRetriesKey, 3);",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadInteger \"kRetriesKey\""},
      {"a key held by a member", "src/meter/ui/bad.cpp", "  t = ini.ReadInteger(s, setup_.timeout_key, 3);",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadInteger \"setup_.timeout_key\""},
      {"the [DATA] texts of params.ini", "src/meter/ui/bad.cpp", "  p = Parse(ReadIniDataString(\"ScanInterval\", \"5\"));",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadIniDataString \"ScanInterval\""},
      {"a window's shorthand lambda", "src/meter/ui/bad.cpp",
       "  auto integer = [ini](const char* k, int d) { return ini->ReadInteger(kS, k, d); }; n = integer(\"Attempts\", 5);",
       "src/meter/ui/bad.cpp:2: TForm::Load: integer \"Attempts\""},
      {"another shorthand", "src/meter/ui/bad.cpp", "  t = read_int(\"ExchangeTimeOut\", 500);",
       "src/meter/ui/bad.cpp:2: TForm::Load: read_int \"ExchangeTimeOut\""},
      {"a read spread over lines", "src/meter/ui/bad.cpp", "  t = ini.ReadInteger(kSection,\n      \"TimeOut\", 200);",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadInteger \"TimeOut\""},
  };
  for (const PlantedLimitRead& c : cases) {
    SCOPED_TRACE(c.what);
    LimitFiles files = LimitCleanTree();
    files[c.file] = std::string("void TForm::Load() {\n") + c.body + "\n}\n";
    const LimitCheck r = CheckLimitTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n1 stored-limit violation:"), std::string::npos) << r.output;
  }
}

struct BadLimitEntry {
  const char* what;
  const char* line;
  const char* reported;
};

TEST(CheckStoredLimits, AllowListEntriesNeedAReasonAndAPlaceThatIsThere) {
  const BadLimitEntry cases[] = {
      {"no reason", "src/meter/ui/meter_form.cpp | LoadPlacement | \n",
       "allow.txt:3: the entry for src/meter/ui/meter_form.cpp gives no reason"},
      {"a file that is not there", "src/meter/ui/gone.cpp | Load | a spin box keeps it in range\n",
       "allow.txt:3: src/meter/ui/gone.cpp is not there"},
      {"a place that matches nothing", "src/meter/ui/meter_form.cpp | LoadSettings | read raw once, mended since\n",
       "allow.txt:3: the entry for src/meter/ui/meter_form.cpp (LoadSettings) matches nothing"},
      {"missing fields", "src/meter/ui/meter_form.cpp | LoadSettings\n", "allow.txt:3: an entry is: file | function | reason"},
  };
  for (const BadLimitEntry& c : cases) {
    SCOPED_TRACE(c.what);
    LimitFiles files = LimitCleanTree();
    files["allow.txt"] += c.line;
    const LimitCheck r = CheckLimitTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
}

// Without its entry the allowed read of the clean tree is reported: the
// allow-list, not a blind spot, lets it through.
TEST(CheckStoredLimits, AnAllowedReadFailsWithoutItsEntry) {
  LimitFiles files = LimitCleanTree();
  files["allow.txt"] = "# nothing allowed\n";
  const LimitCheck r = CheckLimitTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/meter/ui/meter_form.cpp:16: TMeterForm::LoadPlacement: ReadInteger \"Period\""),
            std::string::npos)
      << r.output;
}

TEST(CheckStoredLimits, ProjectTreePasses) {
  const LimitCheck r = plantedtree::CheckProjectTree("check_stored_limits", "stored_limit_allow.txt");
  EXPECT_TRUE(r.passed) << r.output;
}

}  // namespace
