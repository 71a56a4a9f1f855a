// Arbitrary bytes as the Filore installation's state block, for either
// model: nothing is read past the bytes given, and a block that reads has
// nine readings with bounded texts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "gasstand/filore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  for (uint8_t model : {uint8_t{0}, gasstand::kFilore2Model}) {
    const auto view = gasstand::ReadFiloreState(bytes, model, ',');
    if (!view) continue;
    if (size < 16) std::abort();
    for (const auto& r : view->readings)
      if (r.text.empty() || r.text.size() > 64) std::abort();
  }
  return 0;
}
