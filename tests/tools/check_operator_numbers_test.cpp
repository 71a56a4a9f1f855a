// tools/check_operator_numbers on a small tree of its own with one planted
// conversion at a time (and look-alikes it must leave alone), its allow-list
// rules, and the project's own tree with tools/operator_number_allow.txt.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tools/planted_tree.h"

namespace {

using NumberFiles = std::map<std::string, std::string>;

// A window that reads its fields through the module, with conversions that
// are none (a stored role, a property, names in comments and strings), and
// one allowed sort key.
const char kNumberWindow[] =
    "#include \"core/meter_link.h\"\n"
    "#include \"foundation/typed_number.h\"\n"
    "// std::atoi(text) and text.toInt() in a comment; /* strtol(p, 0, 10) */\n"
    "bool TMeterForm::AddressClick(const std::string& text) {\n"
    "  const auto address = foundation::ReadFieldInteger(text, 1, 247);\n"
    "  const char* hint = \"atoi(x) toDouble() LeadingNumber(y)\";\n"
    "  const int row = item->data(0, Qt::UserRole).toInt();\n"
    "  const int bit = box->property(\"tag\").toUInt();\n"
    "  const int kind = combo->currentData().toInt();\n"
    "  const int mark = index.data(kMarkRole).toInt() + action->data().toInt();\n"
    "  const int high = (address.value_or(0) >> 8) & 0xFF;\n"
    "  const int answer = ParseAnswer(edit->text().toStdString().c_str());\n"
    "  const int tens = count * 10 + 1;\n"
    "  Status->setText(edit->text().trimmed());\n"
    "  std::vector<std::vector<int>> rows;\n"
    "  const double k = foundation::ReadFieldDecimal(text, 0.1, 10).value_or(1);\n"
    "  return address.has_value() && row + bit + kind + k + mark + high + answer + tens > 0;\n"
    "}\n"
    "bool TMeterForm::SortRows(const QString& a, const QString& b) {\n"
    "  return a.toInt() < b.toInt();\n"
    "}\n";

// The window's core (its header is included by the window) parses answers.
const char kNumberCore[] =
    "int ParseAnswer(const char* p) {\n"
    "  return static_cast<int>(std::strtol(p, nullptr, 16));\n"
    "}\n";

// Not a window nor a core: its conversions are not the check's business.
const char kNumberOther[] = "int Header(const char* p) { return std::atoi(p); }\n";

const char kNumberAllow[] =
    "# file | function | reason\n"
    "src/core/ui/meter_form.cpp | SortRows | sort key of a grid\n"
    "src/core/meter_link.cpp | * | parses a device answer\n";

NumberFiles NumberCleanTree() {
  return {
      {"src/core/ui/meter_form.cpp", kNumberWindow},
      {"src/core/meter_link.h", "int ParseAnswer(const char* p);\n"},
      {"src/core/meter_link.cpp", kNumberCore},
      {"src/core/file_header.cpp", kNumberOther},
      {"allow.txt", kNumberAllow},
  };
}

using NumberCheck = plantedtree::CheckResult;

NumberCheck CheckNumberTree(const NumberFiles& files, const std::vector<std::string>& extra = {}) {
  return plantedtree::CheckWithAllowList("check_operator_numbers", files, extra);
}

TEST(CheckOperatorNumbers, CleanTreePasses) {
  const NumberCheck r = CheckNumberTree(NumberCleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
}

struct PlantedNumberConversion {
  const char* what;
  const char* file;      // where the function goes
  const char* body;      // the second line of the function
  const char* reported;  // its report: file:line: function: conversion
};

TEST(CheckOperatorNumbers, EachPlantedConversionFailsWithItsPlace) {
  const PlantedNumberConversion cases[] = {
      {"atoi", "src/core/ui/bad.cpp", "  n = std::atoi(text.c_str());", "src/core/ui/bad.cpp:2: TForm::Ok: atoi"},
      {"strtol", "src/core/ui/bad.cpp", "  n = strtol(p, &end, 10);", "src/core/ui/bad.cpp:2: TForm::Ok: strtol"},
      {"strtod", "src/core/ui/bad.cpp", "  x = ::strtod(p, nullptr);", "src/core/ui/bad.cpp:2: TForm::Ok: strtod"},
      {"std::stoi", "src/core/ui/bad.cpp", "  n = std::stoi(text);", "src/core/ui/bad.cpp:2: TForm::Ok: stoi"},
      {"std::stod", "src/core/ui/bad.cpp", "  x = std::stod(text);", "src/core/ui/bad.cpp:2: TForm::Ok: stod"},
      {"sscanf", "src/core/ui/bad.cpp", "  std::sscanf(p, \"%d\", &n);", "src/core/ui/bad.cpp:2: TForm::Ok: sscanf"},
      {"QString::toInt", "src/core/ui/bad.cpp", "  n = Edit->text().trimmed().toInt(&ok);",
       "src/core/ui/bad.cpp:2: TForm::Ok: toInt"},
      {"QString::toDouble", "src/core/ui/bad.cpp", "  x = Edit->text().toDouble();",
       "src/core/ui/bad.cpp:2: TForm::Ok: toDouble"},
      {"QLocale::toDouble", "src/core/ui/bad.cpp", "  x = QLocale().toDouble(text, &ok);",
       "src/core/ui/bad.cpp:2: TForm::Ok: toDouble"},
      {"toUShort in a lambda", "src/core/ui/bad.cpp", "  auto f = [&] { return edit->text().toUShort(); };",
       "src/core/ui/bad.cpp:2: TForm::Ok: toUShort"},
      {"TextToFloat", "src/core/ui/bad.cpp", "  x = TextToFloat(text);", "src/core/ui/bad.cpp:2: TForm::Ok: TextToFloat"},
      {"CStrtod", "src/core/ui/bad.cpp", "  x = foundation::CStrtod(p, &end);",
       "src/core/ui/bad.cpp:2: TForm::Ok: CStrtod"},
      {"LeadingLong", "src/core/ui/bad.cpp", "  n = foundation::LeadingLong(p);",
       "src/core/ui/bad.cpp:2: TForm::Ok: LeadingLong"},
      {"LeadingNumberModulo", "src/core/ui/bad.cpp", "  n = electricity::LeadingNumberModulo(text, 8);",
       "src/core/ui/bad.cpp:2: TForm::Ok: LeadingNumberModulo"},
      {"std::from_chars", "src/core/ui/bad.cpp", "  std::from_chars(p, p + size, n);",
       "src/core/ui/bad.cpp:2: TForm::Ok: from_chars"},
      {"extraction from a string stream", "src/core/ui/bad.cpp", "  std::istringstream in(text); in >> n;",
       "src/core/ui/bad.cpp:2: TForm::Ok: >>"},
      {"extraction from a text stream", "src/core/ui/bad.cpp", "  QTextStream s(&line); s >> x;",
       "src/core/ui/bad.cpp:2: TForm::Ok: >>"},
      {"extraction from a stream made in place", "src/core/ui/bad.cpp", "  std::istringstream(text) >> n;",
       "src/core/ui/bad.cpp:2: TForm::Ok: >>"},
      {"a grid cell's shown text", "src/core/ui/bad.cpp", "  x = grid->item(r, 1)->data(Qt::DisplayRole).toDouble();",
       "src/core/ui/bad.cpp:2: TForm::Ok: toDouble"},
      {"a grid cell's edited text", "src/core/ui/bad.cpp", "  n = item->data(0, Qt::EditRole).toInt();",
       "src/core/ui/bad.cpp:2: TForm::Ok: toInt"},
      {"a model's data of an index", "src/core/ui/bad.cpp", "  n = grid->model()->data(cell).toInt();",
       "src/core/ui/bad.cpp:2: TForm::Ok: toInt"},
      {"in a window's header", "src/core/ui/bad.h", "  n = atol(p);", "src/core/ui/bad.h:2: TForm::Ok: atol"},
      {"a field's text handed to a helper the check does not read", "src/core/ui/bad.cpp",
       "  n = Helper(edit->text());", "src/core/ui/bad.cpp:2: TForm::Ok: Helper(field text)"},
      {"a combo box's text handed to another family's helper", "src/core/ui/bad.cpp",
       "  n = other::ParsePort(Combo->currentText().toStdString(), 3);",
       "src/core/ui/bad.cpp:2: TForm::Ok: ParsePort(field text)"},
      {"an index's data without a role", "src/core/ui/bad.cpp", "  n = index.data().toInt();",
       "src/core/ui/bad.cpp:2: TForm::Ok: toInt"},
      {"the current index's data without a role", "src/core/ui/bad.cpp", "  x = view->currentIndex().data().toDouble();",
       "src/core/ui/bad.cpp:2: TForm::Ok: toDouble"},
      {"a QVariant of a field's text", "src/core/ui/bad.cpp", "  n = QVariant(edit->text()).value<int>();",
       "src/core/ui/bad.cpp:2: TForm::Ok: value"},
      {"qvariant_cast of a field's text", "src/core/ui/bad.cpp", "  x = qvariant_cast<double>(QVariant(edit->text()));",
       "src/core/ui/bad.cpp:2: TForm::Ok: qvariant_cast"},
      {"QVariant::toReal", "src/core/ui/bad.cpp", "  x = QVariant(edit->text()).toReal();",
       "src/core/ui/bad.cpp:2: TForm::Ok: toReal"},
      {"a widget's text property", "src/core/ui/bad.cpp", "  n = edit->property(\"text\").toInt();",
       "src/core/ui/bad.cpp:2: TForm::Ok: toInt"},
      {"a hand-written digit loop", "src/core/ui/bad.cpp", "  for (char c : text) n = n * 10 + (c - '0');",
       "src/core/ui/bad.cpp:2: TForm::Ok: digit loop"},
      {"a digit loop in two statements", "src/core/ui/bad.cpp", "  for (char c : text) { v *= 10; v += c - 48; }",
       "src/core/ui/bad.cpp:2: TForm::Ok: digit loop"},
      {"in a window core", "src/core/meter_session.cpp", "  n = std::stoul(text);",
       "src/core/meter_session.cpp:2: TForm::Ok: stoul"},
      {"the value fields' lenient reader on a field", "src/core/ui/bad.cpp",
       "  n = foundation::ParseNumberText(Edit->text().toStdString(), nullptr);",
       "src/core/ui/bad.cpp:2: TForm::Ok: ParseNumberText"},
      {"the value fields' lenient reader on a copy of a field", "src/core/ui/bad.cpp",
       "  n = foundation::ParseNumberText(text, &hex);", "src/core/ui/bad.cpp:2: TForm::Ok: ParseNumberText"},
      {"a block name's lenient reader on a field", "src/core/ui/bad.cpp",
       "  radio::ParseBlockId(id, EditId->text().toStdString().c_str());",
       "src/core/ui/bad.cpp:2: TForm::Ok: ParseBlockId"},
      {"a block name's lenient reader of digits", "src/core/ui/bad.cpp", "  radio::ParseBlockIdDigits(id, text.c_str());",
       "src/core/ui/bad.cpp:2: TForm::Ok: ParseBlockIdDigits"},
  };
  for (const PlantedNumberConversion& c : cases) {
    SCOPED_TRACE(c.what);
    NumberFiles files = NumberCleanTree();
    files[c.file] = std::string("void TForm::Ok(const std::string& text) {\n") + c.body + "\n}\n";
    // The window includes the session's header, which makes the session a core.
    files["src/core/meter_session.h"] = "void Poll();\n";
    files["src/core/ui/meter_form.cpp"] = "#include \"core/meter_session.h\"\n" + std::string(kNumberWindow);
    files["allow.txt"] = "src/core/ui/meter_form.cpp | SortRows | sort key of a grid\n"
                         "src/core/meter_link.cpp | * | parses a device answer\n";
    const NumberCheck r = CheckNumberTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n1 operator-number violation:"), std::string::npos) << r.output;
  }
}

// A lenient reader allowed in its own home (a core read whole as a parser)
// still counts at each call: a window handing it a field is reported where
// it calls it, not covered by the reader's entry.
TEST(CheckOperatorNumbers, ALenientReaderAllowedAtHomeCountsWhereAWindowCallsIt) {
  NumberFiles files = NumberCleanTree();
  files["src/core/meter_link.h"] = "int ParseAnswer(const char* p);\nvoid ParseBlockId(BLOCK_ID& id, const char* p);\n";
  files["src/core/meter_link.cpp"] = std::string(kNumberCore) +
                                     "void ParseBlockId(BLOCK_ID& id, const char* p) {\n"
                                     "  id.Year = static_cast<uint8_t>(std::strtol(p, nullptr, 10));\n"
                                     "}\n";
  NumberCheck r = CheckNumberTree(files);
  EXPECT_TRUE(r.passed) << r.output;
  files["src/core/ui/zone_form.cpp"] =
      "#include \"core/meter_link.h\"\n"
      "bool TZoneForm::SendClick() {\n"
      "  BLOCK_ID id;\n"
      "  ParseBlockId(id, EditId->text().toStdString().c_str());\n"
      "  return id.Year > 0;\n"
      "}\n";
  r = CheckNumberTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/core/ui/zone_form.cpp:4: TZoneForm::SendClick: ParseBlockId"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\n1 operator-number violation:"), std::string::npos) << r.output;
}

// An entry allows its function of its file only; a file that is neither a
// window nor a core is not read.
TEST(CheckOperatorNumbers, AnEntryAllowsItsFunctionOnly) {
  NumberFiles files = NumberCleanTree();
  files["src/core/ui/meter_form.cpp"] = std::string(kNumberWindow) +
                                        "int TMeterForm::Period() {\n"
                                        "  return EditPeriod->text().toInt();\n"
                                        "}\n";
  files["src/other/ui/grid.cpp"] = "bool SortRows(const QString& a) {\n  return a.toInt() < 0;\n}\n";
  const NumberCheck r = CheckNumberTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/core/ui/meter_form.cpp:23: TMeterForm::Period: toInt"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("src/other/ui/grid.cpp:2: SortRows: toInt"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("meter_form.cpp:20:"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("file_header.cpp"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n2 operator-number violations:"), std::string::npos) << r.output;
}

// The radio meter windows sit on a floor above the radio core: the radio
// files their windows include are still read as their cores.
TEST(CheckOperatorNumbers, AWindowFloorAboveItsCoreKeepsItsCores) {
  NumberFiles files = NumberCleanTree();
  files["src/radiocounters/ui/tiles_form.cpp"] = "#include \"radio/counters/tile_prompt.h\"\n";
  files["src/radio/counters/tile_prompt.h"] = "int PromptNumber(const char* p);\n";
  files["src/radio/counters/tile_prompt.cpp"] = "int PromptNumber(const char* p) {\n  return std::atoi(p);\n}\n";
  const NumberCheck r = CheckNumberTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/radio/counters/tile_prompt.cpp:2: PromptNumber: atoi"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\n1 operator-number violation:"), std::string::npos) << r.output;
}

struct BadNumberEntry {
  const char* what;
  const char* line;
  const char* reported;
};

TEST(CheckOperatorNumbers, AllowListEntriesNeedAReasonAndAPlaceThatIsThere) {
  const BadNumberEntry cases[] = {
      {"no reason", "src/core/ui/meter_form.cpp | SortRows | \n",
       "allow.txt:4: the entry for src/core/ui/meter_form.cpp gives no reason"},
      {"a bare to-mend mark", "src/core/ui/meter_form.cpp | SortRows | to mend:\n", "gives no reason"},
      {"a file that is not there", "src/core/ui/gone.cpp | SortRows | sort key of a grid\n",
       "allow.txt:4: src/core/ui/gone.cpp is not there"},
      {"a place that matches nothing", "src/core/ui/meter_form.cpp | AddressClick | read with atoi, mended since\n",
       "allow.txt:4: the entry for src/core/ui/meter_form.cpp (AddressClick) matches nothing"},
      {"no function name", "src/core/ui/meter_form.cpp | Sort Rows | sort key of a grid\n",
       "allow.txt:4: Sort Rows is no function name"},
      {"missing fields", "src/core/ui/meter_form.cpp | SortRows\n", "allow.txt:4: an entry is: file | function | reason"},
  };
  for (const BadNumberEntry& c : cases) {
    SCOPED_TRACE(c.what);
    NumberFiles files = NumberCleanTree();
    files["allow.txt"] += c.line;
    const NumberCheck r = CheckNumberTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
}

TEST(CheckOperatorNumbers, PlacesLeftToMendAreListed) {
  NumberFiles files = NumberCleanTree();
  files["src/core/ui/period.cpp"] = "void TForm::PeriodClick() {\n  period_ = std::atoi(text.c_str());\n}\n";
  files["allow.txt"] += "src/core/ui/period.cpp | TForm::PeriodClick | to mend: the typed period is read with atoi\n";
  const NumberCheck r = CheckNumberTree(files, {"--list-to-mend"});
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "src/core/ui/period.cpp | TForm::PeriodClick | to mend: the typed period is read with atoi\n");
}

TEST(CheckOperatorNumbers, ProjectTreePasses) {
  const NumberCheck r = plantedtree::CheckProjectTree("check_operator_numbers", "operator_number_allow.txt");
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
}

}  // namespace
