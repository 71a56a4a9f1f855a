#pragma once
// A KM-5 heat calculator on its TBN frames, written from the protocol
// description: 16-byte requests (the 32-bit address least significant byte
// first, "QRST" for the broadcast, the command, nine zeros, the XOR and the
// sum of bytes 0..13), answered with 32 bytes for commands below 64 and 72
// bytes from 64 on: the request's address bytes, the command, the data, the
// XOR and the sum of the bytes before them. Commands: 0 (address and model
// index), 8 (four flag words), 93 (sixteen floats), 95 (date, time and
// seven floats). A request for another address is not answered.
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum (the sum byte), wrong-address, short (the last byte
// missing), garbled (another command number).

#include <cstdint>
#include <vector>

namespace sim {

struct Km5Meter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  uint32_t address = 0x000012AB;
  uint8_t model_index = 2;
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 300;
  int requests = 0;
  std::vector<uint32_t> addresses_heard;

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

 private:
  std::vector<uint8_t> pending_;
};

}  // namespace sim
