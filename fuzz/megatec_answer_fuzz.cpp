// Arbitrary bytes as a Megatec UPS answer and as the test and shutdown
// times an operator types: the status answer is read within its text, a
// read one always gives a memo, and the commands stay within their ranges.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engineering/megatec_ups.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto status = engineering::ParseMegatecQ1(text)) {
    if (status->flags.empty() || engineering::MegatecMemoText(*status).empty()) std::abort();
  }
  if (const auto test = engineering::MegatecTestCommand(text)) {
    if (test->size() != 3 || (*test)[0] != 'T' || *test == "T00") std::abort();
  }
  if (const auto shutdown = engineering::MegatecShutdownCommand(text)) {
    if (shutdown->size() < 4 || shutdown->size() > 5 || (*shutdown)[0] != 'S') std::abort();
  }
  return 0;
}
