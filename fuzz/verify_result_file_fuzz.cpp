// Fuzz target: a verification result file (.klb or .klf) as the test
// export reads it, and as a kept correction table. Whatever the bytes, no
// cell is longer than a .klf cell may be, the export plan is made without
// fault, and only corrections a meter can carry are taken.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gasverify/test_export.h"
#include "gasverify/verify_bench.h"
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto kind = (data[0] & 1) ? gasverify::ResultKind::kKlf : gasverify::ResultKind::kKlb;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const gasverify::TestFile file = gasverify::TestFile::FromBytes(kind, bytes);
  for (int row = 1; row <= 7; ++row)
    for (int column = 0; column <= 17; ++column)
      if (kind == gasverify::ResultKind::kKlf && file.Cell("StringGridAddQmin", column, row).size() > 127)
        std::abort();
  const auto sheets = gasverify::PlanTestExport({{"t", &file}, {"u", &file}}, (size & 1) != 0, true);
  if (sheets.size() != 9) std::abort();
  // The same bytes as a kept correction table: only corrections a meter
  // can carry come in.
  gasverify::VerifyBench bench({});
  bench.LoadCorrectionBytes(bytes);
  for (int row = 1; row <= 7; ++row)
    for (const auto& cell : bench.Row(row).corrections)
      if (!cell.empty() && !gasverify::CorrectionCode(std::stod(cell.find(',') == std::string::npos ? cell : std::string(cell).replace(cell.find(','), 1, ".")), 2))
        std::abort();
  return 0;
}
