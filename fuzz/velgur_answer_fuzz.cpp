// Arbitrary bytes as a VELGUR-020 answer: the checks read only the bytes
// given, an accepted answer's checksums hold over its length byte's span,
// and the status bits and parameter value never read past it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engineering/velgur_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> answer(data, size);
  for (uint8_t command : {uint8_t{0x00}, uint8_t{0x22}, uint8_t{0x24}}) {
    if (engineering::CheckVelgurAnswer(answer, command) == engineering::VelgurAnswer::kOk) {
      if (size != static_cast<size_t>(data[1]) + 4) std::abort();
      const auto body = answer.subspan(2, data[1]);
      if (engineering::VelgurChecksum1(body) != data[size - 2] || engineering::VelgurChecksum2(body) != data[size - 1])
        std::abort();
    }
  }
  for (int bit = 0; bit < 80; ++bit) (void)engineering::VelgurStatusBit(answer, bit);
  (void)engineering::VelgurParameterValue(answer);
  if (size > 0) (void)engineering::FormatByteBits(data[0]);
  return 0;
}
