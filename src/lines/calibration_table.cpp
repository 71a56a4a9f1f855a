/*
 * Keeps a channel's calibration points ordered by code and turns a converter code into a value
 * along a straight line between neighbours. SetPoint holds the order and the one-point-per-code
 * rule, and FromStrings builds its table through it, so Interpolate can simply walk the pairs. The
 * slot functions convert one point and touch no table.
 */
#include "lines/calibration_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "foundation/byte_reader.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"

void KALIBPARAM::SetPoint(uint16_t code, float value) {
  // Finds the first point whose code is not below `code`: either the point to replace or the place
  // where inserting keeps the order.
  auto it = std::lower_bound(points.begin(), points.end(), code,
                             [](const Point& p, uint16_t c) { return p.code < c; });
  if (it != points.end() && it->code == code) {
    it->value = value;
    return;
  }
  points.insert(it, Point{code, value});
}

double KALIBPARAM::Interpolate(uint16_t code) const {
  if (points.size() < 2) return 0;
  // A code shared by two pairs fits the first one and gives the same value. With 100=1 and 200=3,
  // code 150 gives 1 + 2 * 50 / 100 = 2.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Point& lo = points[i];
    const Point& hi = points[i + 1];
    if (lo.code <= code && code <= hi.code) {
      if (hi.code == lo.code) return lo.value;
      return lo.value + (static_cast<double>(hi.value) - lo.value) * (code - lo.code) / (hi.code - lo.code);
    }
  }
  return 0;
}

std::vector<std::string> KALIBPARAM::ToStrings() const {
  std::vector<std::string> lines;
  for (const Point& p : points) lines.push_back(std::to_string(p.code) + "=" + foundation::CFormat("%.3f", p.value));
  return lines;
}

// Builds a separate table and moves it in after the last line, so a refusal leaves `points`
// untouched. Of two lines with the same code the later wins; text without any "=" empties the
// table.
bool KALIBPARAM::FromStrings(const std::vector<std::string>& lines, std::string* refusal) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  KALIBPARAM read;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // "7x" is no code 7, "70000" no code 4464, "abc" no value 0.
    const std::string code_text = line.substr(0, eq);
    const std::string value_text = line.substr(eq + 1);
    const std::optional<int64_t> code = foundation::ReadFieldInteger(code_text, 0, 0xFFFF);
    const std::optional<double> value = foundation::ReadFieldDecimal(value_text, -kLargest, kLargest);
    if (!code || !value) {
      if (refusal)
        *refusal = "Строка " + std::to_string(n + 1) + ": " +
                   (!code ? foundation::FieldRangeMessage(code_text, 0, 0xFFFF)
                          : "значение «" + value_text + "» не принято: введите число");
      return false;
    }
    read.SetPoint(static_cast<uint16_t>(*code), static_cast<float>(*value));
  }
  points = std::move(read.points);
  return true;
}

std::optional<KALIBPARAM::Point> KALIBPARAM::ReadSlot(std::span<const uint8_t> slot) {
  if (slot.size() < kSlotSize) return std::nullopt;
  if (std::all_of(slot.begin(), slot.begin() + kSlotSize, [](uint8_t b) { return b == 0xFF; })) return std::nullopt;
  wire::ByteReader reader(slot.first(kSlotSize));
  Point point;
  point.code = reader.U16Le();
  const uint32_t bits = reader.U32Le();
  std::memcpy(&point.value, &bits, sizeof point.value);
  if (!reader.ok()) return std::nullopt;
  return point;
}

// Needs room for kSlotSize bytes at `slot`. Code 258 with value 1.0 becomes 02 01 00 00 80 3F.
void KALIBPARAM::WriteSlot(const Point& point, uint8_t* slot) {
  uint32_t bits = 0;
  std::memcpy(&bits, &point.value, sizeof bits);
  slot[0] = static_cast<uint8_t>(point.code);
  slot[1] = static_cast<uint8_t>(point.code >> 8);
  for (int i = 0; i < 4; ++i) slot[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}
