#pragma once
// Modbus TCP frames: requests with their MBAP header, built into a caller's
// buffer, and the checks of the answers. The functions keep no state,
// allocate nothing and never fail; they only fill or inspect bytes.
//
// Frame layout (big-endian fields):
//   0-1 transaction identifier (0)   2-3 protocol identifier (0)
//   4-5 length of what follows byte 5 (byte 4 = 0)
//   6   unit identifier (0; callers put the slave address here)
//   7   function code                8.. function data
//
// The checks read only fixed bytes of the answer: the caller must hand them
// at least as many bytes as it expected (the window collects exactly the
// expected length). They never look at the transaction or unit identifier,
// so an answer is accepted whatever transaction it names; an exception
// answer fails every check because its function code differs.

#include <cstddef>
#include <cstdint>
#include <span>

// One frame of a function with 4 data bytes (the stress test keeps 64).
struct ModbusTcpRequest {
  uint8_t bytes[12];
  ModbusTcpRequest() : bytes{} {}
};

// Function 1..4 (and the base of the function 5 request): 12 bytes.
uint8_t* BuildModbusTcpRequest(uint8_t* buffer, uint8_t function, uint16_t start, uint16_t count);
// Function 6: 12 bytes.
uint8_t* BuildModbusTcpWriteRegister(uint8_t* buffer, uint16_t reg, uint16_t value);
// Function 5 in its short form: 11 bytes, byte 10 = 255 or 0 and no second
// value byte (length 5). Devices of the house expect exactly this frame.
uint8_t* BuildModbusTcpWriteCoil(uint8_t* buffer, uint16_t coil, bool on);
// Function 16 of one register into a 256-byte buffer: 15 bytes. Callers that
// write more rewrite bytes 11 and 12, append values from byte 15 on and set
// the length to 2n + 7.
uint8_t* BuildModbusTcpWriteRegisters(uint8_t* buffer, uint16_t reg, uint16_t value);
// Function 43, MEI type 14, into a 256-byte buffer: 11 bytes.
uint8_t* BuildModbusTcpDeviceIdRequest(uint8_t* buffer, uint8_t read_code, uint8_t object_id);
// Function 20, one sub-request of reference type 6: 16 bytes.
uint8_t* BuildModbusTcpFileRecordRequest(uint8_t* buffer, uint16_t file, uint16_t record, uint16_t length);
// Function 104 (the house's text records): 9 bytes.
uint8_t* BuildModbusTcpTextRecordRequest(uint8_t* buffer, uint8_t sub_code);
// Function 104 write: 11 bytes, the value low byte first.
uint8_t* BuildModbusTcpTextRecordWrite(uint8_t* buffer, uint8_t sub_code, uint16_t value);

// Bytes 2..4 are 0 and byte 7 is the function (8 bytes read).
bool CheckModbusTcpAnswer(const uint8_t* answer, uint8_t function);
// The echo of a function 16 write: bytes 2..4 are 0, byte 7 is 16, bytes 8-9
// the address and byte 11 the quantity (byte 10 is not compared).
bool CheckModbusTcpWriteAnswer(const uint8_t* answer, uint16_t reg, uint8_t quantity);
// The answer of a write as its request names it: bytes 2..4 are 0 and
// bytes 7 to `length` - 1 are those of the request, that is function,
// address and value of function 5 or 6 (12 bytes; 11 for the short function
// 5 frame) or function, start and quantity of function 16 (12). An intact
// answer of another write (a late one of the write before) fails.
bool CheckModbusTcpEchoAnswer(const uint8_t* answer, const uint8_t* request, size_t length);
// Function 20 answer whose first sub-answer has reference type 6.
bool CheckModbusTcpFileRecordAnswer(const uint8_t* answer);
// Function 104 answer of the sub-code with n data bytes (byte 5 = n + 3).
bool CheckModbusTcpTextRecordAnswer(const uint8_t* answer, uint8_t sub_code, uint8_t n);
// Bit n of the data of a function 1 or 2 answer (data from byte 9, least
// significant bit first).
bool ModbusTcpAnswerBit(const uint8_t* answer, uint16_t n);

namespace modbus {

// Sizes of the MBAP answers the tool waits for.
inline constexpr size_t kTcpHeader = 9;                  // MBAP, function, byte count / exception
inline constexpr size_t kTcpWriteAnswer = 12;            // echo of functions 5, 6 and 16
inline constexpr size_t kMaxTcpAnswer = 9 + 250;         // a group of 2000 bits
inline constexpr uint16_t kMaxGroupBitsTcp = 2000;
inline constexpr uint16_t kMaxGroupRegisters = 64;

// Expected answer length of a read of n items with function 1..4.
size_t TcpReadAnswerLength(uint8_t function, uint16_t n);

// Result of taking a read answer apart.
enum class TcpReadResult { kOk, kBad };

// A complete answer of function 1..4 to a read of n items: checked with
// CheckModbusTcpAnswer (and, for bits, the byte count); on success values[k]
// gets bit k (0 or 1) or register k. Reads through a bounds-checked reader:
// an answer shorter than its expected length is kBad.
TcpReadResult ParseTcpReadAnswer(std::span<const uint8_t> answer, uint8_t function, uint16_t n, uint16_t* values);

}  // namespace modbus
