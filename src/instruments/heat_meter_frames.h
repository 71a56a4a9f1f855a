#pragma once
// Frames of the heat calculators that the instrument registry probes and the
// heat-meter windows read: the KM-5's TBN blocks and the VKT-7's exchange.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "devkit/protocol_record.h"

class TZVDConnection;

// ---- KM-5 (TBN frames) ----
// Request: 16 bytes: the 32-bit address, least significant byte first (0 is
// sent as the letters "QRST"), the command, nine zero bytes, the XOR and
// the sum of bytes 0..13. Answer: TbnAnswerLength bytes: address, command,
// data, the XOR and the sum of the bytes before them.
inline constexpr int kTbnRequestSize = 16;
inline constexpr int kTbnAnswerBufferSize = 72;

void TbnMakeRequest(std::span<uint8_t, kTbnRequestSize> request, uint32_t address, uint8_t command);
// Writes the command byte and recomputes bytes 14 and 15.
void TbnSetCommand(std::span<uint8_t, kTbnRequestSize> request, uint8_t command);
// 72 for commands 64 and above, else 32.
int TbnAnswerLength(uint8_t command);
struct STbnChecks {
  uint8_t xor_byte = 0;
  uint8_t sum = 0;
};
STbnChecks TbnChecksums(std::span<const uint8_t> bytes);
// False when `address` is not 0 and bytes 0..3 differ from it, when byte 4
// is not `command`, or when either check byte is wrong. `answer` holds
// TbnAnswerLength(command) bytes.
bool TbnCheckAnswer(std::span<const uint8_t> answer, uint32_t address, uint8_t command);

// ---- VKT-7 ----
// The Modbus CRC-16 (from 0xFFFF, reflected polynomial 0xA001).
uint16_t Vkt7Crc16(std::span<const uint8_t> bytes);
// The 10-byte request: FF FF, address, 03, start register and count (high
// byte first), CRC of bytes 2..7 low byte first.
void Vkt7MakeRequest(std::span<uint8_t, 10> frame, uint8_t address, uint16_t start_register, uint16_t count);
// The answer length of a request (FF FF, address, function, ...): 8 for a
// register write (function 10: address, 10, start, count, CRC); 0 for a
// read, whose answer is taken after a fixed wait.
size_t Vkt7AnswerLength(std::span<const uint8_t> request);
// True when the answer is at least 3 bytes and its last two are the CRC of
// the bytes before them, low byte first.
bool Vkt7AnswerCrcOk(std::span<const uint8_t> answer);
// The VKT-7's protocol record: the lengths above, no error answer told
// apart by its length, the CRC check.
extern const devkit::ProtocolRecord kVkt7Protocol;
// What is wrong with a whole VKT-7 answer from `address`: "" when nothing,
// else the text (its CRC, or another address in its first byte). A
// garbled answer gives no version, model or serial number.
std::string Vkt7AnswerFault(std::span<const uint8_t> answer, uint8_t address);
// One exchange over the connection's serial pass-through with RTS and DTR
// active: the request, 200 ms, then every byte that has arrived, into
// `answer`. The number of answer bytes, or 0 with `error` saying why. The
// answer's CRC and address are checked by the caller (Vkt7AnswerFault),
// after its length.
int Vkt7Exchange(TZVDConnection& connection, uint8_t address, uint16_t start_register, uint16_t count,
                 std::span<uint8_t> answer, std::string* error);
