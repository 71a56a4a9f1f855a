// Site-file lines, command-line switches and operator hex text pass through
// these helpers; none may read or write out of bounds on any input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_file_functions.h"
#include "foundation/text_hex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the stop character and the byte count.
  const char stop = static_cast<char>(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string line(text);
  StripBlanksOutsideQuotes(line, stop, ",[]");
  (void)MatchPrefixNoCase(text, "-connect");
  (void)CountLeadingBlanks(text);
  for (int n = 0; n < 4; ++n) (void)ExtractWord(text, n, " ,;");

  std::vector<uint8_t> bytes(static_cast<uint8_t>(stop) % 40 + 1);
  (void)HexToBytes(text, bytes.data(), bytes.size());

  (void)FormatMacAddress(text);
  (void)UpperFirstChar(ToLowerText(text));
  (void)FillPlaceholders('*', text, "0123");
  TStringList list;
  SplitTextToStrings(";", text, list);
  (void)JoinStringList(";", list);
  (void)HexDumpText(data, size);
  return 0;
}
