// tools/check_operator_numbers on a small tree of its own with one planted
// conversion at a time anywhere under src/ (and look-alikes it must leave
// alone), its allow-list rules, and the project's own tree with
// tools/operator_number_allow.txt.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tools/planted_tree.h"

namespace {

using NumberFiles = std::map<std::string, std::string>;

// A window that reads its fields through the module, with look-alikes that
// are no conversion (names in comments and strings, shifts, a product with
// ten that builds no number from digits, a field handed to a helper that
// converts nothing), one allowed sort key and one allowed stored role.
const char kNumberWindow[] =
    "#include \"core/meter_link.h\"\n"
    "#include \"foundation/typed_number.h\"\n"
    "// std::atoi(text) and text.toInt() in a comment; /* strtol(p, 0, 10) */\n"
    "bool TMeterForm::AddressClick(const std::string& text) {\n"
    "  const auto address = foundation::ReadFieldInteger(text, 1, 247);\n"
    "  if (!address) return Refuse(foundation::FieldRangeMessage(text, 1, 247));\n"
    "  const char* hint = \"atoi(x) toDouble() c - '0' LeadingNumber(y)\";\n"
    "  const int high = (*address >> 8) & 0xFF;\n"
    "  const int tens = count * 10 + 1;\n"
    "  const int mixed = ((u & 0x0F) << 3) + 0x84;\n"
    "  const char upper = static_cast<char>(c - 'a' + 'A');\n"
    "  Status->setText(edit->text().trimmed());\n"
    "  const QString name = NameEdit->text();\n"
    "  Remember(name);\n"
    "  std::vector<std::vector<int>> rows;\n"
    "  return high + tens + mixed + upper > 0;\n"
    "}\n"
    "bool TMeterForm::SortRows(const QString& a, const QString& b) {\n"
    "  return a.toInt() < b.toInt();\n"
    "}\n"
    "int TMeterForm::RowTag(const QTreeWidgetItem* item) {\n"
    "  return item->data(0, Qt::UserRole).toInt() + box->property(\"tag\").toInt();\n"
    "}\n"
    "void TMeterForm::Remember(const QString& name) { names_.push_back(name); }\n";

// The window's core (its header is included by the window) parses answers.
const char kNumberCore[] =
    "int ParseAnswer(const char* p) {\n"
    "  return static_cast<int>(std::strtol(p, nullptr, 16));\n"
    "}\n";

// A file's header reader in a folder of its own.
const char kNumberOther[] = "int Header(const char* p) { return std::atoi(p); }\n";

const char kNumberAllow[] =
    "# file | function | reason\n"
    "src/core/ui/meter_form.cpp | SortRows | sort key of a grid\n"
    "src/core/ui/meter_form.cpp | RowTag | a row the window stored in an item's role\n"
    "src/core/meter_link.cpp | * | parses a device answer\n"
    "src/files/file_header.cpp | Header | reads a file's header\n";

// Each call builds a new map that the test may change freely. The tree has a window, the core
// whose header it includes, and a reader in src/files that nothing includes, so all three kinds of
// place are present before anything is planted.
NumberFiles NumberCleanTree() {
  return {
      {"src/core/ui/meter_form.cpp", kNumberWindow},
      {"src/core/meter_link.h", "int ParseAnswer(const char* p);\n"},
      {"src/core/meter_link.cpp", kNumberCore},
      {"src/files/file_header.cpp", kNumberOther},
      {"allow.txt", kNumberAllow},
  };
}

using NumberCheck = plantedtree::CheckResult;

// The extra arguments go to the tool as they are; the plain call passes none.
NumberCheck CheckNumberTree(const NumberFiles& files, const std::vector<std::string>& extra = {}) {
  return plantedtree::CheckWithAllowList("check_operator_numbers", files, extra);
}

TEST(CheckOperatorNumbers, CleanTreePasses) {
  const NumberCheck r = CheckNumberTree(NumberCleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  // A passing run prints nothing, so a look-alike that is merely mentioned would fail here too.
  EXPECT_EQ(r.output, "");
}

// One case is one line of code put into a function named TForm::Ok. The function's name is the
// same throughout, so the reports differ only in the file and in the conversion they name.
struct PlantedNumberConversion {
  const char* what;
  const char* file;      // where the function goes
  const char* body;      // the second line of the function
  // The conversion is named as the check sees it: the called function, ">>" for a stream, "digit
  // loop" or "digit value" for arithmetic on characters, and "(field text)" after a helper that
  // was handed a field's text.
  const char* reported;  // its report: file:line: function: conversion
};

TEST(CheckOperatorNumbers, EachPlantedConversionFailsWithItsPlace) {
  // The cases go from plain calls to ways around them. A parser that is allowed in its own file is
  // still reported where a window hands it a field's text, even by way of two variables. A stored
  // role is reported like a shown one, so RowTag in the clean tree passes by its entry and not by
  // its role. A digit loop is known by its arithmetic: (n << 3) + (n << 1) is 8n + 2n, the same as
  // n * 10. Taking value_or on a refusing reader counts as well, since the refusal is lost.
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
      {"a field's text handed to an allowed parser", "src/core/ui/bad.cpp",
       "  n = ParseAnswer(edit->text().toStdString().c_str());",
       "src/core/ui/bad.cpp:2: TForm::Ok: ParseAnswer(field text)"},
      {"a combo box's text handed to another folder's parser", "src/core/ui/bad.cpp",
       "  n = files::Header(Combo->currentText().toStdString().c_str());",
       "src/core/ui/bad.cpp:2: TForm::Ok: Header(field text)"},
      {"a field's text put into a variable before a helper", "src/core/ui/bad.cpp",
       "  const QString t = edit->text(); const std::string s = t.toStdString(); n = ParseAnswer(s.c_str());",
       "src/core/ui/bad.cpp:2: TForm::Ok: ParseAnswer(field text)"},
      {"a foundation reader whose name the window also defines", "src/core/ui/bad.cpp",
       "  n = foundation::TimeTextToSeconds(edit->text().toStdString().c_str());",
       "src/core/ui/bad.cpp:2: TForm::Ok: TimeTextToSeconds"},
      {"foundation's TryParseInt", "src/core/ui/bad.cpp", "  initext::TryParseInt(text, n);",
       "src/core/ui/bad.cpp:2: TForm::Ok: TryParseInt"},
      {"a foundation reader found by its body", "src/core/ui/bad.cpp", "  n = foundation::DigitsOf(text);",
       "src/core/ui/bad.cpp:2: TForm::Ok: DigitsOf"},
      {"a model index's data", "src/core/ui/bad.cpp", "  n = model->index(r, 1).data().toInt();",
       "src/core/ui/bad.cpp:2: TForm::Ok: toInt"},
      {"the current cell's data", "src/core/ui/bad.cpp", "  n = cur.data().toInt();", "src/core/ui/bad.cpp:2: TForm::Ok: toInt"},
      {"a stored role, no longer let through", "src/core/ui/bad.cpp", "  n = item->data(0, Qt::UserRole).toUInt();",
       "src/core/ui/bad.cpp:2: TForm::Ok: toUInt"},
      {"a QVariant of a field's text read as unsigned", "src/core/ui/bad.cpp",
       "  QVariant v = edit->text(); n = v.value<unsigned>();", "src/core/ui/bad.cpp:2: TForm::Ok: value"},
      {"QSettings' value", "src/core/ui/bad.cpp", "  n = settings.value(\"Period\").toInt();",
       "src/core/ui/bad.cpp:2: TForm::Ok: toInt"},
      {"a digit loop with ten in front", "src/core/ui/bad.cpp", "  for (char c : text) n = 10 * n + (c - '0');",
       "src/core/ui/bad.cpp:2: TForm::Ok: digit loop"},
      {"a digit loop of QChar::digitValue", "src/core/ui/bad.cpp", "  for (QChar c : t) n = n * 10 + c.digitValue();",
       "src/core/ui/bad.cpp:2: TForm::Ok: digit loop"},
      {"a digit loop by shifts", "src/core/ui/bad.cpp", "  for (char c : text) n = (n << 3) + (n << 1) + (c & 15);",
       "src/core/ui/bad.cpp:2: TForm::Ok: digit loop"},
      {"a digit taken off a character", "src/core/ui/bad.cpp", "  const int d = text[0] - '0';",
       "src/core/ui/bad.cpp:2: TForm::Ok: digit value"},
      {"a hexadecimal digit taken off a character", "src/core/ui/bad.cpp", "  d = c - 'A' + 10;",
       "src/core/ui/bad.cpp:2: TForm::Ok: digit value"},
      {"strtoimax on a variable", "src/core/ui/bad.cpp", "  n = std::strtoimax(p, &end, 10);",
       "src/core/ui/bad.cpp:2: TForm::Ok: strtoimax"},
      {"wcstol on a variable", "src/core/ui/bad.cpp", "  n = wcstol(w, &end, 10);", "src/core/ui/bad.cpp:2: TForm::Ok: wcstol"},
      {"strtod_l", "src/core/ui/bad.cpp", "  x = strtod_l(p, &end, c_locale);", "src/core/ui/bad.cpp:2: TForm::Ok: strtod_l"},
      {"a refusal turned into a value", "src/core/ui/bad.cpp",
       "  period_ = foundation::ReadFieldInteger(text, 1, 60).value_or(1);",
       "src/core/ui/bad.cpp:2: TForm::Ok: ReadFieldInteger(...).value_or"},
      {"a decimal refusal turned into a value", "src/core/ui/bad.cpp",
       "  x = foundation::ReadFieldDecimal(\n      text, 0, 9.5).value_or(0.0);",
       "src/core/ui/bad.cpp:2: TForm::Ok: ReadFieldDecimal(...).value_or"},
      {"outside any window or core", "src/link/frame_reader.cpp", "  n = std::atoi(text.c_str());",
       "src/link/frame_reader.cpp:2: TForm::Ok: atoi"},
      {"in foundation itself", "src/foundation/other_text.cpp", "  x = std::stod(text);",
       "src/foundation/other_text.cpp:2: TForm::Ok: stod"},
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
    // The include goes in front of the whole window text and moves its lines down by one. That
    // does no harm here, because the entries for SortRows and RowTag go by function name and not
    // by line.
    files["src/core/ui/meter_form.cpp"] = "#include \"core/meter_session.h\"\n" + std::string(kNumberWindow);
    // foundation's readers: TimeTextToSeconds and TryParseInt by name,
    // DigitsOf found by its body; the window has a TimeTextToSeconds of its own.
    files["src/foundation/number_text.cpp"] =
        "long foundation::TimeTextToSeconds(const char* text) { return std::strtol(text, nullptr, 10); }\n"
        "int foundation::DigitsOf(const std::string& text) { return std::atoi(text.c_str()); }\n";
    // This namesake converts nothing and is not in foundation. The call
    // foundation::TimeTextToSeconds must still be taken for foundation's reader and not for this
    // one.
    files["src/core/ui/meter_clock.cpp"] = "long TimeTextToSeconds(const QString& t) { return 0; }\n";
    // The readers' home has a strtol and an atoi of its own, which would be reported in every case
    // without this entry. The star allows them in that file only; calls of these readers from a
    // window still count.
    files["allow.txt"] = std::string(kNumberAllow) + "src/foundation/number_text.cpp | * | the readers' own home\n";
    const NumberCheck r = CheckNumberTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
    // The line break in front pins the number to the start of its line, so 11 or 21 can't pass for
    // 1. With one violation in all, the supporting files laid down above are shown to be silent as
    // well.
    EXPECT_NE(r.output.find("\n1 operator-number violation:"), std::string::npos) << r.output;
  }
}

// A case has two files because a refusal may be lost far from the reader: the helper hands the
// result on in one file, and the window opens it with a default in the other.
struct PlantedDroppedRefusal {
  const char* what;
  // An empty text still writes the file, only with nothing in it; the cases that need no helper
  // use that.
  const char* helpers;   // src/core/slave_text.cpp: helpers the window may call
  const char* window;    // src/core/ui/cabinet_form.cpp
  const char* reported;  // file:line: function: what
};

// A refusing reader's refusal turned back into a default, in each form the
// tree holds: on the reader itself, on a variable or a member that holds
// its result, on a helper that hands the result on (returned as it is, as
// an optional built from it, or through a wrapper that tells it by a bool),
// called on an object or in a constructor's member initialisers.
TEST(CheckOperatorNumbers, EachDroppedRefusalFailsWithItsPlace) {
  const PlantedDroppedRefusal cases[] = {
      {"the hexadecimal reader's own result", "",
       "void TForm::Open(const std::string& t) {\n  slave_ = foundation::ReadHexField(t, 2).value_or(0);\n}\n",
       "src/core/ui/cabinet_form.cpp:2: TForm::Open: ReadHexField(...).value_or"},
      {"a variable holding the result", "",
       "void TForm::Open(const std::string& t) {\n  const auto v = foundation::ReadFieldInteger(t, 0, 255);\n"
       "  slave_ = static_cast<uint8_t>(v.value_or(0));\n}\n",
       "src/core/ui/cabinet_form.cpp:3: TForm::Open: v.value_or, a refusing reader's result (ReadFieldInteger)"},
      {"a member filled in one function and opened in another", "",
       "void TForm::Take(const std::string& t) {\n  values.ig_zero = foundation::ReadFieldInteger(t, 0, 255);\n}\n"
       "void TForm::Send() {\n  s.PorogR0 = static_cast<uint8_t>(values.ig_zero.value_or(0));\n}\n",
       "src/core/ui/cabinet_form.cpp:5: TForm::Send: ig_zero.value_or, a refusing reader's result"},
      {"a helper returning the result",
       "std::optional<int64_t> SlaveOf(const std::string& t) { return foundation::ReadFieldInteger(t, 0, 255); }\n",
       "void TForm::Open(const std::string& t) {\n  slave_ = static_cast<uint8_t>(SlaveOf(t).value_or(0));\n}\n",
       "src/core/ui/cabinet_form.cpp:2: TForm::Open: SlaveOf(...).value_or"},
      {"a helper building its own optional",
       "std::optional<uint8_t> SlaveOf(const std::string& t) {\n"
       "  const std::optional<int64_t> v = foundation::ReadFieldInteger(t, 0, 255);\n"
       "  if (!v) return std::nullopt;\n  return static_cast<uint8_t>(*v);\n}\n",
       "void TForm::Open(const std::string& t) {\n  slave_ = cabinet::SlaveOf(t).value_or(0);\n}\n",
       "src/core/ui/cabinet_form.cpp:2: TForm::Open: SlaveOf(...).value_or"},
      {"a helper over a wrapper that answers with a bool",
       "bool Whole(const std::string& t, int64_t* n) {\n  const auto v = foundation::ReadFieldInteger(t, 0, 99);\n"
       "  if (!v) return false;\n  *n = *v;\n  return true;\n}\n"
       "std::optional<uint32_t> AddressOf(const std::string& t) {\n  int64_t n = 0;\n"
       "  if (!Whole(t, &n)) return std::nullopt;\n  return static_cast<uint32_t>(n);\n}\n",
       "void TForm::Open(const std::string& t) {\n  address_ = AddressOf(t).value_or(0);\n}\n",
       "src/core/ui/cabinet_form.cpp:2: TForm::Open: AddressOf(...).value_or"},
      {"a helper called on an object",
       "std::optional<int32_t> TFrameInt::TypedValue() const {\n"
       "  const auto v = foundation::ReadFieldInteger(Edit->text().toStdString(), 0, 9);\n"
       "  if (!v) return std::nullopt;\n  return static_cast<int32_t>(*v);\n}\n",
       "void TForm::Take(QWidget* control) {\n  param.value = static_cast<TFrameInt*>(control)->TypedValue().value_or(0);\n}\n",
       "src/core/ui/cabinet_form.cpp:2: TForm::Take: TypedValue(...).value_or"},
      {"a constructor's member initialiser",
       "std::optional<int64_t> SlaveOf(const std::string& t) { return foundation::ReadFieldInteger(t, 0, 255); }\n",
       "Session::Session(const std::string& t)\n    : slave_(SlaveOf(t).value_or(0)), view_(nullptr) {\n  Start();\n}\n",
       "src/core/ui/cabinet_form.cpp:2: Session::Session: SlaveOf(...).value_or"},
      {"a variable holding a helper's result",
       "std::optional<int64_t> SlaveOf(const std::string& t) { return foundation::ReadFieldInteger(t, 0, 255); }\n",
       "void TForm::Open(const std::string& t) {\n  auto slave = SlaveOf(t);\n  slave_ = slave.value_or(0);\n}\n",
       "src/core/ui/cabinet_form.cpp:3: TForm::Open: slave.value_or, a refusing reader's result (SlaveOf)"},
  };
  for (const PlantedDroppedRefusal& c : cases) {
    SCOPED_TRACE(c.what);
    NumberFiles files = NumberCleanTree();
    files["src/core/slave_text.cpp"] = c.helpers;
    files["src/core/ui/cabinet_form.cpp"] = c.window;
    // The same tree is checked three times, with the plain list, with an entry of the wrong form
    // and with one of the right form, so r is assigned again below.
    NumberCheck r = CheckNumberTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n1 operator-number violation:"), std::string::npos) << r.output;
    // An entry of a conversion's form for the function does not allow it.
    const std::string reported = c.reported;
    // The name is cut out of the expected report. From "src/core/ui/cabinet_form.cpp:2:
    // TForm::Open: ReadHexField(...)" the first ": " ends the place and the next one ends the
    // name, which leaves TForm::Open. The :: in the name does not stop the search because no space
    // follows it.
    const std::string function = reported.substr(reported.find(": ") + 2);
    const std::string name = function.substr(0, function.find(": "));
    // This has three fields, file, function and reason, which is enough for a conversion but not
    // for a dropped refusal.
    files["allow.txt"] += "src/core/ui/cabinet_form.cpp | " + name + " | a sort key of a grid\n";
    r = CheckNumberTree(files);
    EXPECT_FALSE(r.passed);
    // The same report has to be there again; a bare failure would not do, as the run could also
    // fail over the added entry alone.
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
    // An entry with its rule does.
    const std::string rule = reported.find("refusing reader's result") != std::string::npos ? "variable"
                             : reported.find("ReadHexField(") != std::string::npos           ? "reader"
                                                                                              : "helper";
    // The list is built anew from kNumberAllow, which drops the three-field entry that covered
    // nothing. The new entry has four fields with the rule in second place, file | rule | function
    // | reason. The rule has to fit the form: variable for a stored result, reader for
    // ReadHexField itself, helper for a function that hands the result on.
    files["allow.txt"] = std::string(kNumberAllow) + "src/core/ui/cabinet_form.cpp | " + rule + " | " + name +
                         " | the start of a chooser the operator sees and picks from\n";
    r = CheckNumberTree(files);
    EXPECT_TRUE(r.passed) << r.output;
  }
}

// Not dropped: a refusal opened and refused; a saved file's reader whose
// refusal the file check keeps (the whole file is refused); an optional
// that no refusing reader filled.
TEST(CheckOperatorNumbers, ARefusalThatIsShownOrKeptPasses) {
  // All of this is judged with the unchanged allow list, so the code must pass by its form and not
  // by an entry.
  NumberFiles files = NumberCleanTree();
  files["src/core/ui/cabinet_form.cpp"] =
      "std::optional<uint8_t> SlaveOf(const std::string& t) {\n"
      "  const auto v = foundation::ReadFieldInteger(t, 0, 255);\n"
      "  if (!v) return std::nullopt;\n  return static_cast<uint8_t>(*v);\n}\n"
      "bool TForm::Open(const std::string& t) {\n"
      "  const std::optional<uint8_t> slave = SlaveOf(t);\n"
      "  if (!slave) return Refuse(foundation::FieldRangeMessage(t, 0, 255));\n"
      "  slave_ = *slave;\n"
      "  n_ = check.IniInteger(\"Setup\", \"Count\", text, 0, 99).value_or(0);\n"
      "  name_ = Names(t).value_or(std::string());\n"
      "  return true;\n}\n";
  // By its form IniInteger is a helper that returns a refusing reader's result, like SlaveOf. The
  // difference is that it calls Refuse for the section and key before it returns the empty
  // optional, so the value_or(0) in the window does not lose the refusal. The file converts
  // nothing by itself and needs no entry.
  files["src/foundation/saved_file_check.cpp"] =
      "std::optional<int64_t> SavedFileCheck::IniInteger(const std::string& section, const std::string& key,\n"
      "                                                  std::string_view text, int64_t min, int64_t max) {\n"
      "  const std::optional<int64_t> v = foundation::ReadFieldInteger(text, min, max);\n"
      "  if (!v) Refuse(section, key);\n  return v;\n}\n";
  const NumberCheck r = CheckNumberTree(files);
  EXPECT_TRUE(r.passed) << r.output;
}

// The line is one whole entry with its line break, appended to the list as it is.
struct BadRefusalEntry {
  const char* what;
  const char* line;
  const char* reported;
};

TEST(CheckOperatorNumbers, ADroppedRefusalsEntryNamesAKnownRuleAndAFunction) {
  // The unknown rule is answered with the three known ones. A star is good for conversions but not
  // here, so every lost refusal has to be listed by its function. The last entry names a function
  // that exists and has a conversion, yet no value_or on a reader, so an entry of one form is not
  // satisfied by a find of the other.
  const BadRefusalEntry cases[] = {
      {"an unknown rule", "src/core/ui/meter_form.cpp | fallback | SortRows | a sort key of a grid\n",
       "allow.txt:6: fallback is no rule of a dropped refusal (reader, variable, helper)"},
      {"a whole file", "src/core/ui/meter_form.cpp | helper | * | a sort key of a grid\n",
       "allow.txt:6: a dropped refusal is allowed in its function, never in a whole file"},
      {"no reason", "src/core/ui/meter_form.cpp | helper | SortRows | \n",
       "allow.txt:6: the entry for src/core/ui/meter_form.cpp gives no reason"},
      {"a place that matches nothing", "src/core/ui/meter_form.cpp | reader | SortRows | the sort key of a grid\n",
       "allow.txt:6: the entry for src/core/ui/meter_form.cpp (SortRows) matches nothing"},
  };
  for (const BadRefusalEntry& c : cases) {
    SCOPED_TRACE(c.what);
    NumberFiles files = NumberCleanTree();
    files["allow.txt"] += c.line;
    const NumberCheck r = CheckNumberTree(files);
    EXPECT_FALSE(r.passed);
    // Only the message for the bad line is looked for, not a count.
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
}

// A lenient reader allowed in its own home (a core read whole as a parser)
// still counts at each call: a window handing it a field is reported where
// it calls it, not covered by the reader's entry.
TEST(CheckOperatorNumbers, ALenientReaderAllowedAtHomeCountsWhereAWindowCallsIt) {
  // The parser gets a second function, ParseBlockId, with a strtol in its body. The star entry for
  // src/core/meter_link.cpp already covers it, so no list change is needed.
  NumberFiles files = NumberCleanTree();
  files["src/core/meter_link.h"] = "int ParseAnswer(const char* p);\nvoid ParseBlockId(BLOCK_ID& id, const char* p);\n";
  files["src/core/meter_link.cpp"] = std::string(kNumberCore) +
                                     "void ParseBlockId(BLOCK_ID& id, const char* p) {\n"
                                     "  id.Year = static_cast<uint8_t>(std::strtol(p, nullptr, 10));\n"
                                     "}\n";
  // The tree must pass before the window is added. Otherwise the failure below could come from the
  // body of ParseBlockId and not from the call.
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

// An entry allows its function of its file only; every file under src/ is
// read, a window's or not.
TEST(CheckOperatorNumbers, AnEntryAllowsItsFunctionOnly) {
  // Three conversions are planted without entries, each near something that is allowed: another
  // function in an allowed file, a function of an allowed name in another file, and a file that
  // has no entry at all.
  NumberFiles files = NumberCleanTree();
  files["src/core/ui/meter_form.cpp"] = std::string(kNumberWindow) +
                                        "int TMeterForm::Period() {\n"
                                        "  return EditPeriod->text().toInt();\n"
                                        "}\n";
  files["src/other/ui/grid.cpp"] = "bool SortRows(const QString& a) {\n  return a.toInt() < 0;\n}\n";
  files["src/other/record.cpp"] = "int Field(const char* p) {\n  return std::atoi(p);\n}\n";
  const NumberCheck r = CheckNumberTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/core/ui/meter_form.cpp:26: TMeterForm::Period: toInt"), std::string::npos)
      << r.output;
  // The name SortRows is on the list, but for meter_form.cpp. An entry holds for the pair of file
  // and function, so this one in grid.cpp is reported.
  EXPECT_NE(r.output.find("src/other/ui/grid.cpp:2: SortRows: toInt"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("src/other/record.cpp:2: Field: atoi"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("meter_form.cpp:20:"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("file_header.cpp"), std::string::npos) << r.output;
  // The total is the three planted places, so the conversions with entries add nothing. The word
  // is in the plural here, unlike in the tests with one violation.
  EXPECT_NE(r.output.find("\n3 operator-number violations:"), std::string::npos) << r.output;
}

// A file no window includes is read as well as a window's own.
TEST(CheckOperatorNumbers, AFileNoWindowIncludesIsRead) {
  // The window includes the header, which only declares PromptNumber; the atoi is in the .cpp,
  // which no include in the tree names. It has to be found there by reading the file itself.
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
  // The words "to mend:" with nothing after them give no reason. AddressClick is a real function,
  // but it reads its field through the refusing reader and has no conversion for the entry to
  // cover, so the entry is out of date and fails. "Sort Rows" fails for the space in it, before
  // any search for a match could help.
  const BadNumberEntry cases[] = {
      {"no reason", "src/core/ui/meter_form.cpp | SortRows | \n",
       "allow.txt:6: the entry for src/core/ui/meter_form.cpp gives no reason"},
      {"a bare to-mend mark", "src/core/ui/meter_form.cpp | SortRows | to mend:\n", "gives no reason"},
      {"a file that is not there", "src/core/ui/gone.cpp | SortRows | sort key of a grid\n",
       "allow.txt:6: src/core/ui/gone.cpp is not there"},
      {"a place that matches nothing", "src/core/ui/meter_form.cpp | AddressClick | read with atoi, mended since\n",
       "allow.txt:6: the entry for src/core/ui/meter_form.cpp (AddressClick) matches nothing"},
      {"no function name", "src/core/ui/meter_form.cpp | Sort Rows | sort key of a grid\n",
       "allow.txt:6: Sort Rows is no function name"},
      {"missing fields", "src/core/ui/meter_form.cpp | SortRows\n", "allow.txt:6: an entry is: file | function | reason"},
  };
  for (const BadNumberEntry& c : cases) {
    SCOPED_TRACE(c.what);
    NumberFiles files = NumberCleanTree();
    // The four sound entries stay in front, so the clean tree's conversions are still allowed and
    // the bad line is what the run fails on.
    files["allow.txt"] += c.line;
    const NumberCheck r = CheckNumberTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
}

TEST(CheckOperatorNumbers, PlacesLeftToMendAreListed) {
  NumberFiles files = NumberCleanTree();
  // The planted atoi is real and is allowed only through the entry added below. The run passes
  // because a place left to mend is a listed place like any other, as long as its reason goes on
  // after the mark.
  files["src/core/ui/period.cpp"] = "void TForm::PeriodClick() {\n  period_ = std::atoi(text.c_str());\n}\n";
  files["allow.txt"] += "src/core/ui/period.cpp | TForm::PeriodClick | to mend: the typed period is read with atoi\n";
  // The option makes a passing run print the entries whose reason starts with the mark.
  const NumberCheck r = CheckNumberTree(files, {"--list-to-mend"});
  EXPECT_TRUE(r.passed) << r.output;
  // The whole output is compared: the entry comes back word for word, and the four others, whose
  // reasons lack the mark, are left out. A change to how entries are printed shows up here.
  EXPECT_EQ(r.output, "src/core/ui/period.cpp | TForm::PeriodClick | to mend: the typed period is read with atoi\n");
}

// The project's sources are read with their own list and without the listing option, so entries
// marked as left to mend stay silent and the output has to be empty.
TEST(CheckOperatorNumbers, ProjectTreePasses) {
  const NumberCheck r = plantedtree::CheckProjectTree("check_operator_numbers", "operator_number_allow.txt");
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
}

}  // namespace
