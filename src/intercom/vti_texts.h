#pragma once
// Texts of the talk-unit windows: the 3-byte serial number of a unit, the
// audio switch and amplifier byte, the 5-byte state record of a unit row,
// the controller's event codes, and short lists of line addresses. Pure
// functions; each returns a new string.

#include <cstdint>
#include <span>
#include <string>

namespace intercom {

// Byte 0: bit 7 a flag, bits 0..6 the first part (above 18: the newer
// format); bytes 1..2 a 16-bit number, low byte first. In the newer format
// the top 4 bits of the number are a middle part and the low 12 bits the
// running number.
struct VTI_SERIAL {
  uint8_t bytes[3] = {};
  uint8_t first() const { return bytes[0] & 0x7F; }
  uint16_t number() const { return static_cast<uint16_t>(bytes[1] | bytes[2] << 8); }
};
VTI_SERIAL VtiSerialOf(std::span<const uint8_t> three_bytes);

// First part + "-" + the whole number.
std::string VtiSerialShortText(const VTI_SERIAL& serial);
// The newer format "21-3-7" when byte 2 is above 15 and the first part
// above 18, otherwise the short text.
std::string VtiSerialText(const VTI_SERIAL& serial);
bool VtiSerialIsSet(const VTI_SERIAL& serial);
// Reads a typed "A-B" (A 1..127, B 0..65535) or "A-B-C" (B 0..15, C
// 0..4095) into the record. Anything else ("abc", "7x-1", "300-5", "19-1-5000")
// is refused: false, the record left as it was and `refusal` (when given)
// holding the message with the range of the part at fault.
inline constexpr int kVtiSerialLastFirst = 127;
inline constexpr int kVtiSerialLastNumber = 65535;
bool VtiSerialFromText(VTI_SERIAL& serial, const std::string& text, std::string* refusal = nullptr);

// Position of the audio switch (bits 0..1).
std::string VtiSwitchText(uint8_t byte);
// Power amplifier (bit 7 set: off).
std::string VtiAmplifierText(uint8_t byte);

// The state column of the unit grid: `flags` the state byte of the record,
// `row_flag` non-zero for rows other than the controller's own row 0,
// `minor` the controller's firmware minor number.
std::string VtiPanelStateText(uint8_t flags, int row_flag, int minor);
// The last column of the unit grid, from the state byte and the further
// byte of the record.
std::string VtiPanelExtraText(uint8_t flags, uint8_t extra);

// The text of an event of the controller's change report, followed by its
// value ("Неизвестный код N (v)" for a code above 14).
std::string VtiEventText(uint8_t code, uint8_t value);

// A count byte and up to 64 line addresses.
struct VTI_BYTE_LIST {
  static constexpr int kCapacity = 64;
  uint8_t count = 0;
  uint8_t bytes[kCapacity] = {};
};
void VtiListAdd(VTI_BYTE_LIST& list, uint8_t byte);
// The entries in decimal, separated by ", ".
std::string VtiListText(const VTI_BYTE_LIST& list);

}  // namespace intercom
