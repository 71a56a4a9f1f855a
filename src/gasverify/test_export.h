#pragma once
// The export of several finished verification tests into one workbook: the
// result files (.klb: one key "row.column" per cell; .klf: one key per row
// whose value holds the cells, each followed by ";") are read, and the
// sheets are planned as cells: one sheet per test with its pass colours and
// verdicts, then one sheet per bench place comparing that place across all
// tests. The window writes the plan into the workbook.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace gasverify {

enum class ResultKind { kNone, kKlb, kKlf };
// By the extension, without regard to case.
ResultKind KindOfResultFile(const std::string& path);
// A result file is a few kilobytes; a larger one is not read.
inline constexpr size_t kMaxResultFileBytes = 1024 * 1024;

// Cell n of a .klf row value: the text before the first ";" for 0, between
// the n-th and the (n+1)-th ";" after; a last cell without its ";" does not
// count; at most 127 characters.
std::string KlfCell(std::string_view value, int n);

class TestFile {
 public:
  TestFile();
  ~TestFile();
  TestFile(TestFile&&) noexcept;
  TestFile& operator=(TestFile&&) noexcept;
  // The file's bytes of the given kind.
  static TestFile FromBytes(ResultKind kind, std::string_view bytes);
  // Reads the file; an absent, unreadable or oversized file reads as empty
  // (every cell and information text empty).
  static TestFile Load(const std::string& path);

  bool Present() const { return ini_ != nullptr; }
  std::string Cell(const std::string& section, int column, int row) const;
  std::string Info(const std::string& key) const;

 private:
  ResultKind kind_ = ResultKind::kNone;
  std::unique_ptr<TFastIniFile> ini_;
};

struct PassLimits {
  double qmin, mid, qmax;
};
// State verification 3.0 / 1.5 / 1.5 per cent, calibration 2.2 / 1.2 / 1.2.
PassLimits ExportLimits(bool verification);
// An error passes when it is a number whose size is below the limit.
bool ErrorPasses(const std::string& text, double limit);
// "Годен", "Брак", "Неизвестно" (a missing error); empty without a serial.
std::string Verdict(const std::string& serial, const std::string errors[3], const PassLimits& limits);

// Colours of the workbook as Windows colour values (0x00BBGGRR).
constexpr int32_t Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }
inline constexpr int32_t kYellow = Rgb(255, 255, 202), kPink = Rgb(255, 221, 255), kMagenta = Rgb(255, 128, 255),
                         kGrey = Rgb(229, 229, 229), kPeach = Rgb(254, 231, 209), kRed = Rgb(255, 183, 183),
                         kGreen = Rgb(200, 255, 227), kBlue = Rgb(208, 232, 255), kLavender = Rgb(223, 191, 255),
                         kPaleGrey = Rgb(247, 247, 247), kNoColour = -1;

struct ExportCell {
  int row = 0, column = 0;
  std::string text;
  bool number = false;  // a number cell: the text with its first "." as ","
  int32_t colour = kNoColour;
  int font_size = 0;
};
struct ExportSheet {
  std::string name;
  bool test_sheet = true;  // false: a place sheet
  int tests = 0;           // place sheets: the number of tests (for the frame)
  std::vector<ExportCell> cells;
  const ExportCell* Find(int row, int column) const;
};
struct ExportTest {
  std::string name;
  const TestFile* file = nullptr;
};
// One test as a gas-test sheet shows it. Places 1..7 (index 0 unused):
// the serial, the errors and the held corrections (each Qmin, the middle
// flow, Qmax); the runs' start texts (date, a blank, time; Qmin, middle,
// Qmax) and the test conditions.
struct GasTestSheet {
  std::array<std::string, 8> serial;
  std::array<std::array<std::string, 3>, 8> errors, corrections;
  std::array<std::string, 3> starts;
  std::string rampa, temperature, number, operator_name;
};
// Rows 1..19 of a gas-test sheet: the title, two rows per place (errors
// with their pass colours and the verdict, held corrections) and the date
// and time rows.
void PlanGasTestSheet(ExportSheet& sheet, const GasTestSheet& test, const PassLimits& limits);

// The column widths of the export window's file list, kept in
// "TS_DATA.ini" of the data folder (its section, "ColWidth0".."ColWidth6"):
// a missing key or a width of 0 keeps the width given; a stored one that is
// no whole number of 0..10000 ("abc", empty, "7x", -1) keeps it too and is
// refused in `check` naming the file's line.
inline constexpr int kExportListColumns = 7;
inline constexpr int64_t kMostExportColumnWidth = 10000;
void ReadExportColumnWidths(const TFastIniFile& ini, const std::string& section,
                            std::array<int, kExportListColumns>& widths, foundation::SavedFileCheck* check);

// Sheets 1..n for the tests, then "Счетчик 1".."Счетчик 7".
std::vector<ExportSheet> PlanTestExport(const std::vector<ExportTest>& tests, bool verification, bool kaprium);

}  // namespace gasverify
