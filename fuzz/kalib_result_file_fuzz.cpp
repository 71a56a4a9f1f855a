// Fuzz target: a verification result file (.klb and .klf) as the
// verification window reads it. Whatever the bytes: no grid grows past what
// a verification keeps, the grids keep their columns, the numbers read are
// finite, the poles stay 1..255, and the rows then go into a bench without
// harm.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gasverify/verify_bench.h"
#include "gasverify/verify_result_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the variant and the window.
  const gasverify::ResultKind kind = (data[0] & 1) ? gasverify::ResultKind::kKlb : gasverify::ResultKind::kKlf;
  const bool individual = (data[0] & 2) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  gasverify::ResultState state;
  if (gasverify::LoadResultBytes(kind, bytes, individual, state) != gasverify::LoadOutcome::kLoaded) return 0;
  for (int g = 0; g < gasverify::kResultGrids; ++g) {
    const auto& t = state.grids[g];
    if (t.ColCount() != gasverify::ResultGridColumns(g)) std::abort();
    if (t.RowCount() > static_cast<int>(gasverify::kMaxPacketRows) + 2) std::abort();
  }
  const auto& s = state.settings;
  if (!std::isfinite(s.qmax_value) || s.qmax_value <= 0) std::abort();
  for (int f = 0; f < 3; ++f) {
    if (!std::isfinite(s.test_len[f]) || !std::isfinite(s.rashod[f])) std::abort();
    for (double v : s.etalon[f])
      if (!std::isfinite(v)) std::abort();
  }
  for (int p = 1; p <= gasverify::kBenchPlaces; ++p)
    if (s.poles[p] < 1 || s.poles[p] > 255) std::abort();
  gasverify::VerifyBench::Hooks hooks;
  hooks.now = [] { return 0.0; };
  hooks.play = [](const std::string&) {};
  hooks.time_text = [](double) { return std::string(); };
  gasverify::VerifyBench bench(hooks);
  gasverify::TablesToBench(state, bench);
  for (int p = 1; p <= gasverify::kBenchPlaces; ++p) {
    if (bench.Row(p).packet_rows.size() > gasverify::kMaxPacketRows) std::abort();
    (void)bench.IsMeterPassed(p, gasverify::ToleranceSet{});
  }
  bench.RecomputeQminErrors();
  return 0;
}
