#pragma once
// The meter serials an operator types into a window as block names
// ("10-01": the year, '-' and the number, each a whole number of its
// field): one serial, or the range "от".."до" that a window's list of
// heard meters shows. A text that is no whole block name is refused with
// a message naming the field and the text; it is never read as its
// leading digits.

#include <cstdint>
#include <optional>
#include <string>

namespace gasstand {

// The names of the range fields in the refusal ("Показать" от .. до).
inline constexpr const char* kShownFromField = "Показать от";
inline constexpr const char* kShownToField = "Показать до";

// The serial (year in bits 16..23, number in bits 0..15) of the text typed
// into the field `field`; empty, with the operator's message in `refusal`,
// when the text is no whole block name (an empty text included).
std::optional<uint32_t> ReadSerialField(const std::string& field, const std::string& text, std::string* refusal);

// A range of serials, both ends included; from above to (as a range never
// typed whole) holds nothing.
struct SerialRange {
  uint32_t from = 1;
  uint32_t to = 0;
  bool Empty() const { return from > to; }
  bool Holds(uint32_t serial) const { return serial >= from && serial <= to; }
  bool operator==(const SerialRange&) const = default;
};

// The range typed into "от" and "до" becomes the range in force; when one
// of the texts is no whole block name, the range in force stays as it was
// and the refusal (of the first such field) is returned.
std::optional<std::string> TakeSerialRange(SerialRange& in_force, const std::string& from_text,
                                           const std::string& to_text);

}  // namespace gasstand
