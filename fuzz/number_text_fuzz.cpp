// Arbitrary bytes as a number typed into a line-device window: the reader
// takes any text without a fault, looks at its first 31 characters only, and
// calls it hexadecimal exactly when it begins with "0x", "x" or "h". As the
// data of a long command the text gives at most 64 bytes, the rest of the
// buffer zero.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lines/line_test_conventions.h"
#include "lines/raw_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool hex = false;
  const int32_t value = ParseNumberText(text, &hex);
  bool hex_short = false;
  if (ParseNumberText(text.substr(0, 31), &hex_short) != value || hex_short != hex) std::abort();
  const bool hex_prefix = !text.empty() && (text[0] == 'x' || text[0] == 'X' || text[0] == 'h' || text[0] == 'H' ||
                                            (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')));
  if (hex != hex_prefix) std::abort();
  ParseNumberText(text, nullptr);
  lines::LeadingNumber(text);
  uint8_t buffer[lines::kLongDataMax];
  const int count = lines::ParseLongData(text, buffer, nullptr);
  if (count < 0 || count > lines::kLongDataMax) std::abort();
  for (int i = count; i < lines::kLongDataMax; ++i)
    if (buffer[i] != 0) std::abort();
  lines::LongDataOtherBaseText(text);
  lines::OtherBaseText(text);
  return 0;
}
