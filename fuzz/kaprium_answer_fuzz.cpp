// Fuzz target: the KAPRIUM stand controller's reply. Any bytes are either
// one reply with a good CRC, whose fields then read back from the bytes, or
// refused; the answer length of any request is 11 or 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "gasstand/kaprium_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::optional<gasstand::KapriumReply> reply = gasstand::ParseKapriumReply(bytes);
  if (reply) {
    if (size != gasstand::kKapriumReplySize || !gasstand::KapriumReplyCrcOk(bytes)) std::abort();
    if (reply->state_word != (data[1] | data[2] << 8) || reply->pressure_code != (data[7] | data[8] << 8)) std::abort();
    if (reply->buttons & 0xF8) std::abort();
  }
  const size_t length = gasstand::KapriumAnswerLength(bytes);
  if (length != 0 && length != gasstand::kKapriumReplySize) std::abort();
  return 0;
}
