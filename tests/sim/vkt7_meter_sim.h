#pragma once
// A ВКТ-7 heat calculator on its RS-485 line, written from the exchange
// description: the 10-byte request FF FF, address, 03, start register and
// count (high byte first), CRC-16/Modbus of bytes 2..7 (low byte first). The
// identification read (start 0x3FF9, count 0) answers `answer_length` bytes
// (21 by default): the address, version in byte 3, the serial number's 8
// characters in bytes 8..15, the model number in byte 18, the CRC last. A
// request for another address or with a wrong CRC is not answered.
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum, wrong-address, short (15 bytes), garbled (70 bytes, more
// than the window's buffer).

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct Vkt7Meter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  uint8_t address = 1;
  uint8_t version = 3;
  uint8_t model = 5;
  std::string serial = "00012345";
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 1500;
  int requests = 0;

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

 private:
  std::vector<uint8_t> pending_;
  std::mutex mutex_;
};

}  // namespace sim
