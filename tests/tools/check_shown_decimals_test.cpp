// tools/check_shown_decimals on a small tree of its own with one planted
// fixed-decimal conversion at a time (and look-alikes it must leave
// alone), its allow-list rules, and the project's own tree with
// tools/shown_decimals_allow.txt.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/temp_dir.h"
#include "tools/planted_tree.h"

namespace {

using DecimalFiles = std::map<std::string, std::string>;

// A reading shown through the shared formatter, with conversions that are
// none of the check's (a bare "%f" of a settings file, "%%", a whole
// number, a table's 'f' letter, the pattern in a comment, reading with
// from_chars) and one allowed command of a device.
const char kDecimalSource[] =
    "#include \"foundation/float_pattern.h\"\n"
    "// CFormat(\"%.2f\", value) in a comment\n"
    "const Row kRows[] = {{0x100B8, 'f', \"Расход\"}};\n"
    "std::string Meter::VoltageText(double volts) {\n"
    "  return \"U= \" + foundation::FormatFixedPoint(volts, 1) + \" В\";\n"
    "}\n"
    "void Meter::Save(Ini& ini, double start) {\n"
    "  ini.WriteString(kSection, \"Start\", foundation::CFormat(\"%f\", start));\n"
    "  Say(foundation::CFormat(\"%d%% of %s, %%.2f\", share, name));\n"
    "  std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);\n"
    "}\n"
    "std::string Meter::ShutdownCommand(double minutes) {\n"
    "  return foundation::CFormat(\"S%.1f\", minutes);\n"
    "}\n";

const char kDecimalAllow[] =
    "# file | function | reason\n"
    "src/meter/meter.cpp | ShutdownCommand | the UPS's command carries the delay with one decimal\n";

DecimalFiles DecimalCleanTree() {
  return {
      {"src/meter/meter.cpp", kDecimalSource},
      {"allow.txt", kDecimalAllow},
  };
}

using DecimalCheck = plantedtree::CheckResult;

DecimalCheck CheckDecimalTree(const DecimalFiles& files) { return plantedtree::CheckWithAllowList("check_shown_decimals", files); }

TEST(CheckShownDecimals, CleanTreePasses) {
  const DecimalCheck r = CheckDecimalTree(DecimalCleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
}

struct PlantedConversion {
  const char* what;
  const char* body;      // the second line of the function
  const char* reported;  // its report: file:line: function: text
};

TEST(CheckShownDecimals, EachPlantedConversionFailsWithItsPlace) {
  const PlantedConversion cases[] = {
      {"printf's fixed decimals", "  return foundation::CFormat(\"%.2f\", value);",
       "src/meter/ui/form.cpp:2: TForm::Show: \"%.2f\""},
      {"a width and flags", "  std::snprintf(text, sizeof text, \"U= %06.1f В\", value);",
       "src/meter/ui/form.cpp:2: TForm::Show: \"U= %06.1f В\""},
      {"a precision given as an argument", "  return foundation::CFormat(\"%+.*f\", decimals, value);",
       "src/meter/ui/form.cpp:2: TForm::Show: \"%+.*f\""},
      {"a long double", "  std::snprintf(text, sizeof text, \"%.3Lf\", value);",
       "src/meter/ui/form.cpp:2: TForm::Show: \"%.3Lf\""},
      {"a percent after a number", "  return foundation::CFormat(\"%.0f%%\", share);",
       "src/meter/ui/form.cpp:2: TForm::Show: \"%.0f%%\""},
      {"std::format", "  return std::format(\"{:.1f} В\", value);", "src/meter/ui/form.cpp:2: TForm::Show: \"{:.1f} В\""},
      {"QString::number", "  label->setText(QString::number(value, 'f', 2));",
       "src/meter/ui/form.cpp:2: TForm::Show: number(value, 'f', 2)"},
      {"QString::arg", "  label->setText(QString(\"%1 В\").arg(value, 0, 'f', 1));",
       "src/meter/ui/form.cpp:2: TForm::Show: arg(value, 0, 'f', 1)"},
      {"std::to_chars", "  std::to_chars(text, text + 64, value, std::chars_format::fixed, 1);",
       "src/meter/ui/form.cpp:2: TForm::Show: to_chars(text, text + 64, value, std::chars_format::fixed, 1)"},
  };
  for (const PlantedConversion& c : cases) {
    SCOPED_TRACE(c.what);
    DecimalFiles files = DecimalCleanTree();
    files["src/meter/ui/form.cpp"] = std::string("std::string TForm::Show(double value) {\n") + c.body + "\n}\n";
    const DecimalCheck r = CheckDecimalTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n1 shown-decimals violation:"), std::string::npos) << r.output;
  }
}

struct BadDecimalEntry {
  const char* what;
  const char* line;
  const char* reported;
};

TEST(CheckShownDecimals, AllowListEntriesNeedAReasonAndAPlaceThatIsThere) {
  const BadDecimalEntry cases[] = {
      {"no reason", "src/meter/meter.cpp | VoltageText | \n", "allow.txt:3: the entry for src/meter/meter.cpp gives no reason"},
      {"a file that is not there", "src/meter/gone.cpp | Save | a file's own six decimals\n",
       "allow.txt:3: src/meter/gone.cpp is not there"},
      {"a place that matches nothing", "src/meter/meter.cpp | VoltageText | printed by printf once, mended since\n",
       "allow.txt:3: the entry for src/meter/meter.cpp (VoltageText) matches nothing"},
      {"missing fields", "src/meter/meter.cpp | VoltageText\n", "allow.txt:3: an entry is: file | function | reason"},
  };
  for (const BadDecimalEntry& c : cases) {
    SCOPED_TRACE(c.what);
    DecimalFiles files = DecimalCleanTree();
    files["allow.txt"] += c.line;
    const DecimalCheck r = CheckDecimalTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
}

// Without its entry the allowed command of the clean tree is reported: the
// allow-list, not a blind spot, lets it through.
TEST(CheckShownDecimals, AnAllowedPlaceFailsWithoutItsEntry) {
  DecimalFiles files = DecimalCleanTree();
  files["allow.txt"] = "# nothing allowed\n";
  const DecimalCheck r = CheckDecimalTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/meter/meter.cpp:13: Meter::ShutdownCommand: \"S%.1f\""), std::string::npos)
      << r.output;
}

TEST(CheckShownDecimals, ProjectTreePasses) {
  const DecimalCheck r = plantedtree::CheckProjectTree("check_shown_decimals", "shown_decimals_allow.txt");
  EXPECT_TRUE(r.passed) << r.output;
}

}  // namespace
