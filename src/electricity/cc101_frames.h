#pragma once
// The CC101 meter's frames: an 8-byte request naming one parameter
// (address, 0x03, code, 0, 0, 1 for the codes 8..13, CRC-16/MODBUS of
// bytes 0..5 high byte first: ModbusCrc16 of foundation/checksums.h) and an answer of the length that parameter
// fixes (a 4-byte header, the data, the CRC high byte first); the twenty
// parameter steps of the meter's poll with their answer lengths and the
// texts their data are shown as. Data values are little-endian.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The answer record of one exchange: the bytes and how many are valid.
struct CC101_ANSWER {
  uint8_t buffer[68];
  uint8_t length;
};

// Stores the CRC of bytes 0..5 at bytes 6 (high) and 7 (low); returns it.
uint16_t Cc101FinishRequest(uint8_t request[8]);
// Whether the last two of the record's `length` bytes are the CRC of the
// others, high byte first (false for a length outside 2..68).
bool Cc101CheckAnswer(const CC101_ANSWER& answer);
// The CRC of bytes 0..length-3 (the one a good answer carries).
uint16_t Cc101AnswerCrc(const CC101_ANSWER& answer);

namespace electricity {

inline constexpr int kCc101Steps = 20;

struct Cc101Step {
  uint8_t code;
  uint8_t byte5;
  uint8_t length;    // the answer's length
  int first_row;     // the grid row of its first text
  int rows;          // how many rows its texts fill
};
// Step 1..20 (nullptr outside).
const Cc101Step* Cc101StepOf(int step);
// The request of the step for the address.
void Cc101BuildRequest(uint8_t address, int step, uint8_t request[8]);
// The texts of a checked answer of the step, one per grid row; the record
// must hold the step's length. `separator` is the decimal separator.
std::vector<std::string> Cc101DecodeStep(int step, CC101_ANSWER answer, char separator);
// "Нет порта", "MBUS", "Токовая петля", "RS485" for 0..3, else empty.
std::string Cc101PortText(int port);

}  // namespace electricity
