/*
 * Turns reception levels into texts, colours and distances, and keeps the lists of receivers and
 * blocks heard. The text functions share one linear dB formula, apart from the curve, which has
 * its own polynomial. Receivers are told apart by their source text, blocks by the low 24 bits of
 * their entry. The distance table must have its calibration points filled in before
 * BuildLevelDistanceTable sorts them and derives the per-level records by interpolation.
 */
#include "radio/levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "radio/packet_bytes.h"

namespace radio {

double RssiToDb(uint8_t level) { return (static_cast<double>(level) - 34.0) * 45.0 / 79.0 - 97.0; }

namespace {
// Whole decibels, exact halves away from zero (-74.5 dB shows as -75).
std::string Rounded(double db) { return foundation::FormatFloatPattern("0", db); }
}  // namespace

std::string RssiToText(uint8_t level, bool decimals) {
  // Zero is caught before the formula, which would otherwise show a finite level of about -116.4
  // dB.
  if (level == 0) return "-беск.";
  const double db = RssiToDb(level);
  return decimals ? FixedText(db, 1) : Rounded(db);
}

std::string RssiValueToText(double level, bool decimals, bool one_decimal) {
  if (level == 0) return "-беск.";
  const double db = (level - 34.0) * 45.0 / 79.0 - 97.0;
  if (!decimals) return Rounded(db);
  return FixedText(db, one_decimal ? 1 : 2);
}

// Kind 1 is dB with one decimal, 2 a scaled value (level 128 gives 128 x 5 / 512 = 1.25), 3 the
// bare code; other kinds fall back to whole dB.
std::string RssiByKindText(uint8_t level, int kind) {
  switch (kind) {
    case 1: return RssiToText(level, true);
    case 2: return FixedText(level * 5.0 / 512.0, 2);
    case 3: return foundation::CFormat("%u", level);
    default: return RssiToText(level, false);
  }
}

std::string ReportedRssiToText(double factor, double value, bool decimals, bool one_decimal) {
  if (factor < 2 || factor > 6) factor = 3.6;
  // With factor 3.6 and value 100 the level is 3.6 x 200 x 0.2 = 144, which the shared formula
  // turns into about -34.3 dB.
  return RssiValueToText(factor * (value * 2) * 0.2, decimals, one_decimal);
}

std::string RssiCurveToText(double x, bool decimals, bool one_decimal) {
  // At zero the polynomial would yield its constant term, -162.543, so zero is answered first.
  if (x == 0) return "-беск.";
  const double y = 2.521 * x - 162.543 - 0.037 * x * x + 0.0003232 * x * x * x - 0.00000131 * x * x * x * x +
                   0.000000002019 * x * x * x * x * x;
  if (!decimals) return Rounded(y);
  return FixedText(y, one_decimal ? 1 : 2);
}

std::string RssiCurveByteText(uint8_t reading, bool decimals) { return RssiCurveToText(reading, decimals, false); }

uint32_t LevelColor(int level) {
  if (level > 128) return 0x00FF00;
  // Green rises as red falls: level 88 gives 40 x 255 / 80 = 127, so green 127 and red 128. Below
  // 48 the result is pure red; 128 gives 255, which joins the pure green above it.
  const int b = level >= 48 ? ((level - 48) * 255 / 80) & 0xFF : 0;
  return static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>((255 - b) & 0xFF);
}

bool HasSendRoute(const TTDVE& info) { return info.Source == 254 || info.Address != 0; }

namespace {
// The length is bounded by the array size, so a name that fills its field without a terminating
// zero is not read past the end.
std::string Name(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
}  // namespace

bool SameRadioSource(const TTDVE& a, const TTDVE& b) {
  if (a.Source != b.Source || a.Address != b.Address) return false;
  // The names count only for source 254; other sources are already settled by index and address.
  if (a.Source != 254) return true;
  return Name(a.ServerName, sizeof a.ServerName) == Name(b.ServerName, sizeof b.ServerName) &&
         Name(a.TdveName, sizeof a.TdveName) == Name(b.TdveName, sizeof b.TdveName);
}

std::string PacketSourceText(const TTDVE& info, std::span<const std::string> site_names) {
  if (info.Source == 254)
    return Name(info.ServerName, sizeof info.ServerName) + ":" + Name(info.TdveName, sizeof info.TdveName);
  if (info.Source < site_names.size()) return site_names[info.Source] + "$" + std::to_string(info.Address);
  return std::string();
}

const TTDVE* TTDVE_LIST::Get(int index) const {
  return index >= 0 && index < Count() ? &entries_[static_cast<size_t>(index)] : nullptr;
}

void TTDVE_LIST::Delete(int index) {
  if (index >= 0 && index < Count()) entries_.erase(entries_.begin() + index);
}

// Compares the display texts, not the records, so sources that yield the same text share one
// entry. The result therefore depends on the site names given to the constructor.
int TTDVE_LIST::IndexOf(const TTDVE& info) const {
  const std::string text = PacketSourceText(info, site_names_);
  for (int i = 0; i < Count(); ++i)
    if (PacketSourceText(entries_[static_cast<size_t>(i)], site_names_) == text) return i;
  return -1;
}

void TTDVE_LIST::AddUnique(const TTDVE& info) {
  if (IndexOf(info) < 0) entries_.push_back(info);
}

uint32_t BLOCK_RSSI_LIST::Get(int index) const {
  return index >= 0 && index < Count() ? entries_[static_cast<size_t>(index)] : 0xFFFFFFFFu;
}

int BLOCK_RSSI_LIST::IndexOf(uint32_t id24) const {
  for (int i = 0; i < Count(); ++i)
    if ((entries_[static_cast<size_t>(i)] & 0xFFFFFF) == (id24 & 0xFFFFFF)) return i;
  return -1;
}

void BLOCK_RSSI_LIST::Add(uint32_t entry) {
  const int at = IndexOf(entry);
  if (at >= 0) {
    // Only the level byte can differ here, so the sort order still holds and no new sort is
    // needed.
    entries_[static_cast<size_t>(at)] = entry;
    return;
  }
  entries_.push_back(entry);
  std::sort(entries_.begin(), entries_.end(),
            [](uint32_t a, uint32_t b) { return (a & 0xFFFFFF) < (b & 0xFFFFFF); });
}

std::string BLOCK_RSSI_LIST::ToText() const {
  std::string text;
  char id[16];
  for (int i = 0; i < Count(); ++i) {
    const uint32_t e = entries_[static_cast<size_t>(i)];
    // Entry 0x50070123 reads as level 0x50 = 80, year 7 and number 0x0123 = 291, shown as
    // "07-00291".
    std::snprintf(id, sizeof id, "%02u-%05u", (e >> 16) & 0xFF, e & 0xFFFF);
    text += foundation::CFormat("\n%d. %s  Уровень=", i + 1, id);
    text += RssiToText(static_cast<uint8_t>(e >> 24), false);
    text += " дБ";
  }
  return text;
}

// Searches neighbouring pairs of the 100 calibration points, which must be in descending level
// order. An exact level returns its point; one between two points is interpolated; one outside
// them gives an all-zero record.
LevelDistance LevelDistanceAt(const LevelDistanceTable& table, int level) {
  LevelDistance none;
  constexpr size_t kFirst = 128;
  for (size_t i = 0; i + 1 < 100; ++i) {
    const LevelDistance& a = table[kFirst + i];
    const LevelDistance& b = table[kFirst + i + 1];
    if (a.Level == level) return a;
    if (b.Level == level) return b;
    if (a.Level > level && level > b.Level) {
      // The weight of the stronger point: level 85 between 100 and 80 gives 5 / 20 = 0.25, so a
      // quarter of the way from b to a.
      const float f = static_cast<float>(level - b.Level) / static_cast<float>(a.Level - b.Level);
      LevelDistance r;
      r.Distance = b.Distance + (a.Distance - b.Distance) * f;
      r.Near = b.Near + (a.Near - b.Near) * f;
      r.Far = b.Far + (a.Far - b.Far) * f;
      return r;
    }
  }
  return none;
}

void BuildLevelDistanceTable(LevelDistanceTable& table) {
  constexpr size_t kFirst = 128;
  for (size_t i = 0; i + 1 < 100;) {
    if (table[kFirst + i + 1].Level > table[kFirst + i].Level) {
      std::swap(table[kFirst + i], table[kFirst + i + 1]);
      // A swap may break the order of the pair before it, so the scan starts over. Equal levels
      // are not swapped, which lets the loop end.
      i = 0;
    } else {
      ++i;
    }
  }
  // Reads only records from 128 up and writes only 1..127, so no result feeds another. Record 0 is
  // left untouched.
  for (int n = 127; n >= 1; --n) table[static_cast<size_t>(n)] = LevelDistanceAt(table, n);
}

std::optional<NumberListFlags> ReadNumberList(std::string_view text) {
  NumberListFlags flags{};
  constexpr std::string_view kSeparators = ",; ";
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(kSeparators, at);
    // Reached when only separators remain, so trailing or repeated ones are harmless.
    if (start == std::string_view::npos) break;
    size_t end = text.find_first_of(kSeparators, start);
    if (end == std::string_view::npos) end = text.size();
    const std::optional<int64_t> n = foundation::ReadFieldInteger(text.substr(start, end - start), 1, 255);
    // One bad number refuses the whole list, and the flags already set are dropped with it.
    if (!n) return std::nullopt;
    flags[static_cast<size_t>(*n)] = 1;
    at = end;
  }
  return flags;
}

uint8_t NumberFlagAt(const NumberListFlags& flags, int n) {
  // A number out of range is looked up at index 0, which ReadNumberList leaves at 0 because it
  // accepts only 1..255.
  return flags[n >= 0 && n <= 255 ? static_cast<size_t>(n) : 0];
}

}  // namespace radio
