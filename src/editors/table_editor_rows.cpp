/*
 * Turns equipment rows, legends, link statistics and loop details into the texts, colours and
 * picture numbers of the list, and compares column texts for sorting. Loop details are looked up
 * by a text key; where a loop has none, the matching ADD bit decides instead. Sorting works on the
 * displayed texts rather than on the rows, so a change to a column's format must be matched in the
 * comparison rules. Nothing here changes a row or keeps results between calls.
 */
#include "editors/table_editor_rows.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "site/legend_list.h"

namespace editors {

// The letter between the numbers keeps keys apart: row 1 loop 23 is "A1C23", row 12 loop 3 is
// "A12C3".
std::string LoopDetailKey(int row, int loop) { return "A" + std::to_string(row) + "C" + std::to_string(loop); }

uint32_t LoopColorRgb(LoopColor color) {
  switch (color) {
    case LoopColor::kRed: return 0xFF0000;
    case LoopColor::kLime: return 0x00FF00;
    case LoopColor::kYellow: return 0xFFFF00;
    case LoopColor::kWhite: return 0xFFFFFF;
    case LoopColor::kGrey: return 0x808080;
    case LoopColor::kButtonFace: break;
  }
  // The button face has no fixed colour here, so it yields a value outside the 24-bit range, which
  // a caller must test for before using it as RGB.
  return 0xFFFFFFFFu;
}

namespace {

// High byte of the loop's detail; -1 when there is none.
int DetailHigh(const LoopDetailMap& details, int row, int loop) {
  const auto it = details.find(LoopDetailKey(row, loop));
  // -1 cannot collide with a real high byte, which is 0 to 255. A detail of 0x0205 gives 2, shown
  // as 'x' and lime.
  return it == details.end() ? -1 : (it->second >> 8) & 0xFF;
}

}  // namespace

char LoopDetailChar(const LoopDetailMap& details, int row, int loop, bool add_bit) {
  switch (DetailHigh(details, row, loop)) {
    case -1: return add_bit ? '1' : '0';
    case 0: return '0';
    case 1: return '1';
    case 2: return 'x';
    case 3: return '_';
    default: return '?';
  }
}

LoopColor LoopDetailColor(const LoopDetailMap& details, int row, int loop, bool add_bit) {
  switch (DetailHigh(details, row, loop)) {
    case -1: return add_bit ? LoopColor::kRed : LoopColor::kButtonFace;
    case 0: return LoopColor::kButtonFace;
    case 1: return LoopColor::kRed;
    case 2: return LoopColor::kLime;
    case 3: return LoopColor::kYellow;
    default: return LoopColor::kWhite;
  }
}

int LoopCountOfType(uint8_t type) {
  switch (type) {
    case 3: return 5;
    case 29:
    case 30: return 8;
    case 31: return 7;
    default: return 0;
  }
}

std::string ListStateLetters(uint8_t state) {
  static const struct {
    uint8_t bit;
    const char* letter;
  } kLetters[] = {{0x80, "С"}, {0x40, "Н"}, {0x20, "В"}, {0x10, "О"}, {0x02, "К"}};
  std::string text;
  for (const auto& l : kLetters)
    if (state & l.bit) text += l.letter;
  return text;
}

const SLinkStatRecord* FindLinkStat(const SLinkStatRecord* stats, int search, int row) {
  // The first record with the row number wins; with a search of 0 `stats` is not read and the
  // result is null.
  for (int i = 0; i < search; ++i)
    if (stats[i].row == row) return &stats[i];
  return nullptr;
}

const std::array<const char*, kColumnCount>& ColumnCaptions() {
  static const std::array<const char*, kColumnCount> kCaptions = {
      "№", "Адрес", "Тип", "Статус", "Темп.", "Входы", "Название", "Связь %", "Сбоев"};
  return kCaptions;
}

namespace {

bool HasLoopInputs(uint8_t type) { return type == 3 || type == 29 || type == 30 || type == 31; }

std::string FirstLegend(const SZvdRow& row, const TLegendList& legends) {
  // Channel 0 is tried first, so a row without a legend there borrows the first one found among
  // channels 1 to 5.
  for (uint8_t channel = 0; channel <= 5; ++channel) {
    if (!legends.Exists(row.number, channel)) continue;
    std::string text = legends.GetText(row.number, channel);
    // At most 150 characters (UTF-8 letters, not bytes).
    size_t chars = 0, i = 0;
    for (; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        if (chars == 150) break;
        ++chars;
      }
    }
    return text.substr(0, i);
  }
  return "?";
}

}  // namespace

std::array<std::string, kColumnCount> RowTexts(const SZvdRow& row, const TLegendList& legends,
                                               const SLinkStatRecord* stats, int stat_search,
                                               const LoopDetailMap& details) {
  std::array<std::string, kColumnCount> texts;
  texts[kColNumber] = std::to_string(row.number);
  texts[kColAddr] = std::to_string(row.ADDR);
  texts[kColType] = GetEquipmentTypeName(row);
  texts[kColState] = ListStateLetters(row.STATE);
  texts[kColTemp] = std::to_string(static_cast<int>(row.TEMP));
  std::string inputs;
  // The highest bit comes first, so channel 1 is the rightmost character: ADD 0x05 reads
  // "00000101" where no loop details apply.
  for (int bit = 7; bit >= 0; --bit) {
    const bool set = (row.ADD >> bit) & 1;
    if (HasLoopInputs(row.TYPE))
      inputs += LoopDetailChar(details, row.number, bit + 1, set);
    else
      inputs += set ? '1' : '0';
  }
  texts[kColInputs] = inputs;
  texts[kColName] = FirstLegend(row, legends);
  const SLinkStatRecord* stat = FindLinkStat(stats, stat_search, row.number);
  texts[kColLink] = stat ? std::to_string(stat->quality * 100 / 255) : "0";
  texts[kColFailures] = stat ? std::to_string(stat->failures) : "0";
  return texts;
}

int RowIcon(const SZvdRow& row) { return (row.STATE & kStateGuard) ? 1 : 0; }

int RowStateImage(const SZvdRow& row) {
  // The order sets the priority: switched off hides a fault, and a fault hides an alarm.
  if (row.STATE & kStateOff) return 4;
  if (row.STATE & kStateFaulty) return 5;
  const bool alarm = (row.STATE & kStateAlarm) != 0;
  bool bad = false;
  switch (row.TYPE) {
    case 3:
    case 4:
    case 30:
    // ADD counts just for channels whose LEFT bit is set, so ADD 0x06 with LEFT 0x01 raises
    // nothing by itself.
    case 31: bad = alarm || (row.ADD & row.LEFT) != 0; break;
    case 29: bad = alarm || (row.ADD & (row.LEFT | row.RIGHT)) != 0; break;
    // XOR leaves out channels with both bits set, mode 3, so such a channel being on does not show
    // as an alarm.
    case 32: bad = alarm || (row.ADD & (row.LEFT ^ row.RIGHT)) != 0; break;
    case 9:
      // This type takes its picture from TEMP and returns directly, so the alarm bit has no effect
      // here.
      switch (row.TEMP) {
        case 3:
        case 4:
        case 8: return 3;
        case 1:
        case 5:
        case 6: return 6;
        default: return 2;
      }
    case 16: bad = row.ADD != 0; break;
    default: bad = alarm; break;
  }
  return bad ? 3 : 2;
}

std::string EditorCaption(int level, const std::string& site_name, bool modified) {
  static const char* const kLevels[] = {"", " старой", " очень старой", " очень очень старой"};
  // A level outside 0 to 3 adds no text, which keeps the index inside the table.
  const char* level_text = (level >= 0 && level <= 3) ? kLevels[level] : "";
  return std::string("Редактор") + level_text + " конфигурации: " + site_name + " " + (modified ? "*" : " ");
}

std::string GroupCaption(int rows) { return "Конфигурация [" + std::to_string(rows) + "]"; }

SortKind ColumnSortKind(int column) {
  switch (column) {
    case kColType:
    case kColState:
    case kColInputs: return SortKind::kText;
    case kColName: return SortKind::kName;
    default: return SortKind::kInteger;
  }
}

namespace {

long IntegerOf(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Text with no leading number sorts as 0.
  return (end == text.c_str()) ? 0 : value;
}

long FirstDigits(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  if (i == text.size()) return 0;
  long value = 0;
  // The cap is tested before a digit is added, so the value can reach 999999999 at most and fits a
  // 32-bit long.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 100000000; ++i)
    value = value * 10 + (text[i] - '0');
  return value;
}

// The first UTF-8 character's bytes.
std::string FirstChar(const std::string& text) {
  size_t n = 1;
  while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  return text.substr(0, n);
}

long SecondsOf(const std::string& text) {
  int h = 0, m = 0, s = 0;
  // Parts that do not parse keep 0: "1:30" counts as 1 hour 30 minutes, 5400 seconds.
  std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s);
  return h * 3600L + m * 60L + s;
}

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int CompareListTexts(SortKind kind, const std::string& a, const std::string& b) {
  switch (kind) {
    case SortKind::kInteger: return Order(IntegerOf(a), IntegerOf(b));
    case SortKind::kTime: return Order(SecondsOf(a), SecondsOf(b));
    case SortKind::kFloat: {
      double x = 0, y = 0;
      std::sscanf(a.c_str(), "%lf", &x);
      std::sscanf(b.c_str(), "%lf", &y);
      return Order(x, y);
    }
    case SortKind::kName:
      // Names with the same first letter are ordered by their first number, so "Насос 2" comes
      // before "Насос 10"; if neither has digits they compare as equal. Other pairs go by their
      // bytes.
      if (!a.empty() && !b.empty() && FirstChar(a) == FirstChar(b)) return Order(FirstDigits(a), FirstDigits(b));
      return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    case SortKind::kText: break;
  }
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace editors
