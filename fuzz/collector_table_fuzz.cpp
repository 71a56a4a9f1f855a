// The collector source table ("object.txt") and the poller file come from
// the site's engineers: any bytes, in either code page, must load or be
// refused with a reason, every row's readers must stay within its columns,
// and poller records must be read whole or not at all.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "channels/poller_map_records.h"
#include "channels/source_table_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool oem = data[0] & 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  TVirovList list(4);
  list.LoadFromBytes(bytes, oem);
  for (int i = 0; i < list.count; ++i) {
    const TVirovRow& row = list.rows[i];
    uint16_t a[4];
    RowAddress(row, &a[0], &a[1], &a[2], &a[3]);
    (void)RowColour(row);
    (void)RowColumn7SecondNumber(row);
    (void)RowEgz4Mode(row);
    (void)RowChannelCode(row);
    (void)RowName(row);
  }
  std::span<const uint8_t> records(data, size);
  STrRecord record;
  while (ReadTrRecord(record, records)) (void)TrRecordName(record);
  return 0;
}
