// Arbitrary bytes as the answers of a controller's memory card and as a
// record slot's header: every answer is refused unless its markers, echo and
// sum agree, and a header gives names of at most 16 bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "intercom/card_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  uint8_t sector[512];
  const uint32_t echo = size >= 6 ? (data[2] | (data[3] << 8) | (data[4] << 16) | (uint32_t(data[5]) << 24)) : 0;
  if (intercom::ParseSectorAnswer(bytes, echo, sector) && size < intercom::kSectorAnswerBytes) std::abort();
  uint32_t value = 0;
  for (const uint8_t marker : {uint8_t{254}, uint8_t{3}})
    if (intercom::ParseCardNumberAnswer(bytes, marker, value) && (size < intercom::kNumberAnswerBytes || data[0] != marker))
      std::abort();
  if (const auto header = intercom::ParseRecordHeader(bytes)) {
    if (header->Subscriber.size() > 16 || header->Panel.size() > 16) std::abort();
    const auto t = intercom::SecondsSince2000ToDateTime(header->StartSeconds);
    if (t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Day > 31 || t.Hour > 23) std::abort();
  }
  return 0;
}
