// Arbitrary bytes as a site's "object.leg" and as a controller's legend
// block: the readers must take any input without a fault, and a list read
// from a file must write out and read back as the same legends (but for
// blanks at the end of a text that was cut).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "site/legend_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TLegendList list(300);
  list.LoadFromBytes(bytes);
  if (list.count() > list.capacity()) std::abort();
  std::string file;
  for (int i = 0; i < list.count(); ++i) file += list.at(i).Format() + "\r\n";
  TLegendList again(300);
  again.LoadFromBytes(file);
  if (again.count() != list.count()) std::abort();
  for (int i = 0; i < list.count(); ++i) {
    const SLegend& a = list.at(i);
    const char* text = again.RecordText(a.row, a.channel);
    if (!text) std::abort();
    // A text cut to 149 characters may end in blanks, which the file's
    // reader drops at a line's end.
    std::string expected(a.text), got(text);
    while (!expected.empty() && (expected.back() == ' ' || expected.back() == '\t')) expected.pop_back();
    if (got != expected) std::abort();
  }
  (void)list.Sum();
  (void)list.Crc(true);

  TLegendList block_list(2);
  block_list.LoadFromBlock(data, static_cast<int>(size), true);
  block_list.LoadFromBlock(data, static_cast<int>(size), false);
  std::vector<uint8_t> out(static_cast<size_t>(block_list.PackedSize(true)) + 8);
  const int n = block_list.SaveToBlock(out.data(), static_cast<int>(out.size()), true);
  if (n < 0 || n > static_cast<int>(out.size())) std::abort();
  return 0;
}
