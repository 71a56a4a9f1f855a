// Fuzzes the checks of the instrument link-test and serial-number answers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "instruments/heat_meter_frames.h"
#include "instruments/link_probes.h"
#include "instruments/mercury_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace link_probes;
  const std::span<const uint8_t> answer(data, size);
  (void)Tem106IdentAnswerOk(answer);
  (void)Tem106Serial(answer);
  (void)SptStartAnswerError(answer);
  std::string serial;
  if (Spt943Serial(answer, serial) && serial.size() != 8) std::abort();
  (void)Vkt7AnswerCrcOk(answer);
  (void)Vkt7AnswerLength(answer);
  (void)IsValidLbneStateRecord(answer);
  (void)EndsWithPrompt(answer);
  (void)EndsWithCrLf(answer);
  // The protocol records' lengths and checks read only the bytes given.
  (void)Merc230AnswerLength(answer);
  (void)MercAnswerCrcOk(answer);
  for (const devkit::ProtocolRecord* record : {&kMerc230Protocol, &kVkt7Protocol}) {
    (void)devkit::IntegrityOk(*record, answer);
    (void)devkit::ExpectedLength(record, answer, 0);
  }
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
