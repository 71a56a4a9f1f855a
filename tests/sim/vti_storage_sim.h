#pragma once
// The stored data of a simulated ВТИ: its setup memory (0xEE reads and 0xEF
// writes 32 bytes), the panel list it keeps (0xDC, 0xDD), the memory of a
// ВТИ reached over the line (sub-commands 0x66 page, 0x67 in-page address
// with the byte, 0x68 write) and an SD card of 512-byte sectors (0xFB count,
// 0xFC record write pointer, 0xFD read, 0xFE then the 513-byte 0xFF frame
// write). Unwritten sectors read as zeros. Used under VtiSim's lock.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace sim {

struct VtiStorageSim {
  VtiStorageSim();

  std::vector<uint8_t> eeprom;                     // 64 KiB, 0xFF when new
  std::map<uint8_t, std::vector<uint8_t>> slave;   // memory of line ВТИs by address
  std::map<uint8_t, uint16_t> slave_pointer;       // page << 8 | in-page address
  // Panel-list entries whose read (0xDC) goes unanswered: a list read that
  // fails half-way.
  std::set<int> entries_unanswered;
  uint32_t sector_count = 0;
  uint16_t write_pointer = 1;
  std::map<uint32_t, std::vector<uint8_t>> sectors;
  uint8_t read_status = 0;     // status of every 0xFD answer
  uint8_t write_status = 0;    // status of every 0xFE answer
  int write_flips = 0;         // this many written sectors keep a changed byte
  std::vector<uint32_t> reads;   // sectors asked for, in order
  std::vector<uint32_t> written; // sectors written, in order
  // Firmware: the ВТИ's loader (0xF6 start, 0xF7 64-byte blocks from image
  // address 512, 0xFA end) and the loaders of line units (sub-commands 0x81
  // start, 0x82/0x83 a byte, 0xF7 end), with the sub-commands heard per
  // unit and a number of byte sub-commands to leave undone first.
  std::vector<uint8_t> firmware;       // image as received, from address 0
  int firmware_blocks = 0;
  bool firmware_started = false, firmware_ended = false;
  std::map<uint8_t, std::vector<uint8_t>> loaded;
  std::map<uint8_t, std::vector<uint8_t>> loader_subs;
  std::map<uint8_t, bool> loader_ended;
  int byte_refusals = 0;
  // A unit's test-control result (line sub-command 13, result 2).
  uint8_t tk_result = 0;

  // The answer to a storage command, empty for another code.
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  // A line sub-command 0x66..0x68 for the ВТИ at `address`; false for
  // another sub-command.
  bool Line(uint8_t address, uint8_t sub, uint8_t data, uint8_t& result2);
  // The panel-list entry i as the memory holds it.
  std::array<uint8_t, 8> Entry(int index) const;
  void PutSector(uint32_t n, const std::vector<uint8_t>& bytes);

 private:
  bool armed_ = false;
  uint32_t armed_sector_ = 0;
};

}  // namespace sim
