#pragma once
// The talk-unit SD card layout: 512-byte sectors in slots of 4688; slot 0
// holds the file-system image ("Ei62" in sector 0, then up to 127 entries
// of (first sector, sector count), ended by a first sector of 0 or 0xFFFF),
// slot n >= 1 the audio record n with its "AUDIORECORD" header sector.

#include <cstdint>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace intercom {

inline constexpr uint32_t kVtiSlotSectors = 4688;
// The longest record the read of a record takes, in sectors after its
// header: a slot's length, as the SD tab offers it; a longer count is
// refused, nothing read or written.
inline constexpr uint32_t kVtiRecordSectorsLimit = kVtiSlotSectors;

// 1 + the sum of the table's counts; 0 without the "Ei62" mark.
uint32_t VtiFsImageSectors(const uint8_t (&sector0)[512]);
bool VtiIsRecordHeader(const uint8_t (&sector)[512]);

// The number of the SD file the talk window plays, as it remembers it
// ("FileNum" of "FormVti" in "params.ini"): 1..32767, 1 when none is
// stored. A damaged one ("abc", empty, "7x", out of its range) reads as 1,
// never as its leading digits or cut into range: a file nobody chose is
// not offered for playing. Each damage is refused in `check` (when given)
// naming its line.
inline constexpr const char* kVtiSection = "FormVti";
int LoadSdFileNumber(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);

}  // namespace intercom
