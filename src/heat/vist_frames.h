#pragma once
// The VIST heat meter's command protocol: a command text ended by CR is
// answered either by a text ended by the prompt '>' or by a binary reply
// 'H' 'P' 'T' (each possibly after an ESC), L, CS, a kind byte and L - 2
// data bytes, CS being the 8-bit sum of the kind and data bytes. "CALL n"
// and "VDN n" select a meter and its virtual device; the /MON replies carry
// slots of integers with an exponent byte under a presence mask; the /DU
// replies are the front-panel display.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace heat {

inline constexpr uint8_t kVistPrompt = '>';
inline constexpr uint8_t kVistEsc = 0x1B;
inline constexpr size_t kVistTextBuffer = 256;
inline constexpr double kVistAbsent = -1000.0;

// The parse record of text replies.
struct VIST_REPLY {
  uint8_t network = 0, virtual_number = 0;
  uint8_t day = 0, month = 0, year = 0;
  uint8_t hour = 0, minute = 0, second = 0;
  char name[32] = {};
  char value[32] = {};
};

void VistParseHL0(VIST_REPLY& record, const std::string& reply);
void VistReplyName(VIST_REPLY& record, const std::string& reply);
void VistReplyValue(VIST_REPLY& record, const std::string& reply);
bool VistParseInt(VIST_REPLY& record, const std::string& name, const std::string& reply, int* value);
bool VistParseDate(VIST_REPLY& record, const std::string& reply);
bool VistParseTime(VIST_REPLY& record, const std::string& reply);

// The slot tables of "/MON G" and "/MON C" (sizes with the exponent byte).
using VistSlotTable = std::array<uint8_t, 16>;
extern const VistSlotTable kVistMonG;
extern const VistSlotTable kVistMonC;
uint16_t VistWord(std::span<const uint8_t> bytes, bool little_endian);
int32_t VistLong(std::span<const uint8_t> bytes, bool little_endian);
int64_t VistInt64(std::span<const uint8_t> bytes, bool little_endian);
double VistPow10(int n);
// The value of slot i of /MON data; -1000 when the slot is absent (or its
// bytes are not in the data).
double VistMonValue(std::span<const uint8_t> data, int slot, const VistSlotTable& table);

// The 8-bit sum of the kind and data bytes.
uint8_t VistChecksum(uint8_t kind, std::span<const uint8_t> data);

// The software version (major x 100 + minor) and serial number of the
// "/SYS SPC 0" texts; the serial number is none when the second text does
// not end within the data.
struct VistSysInfo {
  int version = 0;
  std::optional<double> serial;
};
VistSysInfo VistSysSpc(std::span<const uint8_t> data);

// The front-panel display.
struct VistDisplay {
  std::array<std::string, 4> lines;
  bool cursor_shown = false;
  int cursor_line = 0;
  int cursor_column = 0;
  bool checksum_ok = true;
};
// A display code as shown (UTF-8): 2 '<', 11 '>', 26 '}', 14 '¬', 39 '°',
// other codes below 32 '.', the rest the Windows Cyrillic character.
std::string VistDisplayChar(uint8_t code);
// Takes a display reply's data into the display (lines the reply leaves
// empty keep their text).
void VistDecodeDisplay(std::span<const uint8_t> data, VistDisplay& display);

// Grid rows 1..28 of the value array (32 values).
inline constexpr int kVistRows = 29;
const char* VistRowName(int row);
std::string VistRowText(int row, const std::array<double, 32>& values);

}  // namespace heat
