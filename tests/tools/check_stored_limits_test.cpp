// tools/check_stored_limits on a small tree of its own with one planted raw
// read of a stored time-out, attempt count, period, delay or jitter at a time
// (and look-alikes it must leave alone), its table of stored limits and its
// allow-list rules, and the project's own tree with tools/stored_limits.txt
// and tools/stored_limit_allow.txt.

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
    "constexpr devkit::TimeoutRange kRange{10, kLongest};\n"
    "constexpr int kLongest = 3 * 20000;\n"
    "void TMeterForm::LoadSettings() {\n"
    "  timeout_ = devkit::ReadStoredTimeout(*ParamsIni, kSection, \"TimeOut\", 200, kRange);\n"
    "  attempts_ = foundation::ReadStoredBounded(*ParamsIni, kSection, \"Attempts\", 5, 1, 50);\n"
    "  pause_on_ = ParamsIni->ReadBool(kSection, \"UsePause\", false);\n"
    "  crc_ = ini.ReadInteger(kSection, \"PeriodicCrc\", 0);\n"
    "  baud_ = ini.ReadInteger(kSection, \"Baud\", 3);\n"
    "  const char* hint = \"ini.ReadInteger(s, \\\"Attempts\\\", 5)\";\n"
    "  Say(\"Period is \");\n"
    "  EditTimeOut = FindEdit(page, \"EditTimeOut\", \"100\");\n"
    "  ParamsIni->WriteInteger(kSection, \"Delay\", delay_);\n"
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

// The table of the clean window's bounded reads: a range given by a
// constant, a range read off its numbers.
const char kLimitTable[] =
    "# file | key | min..max | what it bounds\n"
    "src/meter/ui/meter_form.cpp | TimeOut | 10..60000 | the meter's answer time-out\n"
    "src/meter/ui/meter_form.cpp | Attempts | 1..50 | the meter's tries of one request\n";

LimitFiles LimitCleanTree() {
  return {
      {"src/meter/ui/meter_form.cpp", kLimitWindow},
      {"allow.txt", kLimitAllow},
      {"stored_limits.txt", kLimitTable},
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
      {"a key in a constant", "src/meter/ui/bad.cpp",
       "  constexpr const char* kKey = \"Jitter\"; j = ini.ReadInteger(kSection, kKey, 2000);",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadInteger \"kKey (Jitter)\""},
      {"a key in a constant of another file", "src/meter/ui/bad.cpp", "  j = ini.ReadInteger(kSection, kWaitKey, 2000);",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadInteger \"kWaitKey (AnswerWait)\""},
      {"a key spelled TO", "src/meter/ui/bad.cpp", "  t = ini->ReadInteger(kSection, \"TO\", 100);",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadInteger \"TO\""},
      {"a key spelled Delay", "src/meter/ui/bad.cpp", "  d = ini.ReadInteger(kSection, \"Delay\", 500);",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadInteger \"Delay\""},
      {"a key spelled AnswerWait", "src/meter/ui/bad.cpp", "  w = ini.ReadString(kSection, \"AnswerWait\", \"5\");",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadString \"AnswerWait\""},
      {"a helper from another library", "src/meter/ui/bad.cpp", "  d = other::IniInt(\"Delay\", 500);",
       "src/meter/ui/bad.cpp:2: TForm::Load: IniInt \"Delay\""},
      {"the section reader whose key comes first", "src/meter/ui/bad.cpp", "  t = section.ReadInteger(\"TimeOut\", 5);",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadInteger \"TimeOut\""},
      {"a lambda of any name", "src/meter/ui/bad.cpp",
       "  auto get = [&](const char* k) { return ini.ReadInteger(kS, k, 0); }; j = get(\"Jitter\");",
       "src/meter/ui/bad.cpp:2: TForm::Load: get \"Jitter\""},
      {"QSettings::value().toInt()", "src/meter/ui/bad.cpp", "  p = settings.value(\"Period\", 100).toInt();",
       "src/meter/ui/bad.cpp:2: TForm::Load: value \"Period\""},
      {"QSettings::value() of a named key", "src/meter/ui/bad.cpp", "  p = settings.value(setup_.period_key).toInt();",
       "src/meter/ui/bad.cpp:2: TForm::Load: value \"setup_.period_key\""},
  };
  for (const PlantedLimitRead& c : cases) {
    SCOPED_TRACE(c.what);
    LimitFiles files = LimitCleanTree();
    files[c.file] = std::string("void TForm::Load() {\n") + c.body + "\n}\n";
    files["src/meter/keys.h"] = "inline constexpr char kWaitKey[] = \"AnswerWait\";\n";
    const LimitCheck r = CheckLimitTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n1 stored-limit violation:"), std::string::npos) << r.output;
  }
}

struct BoundedReadCase {
  const char* what;
  const char* body;   // the second line of the function
  const char* table;  // the rows added to the clean table
  const char* reported;
};

// A bounded read needs its row with its range, and a range that bounds.
TEST(CheckStoredLimits, EachBoundedReadNeedsItsRowAndARangeThatBounds) {
  const BoundedReadCase cases[] = {
      {"a bounded read with no row", "  p = foundation::ReadStoredBounded(ini, kS, \"Period\", 100, 10, 1000);", "",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadStoredBounded \"Period\" 10..1000: no row in the table"},
      {"a bounded read whose row says another range",
       "  p = foundation::ReadStoredBounded(ini, kS, \"Period\", 100, 10, 1000);",
       "src/meter/ui/bad.cpp | Period | 10..2000 | the poll period\n",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadStoredBounded \"Period\" 10..1000: the table's row gives 10..2000"},
      {"INT32_MIN..INT32_MAX", "  d = foundation::ReadStoredBounded(ini, kS, \"Delay\", 5, INT32_MIN, INT32_MAX);",
       "",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadStoredBounded \"Delay\" -2147483648..2147483647: bounds that bound nothing"},
      {"0..INT32_MAX", "  p = foundation::ReadStoredBounded(ini, kS, \"Period\", 500, 0, std::numeric_limits<int>::max());",
       "",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadStoredBounded \"Period\" 0..2147483647: bounds that bound nothing"},
      {"a time-out range reaching INT32_MAX by a constant",
       "  t = devkit::ReadStoredTimeout(ini, kS, \"TimeOut\", 5, devkit::TimeoutRange{1, kNoEnd});",
       "",
       "src/meter/ui/bad.cpp:2: TForm::Load: ReadStoredTimeout \"TimeOut\" 1..2147483647: bounds that bound nothing"},
      {"a row that bounds nothing", "  p = foundation::ReadStoredBounded(ini, kS, \"Period\", 100, 10, 1000);",
       "src/meter/ui/bad.cpp | Period | 10..1000 | the poll period\nsrc/meter/ui/bad.cpp | Pause | 0..INT32_MAX | the pause between requests\n",
       "stored_limits.txt:5: the row for src/meter/ui/bad.cpp \"Pause\" bounds nothing"},
      {"a row no read matches", "  p = foundation::ReadStoredBounded(ini, kS, \"Period\", 100, 10, 1000);",
       "src/meter/ui/bad.cpp | Period | 10..1000 | the poll period\nsrc/meter/ui/bad.cpp | Pause | 0..500 | the pause between requests\n",
       "stored_limits.txt:5: the row for src/meter/ui/bad.cpp \"Pause\" (0..500) matches no read"},
  };
  for (const BoundedReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    LimitFiles files = LimitCleanTree();
    files["src/meter/ui/bad.cpp"] = std::string("void TForm::Load() {\n") + c.body + "\n}\n";
    files["src/meter/limits.h"] = "constexpr int kNoEnd = INT32_MAX;\n";
    files["stored_limits.txt"] += c.table;
    const LimitCheck r = CheckLimitTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n1 stored-limit violation:"), std::string::npos) << r.output;
  }
  // With its row the bounded read passes.
  LimitFiles files = LimitCleanTree();
  files["src/meter/ui/bad.cpp"] =
      "void TForm::Load() {\n  p = foundation::ReadStoredBounded(ini, kS, \"Period\", 100, 10, 1000);\n}\n";
  files["stored_limits.txt"] += "src/meter/ui/bad.cpp | Period | 10..1000 | the poll period\n";
  const LimitCheck r = CheckLimitTree(files);
  EXPECT_TRUE(r.passed) << r.output;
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
  EXPECT_NE(r.output.find("src/meter/ui/meter_form.cpp:20: TMeterForm::LoadPlacement: ReadInteger \"Period\""),
            std::string::npos)
      << r.output;
}

// The project's table names every bounded read the tree has; without it
// each is reported.
TEST(CheckStoredLimits, ProjectTreeNeedsItsTable) {
  testsupport::TempDir dir;
  plantedtree::WriteTree(dir, {{"stored_limits.txt", "# no rows\n"}});
  const LimitCheck r =
      plantedtree::RunTool("check_stored_limits", {"--src", testsupport::SourceFile("src"), "--allow",
                                                   testsupport::SourceFile("tools/stored_limit_allow.txt"), "--table",
                                                   dir.File("stored_limits.txt")});
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/intercom/ui/vti_server_commands.cpp:"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("ReadStoredBounded \"Jitter\" 0..16000: no row"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("src/radionet/lora/ui/lora_form.cpp:"), std::string::npos) << r.output;
}

TEST(CheckStoredLimits, ProjectTreePasses) {
  const LimitCheck r = plantedtree::CheckProjectTree("check_stored_limits", "stored_limit_allow.txt");
  EXPECT_TRUE(r.passed) << r.output;
}

}  // namespace
