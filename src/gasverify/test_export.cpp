/*
 * Reads saved test results and plans the sheets of an export as lists of positioned cells with
 * text, number flag and colour. TestFile hides two file layouts behind Cell and Info, so the
 * planners ask for values by grid section, column and bench place. PlanTestExport makes one sheet
 * for each test and then one for each place, which lines that place up across the tests. Red error
 * cells and verdicts both rest on ErrorPasses with the limits from ExportLimits. Missing files and
 * cells turn into empty texts, so planning carries on without them.
 */
#include "gasverify/test_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/safe_file.h"

namespace gasverify {

namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII letters,
  // hence the cast to unsigned.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string Comma(std::string s) {
  // Only the first point is changed: "-1.25" becomes "-1,25".
  const auto p = s.find('.');
  if (p != std::string::npos) s[p] = ',';
  return s;
}

// Date part (before the first blank) and time part (after it).
std::string DatePart(const std::string& s) {
  // Only the first 63 characters are searched. A text without a blank there gives an empty date
  // and an empty time.
  const std::string t = s.substr(0, 63);
  const auto p = t.find(' ');
  return p == std::string::npos ? std::string() : t.substr(0, p);
}
std::string TimePart(const std::string& s) {
  const std::string t = s.substr(0, 63);
  const auto p = t.find(' ');
  return p == std::string::npos ? std::string() : t.substr(p + 1);
}

// Appends cells to a sheet it only refers to, so the sheet must outlive it. Writing a position
// twice keeps both cells, and ExportSheet::Find returns the later one.
struct Plan {
  ExportSheet& sheet;
  void Text(int r, int c, std::string text, int32_t colour = kNoColour) {
    sheet.cells.push_back({r, c, std::move(text), false, colour, 0});
  }
  void Number(int r, int c, const std::string& text, int32_t colour = kNoColour) {
    sheet.cells.push_back({r, c, Comma(text), true, colour, 0});
  }
};

// Errors at Qmin, 0.2 Qmax, Qmax of a place.
void PlaceErrors(const TestFile& f, int p, std::string out[3]) {
  // The Qmin error comes from the detail grid, the other two from result grids. The order Qmin,
  // middle, Qmax must match the limits, starts and flow headings used with it.
  out[0] = f.Cell("StringGridAddQmin", 17, p);
  out[1] = f.Cell("StringGridMid", 4, p);
  out[2] = f.Cell("StringGridMax", 4, p);
}

void PlanTestSheet(ExportSheet& sheet, const TestFile& f, const PassLimits& limits) {
  // PlanTestExport has already added and named the sheet, so a test without a file still keeps its
  // place in the order, with no cells.
  if (!f.Present()) return;
  GasTestSheet test;
  for (int p = 1; p <= 7; ++p) {
    test.serial[p] = f.Cell("StringGrid1", 1, p);
    std::string errors[3];
    PlaceErrors(f, p, errors);
    for (int i = 0; i < 3; ++i) {
      test.errors[p][i] = errors[i];
      // The grid holds the corrections in reverse: i = 0, 1, 2 reads columns 6, 5, 4, which puts
      // the Qmin value first.
      test.corrections[p][i] = f.Cell("StringGrid1", 6 - i, p);
    }
  }
  const char* starts[3] = {"MinStart", "MidStart", "MaxStart"};
  for (int i = 0; i < 3; ++i) test.starts[i] = f.Info(starts[i]);
  test.rampa = f.Info("Rampa");
  test.temperature = f.Info("Temp");
  test.number = f.Info("Number");
  test.operator_name = f.Info("Operator");
  PlanGasTestSheet(sheet, test, limits);
}

void PlanPlaceSheet(ExportSheet& sheet, int p, const std::vector<ExportTest>& tests, bool kaprium) {
  Plan w{sheet};
  static const TestFile kEmpty;
  // Serial number and date are taken from the first test alone. The empty file answers each
  // request with an empty text, which spares null checks below.
  const TestFile& first = (tests.empty() || !tests[0].file) ? kEmpty : *tests[0].file;
  w.Text(1, 1, "Результаты испытаний счетчика газа ИРБАС-УВ");
  // back() is the title just appended, so the size must be set before another cell follows.
  sheet.cells.back().font_size = 16;
  w.Text(2, 1, "Сер.номер:");
  w.Text(2, 2, first.Cell("StringGrid1", 1, p));
  // The first start that is not blank supplies the date, with Qmax asked first; a start without a
  // blank inside is shown whole.
  for (const char* key : {"MaxStart", "MidStart", "MinStart"}) {
    const std::string s = Trim(first.Info(key));
    if (s.empty()) continue;
    const auto blank = s.find(' ');
    w.Text(2, 4, blank == std::string::npos ? s : s.substr(0, blank));
    break;
  }
  w.Text(3, 3, "Расход", kYellow);
  w.Text(3, 5, "");
  w.Text(3, 6, "Коррекция", kBlue);
  w.Text(3, 7, "");
  w.Text(4, 1, "Испытание", kMagenta);
  const char* flows[3] = {"0,04", "1,20", "6,00"};
  for (int i = 0; i < 3; ++i) {
    w.Number(4, 2 + i, flows[i], kYellow);
    w.Number(4, 5 + i, flows[i], kGrey);
  }
  if (kaprium) {
    w.Text(3, 10, "KAPRIUM", kLavender);
    for (int i = 0; i < 3; ++i) w.Number(4, 8 + i, flows[i], kLavender);
    w.Text(4, 11, "Колесо", kLavender);
    w.Number(4, 12, "E", kLavender);
  }
  for (size_t t = 0; t < tests.size(); ++t) {
    // Rows 1 to 4 hold the title and headings, so test 0 goes to row 5.
    const int row = static_cast<int>(t) + 5;
    // A test without a file still gets its named row, which keeps the rows in step with the list.
    const TestFile& f = tests[t].file ? *tests[t].file : kEmpty;
    w.Text(row, 1, tests[t].name, kPink);
    std::string errors[3];
    PlaceErrors(f, p, errors);
    for (int i = 0; i < 3; ++i) {
      w.Number(row, 2 + i, errors[i], kPeach);
      w.Number(row, 5 + i, f.Cell("StringGrid1", 6 - i, p), kBlue);
    }
    if (kaprium) {
      // Columns 4, 3, 2 of the grid go to sheet columns 8, 9, 10.
      for (int i = 0; i < 3; ++i) w.Number(row, 8 + i, f.Cell("StringGridKaprium", 4 - i, p), kPaleGrey);
      w.Number(row, 11, f.Cell("StringGridKaprium", 5, p), kPaleGrey);
      w.Number(row, 12, f.Cell("StringGridKaprium", 6, p), kPaleGrey);
    }
  }
}

}  // namespace

void PlanGasTestSheet(ExportSheet& sheet, const GasTestSheet& test, const PassLimits& limits) {
  Plan w{sheet};
  w.Text(1, 1, "Результаты испытаний счетчиков газа ИРБАС-УВ");
  sheet.cells.back().font_size = 16;
  w.Text(2, 3, "Расход", kYellow);
  w.Text(2, 5, "");
  w.Text(2, 6, "");
  w.Text(3, 1, "№  счетчика", kPink);
  w.Number(3, 2, "0,04", kYellow);
  w.Number(3, 3, "1,20", kYellow);
  w.Number(3, 4, "6,00", kYellow);
  w.Text(3, 5, "Параметр", kPink);
  w.Text(3, 6, "Результат", kPink);
  const double limit[3] = {limits.qmin, limits.mid, limits.qmax};
  for (int p = 1; p <= 7; ++p) {
    // Each place takes two rows, errors above corrections: place 1 has rows 4 and 5, place 7 has
    // 16 and 17, directly above the date and time in 18 and 19.
    const int r = 2 * p + 2;
    const std::string& serial = test.serial[p];
    const std::string errors[3] = {test.errors[p][0], test.errors[p][1], test.errors[p][2]};
    w.Text(r, 1, serial, kGrey);
    // A text that reads as no number does not pass either, so it is red as well.
    for (int i = 0; i < 3; ++i) w.Number(r, 2 + i, errors[i], ErrorPasses(errors[i], limit[i]) ? kPeach : kRed);
    w.Text(r, 5, "Ошибка %", kPeach);
    const std::string verdict = Verdict(serial, errors, limits);
    // Red marks both a failed meter and one with a missing error; only an empty verdict stays
    // uncoloured.
    w.Text(r, 6, verdict, verdict.empty() ? kNoColour : verdict == "Годен" ? kGreen : kRed);
    w.Text(r + 1, 1, "", kGrey);
    for (int i = 0; i < 3; ++i) w.Number(r + 1, 2 + i, test.corrections[p][i], kBlue);
    w.Text(r + 1, 5, "Корр.%", kBlue);
  }
  for (int i = 0; i < 3; ++i) {
    w.Text(18, 2 + i, DatePart(test.starts[i]));
    w.Text(19, 2 + i, TimePart(test.starts[i]));
  }
  w.Text(18, 5, "Рампа " + test.rampa);
  w.Text(19, 5, "T= " + test.temperature);
  w.Text(18, 6, test.number);
  w.Text(19, 6, test.operator_name);
  w.Text(18, 1, "Дата", kPink);
  w.Text(19, 1, "Время", kPink);
}

ResultKind KindOfResultFile(const std::string& path) {
  const std::string ext = Lower(std::filesystem::path(path).extension().string());
  if (ext == ".klb") return ResultKind::kKlb;
  if (ext == ".klf") return ResultKind::kKlf;
  return ResultKind::kNone;
}

// Skips n semicolons and returns the text up to the next one. A cell counts only when a semicolon
// closes it: in "a;b;c" cell 1 is "b", but cell 2 is empty.
std::string KlfCell(std::string_view value, int n) {
  if (n < 0) return {};
  size_t begin = 0;
  for (int i = 0; i < n; ++i) {
    const size_t semi = value.find(';', begin);
    if (semi == std::string_view::npos) return {};
    begin = semi + 1;
  }
  const size_t end = value.find(';', begin);
  if (end == std::string_view::npos) return {};
  // A longer cell is cut to 127 bytes.
  return std::string(value.substr(begin, std::min<size_t>(end - begin, 127)));
}

// These members are defaulted here because destroying the owned TFastIniFile needs its complete
// type, which this file includes.
TestFile::TestFile() = default;
TestFile::~TestFile() = default;
TestFile::TestFile(TestFile&&) noexcept = default;
TestFile& TestFile::operator=(TestFile&&) noexcept = default;

TestFile TestFile::FromBytes(ResultKind kind, std::string_view bytes) {
  TestFile f;
  // Too many bytes give the same empty object as a failed Load: no ini_, so Cell and Info return
  // empty texts.
  if (bytes.size() > kMaxResultFileBytes) return f;
  f.kind_ = kind;
  f.ini_ = std::make_unique<TFastIniFile>("", true);
  f.ini_->LoadFromBytes(bytes);
  return f;
}

TestFile TestFile::Load(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The error code keeps a missing file from throwing. The limit is passed again to the read
  // below, since the file can grow after its size was asked.
  if (ec || size > kMaxResultFileBytes) return {};
  std::string bytes;
  if (!sys::ReadWholeFile(path, kMaxResultFileBytes, bytes)) return {};
  return FromBytes(KindOfResultFile(path), bytes);
}

std::string TestFile::Cell(const std::string& section, int column, int row) const {
  if (!ini_) return {};
  // For row 3, column 4 the first layout reads key "3.4", while the second reads key "3" and takes
  // cell 4 of its semicolon list.
  switch (kind_) {
    case ResultKind::kKlb:
      return ini_->ReadString(section, std::to_string(row) + "." + std::to_string(column), "");
    case ResultKind::kKlf:
      return KlfCell(ini_->ReadString(section, std::to_string(row), ""), column);
    // A file with another extension gives no cells, though Info can still read its "INFO" section.
    case ResultKind::kNone:
      break;
  }
  return {};
}

std::string TestFile::Info(const std::string& key) const {
  return ini_ ? ini_->ReadString("INFO", key, "") : std::string();
}

PassLimits ExportLimits(bool verification) {
  // The second set is narrower at every flow: an error of 1.3 passes a limit of 1.5 but not one of
  // 1.2.
  return verification ? PassLimits{3.0, 1.5, 1.5} : PassLimits{2.2, 1.2, 1.2};
}

// The limit itself fails: with 1.5, errors of 1.49 and -1.49 pass and 1.5 does not.
bool ErrorPasses(const std::string& text, double limit) {
  const auto value = foundation::ReadFieldDecimal(Trim(text), -1e9, 1e9);
  // The size of the error counts: a meter 4 % slow is as far out as one 4 %
  // fast.
  return value && std::fabs(*value) < limit;
}

// A missing error outweighs a failed one: with one text empty and the others far out, the answer
// is "Неизвестно", not "Брак". Without a serial number there is no verdict at all.
std::string Verdict(const std::string& serial, const std::string errors[3], const PassLimits& limits) {
  if (serial.empty()) return {};
  for (int i = 0; i < 3; ++i)
    if (errors[i].empty()) return "Неизвестно";
  const bool pass = ErrorPasses(errors[0], limits.qmin) && ErrorPasses(errors[1], limits.mid) &&
                    ErrorPasses(errors[2], limits.qmax);
  return pass ? "Годен" : "Брак";
}

const ExportCell* ExportSheet::Find(int row, int column) const {
  const ExportCell* found = nullptr;
  for (const ExportCell& c : cells)
    if (c.row == row && c.column == column) found = &c;
  return found;
}

void ReadExportColumnWidths(const TFastIniFile& ini, const std::string& section,
                            std::array<int, kExportListColumns>& widths, foundation::SavedFileCheck* check) {
  for (int c = 0; c < kExportListColumns; ++c) {
    const std::string key = "ColWidth" + std::to_string(c);
    // An absent key leaves the caller's width in place, as do a width of 0 and an unusable one
    // below, so the array must come in with its defaults.
    if (!ini.ValueExists(section, key)) continue;
    const std::string text = ini.ReadString(section, key, "");
    const std::optional<int64_t> width = check ? check->IniInteger(section, key, text, 0, kMostExportColumnWidth)
                                               : foundation::ReadFieldInteger(text, 0, kMostExportColumnWidth);
    if (width && *width > 0) widths[static_cast<size_t>(c)] = static_cast<int>(*width);
  }
}

std::vector<ExportSheet> PlanTestExport(const std::vector<ExportTest>& tests, bool verification, bool kaprium) {
  std::vector<ExportSheet> sheets;
  const PassLimits limits = ExportLimits(verification);
  static const TestFile kEmpty;
  for (const ExportTest& t : tests) {
    // The reference is valid only until the next emplace_back, so each sheet is filled completely
    // before another is added.
    ExportSheet& s = sheets.emplace_back();
    s.name = t.name;
    PlanTestSheet(s, t.file ? *t.file : kEmpty, limits);
  }
  // The place sheets follow all test sheets: three tests give ten sheets, the fourth being place
  // 1.
  for (int p = 1; p <= 7; ++p) {
    ExportSheet& s = sheets.emplace_back();
    s.name = "Счетчик " + std::to_string(p);
    s.test_sheet = false;
    s.tests = static_cast<int>(tests.size());
    PlanPlaceSheet(s, p, tests, kaprium);
  }
  return sheets;
}

}  // namespace gasverify
