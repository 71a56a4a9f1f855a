// The Mercury 200 and Mercury 203 windows' answer texts on any data bytes:
// every read of both windows, the month energy and tariff-zone cells and
// the holiday tables.

#include <cstddef>
#include <cstdint>
#include <span>

#include "electricity/merc200_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::array<uint8_t, 16> holidays{};
  for (int flag = 0; flag <= electricity::kMerc200ReadCount + 1; ++flag)
    electricity::Merc200ReadCells(flag, bytes, &holidays);
  for (const electricity::Merc203Read& read : electricity::Merc203Reads())
    electricity::Merc203ReadCells(read, bytes, ',');
  electricity::Merc200MonthEnergyCells(bytes);
  electricity::Merc200ZoneCells(bytes);
  electricity::MercHolidaysText(0, bytes);
  electricity::MercHolidaysText(1, bytes);
  if (size >= 2) electricity::Merc200ZonePointText(data[0], data[1]);
  return 0;
}
