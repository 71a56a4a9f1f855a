/*
 * Builds Modbus TCP request frames in caller-owned buffers and checks the answers to them. Each
 * builder goes through StartFrame, which zeroes the buffer and sets the length and function, and
 * then appends its payload from byte 8. Byte 6, the slave address, is left 0 for the caller to
 * fill in afterwards. The checks take bare pointers, so the caller must have enough answer bytes
 * before calling them; ParseTcpReadAnswer takes a span and tests its size itself.
 */
#include "modbus/modbus_tcp_frames.h"

#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/byte_writer.h"

namespace {

// Clears `cleared` bytes and writes the MBAP header with the length byte and
// the function; returns a writer positioned at byte 8.
wire::ByteWriter StartFrame(uint8_t* buffer, size_t cleared, uint8_t length, uint8_t function) {
  // The buffer must hold `cleared` bytes, which can exceed the frame: the register write clears
  // 256 but fills 15.
  std::memset(buffer, 0, cleared);
  wire::ByteWriter out(buffer, cleared);
  out.Skip(5);
  // Counts the bytes from byte 6 on, so a read request has 6: slave, function, two of start and
  // two of count.
  out.PutU8(length);
  out.PutU8(0);
  out.PutU8(function);
  return out;
}

// Bytes 2 to 4 are the protocol identifier and the high length byte, so an answer announcing 256
// or more bytes is refused.
bool HeaderZero(const uint8_t* answer) { return answer[2] == 0 && answer[3] == 0 && answer[4] == 0; }

}  // namespace

uint8_t* BuildModbusTcpRequest(uint8_t* buffer, uint8_t function, uint16_t start, uint16_t count) {
  wire::ByteWriter out = StartFrame(buffer, 12, 6, function);
  out.PutU16Be(start);
  out.PutU16Be(count);
  return buffer;
}

uint8_t* BuildModbusTcpWriteRegister(uint8_t* buffer, uint16_t reg, uint16_t value) {
  wire::ByteWriter out = StartFrame(buffer, 12, 6, 6);
  out.PutU16Be(reg);
  out.PutU16Be(value);
  return buffer;
}

uint8_t* BuildModbusTcpWriteCoil(uint8_t* buffer, uint16_t coil, bool on) {
  wire::ByteWriter out = StartFrame(buffer, 11, 5, 5);
  out.PutU16Be(coil);
  out.PutU8(on ? 255 : 0);
  return buffer;
}

uint8_t* BuildModbusTcpWriteRegisters(uint8_t* buffer, uint16_t reg, uint16_t value) {
  wire::ByteWriter out = StartFrame(buffer, 256, 9, 16);
  out.PutU16Be(reg);
  out.PutU16Be(1);
  out.PutU8(2);
  out.PutU16Be(value);
  return buffer;
}

uint8_t* BuildModbusTcpDeviceIdRequest(uint8_t* buffer, uint8_t read_code, uint8_t object_id) {
  wire::ByteWriter out = StartFrame(buffer, 256, 5, 43);
  out.PutU8(14);
  out.PutU8(read_code);
  out.PutU8(object_id);
  return buffer;
}

uint8_t* BuildModbusTcpFileRecordRequest(uint8_t* buffer, uint16_t file, uint16_t record, uint16_t length) {
  wire::ByteWriter out = StartFrame(buffer, 16, 10, 20);
  out.PutU8(7);
  out.PutU8(6);
  out.PutU16Be(file);
  out.PutU16Be(record);
  out.PutU16Be(length);
  return buffer;
}

uint8_t* BuildModbusTcpTextRecordRequest(uint8_t* buffer, uint8_t sub_code) {
  wire::ByteWriter out = StartFrame(buffer, 9, 3, 104);
  out.PutU8(sub_code);
  return buffer;
}

uint8_t* BuildModbusTcpTextRecordWrite(uint8_t* buffer, uint8_t sub_code, uint16_t value) {
  wire::ByteWriter out = StartFrame(buffer, 11, 5, 104);
  out.PutU8(sub_code);
  // Low byte first, unlike the other builders: 0x1234 goes out as 34 12.
  out.PutU16Le(value);
  return buffer;
}

bool CheckModbusTcpAnswer(const uint8_t* answer, uint8_t function) {
  return HeaderZero(answer) && answer[7] == function;
}

bool CheckModbusTcpWriteAnswer(const uint8_t* answer, uint16_t reg, uint8_t quantity) {
  return HeaderZero(answer) && answer[7] == 16 && answer[11] == quantity && answer[8] == (reg >> 8) &&
         answer[9] == (reg & 0xFF);
}

bool CheckModbusTcpEchoAnswer(const uint8_t* answer, const uint8_t* request, size_t length) {
  // The length test comes first because `length - 7` is unsigned and would wrap for a shorter
  // request.
  return length > 7 && HeaderZero(answer) && std::memcmp(answer + 7, request + 7, length - 7) == 0;
}

bool CheckModbusTcpFileRecordAnswer(const uint8_t* answer) {
  return HeaderZero(answer) && answer[7] == 20 && answer[10] == 6;
}

bool CheckModbusTcpTextRecordAnswer(const uint8_t* answer, uint8_t sub_code, uint8_t n) {
  // The announced length covers slave, function, sub code and n data bytes: n = 20 needs 23.
  return HeaderZero(answer) && answer[7] == 104 && answer[8] == sub_code && answer[5] == static_cast<uint8_t>(n + 3);
}

// Bits are packed lowest first: n = 10 is bit 2 of byte 10.
bool ModbusTcpAnswerBit(const uint8_t* answer, uint16_t n) { return ((answer[9 + n / 8] >> (n % 8)) & 1) != 0; }

namespace modbus {

size_t TcpReadAnswerLength(uint8_t function, uint16_t n) {
  // Ten items take 2 data bytes as bits, 20 as registers.
  return function <= 2 ? kTcpHeader + (n + 7u) / 8u : kTcpHeader + 2u * n;
}

TcpReadResult ParseTcpReadAnswer(std::span<const uint8_t> answer, uint8_t function, uint16_t n, uint16_t* values) {
  const size_t expected = TcpReadAnswerLength(function, n);
  // The size is tested first, since the header check reads up to byte 7. An exception answer fails
  // here because its function has bit 7 set.
  if (answer.size() < expected || !CheckModbusTcpAnswer(answer.data(), function)) return TcpReadResult::kBad;
  wire::ByteReader in(answer.first(expected));
  in.Skip(8);
  const uint8_t byte_count = in.U8();
  if (function <= 2) {
    if (byte_count != (n + 7) / 8) return TcpReadResult::kBad;
    std::span<const uint8_t> data = in.Take((n + 7u) / 8u);
    if (!in.ok()) return TcpReadResult::kBad;
    for (uint16_t k = 0; k < n; ++k) values[k] = (data[k / 8] >> (k % 8)) & 1;
    return TcpReadResult::kOk;
  }
  for (uint16_t k = 0; k < n; ++k) values[k] = in.U16Be();
  return in.ok() ? TcpReadResult::kOk : TcpReadResult::kBad;
}

}  // namespace modbus
