#pragma once
// TRUFSearchList: the devices a line search found on a controller's line, in
// the order they were found, up to a capacity fixed at construction.

#include <cstdint>
#include <vector>

#include "site/found_device.h"

class TRUFSearchList {
 public:
  explicit TRUFSearchList(int32_t capacity);
  ~TRUFSearchList();
  TRUFSearchList(const TRUFSearchList&) = delete;
  TRUFSearchList& operator=(const TRUFSearchList&) = delete;

  // Appends a copy of the device; false when the list is full.
  bool Add(const SRufDevice& device);

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  // Record i of 0 .. count() - 1.
  const SRufDevice& operator[](int32_t i) const { return records_[static_cast<size_t>(i)]; }

 private:
  int32_t capacity_;
  std::vector<SRufDevice> records_;  // capacity_ zero-filled records
  int32_t count_ = 0;
};
