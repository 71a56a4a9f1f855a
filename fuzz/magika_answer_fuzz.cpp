// Arbitrary bytes as MAGIKA D2 answers and archive records: the rows of the
// current values and integrators of every series, and both record classes
// decoded from a record buffer holding the bytes, read only within them.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "heat/magika_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  for (const heat::MagikaSeries series : {heat::MagikaSeries::kUnknown, heat::MagikaSeries::kA, heat::MagikaSeries::kE}) {
    if (heat::MagikaCurrentRows(bytes, series).size() > 16) std::abort();
    if (heat::MagikaIntegratorRows(bytes, series).size() > 11) std::abort();
  }
  std::array<uint8_t, heat::kMagikaRecordBuffer> buffer{};
  std::copy_n(data, std::min(size, buffer.size()), buffer.begin());
  heat::TMagikaArchiveRecord base;
  base.Decode(buffer);
  if (base.Cells().size() != 31) std::abort();
  heat::TMagikaArchiveRecordSeriaE seria_e;
  seria_e.Decode(bytes);
  if (seria_e.Cells().size() != 42) std::abort();
  (void)heat::MagikaSeriesText(heat::MagikaSeriesOf(heat::MagikaUInt32(bytes, 0)));
  return 0;
}
