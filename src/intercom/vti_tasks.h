#pragma once
// The job queue of the talk-unit worker: VTI_TASK records, copied by value,
// first in first out, under a lock (the window adds, the worker takes).

#include <cstdint>
#include <deque>
#include <mutex>

namespace intercom {

struct VTI_TASK {
  uint8_t code = 0;
  uint32_t value = 0;  // its low byte is the byte parameter of several jobs
  uint8_t extra = 0;
  uint8_t address = 0;  // line address (0: the ВТИ on the serial line) or a channel
  uint16_t word = 0;
  uint8_t block[68] = {};  // 64 data bytes, 16-bit memory address, 16-bit length
  uint32_t long_value = 0;
  // A settings block edited in a dialog: the block the dialog showed, so
  // that the job writes only the fields the operator changed.
  bool edited = false;
  uint8_t shown[64] = {};
};

// The block of the memory jobs as the record carries it: 64 data bytes,
// then the memory address and the length, each 16-bit little-endian.
struct VtiMemoryBlock {
  uint8_t data[64] = {};
  uint16_t address = 0;
  uint16_t length = 0;
};
void PutMemoryBlock(VTI_TASK& task, const VtiMemoryBlock& block);
VtiMemoryBlock MemoryBlockOf(const VTI_TASK& task);

class VTI_TASK_LIST {
 public:
  void Add(const VTI_TASK& task);
  // Removes the first job into `task`; false when the queue is empty.
  bool Get(VTI_TASK& task);
  void Clear();
  bool Contains(uint8_t code) const;
  size_t Count() const;

  void AddTask(uint8_t code);
  void AddTask(uint8_t code, uint8_t byte);
  void AddTaskAt(uint8_t code, uint8_t address);
  void AddTaskAt(uint8_t code, uint8_t address, uint8_t byte);
  void AddTaskLong(uint8_t code, uint32_t long_value);
  void AddTaskWord(uint8_t code, uint16_t word);
  void AddTaskBlock(uint8_t code, const VtiMemoryBlock& block, uint8_t address);
  // The block as the operator left it in a dialog that showed `shown`.
  void AddTaskEditedBlock(uint8_t code, const VtiMemoryBlock& block, const uint8_t (&shown)[64], uint8_t address);
  // Job 22: the record's number and its playback flags.
  void AddPlayback(uint16_t number, uint8_t flags);
  // `write` marks the read of a level write (its number, 1..255, comes
  // back with the result; 0 for a read to show).
  void AddReadLevels(uint8_t channel, uint8_t write = 0);
  void AddSetLevels(uint32_t value, uint8_t byte);

 private:
  mutable std::mutex mutex_;
  std::deque<VTI_TASK> tasks_;
};

}  // namespace intercom
