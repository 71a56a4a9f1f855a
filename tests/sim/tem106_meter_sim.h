#pragma once
// A TEM-106 heat meter on its byte protocol, written from the meter's
// protocol description: requests 55 A ~A 0F CMD LEN data SUM (SUM = 0xFF
// minus the 8-bit sum of the bytes before it), answered AA A ~A 0F CMD LEN
// data SUM. Command 1 reads the timer-2K memory (address high, low,
// count), 2 the timer-128 memory (offset, count), 3 the flash (count, then
// the 32-bit address big-endian). The memories are filled with a two-system
// meter: its configuration, current values, clock, archive pointers and a
// daily archive ring of 368 records of 384 bytes whose dates run back from
// the record before the daily pointer.
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum, short (last byte missing), garbled (start byte 0x55), and
// long-len (LEN 0x50 with 64 data bytes).

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

struct Tem106Meter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kShort, kGarbled, kLongLen };

  uint8_t address = 5;
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 300;
  // 7973: a 1 MB flash; anything else 512 KB.
  uint16_t variant = 0x0101;
  // The daily pointer's record (the next to be written) and the date of
  // the record before it (today).
  int day_pointer = 100;
  int today_year = 2026, today_month = 12, today_day = 13;

  std::array<uint8_t, 128> mem128{};
  std::array<uint8_t, 2048> mem2k{};
  std::vector<uint8_t> flash;
  int requests = 0;

  Tem106Meter();
  // Builds the memories again from the fields above.
  void Build();
  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  // The flash offset of the daily archive.
  uint32_t DayBase() const;
  // The day count since 1899-12-30 of record n (its time bytes decoded).
  int RecordDay(int n) const;

 private:
  std::vector<uint8_t> Answer(uint8_t command, const std::vector<uint8_t>& data);
  std::vector<uint8_t> pending_;
};

}  // namespace sim
