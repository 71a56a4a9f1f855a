#pragma once
// SData: the four-level address of a channel of the monitoring server,
// A1.A2.A3.A4. Each level is an unsigned 16-bit number; 0 means the level is
// not set (real numbers are 1..65535). Only A1 set names a level-1 group,
// A1..A2 a level-2 group, A1..A3 a level-3 group, all four a channel. The
// same eight bytes serve as a mask, where a 0 part matches any value.
//
// The record is stored and sent as it is (8 bytes, A1 first, little-endian).
//
// It lives in foundation because the site list (the link-quality channels of
// a site) and the monitoring server's channel tree, which do not reach each
// other, both keep it.

#include <cstdint>
#include <string>
#include <string_view>

#pragma pack(push, 1)
struct SData {
  uint16_t A1 = 0;
  uint16_t A2 = 0;
  uint16_t A3 = 0;
  uint16_t A4 = 0;

  SData() = default;
  SData(uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4) : A1(a1), A2(a2), A3(a3), A4(a4) {}

  // Copies all four numbers; returns this address.
  SData& Assign(const SData& other);

  // "%u.%u.%u.%u" of the whole address.
  std::string ToText() const;
  // The first n levels ("%u", "%u.%u", ...); empty for n outside 1..4.
  std::string ToString(int levels) const;

  // Reads up to four numbers separated by ".": A1 is the number at the start
  // of the text and each further part begins after the next "."; a part
  // that is missing becomes 0. A number is read like atol (leading blanks,
  // an optional sign, decimal digits; no digits give 0) and kept modulo
  // 65536. A null text changes nothing.
  void Parse(const char* text);
  void Parse(std::string_view text);

  // True when every non-zero part of the mask equals the same part here.
  bool Matches(const SData& mask) const;

  bool operator==(const SData& other) const {
    return A1 == other.A1 && A2 == other.A2 && A3 == other.A3 && A4 == other.A4;
  }
};
#pragma pack(pop)

static_assert(sizeof(SData) == 8);
