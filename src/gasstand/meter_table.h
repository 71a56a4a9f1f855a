#pragma once
// METER_TABLE: the radio gas meters a window hears through the radio block,
// one METER_RECORD per meter, kept sorted by serial (used entries contiguous
// from entry 0, ascending). A meter enters with its first stored packet, is
// refreshed by every further one, and leaves by itself after two minutes of
// silence (the owning window's one-second tick), by a range change, by the
// arrival of the serial that replaces it, or when the list is cleared. A
// fixed array of 256 entries without allocation; window thread only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "radio/received_packet.h"

namespace gasstand {

inline constexpr int kMeterTableSize = 256;
inline constexpr size_t kPacketHeadSize = 26;
inline constexpr int32_t kMeterLifetime = 120;

struct METER_RECORD {
  uint32_t Serial = 0;  // year in bits 16..23, number in bits 0..15; 0 free
  int32_t Lifetime = 0;
  uint8_t LastPacket[kPacketHeadSize] = {};
  uint8_t SilentMark = 0;
  TTDVE Info;
  uint32_t ReplacementSerial = 0;
};

struct METER_TABLE {
  METER_RECORD Records[kMeterTableSize];
};

// "%02d-%05d" of bits 16..23 and bits 0..15.
std::string FormatGasMeterSerial(uint32_t serial);

void ClearMeterRecord(METER_RECORD& record);
void ClearMeterTable(METER_TABLE& table);
int CountMeterRecords(const METER_TABLE& table);
// Index of the entry holding the serial, -1 when none.
int FindMeterRecord(const METER_TABLE& table, uint32_t serial);
// Stores a packet of a meter (its first 26 bytes, zeros past a shorter
// packet); true only when a new entry was made.
bool StoreMeterRecord(METER_TABLE& table, uint32_t serial, std::span<const uint8_t> packet, const TTDVE& info);
void RemoveMeterRecord(METER_TABLE& table, int index);
// One second of the lifetimes; true when an entry (at most one) went.
bool ExpireMeterRecord(METER_TABLE& table);
// Removes the meters whose serial is outside from..to; how many went.
int RemoveMetersOutsideRange(METER_TABLE& table, uint32_t from, uint32_t to);

// Column 0 of the window's serial grid.
class MeterSerialGrid {
 public:
  virtual ~MeterSerialGrid() = default;
  virtual void SetRowCount(int rows) = 0;
  // The row's text and its object (the entry's lifetime, 0 for an empty row).
  virtual void SetSerialCell(int row, const std::string& text, intptr_t object) = 0;
};
void FillMeterSerialGrid(const METER_TABLE& table, MeterSerialGrid& grid);

}  // namespace gasstand
