// Input of a serial line with its error marks: whatever the line and the
// driver hand over, the decoder never writes past what it read, and cutting
// the input into reads anywhere gives the same bytes and errors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/serial_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the parity setting and where the input is cut.
  const bool parity = (data[0] & 0x80) != 0;
  const size_t cut = size > 1 ? data[0] % size : 0;
  const std::vector<uint8_t> raw(data + 1, data + size);

  sys::MarkedInput whole;
  whole.parity_checked = parity;
  std::vector<uint8_t> once = raw;
  uint32_t errors_once = 0;
  const size_t n = whole.Decode(once.data(), once.size(), once.data(), &errors_once);
  if (n > raw.size()) std::abort();
  once.resize(n);

  sys::MarkedInput pieces;
  pieces.parity_checked = parity;
  std::vector<uint8_t> joined;
  uint32_t errors_pieces = 0;
  const size_t split = raw.empty() ? 0 : cut % (raw.size() + 1);
  for (const auto& [begin, end] : {std::pair<size_t, size_t>{0, split}, {split, raw.size()}}) {
    std::vector<uint8_t> chunk(raw.begin() + static_cast<std::ptrdiff_t>(begin),
                               raw.begin() + static_cast<std::ptrdiff_t>(end));
    const size_t m = pieces.Decode(chunk.data(), chunk.size(), chunk.data(), &errors_pieces);
    if (m > chunk.size()) std::abort();
    joined.insert(joined.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(m));
  }
  if (joined != once || errors_pieces != errors_once || pieces.InsideMark() != whole.InsideMark()) std::abort();
  return 0;
}
