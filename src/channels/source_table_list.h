#pragma once
// The collector source table of a site ("object.txt") as the channel-list
// generator reads it: a collector name line ("КОЛЛЕКТОР"), a threshold line
// ("ПОРОГ"), a heading line, then one tab-separated row of 14 columns per
// device or sensor. Rows are checked as they come (duplicate line addresses,
// ЕГЗ thresholds) and kept as fixed 438-byte rows in the Windows Cyrillic
// code page; the accessors below turn columns into numbers and codes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/channel_address.h"

#pragma pack(push, 1)
struct TVirovRow {
  char c1[20];    // as written
  char c2[20];    // the row number
  char c3[20];    // picket: upper-cased, trimmed
  char c4[150];   // the device or sensor name
  char c5[20];    // line address
  char c6[10];    // type code, upper-cased
  char c7[20];    // "Фрагмент"
  char c8[20];    // marks, upper-cased
  char c9[20];
  char c10[20];   // channel code, upper-cased
  char c11[20];   // channel address / "Связь ФНВ", trimmed
  char c12[20];
  char c13[20];
  char c14[50];   // the rest of the line up to a control character
  uint8_t reserved[8];
  TVirovRow() { Clear(); }
  void Clear();
  // Column 1..14 as stored (Windows Cyrillic).
  const char* Column(int n) const;
};
#pragma pack(pop)
static_assert(sizeof(TVirovRow) == 438);

inline constexpr int kVirovCounters = 32;
// The collector's threshold: the controller's record keeps the low byte of
// it less 128, so a threshold is a number of -128..255.
inline constexpr int kVirovLowestThreshold = -128;
inline constexpr int kVirovHighestThreshold = 255;
inline constexpr int kVirovNumbers = 5;
// The link numbers of column 11 (the channel bindings take 0..65535, the
// map's links -32768..32767): what both take.
inline constexpr int kVirovLowestLink = 0;
inline constexpr int kVirovHighestLink = 32767;

class TVirovList {
 public:
  explicit TVirovList(int capacity = 500);

  // count 0, no collector name, threshold 0, the counters 0.
  void Clear();
  // Reads the file; with `oem` its lines are in the OEM Cyrillic code page.
  // True when no row failed; errorText tells the first problem. The
  // numbers that go into the controller's files are read whole: a threshold
  // that is no whole number of -128..255 ("7x", 300) ends the load, a device
  // row whose line address (column 5) is no whole number of 0..255, or
  // whose column 8 or 9 starts with a number beyond a byte, fails; each
  // such text names the file and the line.
  bool LoadFromFile(const std::string& file_name, bool oem);
  // The same over the file's bytes (`path` names the file in a refusal).
  bool LoadFromBytes(std::string_view bytes, bool oem, const std::string& path = {});
  // Checks and appends the row; true when the checks passed (the row is
  // kept either way, unless memory runs out).
  bool AddRow(const TVirovRow& row);

  int capacity = 500;
  int skipCount = 0;
  std::vector<TVirovRow> rows;
  int count = 0;
  std::string collectorName;  // UTF-8
  int threshold = 0;
  SData linkAddress1;         // "Связь с ФНВ" and "Связь в РУФ47" of the last generation
  SData linkAddress2;
  std::string errorText;      // UTF-8; empty when none
  int lineNumber = 0;
  int counters[kVirovCounters] = {};
  int numbers[kVirovNumbers] = {};  // the generator's A4 counters of groups 1..5

 private:
  // The device kind and line address of each row, for the checks.
  std::vector<uint8_t> kinds_;
  std::vector<int> addresses_;
  void SetError(const std::string& text) {
    if (errorText.empty()) errorText = text;
  }
};

// The process-wide source table (made at start-up, null before).
extern TVirovList* VirovList;

// Splits a line (Windows Cyrillic) into the 14 columns; false (row
// untouched) for a text of fewer than 14 characters, line end included.
bool ParseRow(TVirovRow& row, std::string_view line);
// The line, upper-cased, contains "БОРТ", "ЗОНА" or "ТИП".
bool IsHeaderLine(std::string_view upper_cp1251);

// Windows Cyrillic upper case.
std::string VirovUpper(std::string_view cp1251);
// A decimal number after leading blanks, with an optional sign; 0 without
// digits.
int VirovInteger(std::string_view text);

int RowNumber(const TVirovRow& row);
int RowColumn3Number(const TVirovRow& row);
int RowHasG(const TVirovRow& row);
std::string RowName(const TVirovRow& row);  // UTF-8
int RowDeviceAddress(const TVirovRow& row);
int RowDeviceKind(const TVirovRow& row);
int RowSensorKind(const TVirovRow& row);
int RowColumn7Number(const TVirovRow& row);
int RowColumn7SecondNumber(const TVirovRow& row);
int RowHasMarkU(const TVirovRow& row);
int RowHasMarkE(const TVirovRow& row);
int RowChannelCode(const TVirovRow& row);
int RowEgz4Mode(const TVirovRow& row);
bool RowAddress(const TVirovRow& row, uint16_t* a1, uint16_t* a2, uint16_t* a3, uint16_t* a4);
// Grid colour as 0xRRGGBB.
uint32_t RowColour(const TVirovRow& row);
