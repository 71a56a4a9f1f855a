#pragma once
// An SPT941 or SPT943 heat calculator on its byte protocol: requests of 9
// bytes 0x10, number, command, four parameters, checksum (the complement of
// the byte sum of bytes 1..6), 0x16; 0xFF bytes between requests are
// ignored. Answers: identification (model code and version), speed change,
// RAM reads, FLASH pages of 64 bytes and the hourly, daily and monthly
// archive records; the error answer 0x10, number, 0x21, code, checksum,
// 0x16. Written from the calculator's protocol, independent of the
// program's frame code.
//
// Faults: silent, late, wrong-checksum, wrong-address, short (the last byte
// missing), garbled (another command byte, the checksum fitting it).

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace sim {

struct Spt94xMeter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  explicit Spt94xMeter(bool spt943 = false);

  bool spt943 = false;
  uint8_t number = 1;
  uint8_t version = 7;
  // The speed code last set (0 = 2400).
  int speed_code = 0;
  std::vector<uint8_t> ram;    // 64 KiB
  std::vector<uint8_t> flash;  // 64 KiB
  // Archive records by (letter, year - 1900, month, day, hour): 64 bytes.
  std::map<std::tuple<uint8_t, int, int, int, int>, std::array<uint8_t, 64>> archive;
  Fault fault = Fault::kNone;
  // The checksum, number, command and length faults spoil only the answers
  // of this command (-1: every answer).
  int fault_command = -1;
  int late_ms = 400;
  // Test settings: one byte more after each answer; an error answer of
  // this code to every request (-1: none).
  bool extra_byte = false;
  int error_code = -1;

  // Every request heard with a right checksum (9 bytes).
  std::vector<std::vector<uint8_t>> requests;

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

  // The calculator's number formats.
  void PutFloat(std::vector<uint8_t>& memory, size_t at, float value);
  void PutTotal(std::vector<uint8_t>& memory, size_t at, int32_t whole, float fraction);
  static std::array<uint8_t, 4> Float(float value);
  static uint8_t Check(const uint8_t* bytes, size_t n);

 private:
  std::vector<uint8_t> Handle(const std::vector<uint8_t>& request);
  std::vector<uint8_t> Frame(uint8_t command, const std::vector<uint8_t>& data) const;
  std::vector<uint8_t> pending_;
};

}  // namespace sim
