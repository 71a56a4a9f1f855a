// Fuzzes the checks of the instrument link-test and serial-number answers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "instruments/heat_meter_frames.h"
#include "instruments/link_probes.h"
#include "instruments/mercury_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace link_probes;
  (void)Tem106IdentAnswerOk(data, size);
  (void)Tem106Serial(data, size);
  (void)SptStartAnswerError(data, size);
  std::string serial;
  (void)Spt943Serial(data, size, serial);
  (void)Vkt7AnswerCrcOk(data, size);
  (void)IsValidLbneStateRecord(data, size);
  const int32_t count = static_cast<int32_t>(size > 1000 ? 1000 : size);
  (void)EndsWithPrompt(data, count);
  (void)EndsWithCrLf(data, count);
  // The meters' answers go into their fixed buffers, with any length byte.
  MERC200_REQUEST merc;
  std::memcpy(merc.Answer, data, std::min(size, sizeof merc.Answer));
  merc.AnswerLength = size > 0 ? data[0] : 0;
  (void)Merc200CheckReply(merc);
  (void)Merc200ReplyCrc(merc);
  // The answer check reads only the bytes it is given.
  (void)TbnCheckAnswer(std::span<const uint8_t>(data, size), size > 1 ? data[1] : 0, size > 4 ? data[4] : 0);
  return 0;
}
