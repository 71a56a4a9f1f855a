#pragma once
// The probe frames of the instrument link tests and serial-number reads:
// pure build and check functions, one per request and answer, so that they
// can be tested on byte fixtures and fuzzed.

#include <array>
#include <cstdint>
#include <string>

namespace link_probes {

constexpr int32_t kExchangeMs = 1000;

// TEM-106: identification (answer 14 bytes) and memory read (answer 19).
std::array<uint8_t, 7> Tem106IdentRequest(uint8_t address);
bool Tem106IdentAnswerOk(const uint8_t* answer, size_t size);
std::array<uint8_t, 10> Tem106SerialRequest(uint8_t address);
// The serial number of a memory-read answer; empty when it is too short.
std::string Tem106Serial(const uint8_t* answer, size_t size);

// SA-94: the three-byte call of a six-digit number.
std::array<uint8_t, 3> Sa94Request(uint32_t number);

// SPT94x: the start request (answer 8 bytes) and its check: an empty text
// when the answer is right, else the error text.
std::array<uint8_t, 9> SptStartRequest(uint8_t address);
std::string SptStartAnswerError(const uint8_t* answer, size_t size);
// SPT943 memory read: request, and the serial of a 69-byte answer (false
// when the answer is wrong).
std::array<uint8_t, 9> Spt943SerialRequest();
bool Spt943Serial(const uint8_t* answer, size_t size, std::string& serial);

// VKT-7 link request (answer 8 bytes) and its CRC check.
std::array<uint8_t, 15> Vkt7LinkRequest(uint8_t address);
bool Vkt7AnswerCrcOk(const uint8_t* answer, size_t size);

// CC101 register read (answer 7 bytes).
std::array<uint8_t, 8> Cc101Request(uint8_t address);

// UVL state request: 3 bytes; over a line block the first byte is 82 and
// the answer 11 bytes, else 81 and 9 bytes.
std::array<uint8_t, 3> UvlRequest(bool over_line_block);

// Ethernet I/O controller: the find request of block family 2 and the
// check of its 136-byte state answer.
inline constexpr size_t kLbneStateSize = 136;
std::array<uint8_t, 16> MakeEthFindRequest(char family_digit);
bool IsValidLbneStateRecord(const uint8_t* answer, size_t size);

// Answer-complete tests.
bool EndsWithPrompt(const uint8_t* answer, int32_t count);
bool EndsWithCrLf(const uint8_t* answer, int32_t count);

}  // namespace link_probes
