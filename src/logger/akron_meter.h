#pragma once
// The AKRON-01 water meter on its serial line: Modbus-RTU-style frames
// (slave, function, data, CRC-16/MODBUS low byte first) with the vendor
// functions 101 (identity), 102 (current values), 103 (limits) and 105
// (daily archive) beside the standard function 3 (20 registers from 0).
// Here: the requests, the answer checks and the texts of the answers'
// values, each answer read through wire::ByteReader. Shared by the meter's
// own window and the logger window's read through the logger.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devkit/protocol_record.h"

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace logger {

inline constexpr uint8_t kAkronIdentity = 101;
inline constexpr uint8_t kAkronCurrent = 102;
inline constexpr uint8_t kAkronLimits = 103;
inline constexpr uint8_t kAkronRegisters = 3;
inline constexpr uint8_t kAkronArchive = 105;
inline constexpr size_t kAkronErrorLength = 5;
inline constexpr int kAkronMaxArchiveCount = 31;
// Rows of the meter window's grid, the header row included.
inline constexpr int kAkronRows = 25;

// slave, function, CRC (101, 102, 103).
std::vector<uint8_t> AkronRequest(uint8_t slave, uint8_t function);
// slave, 3, 0, 0, 0, 0x14, CRC.
std::vector<uint8_t> AkronRegisterRequest(uint8_t slave);
// slave, 105, record (16 bits, low byte first), count, CRC.
std::vector<uint8_t> AkronArchiveRequest(uint8_t slave, uint16_t record, uint8_t count);
// The answer length of a function (105: of `count` records); 0 for another.
size_t AkronAnswerLength(uint8_t function, size_t count = 1);
// The CRC of all but the last two bytes equals those two, low byte first.
bool AkronCrcOk(std::span<const uint8_t> answer);
// The CRC an answer carries in its last two bytes (0 when shorter).
uint16_t AkronCarriedCrc(std::span<const uint8_t> answer);
// The meter's error code when the answer is exactly the 5-byte error answer
// of `slave` to `function`.
std::optional<uint8_t> AkronErrorCode(std::span<const uint8_t> answer, uint8_t slave, uint8_t function);

// The meter window's checks of a whole answer of its length, first failing
// wins (an empty text: the answer is good). 101, 102 and 103: slave, CRC,
// function; 3: slave, function, CRC.
std::string AkronWindowCheck(std::span<const uint8_t> answer, uint8_t slave, uint8_t function);

// The checks of an answer fetched through the logger (its count may be
// anything): no data, slave, 5-byte answers, short, long, CRC, function.
std::string AkronLoggerCheck(std::span<const uint8_t> answer, uint8_t slave, uint8_t function, size_t expected);

// Column 0 and column 1 of the window's grid rows 1..24.
struct AkronRowName {
  const char* label;
  const char* parameter;
};
const AkronRowName& AkronRow(int row);

// The values of a good answer as (row, text); a group stops at its first
// value that cannot be made into text. Decimals use `point`.
using AkronRowTexts = std::vector<std::pair<int, std::string>>;
AkronRowTexts AkronIdentityRows(std::span<const uint8_t> answer);
AkronRowTexts AkronCurrentRows(std::span<const uint8_t> answer, char point = '.');
AkronRowTexts AkronLimitsRows(std::span<const uint8_t> answer, char point = '.');
AkronRowTexts AkronRegisterRows(std::span<const uint8_t> answer, char point = '.');

// The nine values of the logger window's AKRON group: type, version,
// serial number (from 101) and velocity, flow, volume, multiplier,
// operating time and fault code (from 102), with their units.
struct AkronLoggerValues {
  std::string type, version, serial;
  std::string velocity, flow, volume, multiplier, minutes, fault;
};
void AkronLoggerCurrent(std::span<const uint8_t> answer, AkronLoggerValues& values, char point = '.');
void AkronLoggerIdentity(std::span<const uint8_t> answer, AkronLoggerValues& values);

// The archive lines of a good 105 answer: "<n>. " + the record's text.
std::vector<std::string> AkronArchiveLines(std::span<const uint8_t> answer, uint32_t first, size_t count);

// The window's remembered speed item "Baud" (its section of "params.ini"):
// 0..3 for 1200..9600 baud, 3 when none is stored. A damaged one ("abc",
// empty, "7x", out of its range) keeps 3, never its leading digits; each
// damage is refused in `check` (when given) naming its line.
int LoadAkronSpeedItem(const TFastIniFile& ini, const std::string& section,
                       foundation::SavedFileCheck* check = nullptr);

// The request record of the meter (answer lengths by function).
extern const devkit::ProtocolRecord kAkronProtocol;

}  // namespace logger
