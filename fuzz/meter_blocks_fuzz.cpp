// Arbitrary bytes as the blocks and answers of the listening and pulse
// meters: the SKU-02 frame check, rows, clock and check table, the ELSI-T-2000 block search (a block found lies within the
// bytes, starts with 'Y' and its rows have texts), the Wehrle counter and
// scan answers read only within the bytes given.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "heat/elsi_block.h"
#include "heat/sku02_meter.h"
#include "heat/wehrle_meter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const std::optional<heat::ElsiBlock> block = heat::ElsiDecodeBlock(bytes)) {
    if (block->position + heat::kElsiBlockSize > size || data[block->position] != 'Y') std::abort();
    for (const heat::ElsiRow& row : heat::ElsiRows(*block))
      if (row.name.empty() || row.value.empty()) std::abort();
  }
  uint8_t type = 0xEE;
  std::array<heat::WehrleInput, 8> inputs{};
  heat::WehrleReadCounters(bytes, &type, inputs);
  if (size < 79 && type != 0xEE) std::abort();
  if (heat::WehrleScanList(bytes).size() > 18) std::abort();
  (void)heat::WehrleCounterText(inputs[0].counter, heat::WehrlePulseFactor(type));
  for (const size_t length : {heat::kSku02ParamAnswer, heat::kSku02ClockAnswer})
    if (heat::Sku02FrameValid(bytes, length, length == heat::kSku02ClockAnswer ? 8 : 80) && size < length) std::abort();
  if (heat::Sku02ParamTexts(bytes).size() != heat::kSku02Rows) std::abort();
  (void)heat::Sku02ClockText(bytes);
  if (heat::Sku02CheckTable(bytes).empty()) std::abort();
  return 0;
}
