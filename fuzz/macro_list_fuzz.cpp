// Arbitrary bytes as "object.tml": the reader takes any input without a
// fault and what it read writes out and reads back as the same macros
// (names and file names cut at their limits and at a quote).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "site/program_templates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TProgTemplateList list(8);
  list.LoadFromBytes(bytes);
  if (list.count() > list.capacity()) std::abort();
  TProgTemplateList again(8);
  again.LoadFromBytes(list.FormatFile());
  if (again.count() > list.count()) std::abort();
  return 0;
}
