#pragma once
// A ТЭМ-104 heat meter on its frames, written from the protocol
// description: requests 55, address, complemented address, group, command,
// LEN, data, checksum (0xFF minus the 8-bit sum of the bytes before it);
// answers AA, address, complemented address, group, command, LEN, data,
// checksum (the 8-bit sum of the whole answer is 0xFF). Group 0 command 0
// answers the model text "TEM104" (LEN 8); 0F 01 reads the 2K memory
// (address high, low, count), 0F 03 the flash (0, address bits 16..23,
// 8..15, 0..7, count) and 0C 01 the RAM (address high, low, count). A
// request for another address or with a wrong checksum is not answered.
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum, wrong-address (the complemented address byte), short
// (the last byte missing), garbled (another command in the answer).

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace sim {

struct Tem104Meter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  Tem104Meter();

  uint8_t address = 7;
  std::vector<uint8_t> mem2k;                 // 2048 bytes
  std::vector<uint8_t> ram;                   // 65536 bytes
  std::map<uint32_t, uint8_t> flash;          // bytes not set read 0xFF
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 1500;
  int requests = 0;
  std::vector<std::vector<uint8_t>> heard;

  // Stores a 64-byte daily record n (0..367) at 0x18000 + 64 n.
  void SetRecord(int n, const std::vector<uint8_t>& bytes);
  // Sets the 2K cell 444 (the flash address of the next daily record).
  void SetNextDaily(uint32_t flash_address);
  void PutU32(std::vector<uint8_t>& at, size_t offset, uint32_t value);
  void PutFloat(std::vector<uint8_t>& at, size_t offset, float value);

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

 private:
  std::vector<uint8_t> pending_;
  std::mutex mutex_;
};

}  // namespace sim
