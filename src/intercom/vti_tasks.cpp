/*
 * Queues jobs between threads by copying whole records in and out under one mutex, so neither side
 * keeps a reference into the queue. The Add... helpers fill a fresh record, leave unused fields at
 * their defaults and hand it to Add. PutMemoryBlock and MemoryBlockOf pack a memory block into the
 * record's byte array and unpack it again.
 */
#include "intercom/vti_tasks.h"

#include <algorithm>
#include <iterator>

namespace intercom {

void VTI_TASK_LIST::Add(const VTI_TASK& task) {
  // The mutex is not recursive, so a method that already holds it must not call Add or a helper
  // that does.
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(task);
}

// The emptiness test and the removal share one lock, so two takers cannot get the same job. It
// does not wait: on an empty queue it returns at once and leaves the caller's record unchanged.
bool VTI_TASK_LIST::Get(VTI_TASK& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty()) return false;
  task = tasks_.front();
  tasks_.pop_front();
  return true;
}

void VTI_TASK_LIST::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.clear();
}

// Sees waiting jobs only; one already taken by Get is not found, and the answer can be out of date
// once the lock is released.
bool VTI_TASK_LIST::Contains(uint8_t code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const VTI_TASK& task : tasks_)
    if (task.code == code) return true;
  return false;
}

size_t VTI_TASK_LIST::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

void VTI_TASK_LIST::AddTask(uint8_t code) {
  VTI_TASK task;
  task.code = code;
  Add(task);
}

void VTI_TASK_LIST::AddTask(uint8_t code, uint8_t byte) {
  VTI_TASK task;
  task.code = code;
  task.value = byte;
  Add(task);
}

// Takes the same argument types as the two-argument AddTask, but the second byte goes to the
// address, not the value.
void VTI_TASK_LIST::AddTaskAt(uint8_t code, uint8_t address) {
  VTI_TASK task;
  task.code = code;
  task.address = address;
  Add(task);
}

void VTI_TASK_LIST::AddTaskAt(uint8_t code, uint8_t address, uint8_t byte) {
  VTI_TASK task;
  task.code = code;
  task.address = address;
  task.value = byte;
  Add(task);
}

void VTI_TASK_LIST::AddTaskLong(uint8_t code, uint32_t long_value) {
  VTI_TASK task;
  task.code = code;
  task.long_value = long_value;
  Add(task);
}

void VTI_TASK_LIST::AddTaskWord(uint8_t code, uint16_t word) {
  VTI_TASK task;
  task.code = code;
  task.word = word;
  Add(task);
}

void PutMemoryBlock(VTI_TASK& task, const VtiMemoryBlock& block) {
  // All 64 data bytes are copied whatever the length says. An address of 0x0123 is then stored as
  // 0x23, 0x01.
  std::copy(std::begin(block.data), std::end(block.data), task.block);
  task.block[64] = static_cast<uint8_t>(block.address);
  task.block[65] = static_cast<uint8_t>(block.address >> 8);
  task.block[66] = static_cast<uint8_t>(block.length);
  task.block[67] = static_cast<uint8_t>(block.length >> 8);
}

VtiMemoryBlock MemoryBlockOf(const VTI_TASK& task) {
  VtiMemoryBlock block;
  std::copy(task.block, task.block + 64, block.data);
  block.address = static_cast<uint16_t>(task.block[64] | task.block[65] << 8);
  block.length = static_cast<uint16_t>(task.block[66] | task.block[67] << 8);
  return block;
}

void VTI_TASK_LIST::AddTaskBlock(uint8_t code, const VtiMemoryBlock& block, uint8_t address) {
  VTI_TASK task;
  task.code = code;
  task.address = address;
  PutMemoryBlock(task, block);
  Add(task);
}

void VTI_TASK_LIST::AddTaskEditedBlock(uint8_t code, const VtiMemoryBlock& block, const uint8_t (&shown)[64],
                                       uint8_t address) {
  VTI_TASK task;
  task.code = code;
  task.address = address;
  PutMemoryBlock(task, block);
  task.edited = true;
  // The shown bytes are copied into the record, so the dialog's array may go away before the job
  // runs.
  std::copy(std::begin(shown), std::end(shown), task.shown);
  Add(task);
}

void VTI_TASK_LIST::AddPlayback(uint16_t number, uint8_t flags) {
  VTI_TASK task;
  task.code = 22;
  task.word = number;
  task.value = flags;
  Add(task);
}

void VTI_TASK_LIST::AddReadLevels(uint8_t channel, uint8_t write) {
  VTI_TASK task;
  task.code = 43;
  task.address = channel;
  task.extra = write;
  Add(task);
}

void VTI_TASK_LIST::AddSetLevels(uint32_t value, uint8_t byte) {
  VTI_TASK task;
  task.code = 44;
  task.value = value;
  task.extra = byte;
  // The low byte of the value also serves as the address: 0x0203 gives address 3, while value
  // keeps all 32 bits.
  task.address = static_cast<uint8_t>(value & 0xFF);
  Add(task);
}

}  // namespace intercom
