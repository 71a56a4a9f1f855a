// Answers of the КЗА remote panel arrive from its serial link: the sum
// check and the run-time text of a resource answer must take any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "lines/kza_direct_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> answer(data, size);
  const bool ok = lines::KzaChecksumOk(answer);
  if (ok && size == 0) std::abort();
  if (size >= 2) {
    const uint16_t minutes = static_cast<uint16_t>(data[0] | data[1] << 8);
    if (lines::KzaRunTimeText(minutes).empty()) std::abort();
  }
  return 0;
}
