#pragma once
// The СВ-200 flow meter and the ВТ-200 heat calculator as Modbus RTU
// slaves, written from their register description: function 4 reads input
// registers (big-endian on the wire), function 6 on register 0x1100 selects
// the СВ-200's daily record by number, function 16 on 0x1100..0x1101 the
// ВТ-200's record by its date (day, month, year - 2000, 0); the selected
// record then reads from 0x1100 on. A register not held answers exception 2,
// another function exception 1; while `busy_selections` is above 0 a
// selection answers exception 6 (busy). The CRC-16/Modbus (from 0xFFFF,
// reflected polynomial 0xA001) closes every frame, low byte first.
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum, wrong-address, short (the last byte missing), garbled
// (another function in the answer); `echo_fault` spoils the answers of the
// selections (sim/sim_rtu_answer.h).

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "sim/sim_rtu_answer.h"

namespace sim {

struct Sv200Meter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  // `vt200`: the ВТ-200's registers and date selection; else the СВ-200's.
  explicit Sv200Meter(bool vt200 = false);

  uint8_t address = 1;
  bool vt200 = false;
  std::map<uint16_t, uint16_t> input;  // held input registers
  // Records by selection key: the СВ-200's number, or day << 16 | month << 8
  // | year - 2000 for the ВТ-200.
  std::map<uint32_t, std::vector<uint16_t>> records;
  int busy_selections = 0;  // -1: busy for ever
  // 0..255: every request is answered with the exception of this code (0
  // names none: a meter that sends it is garbled), faults applied as to
  // every answer; -1: answers as the registers say.
  int exception_answer = -1;
  Fault fault = Fault::kNone;
  int fault_count = -1;
  EchoFault echo_fault = EchoFault::kNone;
  int late_ms = 1500;
  int requests = 0;
  int selections = 0;
  std::vector<std::vector<uint8_t>> heard;

  static uint16_t Crc(const uint8_t* bytes, size_t count);
  // Two registers of a float, the low half first (СВ-200) or the high half
  // first (ВТ-200).
  void PutFloat(uint16_t reg, float value);

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  void Select(uint32_t key);
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> write_before_;  // the answer of the last selection
  std::mutex mutex_;
};

}  // namespace sim
