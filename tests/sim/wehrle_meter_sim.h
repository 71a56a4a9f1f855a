#pragma once
// A Wehrle "Энергоучет-1" meter on its serial frames, written from the
// protocol description: a request is a run of zero bytes, 0xAA, the
// command, the three low address bytes (least significant first), the data
// length, the data, the checksum (1 + the sum from 0xAA through the last
// data byte) and 0xE5. A request for another address or with a wrong
// checksum or end byte is not answered. Answers: command 2 and 0x81 the
// clock (13 bytes: year - 2000, month, day, hour, minute from offset 6),
// 3 and 0x82 the counters (81 bytes: the pulse type at offset 6, then per
// input the counter and correction, 32-bit little-endian, and the error
// code), 5 the class (41 bytes: the class byte at offset 6); 0x83 sets the
// class and corrections without an answer. An answer starts with 0xAA, the
// command and the address bytes and ends with its checksum and 0xE5.
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum, wrong-address (the address bytes of another meter),
// short (the last byte missing), garbled (the data bytes inverted).

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

struct WehrleMeter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };
  struct Heard {
    uint8_t command;
    uint32_t address;
    std::vector<uint8_t> data;
  };

  uint32_t address = 285;
  std::array<uint8_t, 5> clock{24, 3, 7, 12, 34};  // year - 2000, month, day, hour, minute
  uint8_t pulse_type = 1;
  std::array<uint32_t, 8> counters{12345, 2, 3, 4, 5, 6, 7, 8};
  std::array<uint32_t, 8> corrections{10, 20, 30, 40, 50, 60, 70, 80};
  std::array<uint8_t, 8> errors{0, 1, 2, 3, 4, 5, 6, 7};
  uint8_t class_byte = 1;
  // Bytes added to every answer (a meter that says more than it should).
  int extra_bytes = 0;
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 300;
  // Every valid request, in order (those for other addresses too).
  std::vector<Heard> heard;

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

 private:
  std::vector<uint8_t> pending_;
};

}  // namespace sim
