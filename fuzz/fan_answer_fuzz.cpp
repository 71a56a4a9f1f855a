// Arbitrary bytes as the flow bench fan's answers and as meter archive
// records: a fan answer is read only when it is 3 bytes, its speed text and
// bar stay within their ranges; an archive record is decoded only when the
// buffer holds it whole, and the hourly rows always name records 0..23.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "gasverify/archive_view.h"
#include "gasverify/fan_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::optional<uint16_t> period = gasverify::ParseFanAnswer(bytes);
  if (period.has_value() != (size == 3)) std::abort();
  if (period) {
    const int bar = gasverify::FanSpeedBar(*period);
    if (bar < 0 || bar > 100) std::abort();
    if (gasverify::FanSpeedText(*period).empty() != (*period == 0)) std::abort();
  }
  for (size_t record = 0; record < 26; ++record) {
    for (const bool gas : {true, false}) {
      const auto cells = gasverify::ArchiveRecordCells(bytes, record, gas);
      if (cells && (record + 1) * 8 > size) std::abort();
    }
  }
  const int index = size > 0 ? data[0] : 0;
  const int hour = size > 1 ? data[1] : 0;
  const std::vector<gasverify::ArchiveRow> rows = gasverify::HourlyArchiveRows(index, hour);
  if (rows.size() != 24) std::abort();
  for (const gasverify::ArchiveRow& row : rows)
    if (row.record >= 24) std::abort();
  return 0;
}
