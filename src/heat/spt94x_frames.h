#pragma once
// The SPT941 and SPT943 heat calculators' byte protocol: 9-byte requests
// 0x10, network number, command, four parameter bytes, checksum, 0x16, and
// answers 0x10, number, the command again, data, checksum, 0x16 of a length
// fixed per command; the 6-byte error answer 0x10, number, 0x21, code,
// checksum, 0x16. The checksum is the complement of the byte sum from the
// network number on. Numbers: floats with the exponent in the last byte,
// totals of a 32-bit integer and a float, database records of 8
// characters, the clock block.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "devkit/protocol_record.h"

namespace heat {

using SptRequest = std::array<uint8_t, 9>;

inline constexpr uint8_t kSptStart = 0x10;
inline constexpr uint8_t kSptEnd = 0x16;
inline constexpr uint8_t kSptError = 0x21;
inline constexpr uint8_t kSptIdent = 0x3F;
inline constexpr uint8_t kSptSetSpeed = 0x42;
inline constexpr uint8_t kSptReadRam = 0x52;
inline constexpr uint8_t kSptReadFlash = 0x45;
inline constexpr uint8_t kSptHourly = 0x48;   // 'H'
inline constexpr uint8_t kSptDaily = 0x59;    // 'Y'
inline constexpr uint8_t kSptMonthly = 0x4D;  // 'M'
inline constexpr size_t kSptIdentLength = 8;
inline constexpr size_t kSptSpeedLength = 5;
inline constexpr size_t kSptPageLength = 69;  // FLASH pages and archive records
inline constexpr size_t kSptErrorLength = 6;
inline constexpr int kSptPageSize = 64;

// The complement of the byte sum.
uint8_t Spt94xChecksum(std::span<const uint8_t> bytes);

// A request with its checksum; the builders below fill the parameters.
SptRequest BuildSptRequest(uint8_t number, uint8_t command, uint8_t p0 = 0, uint8_t p1 = 0, uint8_t p2 = 0,
                           uint8_t p3 = 0);
SptRequest SptIdentRequest(uint8_t number);
// Speed codes 0..3: 2400, 4800, 9600, 19200.
SptRequest SptSpeedRequest(uint8_t number, uint8_t speed_code);
SptRequest SptRamRequest(uint8_t number, uint16_t address, uint8_t count);
// The FLASH page that holds a byte address (page count 1).
SptRequest SptFlashRequest(uint8_t number, uint16_t byte_address);
// Writes the checksum of bytes 1..6 into byte 7.
void SealSptRequest(SptRequest& request);
// The archive record of a date and hour: year - 1900 (one byte), month
// (1..12, else 1), day (at most 31, else 1), hour (at most 23, else 0);
// then SetSptArchiveType.
void SetSptArchiveDate(SptRequest& request, int year, int month, int day, int hour, uint8_t type_letter);
// The letter into byte 2; a monthly request clears day and hour, a daily
// one the hour; the checksum again.
void SetSptArchiveType(SptRequest& request, uint8_t type_letter);

// The answer length of a request (the protocol record's).
size_t SptAnswerLength(std::span<const uint8_t> request);
// A whole answer of calculator `number` to `command`: 0x10 first, the
// number in byte 1, the command in byte 2, the checksum over bytes 1..n-3
// in byte n-2 and 0x16 last. Another calculator's answer on the same bus
// is none.
bool SptAnswerOk(std::span<const uint8_t> answer, uint8_t number, uint8_t command);
// The identification answer of calculator `number` of a model (0x92 0x29
// SPT941, 0x54 0x2B SPT943).
bool SptIdentOk(std::span<const uint8_t> answer, uint8_t number, uint8_t model_high, uint8_t model_low);
// The 6-byte error answer of calculator `number`.
bool IsSptErrorAnswer(std::span<const uint8_t> answer, uint8_t number);
// The text of an error answer's code (byte 3).
std::string SptErrorText(std::span<const uint8_t> answer);
extern const devkit::ProtocolRecord kSpt94xProtocol;

// Numbers: a float (sign in bit 7 of byte 2, exponent in byte 3), a total
// (a signed 32-bit integer and a float), 0 when the bytes are short.
double SptFloat(std::span<const uint8_t> bytes);
double SptTotal(std::span<const uint8_t> bytes);
// A database record's value: bytes 4..11 as characters, up to the first 0.
std::string SptParamText(std::span<const uint8_t> record);
// The clock answer (data from byte 3: year - 2000, month, day, hour,
// minute, second): "hh:mm:ss" and "dd/MM/yyyy"; "" when short.
std::string SptTimeText(std::span<const uint8_t> answer);
std::string SptDateText(std::span<const uint8_t> answer);

}  // namespace heat
