#pragma once
// A Mercury 200 or Mercury 203 single-phase meter on its binary line
// protocol: a request is the meter's 4-byte address (most significant byte
// first), the command byte, its data (none; one byte for 0x30, 0x31, 0x32,
// 0x71 and 0x86; four bytes for the address writes 0x00 and 0x01) and the
// CRC-16/MODBUS of everything before it, low byte first. The answer
// repeats address and command, carries the command's data and the CRC.
// Written from the meter's protocol, independent of the program's frames.
//
// The meter keeps the values below; the relay and address writes change
// them. A request with a wrong CRC, for another address, or with a command
// the meter does not know (`unknown`) is not answered.
//
// Faults (each for `fault_count` answers, -1 for all): silent,
// wrong-checksum, wrong-address (the answer under another address), short
// (the last 4 bytes missing), garbled (the data bytes inverted, the CRC
// fitting them), other-command (the answer names the next command code); `echo` returns every request before its answer, as a
// two-wire line does.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sim {

struct Merc200Meter {
  enum class Fault { kNone, kSilent, kWrongChecksum, kWrongAddress, kShort, kGarbled, kOtherCommand };

  uint32_t address = 477780;
  uint32_t group_address = 0x01020304;
  bool is203 = true;
  uint8_t load_control = 0x00;
  // Data bytes of each read command (the value stands for every request).
  std::map<uint8_t, std::vector<uint8_t>> data;
  // Month energy by month 0..11 (16 bytes), tariff-zone points by
  // month * 16 + day type (16 bytes); missing ones are made up.
  std::vector<uint8_t> MonthEnergy(uint8_t month) const;
  std::vector<uint8_t> Zones(uint8_t code) const;
  std::set<uint8_t> unknown;
  bool echo = false;
  Fault fault = Fault::kNone;
  int fault_count = -1;

  // Every request heard with a right CRC, as (command, data).
  struct Heard {
    uint8_t command;
    std::vector<uint8_t> data;
  };
  std::vector<Heard> heard;

  Merc200Meter();
  // Takes whole requests off the front of `pending` and returns the bytes
  // to send back.
  std::vector<uint8_t> Take(std::vector<uint8_t>& pending);

  static uint16_t Crc(const uint8_t* bytes, size_t count);

 private:
  std::vector<uint8_t> Handle(const std::vector<uint8_t>& frame);
  bool FaultNow();
};

}  // namespace sim
