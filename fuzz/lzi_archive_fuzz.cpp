// Arbitrary bytes as a talk unit's archive file: a file that reads gives a
// record whose archive text reads back to the same adjuster and steps; the
// report text of any record is built without fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lines/lzi_guided_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  lines::LziResults results;
  if (!lines::LziParseArchive(text, &results)) return 0;
  lines::LziResults again;
  if (!lines::LziParseArchive(lines::LziArchiveText(results), &again)) std::abort();
  if (again.adjuster != results.adjuster) std::abort();
  for (int n = 1; n <= lines::kLziSteps; ++n) {
    const auto& a = results.steps[static_cast<size_t>(n)];
    const auto& b = again.steps[static_cast<size_t>(n)];
    if (a.passed != b.passed || a.text != b.text) std::abort();
  }
  (void)lines::LziReportText(results, results.tested, results.adjuster);
  (void)lines::LziArchivePath("/archive", results);
  return 0;
}
