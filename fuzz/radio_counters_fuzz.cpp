// Arbitrary bytes as radio packets handed to the counters window's meter
// tiles, and as a radio packet file: every packet type is dispatched, its
// fields read within the 128-byte area, the parameter texts made; a packet
// file gives its records or one of its error texts, never a record past
// its end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "radio/counters/counter_list.h"
#include "radio/counters/counter_packet_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The packet file reader.
  radio_counters::CounterPacketFile file;
  const auto result =
      radio_counters::ParseCounterPacketFile(std::string_view(reinterpret_cast<const char*>(data), size), file);
  if (result == radio_counters::CounterFileLoad::kLoaded) {
    if (size < 16 || file.packets.size() != (size - 16) / 240) std::abort();
  } else if (!file.packets.empty() || radio_counters::CounterFileLoadText(result).empty()) {
    std::abort();
  }
  // The same bytes as a run of packets, 128 bytes each at most, to a list
  // of tiles; an archive read is started on every tile first.
  radio_counters::CounterList list;
  size_t at = 0;
  while (at < size) {
    const size_t n = std::min<size_t>(size - at, 1 + data[at] % 128);
    BUFFER_PACKET p;
    std::memcpy(p.Packet, data + at, n);
    p.Info.Level = static_cast<uint8_t>(n);
    p.Info.Source = static_cast<uint8_t>(at & 3);
    at += n;
    const auto taken = list.ProcessPacket(p, 45000.0, nullptr, (n & 1) != 0);
    if (taken.tile) {
      taken.tile->HourArchStep = static_cast<int32_t>(n % 8);
      taken.tile->DaySelStep = static_cast<int32_t>(n % 2);
      taken.tile->DaySelCount = static_cast<uint16_t>(n % 5);
      for (int i = -1; i <= 50; ++i) {
        (void)taken.tile->ParamText(i);
        if (taken.tile->ParamAlarmLevel(i) > 2) std::abort();
      }
      (void)taken.tile->Hint;
    }
  }
  return 0;
}
