#pragma once
// The calibration table of one measuring channel: points of a 16-bit
// converter code and a single-precision value, kept sorted by code with at
// most one point per code, and the linear interpolation between them. In a
// block's memory a point is a slot of 6 bytes (code and value,
// little-endian); a slot of six 0xFF bytes is empty.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct KALIBPARAM {
  struct Point {
    uint16_t code = 0;
    float value = 0;
  };
  static constexpr size_t kSlotSize = 6;

  std::vector<Point> points;

  // Replaces the value of the point of `code`, else adds a point in code
  // order.
  void SetPoint(uint16_t code, float value);
  void Clear() { points.clear(); }
  size_t Count() const { return points.size(); }
  // The value between the first pair of neighbouring points that encloses
  // `code`; 0 with fewer than two points or outside every pair.
  double Interpolate(uint16_t code) const;
  // One line per point: the code, "=", the value as "0.000".
  std::vector<std::string> ToStrings() const;
  // The points of every line holding "=": the code before the first "="
  // (a whole number 0..65535) and the value after it (a decimal number with
  // '.' or ','). A line whose code or value is not such a number refuses
  // them all: false, the table kept as it was and `refusal` (when given)
  // naming the line (from 1) and the range. Lines without "=" hold no point.
  bool FromStrings(const std::vector<std::string>& lines, std::string* refusal = nullptr);

  // The point a memory slot holds; none for an empty slot (or fewer than 6
  // bytes).
  static std::optional<Point> ReadSlot(std::span<const uint8_t> slot);
  // The six bytes of a point.
  static void WriteSlot(const Point& point, uint8_t* slot);
};
