// Arbitrary bytes as the answers of the test stands on a controller's line:
// the electrical safety stand's identification, the TURON state block and
// the Filore state block, as their windows read them. Nothing is read past
// the bytes given, a short block is refused, and the texts stay bounded.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gasstand/filore.h"
#include "gasstand/safety_stand.h"
#include "gasstand/turon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const std::span<const uint8_t> answer(bytes);

  const std::string model = gasstand::SafetyStandModelText(answer);
  if (model != "VOrorad 2 " && model != "VOrorad " && model != "VOrorad ? ") std::abort();
  if ((size < 2) != (model == "VOrorad ? ")) std::abort();

  const auto turon = gasstand::ReadTuronState(answer, size % 2 ? ',' : '.');
  if (turon.has_value() != (size >= gasstand::kTuronStateLength)) std::abort();
  if (turon) {
    if (turon->log[0].size() != 6 + 3 * gasstand::kTuronStateLength) std::abort();
    for (const std::string& row : turon->rows)
      if (row.size() > 40) std::abort();
    if (turon->current.size() > 16) std::abort();
  }

  for (uint8_t kind : {uint8_t{0}, gasstand::kFilore2Model})
    if (const auto filore = gasstand::ReadFiloreState(answer, kind, ','))
      for (const auto& reading : filore->readings)
        if (reading.text.size() > 40) std::abort();
  return 0;
}
