// Arbitrary bytes collected by the stress test: the first input byte picks
// how many variables (holding registers 0.., grouped) the run asked for; the
// rest is walked as the answers. The walk must stay inside the bytes, take
// no more than it was given, and hand values only for answers that fit
// their request.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "modbus/modbus_session.h"
#include "modbus/stress_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  modbus::VariableTable table;
  const int32_t n = 1 + data[0] % 130;
  for (int32_t a = 0; a < n; ++a) table.Append(a * (data[0] % 3), static_cast<int32_t>(a % 4), "");
  const modbus::StressRun run = modbus::BuildStressRun(&table, true, 1, "err", nullptr);
  if (run.used > modbus::kStressTableSize || run.block.size() > modbus::kStressBlockSize) std::abort();
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  size_t used = 0;
  modbus::WalkStressAnswers(
      bytes, run,
      [&table](const modbus::StressAnswer& a) {
        if (a.fits && a.values.size() != a.count) std::abort();
        if (!a.fits && !a.values.empty()) std::abort();
        for (size_t k = 0; k < a.values.size(); ++k) {
          modbus::StressSetValue(&table, true, a.function, a.start + static_cast<int32_t>(k), a.values[k],
                                 a.request_number, "err");
        }
      },
      &used);
  if (used > bytes.size()) std::abort();
  // The record text of a function 20 answer stays inside the answer.
  if (modbus::FileRecordText(bytes.data(), static_cast<int32_t>(bytes.size()), 120).size() > 256) std::abort();
  return 0;
}
