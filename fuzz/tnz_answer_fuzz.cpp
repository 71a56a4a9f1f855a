// Arbitrary bytes as TNZ controller data: register words of a sensor table
// or a search result (codes up to the first invalid one, never more than
// 128, each one valid), the layout packed back into a table (512 words, the
// codes at positions 0, 1, 2 ...), temperature texts and colours, and the
// text of a serial-number entry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engineering/tnz_model.h"
#include "engineering/tnz_worker.h"
#include "foundation/touch_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint16_t> words;
  for (size_t i = 0; i + 1 < size; i += 2) words.push_back(static_cast<uint16_t>(data[i] | data[i + 1] << 8));
  const std::vector<engineering::TnzCode> codes = engineering::TnzCodesOf(words);
  if (codes.size() > 128 || codes.size() * 4 > words.size()) std::abort();
  std::map<int, engineering::TnzCode> by_slot;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (!IsValidKeyCode(codes[i].data())) std::abort();
    by_slot[static_cast<int>((i * 37) % 128)] = codes[i];
  }
  std::map<int, int> positions;
  const std::vector<uint16_t> table = engineering::TnzPackTable(by_slot, &positions);
  if (table.size() != 512 || engineering::TnzCodesOf(table).size() != by_slot.size()) std::abort();
  for (const uint16_t w : words) {
    const int16_t raw = static_cast<int16_t>(w);
    if (engineering::TnzTemperatureText(raw, true).size() > 8) std::abort();
    if (engineering::TemperatureColor(raw / 16) > 0xFFFFFF) std::abort();
  }
  uint16_t high = 0, low = 0;
  (void)engineering::TnzParseSerial(std::string(reinterpret_cast<const char*>(data), size), &high, &low);
  return 0;
}
