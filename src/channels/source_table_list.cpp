/*
 * Turns the bytes of a collector source table into fixed-size rows and reads kinds, numbers,
 * addresses and colours back out of their columns. A load runs strictly forward through the lines:
 * collector name, threshold, heading, then rows, each split by ParseRow, checked for its numbers
 * and passed to AddRow, which compares addresses and appends. The device kind found from column 6
 * decides which checks a row gets, and 255 stands for no known kind. AddRow depends on the rows
 * before it through skipCount and the stored kinds and addresses, so rows must come in file order.
 * SetError keeps the first message, while later problems still turn the result false.
 */
#include "channels/source_table_list.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "foundation/saved_file_check.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"

TVirovList* VirovList = nullptr;

namespace {

// A UTF-8 word in the code page the rows are kept in (converted once).
const std::string& VirovWord(const char* utf8) {
  // The map is keyed by the pointer, not by the text, so callers must pass string literals or
  // other storage that lives on unchanged. The returned reference outlives the lock because an
  // unordered_map does not move its elements when it grows, and nothing is erased here.
  static std::mutex lock;
  static std::unordered_map<const char*, std::string> words;
  const std::lock_guard<std::mutex> hold(lock);
  auto it = words.find(utf8);
  if (it == words.end()) it = words.emplace(utf8, cp::Utf8ToCp1251(utf8)).first;
  return it->second;
}

bool VirovContains(std::string_view text, const char* utf8) {
  return text.find(VirovWord(utf8)) != std::string_view::npos;
}

// strnlen stops at the field's size, so a column without a terminating 0 is not read past its end.
std::string_view VirovField(const char* field, size_t size) { return std::string_view(field, strnlen(field, size)); }

// Cuts the text to size - 1 bytes so that a terminating 0 always fits; the size must be at least
// 1. Zeroing the whole tail removes what a longer earlier text left behind, as when " 12" is
// trimmed in place to "12".
void VirovCopy(char* field, size_t size, std::string_view text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memmove(field, text.data(), n);  // the text may lie in the field itself
  std::memset(field + n, 0, size - n);
}

std::string_view VirovTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Latin letters, digits and the Cyrillic letters А..я of code page 1251.
bool VirovIsNameChar(char c) {
  // The cast matters where char is signed: a Cyrillic byte would be negative there and fail the
  // 0xC0 comparison.
  const auto b = static_cast<uint8_t>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b >= 0xC0;
}

// Splits the bytes into lines as the reader takes them: each line keeps its
// end (at most two CR/LF characters) and holds at most 299 bytes.
class VirovLineReader {
 public:
  // Only a view is kept, so the bytes must outlive the reader.
  explicit VirovLineReader(std::string_view bytes) : bytes_(bytes) {}
  bool Next(std::string* line) {
    if (pos_ >= bytes_.size()) return false;
    const size_t start = pos_;
    while (pos_ < bytes_.size() && pos_ - start < 299 && bytes_[pos_] != '\r' && bytes_[pos_] != '\n') ++pos_;
    // The 299-byte limit covers the line end too, so a longer line comes out in pieces, each
    // counted as a line by the caller: 400 bytes give 299, then 101 and the end. CR LF closes one
    // line, while LF LF closes two, the second empty.
    for (int ends = 0; ends < 2 && pos_ < bytes_.size() && pos_ - start < 299; ++ends) {
      if (bytes_[pos_] != '\r' && bytes_[pos_] != '\n') break;
      // A second end character only completes a CR LF pair.
      if (ends == 1 && !(bytes_[pos_ - 1] == '\r' && bytes_[pos_] == '\n')) break;
      ++pos_;
    }
    line->assign(bytes_.substr(start, pos_ - start));
    return true;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

}  // namespace

// The row holds nothing but characters and bytes, so zeroing it makes each column an empty text; a
// member with a constructor of its own would not survive this.
void TVirovRow::Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

const char* TVirovRow::Column(int n) const {
  // These offsets repeat the packed layout of TVirovRow and must change with it: column 4 starts
  // at 60 and takes 150 bytes, so column 5 starts at 210. Entry 0 is a filler that lets n index
  // directly.
  static constexpr size_t kOffsets[15] = {0, 0, 20, 40, 60, 210, 230, 240, 260, 280, 300, 320, 340, 360, 380};
  if (n < 1 || n > 14) return "";
  return reinterpret_cast<const char*>(this) + kOffsets[n];
}

// Works byte for byte, so the length and all positions stay the same. Small letters lie 32 above
// their capitals, except ё (0xB8), whose capital is 0xA8 and needs its own case.
std::string VirovUpper(std::string_view cp1251) {
  std::string out(cp1251);
  for (char& c : out) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 'a' && b <= 'z')
      c = static_cast<char>(b - 32);
    else if (b >= 0xE0)
      c = static_cast<char>(b - 32);
    else if (b == 0xB8)
      c = static_cast<char>(0xA8);
  }
  return out;
}

// Reading stops at the first character that is no digit, so "12У" gives 12.
int VirovInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Once the value reaches 1000000000 further digits are passed over, which keeps the long long
    // from overflowing. "5000000000" is still taken in full here and then capped to 2147483647
    // below.
    if (value < 1000000000LL) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (value > 2147483647LL) value = 2147483647LL;
  return static_cast<int>(negative ? -value : value);
}

bool IsHeaderLine(std::string_view upper) {
  return VirovContains(upper, "БОРТ") || VirovContains(upper, "ЗОНА") || VirovContains(upper, "ТИП");
}

bool ParseRow(TVirovRow& row, std::string_view line) {
  if (line.size() < 14) return false;
  row.Clear();
  struct Column {
    char* field;
    size_t size;
  };
  // The sizes must match the fields of TVirovRow. Column 14 is not listed because it ends at a
  // control character, not at a tab.
  const Column columns[13] = {{row.c1, 20}, {row.c2, 20}, {row.c3, 20},  {row.c4, 150}, {row.c5, 20},
                              {row.c6, 10}, {row.c7, 20}, {row.c8, 20},  {row.c9, 20},  {row.c10, 20},
                              {row.c11, 20}, {row.c12, 20}, {row.c13, 20}};
  size_t pos = 0;
  bool ended = false;
  for (const Column& c : columns) {
    const size_t tab = line.find('\t', pos);
    if (tab == std::string_view::npos) {
      // A missing tab leaves this and the remaining columns empty.
      ended = true;
      break;
    }
    // Only text closed by a tab is stored: in a line with two tabs, what follows the second one
    // goes into no column. Text too long for its field is cut, so column 6 keeps at most 9
    // characters.
    VirovCopy(c.field, c.size, line.substr(pos, tab - pos));
    pos = tab + 1;
  }
  if (!ended) {
    // Reached only after 13 tabs. Stopping below 0x20 takes off the line end and anything after a
    // further tab.
    std::string_view rest = line.substr(std::min(pos, line.size()));
    size_t end = 0;
    while (end < rest.size() && static_cast<uint8_t>(rest[end]) >= 0x20) ++end;
    VirovCopy(row.c14, sizeof row.c14, rest.substr(0, end));
  }
  // The type codes, marks and channel codes are compared in capitals, so the accessors rely on
  // this step; a row filled without ParseRow must have these columns upper-cased too.
  for (auto [field, size] : {Column{row.c3, 20}, Column{row.c6, 10}, Column{row.c8, 20}, Column{row.c10, 20}})
    VirovCopy(field, size, VirovUpper(VirovField(field, size)));
  // The trimmed view still points into the field it is copied to, which VirovCopy allows for.
  VirovCopy(row.c3, sizeof row.c3, VirovTrim(VirovField(row.c3, sizeof row.c3)));
  VirovCopy(row.c11, sizeof row.c11, VirovTrim(VirovField(row.c11, sizeof row.c11)));
  return true;
}

int RowNumber(const TVirovRow& row) { return VirovInteger(VirovField(row.c2, sizeof row.c2)); }
int RowColumn3Number(const TVirovRow& row) { return VirovInteger(VirovField(row.c3, sizeof row.c3)); }
int RowHasG(const TVirovRow& row) {
  const std::string_view c3 = VirovField(row.c3, sizeof row.c3);
  return VirovContains(c3, "г") || VirovContains(c3, "Г") ? 1 : 0;
}
std::string RowName(const TVirovRow& row) { return cp::Cp1251ToUtf8(VirovField(row.c4, sizeof row.c4)); }
int RowDeviceAddress(const TVirovRow& row) { return VirovInteger(VirovField(row.c5, sizeof row.c5)); }
int RowColumn7Number(const TVirovRow& row) { return VirovInteger(VirovField(row.c7, sizeof row.c7)); }

int RowColumn7SecondNumber(const TVirovRow& row) {
  const std::string_view c7 = VirovField(row.c7, sizeof row.c7);
  // Separators are tried in this order, not by their place in the text: "12,34" gives 34, but "5,7
  // 9" gives 9, as the blank is looked for first. Without a separator the answer is 0.
  for (char separator : {' ', ',', ';'}) {
    const size_t at = c7.find(separator);
    if (at != std::string_view::npos) return VirovInteger(c7.substr(at + 1));
  }
  return 0;
}

int RowHasMarkU(const TVirovRow& row) { return VirovContains(VirovField(row.c8, sizeof row.c8), "У") ? 1 : 0; }
int RowHasMarkE(const TVirovRow& row) {
  const std::string_view c8 = VirovField(row.c8, sizeof row.c8);
  // The Latin and the Cyrillic letter look alike but are different bytes, so either one counts.
  return c8.find('E') != std::string_view::npos || VirovContains(c8, "Е") ? 1 : 0;
}

int RowChannelCode(const TVirovRow& row) {
  const std::string_view c10 = VirovField(row.c10, sizeof row.c10);
  // The first match wins, so the order decides when several marks stand together: "V^" gives 0
  // here, while RowEgz4Mode tests '^' first and gives 20. Only a text with none of the marks is
  // read as a number.
  if (c10.find('V') != std::string_view::npos) return 0;
  if (c10.find('^') != std::string_view::npos) return 2;
  if (c10.find("OUT") != std::string_view::npos) return 5;
  if (c10.find("IN") != std::string_view::npos) return 4;
  return VirovInteger(c10);
}

int RowEgz4Mode(const TVirovRow& row) {
  if (RowDeviceKind(row) != 18) return 0;
  const std::string_view c10 = VirovField(row.c10, sizeof row.c10);
  if (c10.find('^') != std::string_view::npos) return 20;
  if (c10.find('V') != std::string_view::npos) return 65;
  if (c10.find("IN") != std::string_view::npos) return 40;
  if (c10.find("OUT") != std::string_view::npos) return 130;
  return 0;
}

namespace {

// Type codes and their kinds; a negative kind -k is k when column 10 reads
// as 0 and 255 otherwise (device kinds), or k only when it does not
// (sensor kinds).
struct VirovKindEntry {
  const char* code;
  int kind;
};
// Look-alike codes are listed in both Cyrillic and Latin spelling because they differ in bytes.
// Kinds must stay below 255, which means no kind, and fit the uint8_t in which AddRow stores them.
constexpr VirovKindEntry kVirovDeviceKinds[] = {
    {"НЕТ", 0},     {"Е1", 1},      {"E1", 1},      {"О", 2},       {"O", 2},       {"К", -3},
    {"K", -3},      {"ЛМ", 3},      {"ТУО", 4},     {"ТУО-Ф", 4},   {"ТУО-Н", 4},   {"ТУО-В", 4},
    {"ТУО-П", 4},   {"П", 6},       {"УВЛ", 6},     {"СМ1", 7},     {"ЗВД", 8},     {"ФНВ", 8},
    {"НРДК", 8},    {"У", 9},       {"ЗМИ", 11},    {"ЗДТ", 12},    {"ЖЦХ", 12},    {"Е3", 13},
    {"E3", 13},     {"СМ2", 14},    {"УО-1", -16},  {"УО1", -16},   {"КЗА", 17},    {"Е4", 18},
    {"E4", 18},     {"РВК", 19},    {"Л4", -20},    {"L4", -20},    {"КЗВ", 21},    {"АОЗ-Р", 22},
    {"ОКВ", 23},    {"Е5", 24},     {"E5", 24},     {"ЕГЗ5", 24},   {"РЗЛ-ЛЦ", 25},  {"ФНВ-РЦ", 26},
    {"ФНВ-Р", 26},  {"ФНВР", 26},   {"ЗФР2", 27},   {"ЗФРТ4", 28},  {"ЛБН-С", 29},  {"ЛБНС", 29},
    {"ЛС", 29},     {"ЛБН-8", 30},  {"ЛБН8", 30},   {"Л8", 30},     {"ЛБН-6", 31},  {"ЛБН6", 31},
    {"Л6", 31},     {"ТУО-Р", 32},  {"ТУОР", 32},   {"ФНВ-МЕ", 33}, {"ФНВМЕ", 33}};
// "К" and "УО-1" stand in both tables with negative kinds, so column 10 makes the row either a
// device or a sensor: "УО-1" with 0 is device kind 16, with 5 it is sensor kind 8.
constexpr VirovKindEntry kVirovSensorKinds[] = {
    {"КУВ", 2}, {"К", -3},  {"K", -3},  {"КТ", 4},  {"Т", 4},   {"Д", 5},     {"ИАО", 6},  {"ИРО", 6},
    {"И", 6},   {"УАО", 7}, {"УРО", 7}, {"УП", 7},  {"УО-1", -8}, {"УО1", -8}, {"З", 9},    {"ИП", 10}};

template <size_t N>
std::unordered_map<std::string, int> VirovKindMap(const VirovKindEntry (&entries)[N]) {
  std::unordered_map<std::string, int> map;
  // Codes are converted to the rows' code page so that lookup compares stored bytes directly; for
  // a repeated code the first entry stays.
  for (const VirovKindEntry& e : entries) map.emplace(cp::Utf8ToCp1251(e.code), e.kind);
  return map;
}

int VirovKindOf(const std::unordered_map<std::string, int>& map, const TVirovRow& row, bool sensor) {
  // The whole column must equal a code; blanks are not trimmed from column 6, so they count.
  const auto it = map.find(std::string(VirovField(row.c6, sizeof row.c6)));
  if (it == map.end()) return 255;
  if (it->second >= 0) return it->second;
  // An empty column 10 or one that starts with letters also reads as 0 and so selects the device
  // side.
  const bool c10_zero = VirovInteger(VirovField(row.c10, sizeof row.c10)) == 0;
  return (sensor ? !c10_zero : c10_zero) ? -it->second : 255;
}

}  // namespace

int RowDeviceKind(const TVirovRow& row) {
  // Built on the first call and shared by all later ones.
  static const auto map = VirovKindMap(kVirovDeviceKinds);
  return VirovKindOf(map, row, false);
}

int RowSensorKind(const TVirovRow& row) {
  static const auto map = VirovKindMap(kVirovSensorKinds);
  return VirovKindOf(map, row, true);
}

bool RowAddress(const TVirovRow& row, uint16_t* a1, uint16_t* a2, uint16_t* a3, uint16_t* a4) {
  const std::string_view c11 = VirovField(row.c11, sizeof row.c11);
  uint16_t* out[4] = {a1, a2, a3, a4};
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    uint16_t value = 0;
    if (pos <= c11.size()) {
      const size_t comma = c11.find(',', pos);
      // A missing or empty part reads as 0: "12,5" gives 12, 5, 0, 0. The cast keeps the low 16
      // bits, so 65537 would become 1.
      value = static_cast<uint16_t>(VirovInteger(c11.substr(pos, comma == std::string_view::npos ? c11.npos : comma - pos)));
      // After the last part the position goes one past the end, which makes the remaining turns
      // give 0. A trailing comma leaves it exactly at the end, where an empty part is read.
      pos = comma == std::string_view::npos ? c11.size() + 1 : comma + 1;
    }
    // A caller may pass null for a part it does not need.
    if (out[i]) *out[i] = value;
  }
  return true;
}

uint32_t RowColour(const TVirovRow& row) {
  // The sensor kind is asked only when there is no device kind: "К" with column 10 at 0 gets the
  // colour of device kind 3, with 5 that of sensor kind 3.
  switch (RowDeviceKind(row)) {
    case 1: case 2: case 13: case 18: return 0xA7C4FE;
    case 3: case 29: case 30: case 31: case 32: return 0x47F943;
    case 6: case 11: case 12: case 17: return 0xB7B7B3;
    case 7: case 14: case 22: return 0xFDFDAA;
    case 24: return 0xE46BFE;
    case 255:
      switch (RowSensorKind(row)) {
        case 3: return 0x84FDC4;
        case 4: case 5: case 10: return 0xFC4F41;
        case 9: return 0xEFABFE;
        default: return 0xFFFFFF;
      }
    default: return 0xFFFFFF;
  }
}

// ---------------------------------------------------------------------------

TVirovList::TVirovList(int initial_capacity) : capacity(initial_capacity) { rows.reserve(initial_capacity); }

// errorText and lineNumber are left alone: LoadFromFile sets its message before calling this, and
// it must survive.
void TVirovList::Clear() {
  count = 0;
  rows.clear();
  kinds_.clear();
  addresses_.clear();
  collectorName.clear();
  threshold = 0;
  // A load that ended within a controller's rows must not exempt the rows
  // of the next load.
  skipCount = 0;
  for (int& c : counters) c = 0;
}

bool TVirovList::AddRow(const TVirovRow& row) {
  bool result = true;
  const int kind = RowDeviceKind(row);
  if (kind != 255) {
    // Counts down the device rows that belong to the last controller of kind 8. Rows of kind 255
    // do not use up the count, and a skipped row gets neither the threshold nor the address check.
    if (skipCount > 0) {
      --skipCount;
    } else {
      // Column 7 of a controller gives the number of its own device rows, so "3" exempts the next
      // three. A negative number counts as none.
      if (kind == 8) skipCount = std::max(0, RowColumn7Number(row));
      if ((kind == 2 || kind == 18) &&
          (VirovInteger(VirovField(row.c8, sizeof row.c8)) < 8 || VirovInteger(VirovField(row.c9, sizeof row.c9)) < 8))
        SetError("Неверные пороги ЕГЗ №" + std::to_string(RowNumber(row)) + " в строке " + std::to_string(lineNumber));
      const int address = RowDeviceAddress(row);
      const int checked = std::min(count, static_cast<int>(kinds_.size()));
      for (int i = 0; i < checked; ++i) {
        const int other = kinds_[i];
        if (other == 255) continue;
        if (other == 8) {
          // The controller's own rows (of a known kind) are not compared.
          int own = std::max(0, RowColumn7Number(rows[i]));
          // Mirrors the skipCount rule over the stored rows. With column 7 at 2 and then a sensor,
          // devices A, B and C, the walk passes the sensor uncounted, stops on B, and the outer
          // loop goes on with C. The two rules must change together, or rows behind a controller
          // would be compared again.
          while (own > 0 && i + 1 < checked) {
            ++i;
            if (kinds_[i] != 255) --own;
          }
          continue;
        }
        if (addresses_[i] == address) {
          result = false;
          SetError("Неверный адрес устройства: " + std::to_string(address) + " в строке " +
                   std::to_string(lineNumber));
          break;
        }
      }
    }
  }
  try {
    if (count >= capacity) {
      // Space is added in steps of 300 rows, and capacity records what has been reserved.
      capacity += 300;
      rows.reserve(capacity);
    }
    rows.push_back(row);
    // kinds_ and addresses_ run parallel to rows; the address check above uses one index for all
    // three.
    kinds_.push_back(static_cast<uint8_t>(kind));
    addresses_.push_back(RowDeviceAddress(row));
    ++count;
  } catch (const std::bad_alloc&) {
    SetError("Слишком много строк в таблице !");
    return false;
  }
  return result;
}

bool TVirovList::LoadFromFile(const std::string& file_name, bool oem) {
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(file_name, sys::kSiteTableLimit, bytes, &code)) {
    // Assigned directly, as SetError would keep a message from an earlier load.
    errorText = "Ошибка открытия файла: " + file_name;
    if (sys::IsWholeFileRefusal(code)) errorText += "\n" + sys::WholeFileReadReason(sys::kSiteTableLimit, code);
    // A file refused unread (past its bound, a folder, a device) leaves
    // the table loaded.
    if (!sys::IsWholeFileRefusal(code)) Clear();
    return false;
  }
  return LoadFromBytes(bytes, oem, file_name);
}

namespace {

// The sign and digits at the start of `text` (after blanks), and whether
// the number ends there: at the end of the text or at a blank, tab or line
// end.
struct LeadingNumber {
  // Includes the sign; empty when there is no number, even if a lone sign was found.
  std::string_view digits;
  bool whole = false;
};

LeadingNumber ReadLeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const size_t first_digit = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == first_digit) return {};
  // "140 мм" gives "140" as whole, "7x" gives "7" as not whole.
  const bool ends = i == text.size() || text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n';
  return {text.substr(start, i - start), ends};
}

// Device kinds whose columns 8 and 9 go into the device's record as bytes.
bool UsesColumns8And9(int kind) {
  switch (kind) {
    case 1: case 2: case 7: case 8: case 9: case 13: case 14: case 17: case 18: case 21: case 23: return true;
    default: return false;
  }
}

}  // namespace

bool TVirovList::LoadFromBytes(std::string_view bytes, bool oem, const std::string& path) {
  errorText.clear();
  Clear();
  lineNumber = 0;
  // The numbers that go into the controller's files are read whole: a
  // damaged one refuses the file naming its line (never read as its
  // leading digits or cut into its byte).
  foundation::SavedFileCheck check(path, bytes);
  // Counts from the top of the file for the messages of the number checks, whereas lineNumber
  // counts from the line after the heading for those of AddRow.
  int file_line = 0;
  VirovLineReader reader(bytes);
  std::string line;
  auto next = [&](std::string* upper) {
    if (!reader.Next(&line)) return false;
    ++file_line;
    // Conversion comes before upper-casing, since VirovUpper and the search words work in the
    // Windows code page.
    if (oem) line = cp::Utf8ToCp1251(cp::Cp866ToUtf8(line));
    if (upper) *upper = VirovUpper(line);
    return true;
  };
  std::string upper;
  // Set when a heading turns up while the name or threshold is still being looked for; the
  // remaining searches and their errors are then skipped and the rows start at once.
  bool table_reached = false;
  // The collector name.
  const std::string collector_word = VirovWord("КОЛЛЕКТОР");
  bool found = false;
  while (next(&upper)) {
    const size_t at = upper.find(collector_word);
    if (at != std::string::npos) {
      size_t p = at + collector_word.size();
      while (p < upper.size() && !VirovIsNameChar(upper[p])) ++p;
      size_t e = p;
      while (e < upper.size() && (VirovIsNameChar(upper[e]) || upper[e] == ' ')) ++e;
      // Taken from the upper-cased line, so the name is stored in capitals. It runs over letters,
      // digits and blanks: "Коллектор № 5 (юг)" gives "5 " with the blank kept.
      collectorName = cp::Cp1251ToUtf8(std::string_view(upper).substr(p, e - p));
      found = true;
      break;
    }
    if (IsHeaderLine(upper)) {
      table_reached = true;
      break;
    }
  }
  if (!table_reached) {
    if (!found || collectorName.empty()) {
      errorText = "Название коллектора не найдено";
      return false;
    }
    // The threshold (kVirovLowestThreshold..kVirovHighestThreshold); a line
    // with no number at all is a missing threshold.
    const std::string threshold_word = VirovWord("ПОРОГ");
    found = false;
    while (next(&upper)) {
      const size_t at = upper.find(threshold_word);
      if (at != std::string::npos) {
        size_t p = at + threshold_word.size();
        while (p < upper.size() && !(upper[p] >= '0' && upper[p] <= '9') && upper[p] != '-' && upper[p] != '+') ++p;
        const LeadingNumber number = ReadLeadingNumber(std::string_view(upper).substr(p));
        if (!number.digits.empty()) {
          // For a number with something attached the rest of the line goes to the check, so "7x"
          // is refused instead of passing as 7.
          std::string_view text = number.whole ? number.digits : std::string_view(upper).substr(p);
          if (number.whole && text.front() == '+') text.remove_prefix(1);
          const auto value = check.LineInteger(file_line, text, kVirovLowestThreshold, kVirovHighestThreshold);
          if (!value) {
            errorText = check.error();
            return false;
          }
          threshold = static_cast<int>(*value);
        }
        found = true;
        break;
      }
      if (IsHeaderLine(upper)) {
        table_reached = true;
        break;
      }
    }
    if (!table_reached) {
      // A written 0 ends here as well, because 0 also marks a threshold that was not read.
      if (!found || threshold == 0) {
        errorText = "Значение порога ЗВД не найдено";
        return false;
      }
      // The heading.
      while (!table_reached && next(&upper))
        if (IsHeaderLine(upper)) table_reached = true;
      if (!table_reached) {
        errorText = "Заголовок таблицы не найден";
        return false;
      }
    }
  }
  // The table.
  bool result = true;
  lineNumber = 0;
  while (next(nullptr)) {
    ++lineNumber;
    TVirovRow row;
    // A short line is dropped after it has been counted, so later messages still give the right
    // table line.
    if (!ParseRow(row, line)) continue;
    // A device's line address (column 5) and the bytes of columns 8 and 9
    // (a number that may carry marks after it) go into its record.
    const int kind = RowDeviceKind(row);
    if (kind != 255) {
      const std::string_view address = VirovTrim(VirovField(row.c5, sizeof row.c5));
      check.LineInteger(file_line, address, 0, 255);
      if (UsesColumns8And9(kind))
        for (const std::string_view cell : {VirovField(row.c8, sizeof row.c8), VirovField(row.c9, sizeof row.c9)}) {
          // Marks may follow the number, so `whole` is not asked: "12У" is checked as 12, and a
          // cell that starts with a letter is not checked at all.
          const LeadingNumber number = ReadLeadingNumber(cell);
          if (!number.digits.empty()) check.LineInteger(file_line, number.digits, 0, 255);
        }
    }
    // The link numbers of a device's or sensor's column 11, which the
    // generator puts into the channel bindings and the map: comma-separated,
    // each whole (an empty part is no link).
    if (kind != 255 || RowSensorKind(row) != 255) {
      const std::string_view links = VirovField(row.c11, sizeof row.c11);
      // The last part sets the position one past the end, which stops the loop. "5, 7," checks 5
      // and 7 and skips the empty third part.
      for (size_t at = 0; at <= links.size();) {
        const size_t comma = std::min(links.find(',', at), links.size());
        const std::string_view part = VirovTrim(links.substr(at, comma - at));
        at = comma + 1;
        if (!part.empty()) check.LineInteger(file_line, part, kVirovLowestLink, kVirovHighestLink);
      }
    }
    if (!check.ok()) {
      SetError(check.error());
      // Without the reset one bad row would make the following rows fail too. The row itself is
      // still passed to AddRow, so the table keeps it although the load returns false.
      check.Reset();
      result = false;
    }
    if (!AddRow(row)) result = false;
  }
  return result;
}
