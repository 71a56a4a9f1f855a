#pragma once
// CC101 electricity meters on one RS-485 line: each request is 8 bytes
// (address, 0x03, parameter code, 0, 0, 0 or 1, CRC-16/MODBUS of bytes
// 0..5 high byte first); a meter whose address is the request's (any
// meter for the broadcast address 0) answers with the parameter's fixed
// length: a 4-byte header (address, 0x03, code, data length), the data
// little-endian and the CRC high byte first. Written from the meter's
// protocol, independent of the program's frame code.
//
// Faults: silent, wrong-checksum (the CRC's low byte plus one), short (the
// first three bytes of the answer only), garbled (the first data byte
// changed, CRC kept), wrong-address (byte 0 of the header another
// address). With `echo` the line returns each request before the answer,
// as a line adapter of that kind does; `extra` bytes are appended to every
// answer, a meter that keeps talking.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace sim {

struct Cc101Meter {
  enum class Fault { kNone, kSilent, kWrongChecksum, kShort, kGarbled, kWrongAddress };

  std::set<uint8_t> addresses{32};
  bool echo = false;
  int extra = 0;
  Fault fault = Fault::kNone;
  int fault_count = -1;  // answers left to spoil; -1 for ever
  int requests = 0;      // requests heard whole

  // Takes the complete requests in `pending` and returns what the line
  // sends back; the rest stays.
  std::vector<uint8_t> Take(std::string& pending);

  static uint16_t Crc(const uint8_t* bytes, size_t count);
  // The answer length of a parameter code (0: no such parameter).
  static size_t AnswerLength(uint8_t code);

 private:
  std::vector<uint8_t> Answer(uint8_t address, uint8_t code);
};

}  // namespace sim
