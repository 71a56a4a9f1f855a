// Arbitrary bytes as a Mercury 225.11 answer: the header and data-sum
// checks, the clock text and the meter-table text read within the bytes
// given (the frame buffer beyond them is zero), every 11-byte run as a
// record, and the address text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "electricity/merc225_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Merc225Frame frame{};
  const size_t n = std::min(size, Merc225Frame::kSize);
  if (n > 0) std::memcpy(frame.bytes, data, n);
  (void)Merc225CheckHeaderCrc(frame);
  (void)Merc225CheckDataSum(frame);
  (void)Merc225TimeText(frame);
  int three_phase = 0;
  const std::string text = electricity::Merc225MeterText(std::span<const uint8_t>(data, size), &three_phase);
  if (three_phase < 0 || three_phase > 24) std::abort();
  for (size_t at = 0; at + 11 <= size; at += 11) {
    const std::span<const uint8_t, 11> record(data + at, 11);
    (void)Merc225RecordText(record);
  }
  // A typed address is taken whole or refused: one taken reads back from
  // its own four digits; a refused one leaves the address as it was.
  uint16_t address = 0x1234;
  if (electricity::Merc225AddressFromText(std::string(reinterpret_cast<const char*>(data), size), &address)) {
    uint16_t again = 0;
    if (!electricity::Merc225AddressFromText(electricity::Merc225AddressText(address), &again) || again != address)
      std::abort();
  } else if (address != 0x1234) {
    std::abort();
  }
  return 0;
}
