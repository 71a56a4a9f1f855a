#pragma once
// The growable record arrays of the site's binary lists: plain records kept
// in one heap block (new[]), copied byte for byte when the block grows.

#include <cstdint>
#include <cstring>
#include <new>

namespace site {

// Replaces `records` (capacity records, the first count in use) with a block
// of capacity + growth zero-filled records holding the same records in use.
// False, and nothing changed, when memory runs out.
template <class Record>
bool GrowRecords(Record*& records, int& capacity, int count, int growth) {
  const int larger = capacity + growth;
  Record* bigger = new (std::nothrow) Record[larger]();
  if (!bigger) return false;
  std::memcpy(static_cast<void*>(bigger), records, sizeof(Record) * static_cast<size_t>(count));
  delete[] records;
  records = bigger;
  capacity = larger;
  return true;
}

// Moves the records on `row` and below one row down (row number + 1); true
// when any record moved.
template <class Record>
bool ShiftRowsDown(Record* records, int count, uint8_t row) {
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    if (records[i].row >= row) {
      ++records[i].row;
      changed = true;
    }
  }
  return changed;
}

}  // namespace site
