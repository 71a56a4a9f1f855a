#pragma once
// An AKRON-01 water meter on its serial line: Modbus-RTU-style frames
// (slave, function, data, CRC-16 from 0xFFFF with the reflected polynomial
// 0xA001, low byte first) with the vendor functions 101 (identity), 102
// (current values), 103 (limits) and 105 (daily records) and function 3
// (registers 0..19). A request of an unknown function, or function 3 for
// other registers, gets the 5-byte error answer with code 1; `error_code`
// answers function 102 with that code instead. Requests to other slaves go
// unanswered. Written from the meter's protocol, independent of the
// program's frame code.
//
// Faults: silent, late, wrong-checksum, wrong-address (the answer names
// slave + 1), short (the last byte missing), garbled (the function byte
// changed). `fault_count` > 0 limits a fault to that many answers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct AkronMeter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  AkronMeter();

  uint8_t slave = 5;
  uint8_t device_type = 1;
  uint8_t version = 0x23;
  int32_t serial = 210045;
  float velocity = 1.25f, flow = 3.5f;
  uint32_t volume_count = 123456;
  uint8_t volume_code = 0;
  int32_t minutes = 5000;
  uint8_t fault_code = 0;
  float h_max = 2.5f, q_max = 10.0f;
  uint8_t pu = 3;
  // The register bytes D0..D39 of function 3.
  std::array<uint8_t, 40> registers{};
  // Daily records (8 bytes each), record 1 first.
  std::vector<std::array<uint8_t, 8>> days;
  // Not 0: function 102 gets the error answer with this code.
  uint8_t error_code = 0;

  Fault fault = Fault::kNone;
  int fault_count = 0;
  int late_ms = 1500;
  // Every request heard, whole.
  std::vector<std::vector<uint8_t>> heard;

  // Bytes from the line; the answers to the whole requests among them.
  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  // The answer to one whole request (empty: none).
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);

 private:
  bool FaultNow(Fault which);
  std::vector<uint8_t> pending_;
};

// The CRC the meter computes.
uint16_t AkronSimCrc(const uint8_t* bytes, size_t n);

}  // namespace sim
