#pragma once
// The EZM-GSM logger's command frames: a request is a command letter, its
// fields and one checksum byte that brings the byte sum of the whole
// request to 0 modulo 256; an answer is valid when its byte sum is 0 too.
// Fixed answers have one length per command; variable answers carry their
// total length (letter, length, data, checksum) little-endian in bytes 1-2,
// at most 1028.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devkit/protocol_record.h"

namespace logger {

// Answer lengths of the fixed commands (letter and checksum included).
inline constexpr size_t kKvfAckLength = 2;
inline constexpr size_t kKvfMainAnswerLength = 242;       // C
inline constexpr size_t kKvfAdcAnswerLength = 10;         // D
inline constexpr size_t kKvfInterfaceAnswerLength = 98;   // E
inline constexpr size_t kKvfDumpAnswerLength = 262;       // H
inline constexpr size_t kKvfUbatAnswerLength = 6;         // J
inline constexpr size_t kKvfChannelAnswerLength = 79;     // M
inline constexpr size_t kKvfStateAnswerLength = 50;       // S
inline constexpr size_t kKvfValueAnswerLength = 7;        // V
inline constexpr size_t kKvfMaxVarLength = 1028;
// The longest field of a text or data command (N, P, L, Y).
inline constexpr size_t kKvfMaxField = 252;

// Value indices of V and Z.
inline constexpr uint8_t kKvfModemValue = 2;
inline constexpr uint8_t kKvfClockValue = 4;
inline constexpr uint8_t kKvfSimValue = 5;
inline constexpr uint8_t kKvfRestartValue = 252;
inline constexpr uint8_t kKvfSaveValue = 253;
inline constexpr uint8_t kKvfTcpStateValue = 254;
inline constexpr uint8_t kKvfVersionValue = 255;
// The confirmation words the logger's firmware acts on (low half of the
// argument, high half zero). Only the firmware fixes them: the window takes
// the save word from its settings ("FormKvf", "SaveWord"), this value being
// the default.
inline constexpr uint32_t kKvfSaveWord = 0x5AA5;
inline constexpr uint32_t kKvfRestartWord = 0xA55A;

// Modem status bits of value 2.
inline constexpr uint32_t kKvfModemPowered = 1u << 0;
inline constexpr uint32_t kKvfModemReady = 1u << 2;
inline constexpr uint32_t kKvfModemAnswerWaits = 1u << 3;

// Fills the last byte so that the byte sum of all of them is 0.
void KvfSetChecksum(std::span<uint8_t> bytes);
bool KvfChecksumValid(std::span<const uint8_t> bytes);

// A request of the letter alone (C, D, E, J, Q, R, S, T).
std::vector<uint8_t> KvfBareRequest(char letter);
std::vector<uint8_t> KvfValueRequest(uint8_t index);
std::vector<uint8_t> KvfSetRequest(uint8_t index, uint32_t argument);
std::vector<uint8_t> KvfChannelReadRequest(uint8_t index);
// Letter, a block (W: 240 bytes, X: 96 bytes, U: index then 76 bytes).
std::vector<uint8_t> KvfBlockRequest(char letter, std::span<const uint8_t> block);
// N, P, L, Y: letter, total length n+3, the bytes; none when more than
// 252 bytes.
std::optional<std::vector<uint8_t>> KvfFieldRequest(char letter, std::span<const uint8_t> field);

// The total length announced by a variable answer's first three bytes (0
// when fewer are given).
size_t KvfVarLength(std::span<const uint8_t> head);
// The data of a variable answer (bytes 3..N-2); empty when too short.
std::span<const uint8_t> KvfVarData(std::span<const uint8_t> answer);
// A modem answer text: the data up to the first zero byte.
std::string KvfModemText(std::span<const uint8_t> answer);

// The protocol record: the fixed answer length of a request's letter (0
// for the variable answers).
size_t KvfAnswerLength(std::span<const uint8_t> request);
extern const devkit::ProtocolRecord kKvfProtocol;

}  // namespace logger
