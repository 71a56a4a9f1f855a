#pragma once
// The probe frames of the instrument link tests and serial-number reads:
// pure build and check functions, one per request and answer, so that they
// can be tested on byte fixtures and fuzzed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace link_probes {

constexpr int32_t kExchangeMs = 1000;

// TEM-106: identification (answer 14 bytes) and memory read (answer 19).
// An answer counts only as a whole frame: AA, the address and its
// complement, its sum byte right (the 8-bit sum of the frame 0xFF).
std::array<uint8_t, 7> Tem106IdentRequest(uint8_t address);
bool Tem106IdentAnswerOk(std::span<const uint8_t> answer);
std::array<uint8_t, 10> Tem106SerialRequest(uint8_t address);
// The serial number of a memory-read answer; empty when it is too short or
// garbled.
std::string Tem106Serial(std::span<const uint8_t> answer);

// SA-94: the three-byte call of a six-digit number.
std::array<uint8_t, 3> Sa94Request(uint32_t number);

// SPT94x: the start request (answer 8 bytes) and its check: an empty text
// when the answer is right, else the error text.
std::array<uint8_t, 9> SptStartRequest(uint8_t address);
std::string SptStartAnswerError(std::span<const uint8_t> answer);
// SPT943 memory read: request, and the serial of a 69-byte answer (false
// when the answer is wrong).
std::array<uint8_t, 9> Spt943SerialRequest();
bool Spt943Serial(std::span<const uint8_t> answer, std::string& serial);

// VKT-7 link request (answer 8 bytes; its CRC check is Vkt7AnswerCrcOk,
// heat_meter_frames.h).
std::array<uint8_t, 15> Vkt7LinkRequest(uint8_t address);

// CC101 register read (answer 7 bytes).
std::array<uint8_t, 8> Cc101Request(uint8_t address);
// What is wrong with the 7-byte answer to Cc101Request(address): "" when
// nothing, else its text: the CRC (high byte first) of the bytes before it,
// or another address (unless the broadcast 0 was asked), function or
// parameter code in its header.
std::string Cc101ProbeAnswerFault(std::span<const uint8_t> answer, uint8_t address);

// UVL state request: 3 bytes; over a line block the first byte is 82 and
// the answer 11 bytes, else 81 and 9 bytes.
std::array<uint8_t, 3> UvlRequest(bool over_line_block);

// Ethernet I/O controller: the find request of block family 2 and the
// check of its 136-byte state answer.
inline constexpr size_t kLbneStateSize = 136;
std::array<uint8_t, 16> MakeEthFindRequest(char family_digit);
bool IsValidLbneStateRecord(std::span<const uint8_t> answer);

// Answer-complete tests of the bytes so far.
bool EndsWithPrompt(std::span<const uint8_t> answer);
bool EndsWithCrLf(std::span<const uint8_t> answer);

}  // namespace link_probes
