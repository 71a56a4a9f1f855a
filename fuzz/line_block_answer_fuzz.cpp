// The FNV-M line-block answer parser on arbitrary bytes: the first three
// bytes choose the expected sequence, address and command. The parser must
// never read outside the input or write more than 64 answer bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "controllers/fnv_m_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  uint8_t answer[64];
  int32_t length = -1;
  const fnvm::AnswerStatus status =
      fnvm::ParseLineBlockAnswer(data + 3, size - 3, data[0], data[1], data[2], answer, &length);
  if (status == fnvm::AnswerStatus::kComplete && (length < 0 || length > 64)) std::abort();
  return 0;
}
