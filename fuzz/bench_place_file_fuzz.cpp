// Fuzz target: a place file of the verification bench. Whatever the bytes,
// every place error stays within its range, every duration is positive and
// within a day, and what is written reads back the same.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/fast_ini_file.h"
#include "gasverify/place_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  gasverify::PlaceSetup setup;
  if (!gasverify::LoadPlaceFileBytes(bytes, setup)) return 0;
  for (const auto& flow : setup.errors.values)
    for (float v : flow)
      if (!std::isfinite(v) || std::fabs(v) > gasverify::kPlaceErrorLimit) std::abort();
  for (int d : setup.durations)
    if (d < 1 || d > gasverify::kMaxRunSeconds) std::abort();
  TFastIniFile written("", true);
  gasverify::WritePlaceFile(written, setup);
  gasverify::PlaceSetup back;
  if (!gasverify::LoadPlaceFileBytes(written.ToFileBytes(), back)) std::abort();
  if (back.durations != setup.durations) std::abort();
  for (int f = 0; f < 3; ++f)
    for (int p = 1; p <= gasverify::kBenchPlaces; ++p)
      if (std::fabs(back.errors.values[f][p] - setup.errors.values[f][p]) > 0.0051f) std::abort();
  return 0;
}
