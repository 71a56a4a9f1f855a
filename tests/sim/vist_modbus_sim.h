#pragma once
// A ВИСТ heat meter as a Modbus RTU slave, written from its register map:
// function 3 reads holding registers (the common characteristics block from 0, the
// heat-system characteristics from 99, 284 and 469, the archive
// characteristics from 654, 658 and 663), function 4 input registers (the
// clock from 0, the current values of heat systems 1..3 from 256, 1280 and
// 2304 on), function 20 the archive files 0..2 (record 0 the header, then
// the records; reference type 6), function 6 writes registers 0 (the
// password, high then low half) and 2 (the clock correction). A register or
// record not held answers exception 2; every frame ends with the
// CRC-16/Modbus (from 0xFFFF, reflected polynomial 0xA001), low byte first.
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum, wrong-address, short (the last byte missing), garbled
// (another function in the answer).

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace sim {

struct VistModbusMeter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  // `heat_systems`: byte 197 of the common characteristics block.
  explicit VistModbusMeter(int heat_systems = 1);

  uint8_t address = 5;
  std::map<uint16_t, uint16_t> holding;
  std::map<uint16_t, uint16_t> input;
  // Archive files by number: their records as words.
  std::map<uint16_t, std::vector<std::vector<uint16_t>>> files;
  std::vector<std::pair<uint16_t, uint16_t>> writes;  // register, value
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 1500;
  int requests = 0;
  std::vector<uint8_t> functions_heard;

  static uint16_t Crc(const uint8_t* bytes, size_t count);
  // Bytes into registers from `first` on, high byte first (the image's
  // layout).
  static void PutBytes(std::map<uint16_t, uint16_t>& registers, uint16_t first, size_t offset,
                       const std::vector<uint8_t>& bytes);
  static std::vector<uint16_t> Words(const std::vector<uint8_t>& bytes);

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  std::vector<uint8_t> pending_;
  std::mutex mutex_;
};

}  // namespace sim
