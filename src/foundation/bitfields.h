#pragma once
// The arithmetic of the bit-field editor: the value masked to its width, its
// row of bit digits (most significant first, a blank after every 8 digits),
// which bit each digit shows, and the groups of adjacent bits whose names
// agree up to "[" (the fields of a register).

#include <cstdint>
#include <string>
#include <vector>

namespace bitfields {

inline constexpr uint8_t kNoBit = 255;
inline constexpr int kMaxWidth = 64;

// Width cut to 0..64.
int ClampWidth(int width);
// The value masked to the width's low bits (the value holds 32 bits, so
// widths of 32 and more keep it whole).
uint32_t MaskValue(uint32_t value, int width);
// "1"/"0" from the most significant bit down, a blank after every 8 digits
// counted from the most significant one (none at the end).
std::string BitText(uint32_t value, int width);
// For every character of BitText: the bit it shows, kNoBit for a blank.
std::vector<uint8_t> BitTable(int width);
// The field name of a bit: its name up to "[", at most 127 characters.
std::string FieldName(const std::string& bit_name);

struct Group {
  int first;  // lowest bit
  int end;    // highest bit
};
// Groups of adjacent bits whose field names agree, from bit 0 up; `group_of`
// receives each bit's group number (kNoBit for every bit without names).
std::vector<Group> BuildGroups(const std::vector<std::string>* names, int width, std::vector<uint8_t>& group_of);

// The character under column x of a right-aligned label `label_width` wide
// showing `length` characters, counted from the left; -1 outside the text.
int CharAtColumn(int x, int label_width, int length);

}  // namespace bitfields
