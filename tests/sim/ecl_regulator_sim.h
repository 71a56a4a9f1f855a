#pragma once
// An ECL Comfort 210/310 heating regulator on its RS-485 Modbus port,
// written from the regulator's Modbus description: function 4 reads input
// registers and function 6 writes one register (answered with the echo of
// the request); a register the regulator does not hold answers exception 2
// (function 0x84 or 0x86). Frames are Modbus RTU (address, function, data,
// CRC-16/Modbus low byte first) or, with `tcp_framing`, Modbus TCP frames
// (the 7-byte MBAP header, unit identifier = the slave address) on the same
// serial line, as a serial-to-Ethernet gateway passes them. A request for
// another slave address is not answered. Registers are kept by their
// Modbus address (the regulator's parameter number minus one).
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum, wrong-address, short (the last two bytes missing),
// garbled (another function code in the answer), and for tests two extra
// bytes after the answer. `echo_fault` spoils the answers of writes
// (sim/sim_rtu_answer.h).

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "sim/sim_rtu_answer.h"

namespace sim {

class EclRegulator {
 public:
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled, kExtraBytes };

  uint8_t slave = 1;
  bool tcp_framing = false;
  Fault fault = Fault::kNone;
  int fault_count = -1;
  EchoFault echo_fault = EchoFault::kNone;
  int late_ms = 1500;
  // Reads (function 4) go unanswered while writes are still taken: the
  // regulator busy with its own work, or a line that drops the longer
  // answers.
  bool reads_silent = false;
  // By Modbus address.
  std::map<uint16_t, uint16_t> registers;
  // Function 6 writes taken: address, value.
  std::vector<std::pair<uint16_t, uint16_t>> writes;
  // Every request frame taken (whole frames).
  std::vector<std::vector<uint8_t>> requests;

  // Fills the registers of the clock (parameters 64045..64049, 10198).
  void SetClock(uint16_t hour, uint16_t minute, uint16_t day, uint16_t month, uint16_t year, uint16_t summer);

  static uint16_t Crc(const uint8_t* bytes, size_t count);

  // Serial line: every chunk that arrives; the bytes to send back.
  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> write_before_;  // the answer of the last write
};

}  // namespace sim
