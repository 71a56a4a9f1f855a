#include "intercom/vti_tasks.h"

namespace intercom {

void VTI_TASK_LIST::Add(const VTI_TASK& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(task);
}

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

void VTI_TASK_LIST::AddReadLevels(uint8_t channel) {
  VTI_TASK task;
  task.code = 43;
  task.address = channel;
  Add(task);
}

void VTI_TASK_LIST::AddSetLevels(uint32_t value, uint8_t byte) {
  VTI_TASK task;
  task.code = 44;
  task.value = value;
  task.extra = byte;
  task.address = static_cast<uint8_t>(value & 0xFF);
  Add(task);
}

}  // namespace intercom
