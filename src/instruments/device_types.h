#pragma once
// The instrument types of the registry (0..41): display name, address
// caption, class name and the per-type record DEVICE_TYPE_INFO.

#include <cstdint>
#include <span>

inline constexpr uint32_t DEVICE_TYPE_NO_SEARCH = 1;       // not offered by the address search
inline constexpr uint32_t DEVICE_TYPE_SERIAL_OFFLINE = 2;  // serial number read without a transceiver
inline constexpr uint32_t kDeviceTypeCount = 42;

struct DEVICE_TYPE_INFO {
  uint32_t flags;
  uint32_t search_tries;
  // Three-byte entries (baud index, stop-bits code, parity code) ended by 'A'.
  std::span<const uint8_t> com_modes;
  // Bit n allows connection type n of the connection string.
  uint32_t conn_mask;
};

// Display name; null for a number above 41.
const char* GetDeviceTypeName(uint32_t type);
// The type's record; null for a number above 41.
const DEVICE_TYPE_INFO* GetDeviceTypeInfo(uint32_t type);
namespace instruments {

// Address caption of the type (empty: no address); null above 41.
const char* GetDeviceAddrCaption(uint32_t type);
// The class name the factory builds for the type; null above 41.
const char* GetDeviceClassName(uint32_t type);
// Entries of a com_modes table before its end mark (0 for none); an entry
// cut short by the table's end is not counted.
int ComModeCount(std::span<const uint8_t> modes);
// Entry `index` of a com_modes table (index below ComModeCount).
std::span<const uint8_t, 3> ComModeAt(std::span<const uint8_t> modes, int index);

}  // namespace instruments
// Computes the flags from the fixed bits and the captions. Runs once before
// the first record is handed out; calling it again changes nothing.
void InitDeviceTypeInfo();
