#pragma once
// Simulator of an FNV-M line master. It speaks the FNV-T master protocol
// (byte triples address, data, command answered with two bytes, through the
// line-bus model of line_bus_sim.h) and takes line-block frames
//   0x1B, 4, sequence, address, command, length, data..., check
// (check: 8-bit sum of the bytes after 0x1B). A frame for a block device
// that answers is answered in the same form with the device's answer as data
// (same sequence, address and command); a silent device, an unknown address
// or a frame with a wrong check byte or a length above 64 gets no answer.
// A byte stream that begins with 0x1B, 4 is taken as a frame (a triple for
// line address 27 with data 4 would be mistaken for one: the program's tests
// do not use that address).
//
// Faults: the answer frame's check byte wrong, its sequence number wrong.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "sim/line_bus_sim.h"

namespace sim {

class FnvMSim {
 public:
  explicit FnvMSim(LineBusSim& line) : line_(line) {}

  // A line device's block interface: the answer to (command, data), or
  // nothing for a silent device.
  using BlockDevice = std::function<std::optional<std::vector<uint8_t>>(uint8_t command, const std::vector<uint8_t>& data)>;
  void SetBlockDevice(uint8_t address, BlockDevice device);

  enum class Fault { kNone, kBadSum, kWrongSequence };
  void SetFault(Fault fault, int count = -1);
  // The fault only in the answers to frames of these block commands (none
  // given: in every answer).
  void SetFaultCommands(std::set<uint8_t> commands);

  // Bytes from the program; returns the answer bytes.
  std::vector<uint8_t> Feed(const std::vector<uint8_t>& bytes);

  // Every complete frame received, as it came.
  std::vector<std::vector<uint8_t>> Frames();

 private:
  std::vector<uint8_t> TakeFrame(const std::vector<uint8_t>& frame);

  LineBusSim& line_;
  std::mutex mutex_;
  std::map<uint8_t, BlockDevice> devices_;
  std::vector<uint8_t> pending_;
  std::vector<std::vector<uint8_t>> frames_;
  Fault fault_ = Fault::kNone;
  int fault_count_ = 0;
  std::set<uint8_t> fault_commands_;
};

}  // namespace sim
