/*
 * Turns a value of up to 64 bits of width into digit text and maps digits, columns and names back
 * to bits. BitText and BitTable must insert their blanks by the same rule, or positions stop
 * matching.
 */
#include "foundation/bitfields.h"

#include <algorithm>

namespace bitfields {

int ClampWidth(int width) { return std::clamp(width, 0, kMaxWidth); }

uint32_t MaskValue(uint32_t value, int width) {
  width = ClampWidth(width);
  // Shifting a 32-bit value by 32 or more is undefined, so full widths return early.
  if (width >= 32) return value;
  return value & ((1u << width) - 1u);
}

std::string BitText(uint32_t value, int width) {
  width = ClampWidth(width);
  std::string text;
  for (int i = 0; i < width; ++i) {
    const int bit = width - 1 - i;
    if (i > 0 && i % 8 == 0) text += ' ';
    // Bits from 32 up show as 0 without a shift.
    text += bit < 32 && ((value >> bit) & 1u) ? '1' : '0';
  }
  return text;
}

std::vector<uint8_t> BitTable(int width) {
  width = ClampWidth(width);
  std::vector<uint8_t> table;
  for (int i = 0; i < width; ++i) {
    if (i > 0 && i % 8 == 0) table.push_back(kNoBit);
    table.push_back(static_cast<uint8_t>(width - 1 - i));
  }
  return table;
}

std::string FieldName(const std::string& bit_name) {
  return bit_name.substr(0, std::min<size_t>(bit_name.find('['), 127));
}

// Bits past the end of names count as unnamed and group together. "MODE[0]", "MODE[1]", "EN" give
// groups 0-1 and 2-2.
std::vector<Group> BuildGroups(const std::vector<std::string>* names, int width, std::vector<uint8_t>& group_of) {
  width = ClampWidth(width);
  group_of.assign(width, kNoBit);
  std::vector<Group> groups;
  if (!names) return groups;
  std::string previous;
  for (int bit = 0; bit < width; ++bit) {
    const std::string name = bit < static_cast<int>(names->size()) ? FieldName((*names)[bit]) : std::string();
    if (bit == 0 || name != previous) groups.push_back({bit, bit});
    groups.back().end = bit;
    group_of[bit] = static_cast<uint8_t>(groups.size() - 1);
    previous = name;
  }
  return groups;
}

int CharAtColumn(int x, int label_width, int length) {
  if (label_width <= 0 || length <= 0 || x < 0 || x >= label_width) return -1;
  // For width 80, 8 characters and x 45: 35 * 8 / 80 = 3 from the right, so index 4.
  const long from_right = static_cast<long>(label_width - x) * length / label_width;
  const long index = length - 1 - from_right;
  if (from_right >= length || index < 0) return -1;
  return static_cast<int>(index);
}

}  // namespace bitfields
