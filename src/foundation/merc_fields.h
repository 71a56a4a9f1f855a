#pragma once
// The fields of Mercury 200/203 meter messages as texts and values: the
// 4-byte network address (the Mercury 203's serial number, most
// significant byte first), packed-BCD readings, the load relay's mode pair
// and byte runs as hexadecimal text. The meter windows and the windows of
// meters read through radio retransmitters share them. No state.

#include <cstddef>
#include <cstdint>
#include <string>

// The address bytes as an unsigned number, byte 0 in bits 24..31.
uint32_t MercAddressValue(const uint8_t address[4]);
// The value printed as a signed 32-bit number (all bytes 0xFF: "-1").
std::string MercAddressToText(const uint8_t address[4]);
// The number of the text read as atol does (blanks, a sign, digits up to
// the first other character; none: 0) into 4 bytes, most significant
// first.
void MercAddressFromText(const std::string& text, uint8_t address[4]);
// False for 00 00 00 00 and FF FF FF FF.
bool IsMercAddressValid(const uint8_t address[4]);

// (value x 10 + high nibble) x 10 + low nibble for each byte, unsigned
// 32-bit; nibbles above 9 are not checked (00 00 01 9A gives 200).
uint32_t MercBcdToInt(const uint8_t* bytes, size_t count);
// The 4-byte packed-BCD field / 100.
double MercBcdToValue(const uint8_t bytes[4]);

// The relay mode pair: byte 1 0xFF gives ""; else the low nibble of byte
// 0: 5 "Управление по лимитам", 0xA "Выключено", other "Включено".
std::string MercRelayModeText(const uint8_t pair[2]);
// The same as "Лимит", "ВЫКЛ", "Вкл".
std::string MercRelayModeShortText(const uint8_t pair[2]);
// "Включено" when bit 7 is set, else "Выключено".
std::string MercBitOnOffText(uint8_t byte);

// Two hexadecimal digits a byte, either case, into at most `size` bytes:
// the count written, 0 at the first pair that is not two hex digits (the
// bytes before it stay written). An odd last character is ignored.
size_t HexPairsToBytes(const char* text, uint8_t* buffer, size_t size);
// The same for a string; 0 for a string of 256 characters or more.
size_t HexPairsStringToBytes(const std::string& text, uint8_t* buffer, size_t size);
// Two upper-case hexadecimal digits a byte.
std::string BytesToHexText(const uint8_t* bytes, size_t count);

// The meter settings a radio retransmitter keeps for the meters on its
// wired port (19 bytes): the meter type (0 Mercury 203/206, 1 Mercury 230,
// 0xFF none), the reading period in minutes (low byte first) and four
// serial numbers as Mercury addresses (FF FF FF FF: an empty slot). The
// windows keep it in "merc203.ini" of the data folder, section "Data",
// under the retransmitter's identifier, as 38 upper-case hex characters.
inline constexpr size_t kMercRadioRecordSize = 19;
inline constexpr const char* kMercRadioFile = "merc203.ini";
inline constexpr const char* kMercRadioSection = "Data";
struct MercRadioRecord {
  uint8_t bytes[kMercRadioRecordSize];
  MercRadioRecord();  // all 0xFF
  uint8_t MeterType() const { return bytes[0]; }
  uint16_t Period() const { return static_cast<uint16_t>(bytes[1] | bytes[2] << 8); }
  void SetPeriod(uint16_t minutes);
  const uint8_t* Serial(int slot) const { return bytes + 3 + 4 * slot; }
  uint8_t* Serial(int slot) { return bytes + 3 + 4 * slot; }
  bool operator==(const MercRadioRecord& other) const;
};
// The stored value; a value that is not exactly 38 hexadecimal characters
// reads as absent (all bytes 0xFF).
std::string MercRadioRecordText(const MercRadioRecord& record);
MercRadioRecord MercRadioRecordFromText(const std::string& text);
