#pragma once
// The talk-unit SD card layout: 512-byte sectors in slots of 4688; slot 0
// holds the file-system image ("Ei62" in sector 0, then up to 127 entries
// of (first sector, sector count), ended by a first sector of 0 or 0xFFFF),
// slot n >= 1 the audio record n with its "AUDIORECORD" header sector.

#include <cstdint>

namespace intercom {

inline constexpr uint32_t kVtiSlotSectors = 4688;

// 1 + the sum of the table's counts; 0 without the "Ei62" mark.
uint32_t VtiFsImageSectors(const uint8_t (&sector0)[512]);
bool VtiIsRecordHeader(const uint8_t (&sector)[512]);

}  // namespace intercom
