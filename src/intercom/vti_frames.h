#pragma once
// Frames of the talk-unit controller (ВТИ) on its serial line: byte 0 the
// command code, the data, then a checksum that makes all bytes of the frame
// add up to 0 modulo 256. The line is point to point: no start, address or
// length byte; the caller knows both lengths (the protocol record below
// gives the answer length of each command). Numbers are little-endian.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>

#include "devkit/protocol_record.h"

namespace intercom {

// Request and answer buffers of the worker.
inline constexpr size_t kVtiBufferSize = 520;

// Line command (0xF1) sub-commands.
inline constexpr uint8_t kVtiLineIdentify = 0xFF;
inline constexpr uint8_t kVtiLineVersion = 0xF8;
inline constexpr uint8_t kVtiLineBuild = 0xF9;
inline constexpr uint8_t kVtiLineThreshold = 0xF4;
inline constexpr uint8_t kVtiLineSetThreshold = 0xF5;
inline constexpr uint8_t kVtiLineHwid = 0x4D;
inline constexpr uint8_t kVtiLineMemoryRead = 0x64;
inline constexpr uint8_t kVtiLineRestart = 0xE5;
inline constexpr uint8_t kVtiLineJumper = 0x1D;
// Unit types answered to the identify sub-command.
inline constexpr uint8_t kVtiTypeVti = 8;
inline constexpr uint8_t kVtiTypeLzi = 0x77;

// The two's complement of the 8-bit sum of the bytes.
uint8_t VtiChecksum(std::span<const uint8_t> bytes);
// All bytes, checksum included, add up to 0 (and there is at least one).
bool VtiSumOk(std::span<const uint8_t> frame);
// The answer length of a request by its command code (0: unknown code or
// no byte).
size_t VtiAnswerLength(std::span<const uint8_t> request);
extern const devkit::ProtocolRecord kVtiProtocol;

// Seconds from 2000-01-01 00:00:00 to the local time `moment` (fraction
// dropped; 0 for a moment before 2000), as the clock command sends them.
uint32_t VtiClockValue(std::time_t moment);

// A train number kept in a unit's memory as low, high and a check byte
// NOT(low + high): low + 256 x high, 0 when the check byte is wrong.
uint16_t VtiTrainNumber(uint8_t low, uint8_t high, uint8_t check);

}  // namespace intercom

namespace intercom {

// The window's entries: a time-out typed as text (one whole number of ms
// 100..5000) and a number of attempts (1..50). Anything else is refused
// (nullopt, `refusal` holding the message with the range), never replaced.
inline constexpr int kVtiShortestTimeoutMs = 100;
inline constexpr int kVtiLongestTimeoutMs = 5000;
inline constexpr int kVtiLeastAttempts = 1;
inline constexpr int kVtiMostAttempts = 50;
std::optional<uint32_t> VtiTimeoutEntry(const std::string& text, std::string* refusal = nullptr);
std::optional<int32_t> VtiAttemptsEntry(const std::string& text, std::string* refusal = nullptr);
// The number entry of the debug and poll fields: "0x"/"x"/"h" hexadecimal,
// "b" binary (blanks skipped), else decimal; the text trimmed and cut to 63
// characters; 0 for an empty text.
int32_t VtiParseNumber(const std::string& text);

}  // namespace intercom
