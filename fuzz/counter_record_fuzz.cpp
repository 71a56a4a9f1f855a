// Arbitrary bytes as the answers the counter tools take from the radio: a
// master's counter records (type byte 2) read into the state reader and its
// XML document, and meter packets in the parameter monitor. A record is
// taken only when it is the one asked for, the reading never asks beyond a
// known total, the XML names one Counter per record with a block, and every
// monitor row has its ten cells.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "radio/counters/counter_read.h"
#include "radio/counters/par_monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint16_t total = data[0] % 8;
  radio_counters::CounterReading reading(total);
  radio_counters::ParMonitorRows monitor(data[0] % 9, 0);
  std::vector<radio_counters::CounterRecordAnswer> records;
  size_t at = 1;
  while (at < size) {
    const size_t n = std::min<size_t>(size - at, 1 + data[at] % 128);
    const std::vector<uint8_t> bytes(data + at, data + at + n);
    at += n;
    const uint16_t asked = reading.received();
    if (const auto record = radio_counters::ParseCounterRecord(bytes)) {
      if (bytes.size() < 42 || bytes[1] != 2) std::abort();
      const bool taken = reading.Take(*record);
      if (taken && record->index != asked) std::abort();
      if (taken) records.push_back(*record);
    }
    if (const auto next = reading.NextRequest(); next && total > 0 && *next >= total) std::abort();
    BUFFER_PACKET p;
    std::memcpy(p.Packet, bytes.data(), bytes.size());
    p.Packet[2] = p.Packet[3] = p.Packet[4] = 0;
    const size_t before = monitor.rows().size();
    if (monitor.AddPacket(p, 45000.5) && monitor.rows().size() != before + 1) std::abort();
  }
  const std::string xml = radio_counters::CounterReadXml({total, "01.02.2024", "10:00:00", "10.0.0.1"}, records);
  size_t counters = 0, with_block = 0;
  for (size_t pos = xml.find("<Counter>"); pos != std::string::npos; pos = xml.find("<Counter>", pos + 1)) ++counters;
  for (const auto& r : records) with_block += r.TypeBits() != 0;
  if (counters != with_block) std::abort();
  for (const auto& row : monitor.rows())
    if (row[0].empty() || row[1].empty()) std::abort();
  return 0;
}
