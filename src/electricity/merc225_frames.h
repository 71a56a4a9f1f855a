#pragma once
// The Mercury 225.11 PLC concentrator's frames: a 9 + N byte frame (at most
// 264) whose bytes 0..2 carry the CRC-24/OpenPGP of the header bytes 3..7
// (least significant byte first), bytes 3..4 the word A (0xFFFF in every
// request), bytes 5..6 the concentrator address, byte 7 the data length N,
// then N data bytes (the first is the command code) and a one-byte data sum
// (0xFF plus the data bytes, modulo 256). The 11-byte meter records of the
// meter-table answers carry their fraction in an error-corrected word
// (ECC16: one check byte that corrects every error of one or two bits).
// Plain functions on byte buffers, without state.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

// One request or answer as it goes on the line.
struct Merc225Frame {
  static constexpr size_t kSize = 264;
  uint8_t bytes[kSize];
};

// CRC-24/OpenPGP (polynomial 0x864CFB, from 0xB704CE, no reflection, no
// final XOR), table-driven.
uint32_t Crc24(const uint8_t* bytes, size_t count);

// Bytes 3..7 (word A and address little-endian, then N) and their CRC-24
// into bytes 0..2.
void Merc225InitHeader(Merc225Frame& frame, uint16_t word_a, uint16_t address, uint8_t n);
uint32_t Merc225HeaderCrc(const Merc225Frame& frame);
bool Merc225CheckHeaderCrc(const Merc225Frame& frame);
uint8_t Merc225DataSum(const Merc225Frame& frame);
void Merc225SetDataSum(Merc225Frame& frame);
bool Merc225CheckDataSum(const Merc225Frame& frame);

// The data byte (bits 0..7) of a protected word (check byte in bits 8..15),
// corrected, or 0x8000 when the word cannot be corrected.
uint16_t Ecc16Decode(uint16_t word);
// The check byte a sender puts beside `data`.
uint8_t Ecc16CheckByte(uint8_t data);

// The clock text of an answer of 0x81 or 0x01 ("?" for another code).
std::string Merc225TimeText(const Merc225Frame& frame);
// Whether the answer to a set-clock request (0x01 and the clock block
// `sent`: second, minute, hour, weekday Monday 0, day - 1, month - 1,
// year - 2000) carries the clock as set: code 0x01, a valid date and time
// with the weekday of its date, from the time sent to at most
// `elapsed_seconds` + 1 seconds later (the concentrator's clock runs on
// while the answer comes; the time sent is whole seconds). Any other clock
// means the concentrator did not take the one sent.
bool Merc225ClockAnswerMatches(const Merc225Frame& answer, std::span<const uint8_t, 8> sent, int64_t elapsed_seconds);
// Texts of one 11-byte meter record.
std::string Merc225ValueText(std::span<const uint8_t, 11> record);
std::string Merc225StampText(std::span<const uint8_t, 11> record);
std::string Merc225RecordText(std::span<const uint8_t, 11> record);

namespace electricity {

inline constexpr uint16_t kMerc225Broadcast = 0x2FFF;
inline constexpr uint16_t kMerc225FirstAddress = 0x2001;
inline constexpr uint16_t kMerc225LastAddress = 0x2FFE;
inline constexpr size_t kMerc225RecordSize = 11;

// A request to `address`: header, `data` (command code first), data sum.
// The frame's length (9 + data size).
size_t Merc225BuildRequest(Merc225Frame& frame, uint16_t address, std::span<const uint8_t> data);

// The label of a record type ("T1=", "xTA=" ...), nullptr for a type the
// concentrator does not name; whether it marks a three-phase meter.
const char* Merc225RecordLabel(uint8_t type);
bool Merc225ThreePhase(uint8_t type);

// The five grid rows of the configuration byte: name and value.
std::vector<std::pair<std::string, std::string>> Merc225ConfigRows(uint8_t config);

// The value text of a meter-table answer (0x85 or 0x82; `answer` its 9 + N
// bytes): each record as two blanks, its label and its text (or "0x" and
// its type), " !!!Len=0" when the last record reaches into the data sum.
// `three_phase` counts the records of three-phase types. Empty for N = 1
// (no data for the meter).
std::string Merc225MeterText(std::span<const uint8_t> answer, int* three_phase);

// An address text to the concentrator address: its hexadecimal reading
// (HexTextToBytes: digits in pairs, blanks and commas between bytes), first
// byte high, so "2001", "20 01" and "2f,fe" are addresses. The text is read
// whole: one that gives fewer or more than two bytes ("20", "20011") or
// holds any other character ("2001h", "20-01") is refused (false, the
// address untouched), never cut to its first two bytes.
bool Merc225AddressFromText(const std::string& text, uint16_t* address);
// Four upper-case hexadecimal digits.
std::string Merc225AddressText(uint16_t address);

}  // namespace electricity
