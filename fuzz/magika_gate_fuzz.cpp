// Arbitrary bytes as a MAGIKA gateway archive transfer: the first bytes a
// template text, the rest a record decoded by it, read only within the
// record; and the cell values of a read block.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "heat/magika_gate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t split = size > 0 ? std::min<size_t>(data[0], size - 1) : 0;
  const std::string text(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), split);
  const std::span<const uint8_t> record(data + (size > 0 ? 1 + split : 0), size > 0 ? size - 1 - split : 0);
  const heat::GateArcRow row = heat::DecodeArcRec(text, 1, record);
  if (row.cells.size() > heat::GateTemplateNames(text).size() + 1) std::abort();
  if (row.unknown_name.empty() && row.cells.front() != "1") std::abort();
  (void)heat::GateFloat(record, 0);
  (void)heat::GateInt32(record, 1);
  (void)heat::GateSeriesOf(heat::GateUInt16(record, 0), heat::GateInt32(record, 2));
  return 0;
}
