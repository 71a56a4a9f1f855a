// Arbitrary bytes as a number typed into a line-device window: the reader
// takes any text without a fault, looks at its first 31 characters only, and
// calls it hexadecimal exactly when it begins with "0x", "x" or "h". As the
// data of a long command the text gives at most 64 bytes, the rest of the
// buffer zero, or is refused when one of its numbers is not a byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/typed_number.h"
#include "lines/line_test_conventions.h"
#include "lines/raw_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool hex = false;
  const int32_t value = foundation::ParseNumberText(text, &hex);
  bool hex_short = false;
  if (foundation::ParseNumberText(text.substr(0, 31), &hex_short) != value || hex_short != hex) std::abort();
  const bool hex_prefix = !text.empty() && (text[0] == 'x' || text[0] == 'X' || text[0] == 'h' || text[0] == 'H' ||
                                            (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')));
  if (hex != hex_prefix) std::abort();
  foundation::ParseNumberText(text, nullptr);
  lines::LeadingNumber(text);
  // Every overflow rule keeps its promise on any text.
  for (const foundation::Overflow overflow : {foundation::Overflow::Wrap, foundation::Overflow::Saturate,
                                              foundation::Overflow::Zero, foundation::Overflow::Fail}) {
    foundation::NumberRules rules;
    rules.overflow = overflow;
    rules.prefixes = true;
    rules.min = -1000;
    rules.max = 1000;
    rules.bits = 16;
    const foundation::TypedNumber n = foundation::ParseTypedNumber(text, rules);
    if (overflow == foundation::Overflow::Wrap ? (n.value < 0 || n.value > 0xFFFF) : (n.value < -1000 || n.value > 1000))
      std::abort();
    if (!n.ok && (overflow != foundation::Overflow::Fail || n.value != 0)) std::abort();
  }
  // A long command's data: the bytes and zeros after them, or -1 when a
  // number is not a byte or there are more than 64 (refused, nothing to
  // send); the request refuses exactly those texts.
  uint8_t buffer[lines::kLongDataMax];
  const int count = lines::ParseLongData(text, buffer, nullptr);
  if (count < -1 || count > lines::kLongDataMax) std::abort();
  for (int i = count < 0 ? lines::kLongDataMax : count; i < lines::kLongDataMax; ++i)
    if (buffer[i] != 0) std::abort();
  if (lines::LongDataRefusal(text).empty() != (count >= 0)) std::abort();
  lines::LongDataOtherBaseText(text);
  lines::OtherBaseText(text);
  return 0;
}
