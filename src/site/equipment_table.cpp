/*
 * Keeps the equipment table: an array of eight-byte rows, searched by row number, with checksums
 * and a check for repeated addresses. The methods that change rows set modified_, and those that
 * replace a row do so only when its bytes differ. Most lookups go through IndexOf, as a row's
 * number and its array position are separate things. Deleting and inserting renumber the rows
 * behind, so row numbers held by a caller can go stale. One shared table is reached through
 * CurrentZvdList.
 */
#include "site/equipment_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

const char* const kTypeNames[34] = {
    "нет",   "ЕГЗ1", "ЕГЗ2", "ЛБН",  "ТУО",  "ТУО-Н", "Пульт", "НЗТ1",   "ФНВ",   "ОМВР",  "ГПН",  "ЗМИ",
    "ЗДТ",   "ЕГЗ3", "НЗТ2", "РЗЛ",  "УО1",  "КЗА",   "ЕГЗ4",  "РВК",    "ЛБН4",  "UPS",   "АОЗ-Р", "ОКВ",
    "ЕГЗ5",  "РЗЛ-ЛЦ", "ФНВ-РЦ", "ЗФР2", "ЗФРТ4", "ЛБН-С", "ЛБН-8", "ЛБН-6", "ТУО-Р", "ФНВ-МЕ",
};

}  // namespace

// Null until the static object below is constructed and again after it is destroyed, so code
// running at program start or end must test it.
TZVDList* CurrentZvdList = nullptr;

namespace {
// The equipment-table unit's globals live from program start to program end.
struct ZvdListStatic {
  TZVDList table{256};
  ZvdListStatic() { CurrentZvdList = &table; }
  ~ZvdListStatic() { CurrentZvdList = nullptr; }
} zvd_list_static;
}  // namespace

// ---------------------------------------------------------------------------
// SZvdRow

void SZvdRow::Clear() {
  number = 0;
  ADDR = 0;
  TYPE = kTypeEmpty;
  STATE = 0;
  TEMP = 0;
  ADD = 0;
  LEFT = 0;
  RIGHT = 0;
}

bool SZvdRow::operator==(const SZvdRow& other) const { return std::memcmp(Bytes(), other.Bytes(), 8) == 0; }

// Unlike FormatFlagLetters, clear bits leave no mark and bits 0x04 and 0x01 have no letter: 0x90
// gives "СО".
std::string SZvdRow::StateLetters() const {
  static const struct {
    uint8_t bit;
    const char* letter;
  } kLetters[] = {{0x80, "С"}, {0x40, "Н"}, {0x20, "В"}, {0x10, "О"}, {0x08, "М"}, {0x02, "К"}};
  std::string out;
  for (const auto& l : kLetters)
    if (STATE & l.bit) out += l.letter;
  return out;
}

bool SZvdRow::HasTemperature() const {
  switch (TYPE) {
    case 1: case 2: case 3: case 4: case 7: case 13: case 14: case 18: case 19: case 20: case 29: case 31: case 32:
      return true;
    default:
      return false;
  }
}

int SZvdRow::ChannelKind(int n) const {
  const unsigned L = LEFT;
  const unsigned R = RIGHT;
  if (n == 0) {
    switch (TYPE) {
      case 1: case 2: case 13: case 18: return 1;
      default: return 0;
    }
  }
  // Channels 1..16 have a bit of their own; there is no channel below 0.
  if (n < 0 || n > 16) return 0;
  // LEFT and RIGHT hold eight bits each, so channels 9..16 can be non-zero only for type 24, which
  // joins the two.
  const unsigned m = 1u << (n - 1);
  // The LEFT bit says whether the channel exists, the RIGHT bit picks kind 2 over 1; a RIGHT bit
  // alone gives 0.
  auto as_lbn8 = [&]() { return !(L & m) ? 0 : (R & m) ? 2 : 1; };
  switch (TYPE) {
    case 3:
      if (n == 6) return 0;
      if (n == 7) return (L & 0x40) ? 3 : 0;
      return as_lbn8();
    case 4:
      return (L & m) ? 4 : 0;
    case 24:
      // Channel 9 has mask 0x100, which is bit 0 of RIGHT.
      return (((R << 8) | L) & m) ? 1 : 0;
    case 29:
      return ((L & m) ? 1 : 0) + ((R & m) ? 2 : 0);
    case 30:
      return as_lbn8();
    case 31:
      if (n == 8) {
        int v = ((L & 0x80) ? 1 : 0) + ((R & 0x80) ? 2 : 0);
        // The RIGHT bit alone is enough for kind 3 here, unlike in as_lbn8.
        return v == 1 ? 1 : v >= 2 ? 3 : 0;
      }
      return as_lbn8();
    case 32: {
      int v = ((L & m) ? 1 : 0) + ((R & m) ? 2 : 0);
      // Both bits together give kind 4; this type has no kind 3.
      return v == 3 ? 4 : v;
    }
    default:
      return 0;
  }
}

std::string GetEquipmentTypeName(const SZvdRow& row) {
  if (row.TYPE >= 34) return "?";
  return kTypeNames[row.TYPE];
}

// ---------------------------------------------------------------------------
// TZVDList

TZVDList::TZVDList(int capacity) : capacity_(std::max(capacity, 0)), rows_(new SZvdRow[capacity_]) {}

TZVDList::~TZVDList() { delete[] rows_; }

// Returns the array position, not the row number; the first match wins, and -1 means none.
int TZVDList::IndexOf(int row_number) const {
  for (int i = 0; i < count_; ++i)
    if (rows_[i].number == row_number) return i;
  return -1;
}

bool TZVDList::SetRow(const SZvdRow& row) {
  int i = IndexOf(row.number);
  if (i >= 0) {
    if (!(rows_[i] == row)) {
      rows_[i] = row;
      modified_ = 1;
    }
    return true;
  }
  // Only a new number needs room; a row already present is replaced even in a full table.
  if (count_ >= capacity_) return false;
  rows_[count_++] = row;
  modified_ = 1;
  return true;
}

bool TZVDList::AddDevice(uint8_t type, uint8_t address, uint8_t left, uint8_t right, int* row_number) {
  if (count_ >= capacity_) return false;
  SZvdRow& r = rows_[count_];
  r.Clear();
  // The position serves as the number, which is unique as long as the rows are numbered
  // 0..count_-1.
  r.number = static_cast<uint8_t>(count_);
  r.TYPE = type;
  r.ADDR = address;
  r.LEFT = left;
  r.RIGHT = right;
  r.STATE = kStateGuard;
  r.TEMP = 0;
  r.ADD = 0;
  if (row_number) *row_number = count_;
  ++count_;
  modified_ = 1;
  return true;
}

bool TZVDList::GetRow(int row_number, SZvdRow* row) const {
  int i = IndexOf(row_number);
  if (i < 0 || !row) return false;
  *row = rows_[i];
  return true;
}

bool TZVDList::UpdateRow(int row_number, const SZvdRow& row) {
  int i = IndexOf(row_number);
  if (i < 0) return false;
  if (!(rows_[i] == row)) {
    // The number field is copied too, so a `row` with another number renumbers this entry.
    rows_[i] = row;
    modified_ = 1;
  }
  return true;
}

// An empty table gives 0. A highest number of 255 gives 256, which no longer fits the byte field.
int TZVDList::NextRowNumber() const {
  int highest = -1;
  for (int i = 0; i < count_; ++i) highest = std::max(highest, static_cast<int>(rows_[i].number));
  return highest + 1;
}

bool TZVDList::DeleteRow(int row_number) {
  int i = IndexOf(row_number);
  if (i < 0) return false;
  for (int j = i; j + 1 < count_; ++j) rows_[j] = rows_[j + 1];
  --count_;
  rows_[count_].Clear();
  // Closes the gap in the numbers: deleting 2 from 0..4 turns 3 and 4 into 2 and 3.
  for (int j = 0; j < count_; ++j)
    if (rows_[j].number > row_number) --rows_[j].number;
  modified_ = 1;
  return true;
}

int TZVDList::InsertRowBefore(int k) {
  // A table of 255 rows cannot take one more: row numbers are bytes.
  if (count_ == 0 || count_ >= 255 || k < 0 || k >= count_ || count_ >= capacity_) return -1;
  int at = IndexOf(k);
  if (at < 0) return -1;
  ++count_;
  modified_ = 1;
  // Runs from the end so that no row is overwritten before it has moved. Inserting before 1 in 0,
  // 1, 2 turns the old rows 1 and 2 into 2 and 3.
  for (int j = count_ - 1; j > at; --j) {
    rows_[j] = rows_[j - 1];
    ++rows_[j].number;
  }
  // Everything but TYPE is still a copy of the row that moved up, including number k and its
  // address; the caller has to fill it in.
  rows_[at].TYPE = kTypeNotPolled;
  return at;
}

void TZVDList::Clear() {
  for (int i = 0; i < count_; ++i) rows_[i].Clear();
  count_ = 0;
  modified_ = 1;
}

uint16_t TZVDList::SumAddrType() const {
  // Starting from the row count makes a row with ADDR and TYPE 0 change the sum as well.
  uint16_t s = static_cast<uint16_t>(count_ & 0xFFFF);
  for (int i = 0; i < count_; ++i) s = static_cast<uint16_t>(s + rows_[i].ADDR + rows_[i].TYPE);
  return s;
}

// STATE bit 7 is left out, so its changes do not alter the checksum.
uint16_t TZVDList::SumStateLinks() const {
  uint16_t s = 0;
  for (int i = 0; i < count_; ++i)
    s = static_cast<uint16_t>(s + rows_[i].LEFT + rows_[i].RIGHT + (rows_[i].STATE & 0x7F));
  return s;
}

uint16_t TZVDList::CrcAddrType() const {
  uint16_t crc = Crc16Step(static_cast<uint8_t>(count_ & 0xFF), 0);
  // Rows run from last to first with TYPE before ADDR; another order would give another CRC.
  for (int i = count_ - 1; i >= 0; --i) {
    crc = Crc16Step(rows_[i].TYPE, crc);
    crc = Crc16Step(rows_[i].ADDR, crc);
  }
  return crc;
}

uint16_t TZVDList::CrcStateLinks() const {
  uint16_t crc = 0;
  for (int i = count_ - 1; i >= 0; --i) {
    crc = Crc16Step(rows_[i].LEFT, crc);
    crc = Crc16Step(rows_[i].RIGHT, crc);
    // Only bits 0x30 of STATE count here, fewer than in SumStateLinks.
    crc = Crc16Step(static_cast<uint8_t>(rows_[i].STATE & 0x30), crc);
  }
  return crc;
}

// Reports the first matching row; without one the outputs stay untouched.
bool TZVDList::FindOmvrRow(int* station, int* site) const {
  for (int i = 0; i < count_; ++i) {
    if (rows_[i].TYPE != kTypeOmvr) continue;
    if (station) *station = rows_[i].LEFT;
    if (site) *site = rows_[i].RIGHT;
    return true;
  }
  return false;
}

bool TZVDList::ReportDuplicateAddresses(int start, int n, std::string* out, const LegendLookup& legend) const {
  // The range is clipped to the rows that exist.
  if (start < 0) {
    // A start of -2 with n = 5 becomes rows 0..2.
    n += start;
    start = 0;
  }
  n = std::min(n, count_ - start);
  if (n <= 0) return false;
  std::string text = "Устройства с одинаковыми адресами:\r\n№\tАдрес\tТип\tНазвание\r\n";
  bool found = false;
  bool found_below = false;
  auto line = [&](const SZvdRow& r) {
    std::string name = legend ? legend(r.number, 0) : std::string();
    char head[32];
    std::snprintf(head, sizeof head, "%u\t%u\t", static_cast<unsigned>(r.number), static_cast<unsigned>(r.ADDR));
    text += head + GetEquipmentTypeName(r) + "\t" + name + "\r\n";
  };
  const int end = start + n;  // one past the last index
  for (int b = start; b <= end - 2; ++b) {
    const SZvdRow& rb = rows_[b];
    if (rb.TYPE == kTypeNotPolled) continue;
    int s = 0;
    // A controller row is followed by LEFT rows of its own, whose addresses are compared only
    // among themselves. With LEFT = 3 at index 2, indexes 3..5 are passed over and the comparison
    // goes on at 6.
    if (rb.TYPE == kTypeController) s = std::min<int>(rb.LEFT, count_ - b - 1);
    for (int d = b + s + 1; d <= end - 1; ++d) {
      const SZvdRow& rd = rows_[d];
      if (rd.TYPE == kTypeNotPolled) continue;
      // Each matching pair is printed, so three plain rows with one address give six lines.
      if (rb.ADDR == rd.ADDR) {
        line(rb);
        line(rd);
        found = true;
      }
      if (rd.TYPE == kTypeController) d += std::min<int>(rd.LEFT, count_ - d - 1);
    }
    if (rb.TYPE == kTypeController && s > 0) {
      // The block is searched by a call of its own, which appends its report to `out` before this
      // level adds its text.
      if (ReportDuplicateAddresses(b + 1, s, out, legend)) found_below = true;
      b += s;
    }
  }
  if (found && out) out->append(text);
  return found || found_below;
}
