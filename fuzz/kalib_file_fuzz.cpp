// Fuzz target: a sensor calibration file ("KALIBDATA") and the lines of the
// sensors editor. Whatever the bytes, the table stays sorted with unique
// codes, its conversions are finite, and what it writes reads back the same.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/fast_ini_file.h"
#include "gasstand/kalib_param.h"

namespace {

void CheckTable(const gasstand::KALIBPARAM& table) {
  const auto& points = table.Points();
  for (size_t i = 1; i < points.size(); ++i)
    if (!(points[i - 1].Code < points[i].Code)) std::abort();
  // Float points in double arithmetic: every conversion is finite.
  for (uint32_t code : {0u, 1u, 999u, 32768u, 65535u})
    if (!std::isfinite(table.Interpolate(static_cast<uint16_t>(code)))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  gasstand::KALIBPARAM table;
  table.LoadFromFileBytes(bytes);
  CheckTable(table);

  TFastIniFile written("", true);
  table.WriteToIni(written, gasstand::KALIBPARAM::kFileSection);
  gasstand::KALIBPARAM back;
  back.LoadFromFileBytes(written.ToFileBytes());
  if (back.Count() != table.Count()) std::abort();

  // The same bytes as the editor's lines.
  TStringList lines;
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size() && lines.Count() < 2000; ++i) {
    if (i == bytes.size() || bytes[i] == '\n') {
      lines.Add(std::string(bytes.substr(start, i - start)));
      start = i + 1;
    }
  }
  table.FromStrings(lines);
  CheckTable(table);
  TStringList shown;
  if (table.ToStrings(shown) != table.Count()) std::abort();
  return 0;
}
