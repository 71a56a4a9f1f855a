// Fuzzes the checks of the instrument link-test and serial-number answers.

#include <cstddef>
#include <cstdint>
#include <string>

#include "instruments/link_probes.h"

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
  return 0;
}
