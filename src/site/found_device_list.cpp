#include "site/found_device_list.h"

TRUFSearchList::TRUFSearchList(int32_t capacity)
    : capacity_(capacity < 0 ? 0 : capacity), records_(static_cast<size_t>(capacity_)) {}

TRUFSearchList::~TRUFSearchList() = default;

bool TRUFSearchList::Add(const SRufDevice& device) {
  if (count_ >= capacity_) return false;
  records_[static_cast<size_t>(count_++)] = device;
  return true;
}
