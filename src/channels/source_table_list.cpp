#include "channels/source_table_list.h"

#include <cstring>
#include <new>

#include "platform/codepage.h"
#include "platform/safe_file.h"

TVirovList* VirovList = nullptr;

namespace {

// A UTF-8 word in the code page the rows are kept in.
std::string VirovWord(const char* utf8) { return cp::Utf8ToCp1251(utf8); }

bool VirovContains(std::string_view text, const char* utf8) {
  return text.find(VirovWord(utf8)) != std::string_view::npos;
}

bool VirovIs(std::string_view text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text == VirovWord(w)) return true;
  return false;
}

std::string_view VirovField(const char* field, size_t size) { return std::string_view(field, strnlen(field, size)); }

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
  const auto b = static_cast<uint8_t>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b >= 0xC0;
}

// Splits the bytes into lines as the reader takes them: each line keeps its
// end (at most two CR/LF characters) and holds at most 299 bytes.
class VirovLineReader {
 public:
  explicit VirovLineReader(std::string_view bytes) : bytes_(bytes) {}
  bool Next(std::string* line) {
    if (pos_ >= bytes_.size()) return false;
    const size_t start = pos_;
    while (pos_ < bytes_.size() && pos_ - start < 299 && bytes_[pos_] != '\r' && bytes_[pos_] != '\n') ++pos_;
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

void TVirovRow::Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

const char* TVirovRow::Column(int n) const {
  static constexpr size_t kOffsets[15] = {0, 0, 20, 40, 60, 210, 230, 240, 260, 280, 300, 320, 340, 360, 380};
  if (n < 1 || n > 14) return "";
  return reinterpret_cast<const char*>(this) + kOffsets[n];
}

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

int VirovInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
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
    VirovCopy(c.field, c.size, line.substr(pos, tab - pos));
    pos = tab + 1;
  }
  if (!ended) {
    std::string_view rest = line.substr(std::min(pos, line.size()));
    size_t end = 0;
    while (end < rest.size() && static_cast<uint8_t>(rest[end]) >= 0x20) ++end;
    VirovCopy(row.c14, sizeof row.c14, rest.substr(0, end));
  }
  for (auto [field, size] : {Column{row.c3, 20}, Column{row.c6, 10}, Column{row.c8, 20}, Column{row.c10, 20}})
    VirovCopy(field, size, VirovUpper(VirovField(field, size)));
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
  for (char separator : {' ', ',', ';'}) {
    const size_t at = c7.find(separator);
    if (at != std::string_view::npos) return VirovInteger(c7.substr(at + 1));
  }
  return 0;
}

int RowHasMarkU(const TVirovRow& row) { return VirovContains(VirovField(row.c8, sizeof row.c8), "У") ? 1 : 0; }
int RowHasMarkE(const TVirovRow& row) {
  const std::string_view c8 = VirovField(row.c8, sizeof row.c8);
  return c8.find('E') != std::string_view::npos || VirovContains(c8, "Е") ? 1 : 0;
}

int RowChannelCode(const TVirovRow& row) {
  const std::string_view c10 = VirovField(row.c10, sizeof row.c10);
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

int RowDeviceKind(const TVirovRow& row) {
  const std::string_view t = VirovField(row.c6, sizeof row.c6);
  const bool c10_zero = VirovInteger(VirovField(row.c10, sizeof row.c10)) == 0;
  if (VirovIs(t, {"НЕТ"})) return 0;
  if (VirovIs(t, {"Е1", "E1"})) return 1;
  if (VirovIs(t, {"О", "O"})) return 2;
  if (VirovIs(t, {"К", "K"})) return c10_zero ? 3 : 255;
  if (VirovIs(t, {"ЛМ"})) return 3;
  if (VirovIs(t, {"ТУО", "ТУО-Ф", "ТУО-Н", "ТУО-В", "ТУО-П"})) return 4;
  if (VirovIs(t, {"П", "УВЛ"})) return 6;
  if (VirovIs(t, {"СМ1"})) return 7;
  if (VirovIs(t, {"ЗВД", "ФНВ", "НРДК"})) return 8;
  if (VirovIs(t, {"У"})) return 9;
  if (VirovIs(t, {"ЗМИ"})) return 11;
  if (VirovIs(t, {"ЗДТ", "ЖЦХ"})) return 12;
  if (VirovIs(t, {"Е3", "E3"})) return 13;
  if (VirovIs(t, {"СМ2"})) return 14;
  if (VirovIs(t, {"УО-1", "УО1"})) return c10_zero ? 16 : 255;
  if (VirovIs(t, {"КЗА"})) return 17;
  if (VirovIs(t, {"Е4", "E4"})) return 18;
  if (VirovIs(t, {"РВК"})) return 19;
  if (VirovIs(t, {"Л4", "L4"})) return c10_zero ? 20 : 255;
  if (VirovIs(t, {"КЗВ"})) return 21;
  if (VirovIs(t, {"АОЗ-Р"})) return 22;
  if (VirovIs(t, {"ОКВ"})) return 23;
  if (VirovIs(t, {"Е5", "E5", "ЕГЗ5"})) return 24;
  if (VirovIs(t, {"РЗЛ-ЛЦ"})) return 25;
  if (VirovIs(t, {"ФНВ-РЦ", "ФНВ-Р", "ФНВР"})) return 26;
  if (VirovIs(t, {"ЗФР2"})) return 27;
  if (VirovIs(t, {"ЗФРТ4"})) return 28;
  if (VirovIs(t, {"ЛБН-С", "ЛБНС", "ЛС"})) return 29;
  if (VirovIs(t, {"ЛБН-8", "ЛБН8", "Л8"})) return 30;
  if (VirovIs(t, {"ЛБН-6", "ЛБН6", "Л6"})) return 31;
  if (VirovIs(t, {"ТУО-Р", "ТУОР"})) return 32;
  if (VirovIs(t, {"ФНВ-МЕ", "ФНВМЕ"})) return 33;
  return 255;
}

int RowSensorKind(const TVirovRow& row) {
  const std::string_view t = VirovField(row.c6, sizeof row.c6);
  const bool c10_zero = VirovInteger(VirovField(row.c10, sizeof row.c10)) == 0;
  if (VirovIs(t, {"КУВ"})) return 2;
  if (VirovIs(t, {"К", "K"}) && !c10_zero) return 3;
  if (VirovIs(t, {"КТ", "Т"})) return 4;
  if (VirovIs(t, {"Д"})) return 5;
  if (VirovIs(t, {"ИАО", "ИРО", "И"})) return 6;
  if (VirovIs(t, {"УАО", "УРО", "УП"})) return 7;
  if (VirovIs(t, {"УО-1", "УО1"}) && !c10_zero) return 8;
  if (VirovIs(t, {"З"})) return 9;
  if (VirovIs(t, {"ИП"})) return 10;
  return 255;
}

bool RowAddress(const TVirovRow& row, uint16_t* a1, uint16_t* a2, uint16_t* a3, uint16_t* a4) {
  const std::string_view c11 = VirovField(row.c11, sizeof row.c11);
  uint16_t* out[4] = {a1, a2, a3, a4};
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    uint16_t value = 0;
    if (pos <= c11.size()) {
      const size_t comma = c11.find(',', pos);
      value = static_cast<uint16_t>(VirovInteger(c11.substr(pos, comma == std::string_view::npos ? c11.npos : comma - pos)));
      pos = comma == std::string_view::npos ? c11.size() + 1 : comma + 1;
    }
    if (out[i]) *out[i] = value;
  }
  return true;
}

uint32_t RowColour(const TVirovRow& row) {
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

void TVirovList::Clear() {
  count = 0;
  rows.clear();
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
    if (skipCount > 0) {
      --skipCount;
    } else {
      if (kind == 8) skipCount = std::max(0, RowColumn7Number(row));
      if ((kind == 2 || kind == 18) &&
          (VirovInteger(VirovField(row.c8, sizeof row.c8)) < 8 || VirovInteger(VirovField(row.c9, sizeof row.c9)) < 8))
        SetError("Неверные пороги ЕГЗ №" + std::to_string(RowNumber(row)) + " в строке " + std::to_string(lineNumber));
      const int address = RowDeviceAddress(row);
      for (int i = 0; i < count; ++i) {
        const int other = RowDeviceKind(rows[i]);
        if (other == 255) continue;
        if (other == 8) {
          // The controller's own rows (of a known kind) are not compared.
          int own = std::max(0, RowColumn7Number(rows[i]));
          while (own > 0 && i + 1 < count) {
            ++i;
            if (RowDeviceKind(rows[i]) != 255) --own;
          }
          continue;
        }
        if (RowDeviceAddress(rows[i]) == address) {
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
      capacity += 300;
      rows.reserve(capacity);
    }
    rows.push_back(row);
    ++count;
  } catch (const std::bad_alloc&) {
    SetError("Слишком много строк в таблице !");
    return false;
  }
  return result;
}

bool TVirovList::LoadFromFile(const std::string& file_name, bool oem) {
  std::string bytes;
  if (!sys::ReadWholeFile(file_name, bytes)) {
    errorText = "Ошибка открытия файла: " + file_name;
    Clear();
    return false;
  }
  return LoadFromBytes(bytes, oem);
}

bool TVirovList::LoadFromBytes(std::string_view bytes, bool oem) {
  errorText.clear();
  Clear();
  lineNumber = 0;
  VirovLineReader reader(bytes);
  std::string line;
  auto next = [&](std::string* upper) {
    if (!reader.Next(&line)) return false;
    if (oem) line = cp::Utf8ToCp1251(cp::Cp866ToUtf8(line));
    if (upper) *upper = VirovUpper(line);
    return true;
  };
  std::string upper;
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
    // The threshold.
    const std::string threshold_word = VirovWord("ПОРОГ");
    found = false;
    while (next(&upper)) {
      const size_t at = upper.find(threshold_word);
      if (at != std::string::npos) {
        size_t p = at + threshold_word.size();
        while (p < upper.size() && !(upper[p] >= '0' && upper[p] <= '9') && upper[p] != '-' && upper[p] != '+') ++p;
        threshold = VirovInteger(std::string_view(upper).substr(p));
        found = true;
        break;
      }
      if (IsHeaderLine(upper)) {
        table_reached = true;
        break;
      }
    }
    if (!table_reached) {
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
    if (ParseRow(row, line) && !AddRow(row)) result = false;
  }
  return result;
}
