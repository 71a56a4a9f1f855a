#pragma once
// Table-transfer helpers for the classic controller simulator
// (controller_sim.h): a record of the selections the program makes, the
// faults of the record and zone-member reads that the block-level faults
// cannot express, and access to the legend image.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sim/controller_sim.h"

namespace sim {

// Every selection the controller took, in order: command 133 (row, zone or
// legend row) as 0x8500 | value, command 81 (16-bit record or legend block)
// as the plain index. Thread-safe.
class SelectionLog {
 public:
  void Add(uint32_t selection);
  std::vector<uint32_t> Get() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<uint32_t> selections_;
};

inline constexpr uint32_t kRowSelection = 0x8500;

// Replaces commands 133 and 81 with ones that behave the same and log each
// selection.
std::shared_ptr<SelectionLog> LogSelections(ControllerSim& sim);

// Adds the blocks of `commands` to a selection log, as kBlockEntry |
// command, in the order they come among the selections (a read when it
// starts, a write when it takes effect); the commands behave as before.
inline constexpr uint32_t kBlockEntry = 0x10000;
void LogBlocks(ControllerSim& sim, const std::shared_ptr<SelectionLog>& log, std::initializer_list<uint8_t> commands);

// The next `count` reads of a link or program record (command 82) answer
// with the index + 1 instead of the selected index.
void SetWrongRecordIndex(ControllerSim& sim, int count);
// The same for zone members (command 162).
void SetWrongZoneIndex(ControllerSim& sim, int count);

// Sets or gets the classic controller's legend image.
void SetLegendImage(ControllerSim& sim, const std::vector<uint8_t>& image);
std::vector<uint8_t> GetLegendImage(ControllerSim& sim);

// What the controller holds besides its equipment table, as a test sets it
// and reads it back:
//   program     the control program's commands as a site's "object.prg"
//               holds them (operands low byte first); stored from record 0
//               in the wire order (operands high byte first), closed by the
//               end record (0xFF);
//   links       the links (5 bytes as the controller keeps them), stored
//               right after the program capacity (capacities[2]), closed by
//               an empty link;
//   legends     the legend image in controller form (row, channel, OEM
//               text, 0 ...), closed by 0xFF;
//   r_legends   R controllers: the text of each row (bytes as stored);
//   link_stats  per row: quality, failures low byte, failures high byte.
// Every record and legend byte held before is dropped first.
struct HeldContents {
  std::vector<Record5> program;
  std::vector<Record5> links;
  std::vector<uint8_t> legends;
  std::vector<std::pair<uint8_t, std::string>> r_legends;
  std::vector<std::array<uint8_t, 3>> link_stats;
};
void SetHeldContents(ControllerSim& sim, const HeldContents& contents);

// A sample of each: 4 program commands, 4 links, 3 legends, statistics of
// `rows` rows (each with a quality and a failure count of its own).
HeldContents SampleHeldContents(int rows);

}  // namespace sim
