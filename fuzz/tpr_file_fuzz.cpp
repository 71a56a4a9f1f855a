// Arbitrary bytes as a temperature test file (".tpr"): the read never
// fails, stops reception, keeps one record per meter id, and what it read
// is written back and read again to the same meters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "gasverify/tpr_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gasverify::TemperatureTest test;
  test.available = {10 * 65536 + 1, 10 * 65536 + 2};
  gasverify::ReadTemperatureFileBytes(test, std::string_view(reinterpret_cast<const char*>(data), size));
  if (test.accept_new_data) std::abort();
  std::set<uint32_t> ids;
  for (const gasverify::RADIOINFO& r : test.tests)
    if (!ids.insert(r.id.Value()).second) std::abort();
  (void)test.Rows();
  (void)test.Summary();
  gasverify::TemperatureTest again;
  gasverify::ReadTemperatureFileBytes(again, gasverify::TemperatureFileBytes(test));
  if (again.tests.size() != test.tests.size()) std::abort();
  for (size_t i = 0; i < test.tests.size(); ++i)
    if (again.tests[i].id.Value() != test.tests[i].id.Value() ||
        again.tests[i].has_value != test.tests[i].has_value || again.tests[i].value != test.tests[i].value)
      std::abort();
  return 0;
}
