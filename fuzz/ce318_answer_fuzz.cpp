// Arbitrary bytes as a CE318 answer and as DFF numbers, and as a CE303
// answer's operands: nothing is read or written past the bytes given or
// the work areas; a payload is never longer than the frame can carry; the
// DFF count is at most seven and the values beyond it stay 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "electricity/ce303_session.h"
#include "electricity/ce318.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copies, so that a read past the input is seen.
  const std::vector<uint8_t> bytes(data, data + size);
  CE318 meter(size > 0 ? data[0] : 0, 0);
  std::vector<uint8_t> payload(CE318::kWorkSize);
  const size_t n = meter.ParseAnswer(bytes.data(), bytes.size(), payload.data());
  if (n > CE318::kWorkSize - 9) std::abort();
  double values[8];
  const int count = meter.DecodeDffValues(bytes.data(), bytes.size(), values, 0.01, size % 2 == 1);
  if (count < 0 || count > 7) std::abort();
  for (int i = count; i < 8; ++i)
    if (values[i] != 0) std::abort();
  std::vector<uint8_t> decoded(CE318::kWorkSize);
  if (CE318::DecodeFrame(bytes.data(), bytes.size(), decoded.data(), decoded.size()) > decoded.size()) std::abort();
  for (int k = 0; k < 5; ++k) {
    if (electricity::Ce303Operand(std::span<const uint8_t>(bytes), k).size() > size) std::abort();
  }
  if (size <= CE318::kPayloadMax && meter.BuildRequest(bytes.data(), size) > CE318::kRequestSize) std::abort();
  return 0;
}
