#pragma once
// One device found on a controller's line by a line search (12 bytes), also
// the identity record of every line-device window. The list that holds these
// records and their text line belong to the found-device list unit.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace foundation {
class SavedFileCheck;
}

#pragma pack(push, 1)
struct SRufDevice {
  uint8_t id;              // identity code the device answers
  uint8_t address;         // line address
  uint8_t kind;            // device kind index (GetDeviceKindName)
  uint16_t version;        // answer 2 x 256 + answer 1 of line command 248
  uint8_t search_mode;     // 1 found by the newer exchange form
  uint8_t serial[4];       // prefix, 16-bit number, check byte
  uint8_t sub_variant1;
  uint8_t sub_variant2;
  SRufDevice() { std::memset(this, 0, sizeof *this); }

  // The found-device line "%u;%u;%u;%u;%u;%s;%u;%u" (identity code, address,
  // kind, version, search mode, serial-number text, sub-variants 1 and 2).
  std::string FormatLine() const;
  // Six fields (sub-variants 0) or eight; seven or any other count, a field
  // that is not a whole decimal number within its place, or a serial number
  // that is neither "- --" nor two such numbers "prefix-number" (0..255,
  // 0..65535), is refused in `check` (line `line_number`) and the record is
  // unchanged. At most 99 characters are looked at; a line end is cut.
  bool ParseLine(std::string_view line, foundation::SavedFileCheck* check = nullptr, int line_number = 0);
};
#pragma pack(pop)
static_assert(sizeof(SRufDevice) == 12);
