#pragma once
// Frames of the heat calculators that the instrument registry probes and the
// heat-meter windows read: the KM-5's TBN blocks and the VKT-7's exchange.

#include <cstdint>
#include <span>
#include <string>

class TZVDConnection;

// ---- KM-5 (TBN frames) ----
// Request: 16 bytes: the 32-bit address, least significant byte first (0 is
// sent as the letters "QRST"), the command, nine zero bytes, the XOR and
// the sum of bytes 0..13. Answer: TbnAnswerLength bytes: address, command,
// data, the XOR and the sum of the bytes before them.
inline constexpr int kTbnRequestSize = 16;
inline constexpr int kTbnAnswerBufferSize = 72;

void TbnMakeRequest(uint8_t* request, uint32_t address, uint8_t command);
// Writes the command byte and recomputes bytes 14 and 15.
void TbnSetCommand(uint8_t* request, uint8_t command);
// 72 for commands 64 and above, else 32.
int TbnAnswerLength(uint8_t command);
struct STbnChecks {
  uint8_t xor_byte = 0;
  uint8_t sum = 0;
};
STbnChecks TbnChecksums(const uint8_t* bytes, int count);
// False when `address` is not 0 and bytes 0..3 differ from it, when byte 4
// is not `command`, or when either check byte is wrong. `answer` holds
// TbnAnswerLength(command) bytes.
bool TbnCheckAnswer(std::span<const uint8_t> answer, uint32_t address, uint8_t command);

// ---- VKT-7 ----
// The Modbus CRC-16 (from 0xFFFF, reflected polynomial 0xA001).
uint16_t Vkt7Crc16(const uint8_t* bytes, int count);
// The 10-byte request: FF FF, address, 03, start register and count (high
// byte first), CRC of bytes 2..7 low byte first.
void Vkt7MakeRequest(uint8_t* frame, uint8_t address, uint16_t start_register, uint16_t count);
// One exchange over the connection's serial pass-through with RTS and DTR
// active: the request, 200 ms, then every byte that has arrived. The number
// of answer bytes, or 0 with `error` saying why. The answer's checksum is
// not checked here.
int Vkt7Exchange(TZVDConnection& connection, uint8_t address, uint16_t start_register, uint16_t count,
                 uint8_t* answer, int answer_size, std::string* error);
