/*
 * Builds the numbered echo request, checks an answer against it and turns the counters into a
 * success percentage. The caller has to keep the request until its answer arrives, because the
 * check compares the data bytes that were sent.
 */
#include "engineering/zib_eth_test.h"

#include <algorithm>

#include "foundation/byte_reader.h"
#include "foundation/number_text.h"

namespace engineering {

ZibEchoRequest BuildZibEchoRequest(std::span<const uint8_t, 6> mac, uint32_t n) {
  ZibEchoRequest r{};
  r[0] = 'L';
  std::copy(mac.begin(), mac.end(), r.begin() + 1);
  r[7] = '@';
  for (size_t i = 0; i < kZibEchoDataSize; ++i) r[8 + i] = static_cast<uint8_t>(i + n);
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < r.size(); ++i) sum = static_cast<uint8_t>(sum + r[i]);
  // The sum of the first 72 bytes negated modulo 256: a sum of 0x30 gives 0xD0, together 0x100.
  r.back() = static_cast<uint8_t>(-sum);
  return r;
}

bool IsZibEchoAnswer(std::span<const uint8_t> answer, const ZibEchoRequest& request) {
  if (answer.size() != kZibEchoAnswerSize) return false;
  wire::ByteReader reader(answer);
  const uint8_t command = reader.U8(), zero = reader.U8(), at = reader.U8();
  const std::span<const uint8_t> data = reader.Take(kZibEchoDataSize);
  return reader.ok() && command == 'L' && zero == 0 && at == '@' &&
         std::equal(data.begin(), data.end(), request.begin() + 8);
}

std::string ZibEchoQualityText(const ZibEchoCounters& counters) {
  if (counters.sent == 0) return "---";
  // The double 100.0 keeps large counters from overflowing 32 bits.
  return FormatFloat1(static_cast<float>(counters.answers * 100.0 / counters.sent)) + " %";
}

}  // namespace engineering
