#pragma once
// VELGUR-020 heat regulators on one serial line, written from the
// regulator's frame description: a request is 0x01, L, then L bytes (the
// address byte 0xA0 | address, the command, its data) and the checksums
// KS1 (an 8-bit sum with end-around carry from 0x55) and KS2 (an XOR from
// 0xAA) over those L bytes; an answer is 0x01, L, the command, its data and
// the two checksums over the command and data. Command 0x00 answers with no
// data (the regulator is there), 0x24 with its 8 status bytes, 0x22 with the
// parameter number and the parameter's 16-bit value, low byte first. A
// frame for an address no regulator has, or with a wrong checksum, is not
// answered.
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum (KS1 off by one), short (the checksums missing), garbled
// (the answer names another command).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace sim {

class VelgurRegulators {
 public:
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kShort, kGarbled };

  VelgurRegulators();

  std::set<uint8_t> addresses = {5};
  std::array<uint8_t, 8> status{};
  std::map<uint8_t, uint16_t> parameters;
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 1500;
  std::vector<std::vector<uint8_t>> requests;

  static uint8_t Ks1(const uint8_t* bytes, size_t n);
  static uint8_t Ks2(const uint8_t* bytes, size_t n);
  void SetStatusBit(int bit, bool on);

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

 private:
  std::vector<uint8_t> pending_;
};

}  // namespace sim
