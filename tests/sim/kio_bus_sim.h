#pragma once
// An RS-485 line of KIO modules (ГДУ-31 control and indication modules) as
// Modbus RTU slaves, written from the modules' register map: function 3
// reads holding registers 0..83 (the state block) and the information area
// 0x3010..0x31FF; function 16 writes the control word (register 0, bit i a
// channel switched off, bit 14 the relay block), the sound reset (1), the
// restart (8), the serial mask (9 and 10, at address 255, never answered),
// the new address (0x3001: high byte the address, low byte its complement),
// the new serial (0x3004..0x3007, bytes b0..b7), the information text and
// the firmware blocks from 0x4200.
//
// Who answers: the modules at the request's address; at address 0 every
// module (its own address in register 76); at 253 the modules whose serial
// matches the last mask (cell 15 any digit); at 255 nobody. Two or more
// answers collide into one frame of the first answer's length whose bytes
// are ORed together and whose CRC does not match. Every frame ends with the
// CRC-16/Modbus, low byte first.
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum, wrong-address, short (the last byte missing), garbled
// (another function in the answer). One late write answer: the answer to
// the `late_write`th function-16 request is held back and comes out over
// the `late_write_over`th request after it, which is lost in the collision
// (not heard, not carried out).

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_rtu_answer.h"

namespace sim {

struct KioModule {
  uint8_t address = 1;
  std::array<uint16_t, 84> regs{};
  std::array<uint8_t, 8> serial{};
  std::array<uint16_t, 496> info{};        // 0x3010..0x31FF
  std::map<uint16_t, uint16_t> firmware;   // register -> value
  int restarts = 0;
  int sound_resets = 0;
  bool present = true;
  // Reads of the state block (0..83) go unanswered; every other request is
  // answered (a module whose poll fails while its writes still go in).
  bool block_silent = false;

  // A module with prefix and number as its serial ("PP-NNNNNN").
  static KioModule Make(uint8_t address, uint32_t prefix, uint32_t number);
  void SetSerial(uint32_t prefix, uint32_t number);
  void SyncAddress();  // register 76 from `address`
};

struct KioBus {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  struct Write {
    uint8_t slave = 0;
    uint16_t first = 0;
    std::vector<uint16_t> values;
  };

  std::vector<KioModule> modules;
  std::array<uint8_t, 8> mask{};  // cells 0..7
  std::vector<Write> writes;      // every function-16 request heard, in order
  std::vector<std::pair<uint8_t, uint16_t>> reads;  // slave, first register
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 1500;
  int late_write = 0;  // 0: none
  int late_write_over = 2;
  int requests = 0;

  KioBus();
  KioModule* Module(uint8_t address);
  static uint16_t Crc(const uint8_t* bytes, size_t count) { return RtuCrc(bytes, count); }
  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  std::vector<uint8_t> ModuleAnswer(KioModule& module, const std::vector<uint8_t>& request);
  bool Matches(const KioModule& module) const;
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> held_;
  int held_for_ = 0;
  int writes_answered_ = 0;
  std::mutex mutex_;
};

}  // namespace sim
