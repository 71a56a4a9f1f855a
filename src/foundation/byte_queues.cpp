/*
 * Stores bytes or chart samples in first-in, first-out order, in one growing queue and several
 * fixed rings that differ in what they do when full. TDataStack keeps its bytes contiguous between
 * head_ and tail_ and grows or shifts them, and TCircleBuffer is the same queue behind a mutex. In
 * the rings equal read and write indices mean empty, so a ring of N slots holds at most N - 1
 * items. On overrun TSafeBuffer and TSyncBuffer lose their contents, CIRCULAR_BUFFER refuses the
 * byte and TChartBuffer drops the oldest sample. TDataStack and CIRCULAR_BUFFER take no lock
 * themselves.
 */
#include "foundation/byte_queues.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/message_log.h"

// ---------------------------------------------------------------------------
// TDataStack

TDataStack::TDataStack(uint32_t capacity, uint32_t limit)
    : storage_(new uint8_t[capacity]), capacity_(capacity), limit_(limit) {}

bool TDataStack::Increase(int n) {
  if (n < 0) return false;  // a negative step would cut queued bytes off
  // Zero asks for growth by half the capacity. The sum is formed in 64 bits so that it can't wrap
  // before the limit checks.
  const uint64_t step = n == 0 ? capacity_ / 2 : static_cast<uint64_t>(n);
  const uint64_t new_capacity = capacity_ + step;
  if (limit_ != 0 && new_capacity > limit_) return false;
  if (new_capacity > UINT32_MAX) return false;
  // The nothrow form turns lack of memory into false, with the old storage and its bytes
  // untouched.
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[new_capacity]);
  if (!grown) return false;
  const uint32_t used = tail_ - head_;
  // Only the unread bytes are copied, to the front of the new block, which is why head_ becomes 0
  // and tail_ the used count. Pointers into the old storage end here.
  if (used != 0) std::memcpy(grown.get(), storage_.get() + head_, used);
  storage_ = std::move(grown);
  capacity_ = static_cast<uint32_t>(new_capacity);
  tail_ = used;
  head_ = 0;
  return true;
}

// Returns a place for size contiguous bytes after the tail without claiming them; the caller
// advances tail_. Example: capacity 100, head 40, tail 90 and size 30 leave 50 free in all but
// only 10 behind the tail, so the 50 used bytes move to the front and the result points at offset
// 50.
uint8_t* TDataStack::MakeRoom(int size, const char* refusal_line) {
  if (size <= 0) return nullptr;
  const uint32_t wanted = static_cast<uint32_t>(size);
  const uint32_t free_space = head_ + (capacity_ - tail_);
  if (free_space < wanted) {
    // Growing by at least half the capacity keeps a run of small additions from reallocating each
    // time: at capacity 100, a shortage of room for 10 bytes adds 50.
    const uint32_t step = std::max<uint32_t>(wanted, capacity_ / 2);
    if (step > static_cast<uint32_t>(INT32_MAX) || !Increase(static_cast<int>(step))) {
      WriteLog("%s", refusal_line);
      return nullptr;
    }
  }
  if (capacity_ - tail_ < wanted) {
    // Enough room in all, but not after the tail: move the bytes forward.
    const uint32_t used = tail_ - head_;
    // Old and new places can overlap, which memmove allows and memcpy does not.
    if (used != 0) std::memmove(storage_.get(), storage_.get() + head_, used);
    tail_ = used;
    head_ = 0;
  }
  return storage_.get() + tail_;
}

// First half of a write in place: fill the returned room, then report the bytes with IncUsedSpace.
// Another call that grows or shifts the queue in between makes the pointer stale.
uint8_t* TDataStack::GetFreePointer(int size) {
  return MakeRoom(size, "ERROR\tTDataStack::GetFreePointer() Increase error !");
}

bool TDataStack::IncUsedSpace(int size) {
  // Checks against the room behind the tail only, the part GetFreePointer hands out, and not the
  // free space in front of the head.
  if (size < 0 || static_cast<uint64_t>(tail_) + static_cast<uint32_t>(size) > capacity_) {
    WriteLog("%s", "ERROR\tTDataStack::IncUsedSpace() error !");
    return false;
  }
  tail_ += static_cast<uint32_t>(size);
  return true;
}

bool TDataStack::Get(void* buffer, int n) {
  if (!Peek(buffer, n)) return false;
  head_ += static_cast<uint32_t>(n);
  // An emptied queue goes back to the start, so the next write has the full capacity behind the
  // tail and needs no shift.
  if (head_ == tail_) head_ = tail_ = 0;
  return true;
}

bool TDataStack::Add(const void* bytes, int n) {
  if (bytes == nullptr || n < 1) return false;
  // This may move or replace the storage before the copy, so bytes must not point into the queue
  // itself.
  uint8_t* room = MakeRoom(n, "ERROR\tTDataStack::Add() Increase error !");
  if (room == nullptr) return false;
  std::memcpy(room, bytes, static_cast<uint32_t>(n));
  tail_ += static_cast<uint32_t>(n);
  return true;
}

bool TDataStack::Peek(void* buffer, int n) const {
  // All or nothing: a request for more than is queued copies no bytes. Zero bytes count as a
  // failure here, and so in Get, unlike in TSafeBuffer::Get.
  if (buffer == nullptr || n <= 0 || static_cast<uint32_t>(n) > tail_ - head_) return false;
  std::memcpy(buffer, storage_.get() + head_, static_cast<uint32_t>(n));
  return true;
}

void TDataStack::Skip(int n) {
  if (n <= 0) return;
  // Skipping as much as is queued, or more, empties the queue and resets both indices.
  if (static_cast<uint32_t>(n) < tail_ - head_)
    head_ += static_cast<uint32_t>(n);
  else
    head_ = tail_ = 0;
}

// ---------------------------------------------------------------------------
// TCircleBuffer

TCircleBuffer::TCircleBuffer(uint32_t capacity, uint32_t limit) : queue_(capacity, limit) {}

uint32_t TCircleBuffer::GetUsedSpace() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return queue_.GetUsedSpace();
}

void TCircleBuffer::Clear() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  queue_.Clear();
}

bool TCircleBuffer::Increase(int n) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return queue_.Increase(n);
}

uint8_t* TCircleBuffer::GetFreePointer(int size) {
  // The lock ends on return but the pointer lives on, so with several threads hold Lock(true) from
  // this call until after IncUsedSpace.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return queue_.GetFreePointer(size);
}

bool TCircleBuffer::IncUsedSpace(int size) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return queue_.IncUsedSpace(size);
}

bool TCircleBuffer::Add(const void* bytes, int n) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return queue_.Add(bytes, n);
}

bool TCircleBuffer::Peek(void* buffer, int n) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return queue_.Peek(buffer, n);
}

void TCircleBuffer::Skip(int n) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  queue_.Skip(n);
}

// The mutex is recursive, so the thread that holds it can go on calling the other methods. Each
// Lock(true) needs its own Lock(false) from the same thread.
void TCircleBuffer::Lock(bool enter) {
  if (enter)
    mutex_.lock();
  else
    mutex_.unlock();
}

uint32_t TCircleBuffer::GetCapacity() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return queue_.GetCapacity();
}

// ---------------------------------------------------------------------------
// TSafeBuffer

TSafeBuffer::TSafeBuffer(uint32_t size) : size_(std::max<uint32_t>(size, 1)) {
  storage_.reset(new uint8_t[size_]());
}

void TSafeBuffer::Clear() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  write_ = read_ = 0;
}

uint32_t TSafeBuffer::GetCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return CountLocked();
}

bool TSafeBuffer::GetChar(uint8_t& byte) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (read_ == write_) return false;
  byte = storage_[read_];
  read_ = (read_ + 1) % size_;
  return true;
}

bool TSafeBuffer::Get(void* buffer, int n) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (n < 0 || (buffer == nullptr && n > 0)) return false;
  // Checked before the first byte is taken, so a short ring is left as it was.
  if (CountLocked() < static_cast<uint32_t>(n)) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  for (int i = 0; i < n; ++i) {
    out[i] = storage_[read_];
    read_ = (read_ + 1) % size_;
  }
  return true;
}

bool TSafeBuffer::StoreLocked(uint8_t byte) {
  storage_[write_] = byte;
  write_ = (write_ + 1) % size_;
  // Meeting the read index leaves the ring empty: the overrun drops what
  // was stored, and the caller learns it from the result.
  return write_ != read_;
}

bool TSafeBuffer::PutChar(uint8_t byte) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return StoreLocked(byte);
}

bool TSafeBuffer::Put(const void* bytes, int n) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (n < 0 || (bytes == nullptr && n > 0)) return false;
  const auto* in = static_cast<const uint8_t*>(bytes);
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    // Storing goes on after an overrun, so the bytes behind it remain. In an empty ring of 4
    // slots, 6 bytes overrun at the fourth, and the result is false with the last two queued.
    if (!StoreLocked(in[i])) ok = false;
  }
  return ok;
}

void TSafeBuffer::Lock(bool enter) {
  if (enter)
    mutex_.lock();
  else
    mutex_.unlock();
}

// ---------------------------------------------------------------------------
// TSyncBuffer

TSyncBuffer::TSyncBuffer() = default;

void TSyncBuffer::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  write_ = read_ = 0;
}

uint16_t TSyncBuffer::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return CountLocked();
}

bool TSyncBuffer::Write(const void* bytes, uint16_t n) {
  constexpr uint16_t kFull = kSize - 1;
  std::lock_guard<std::mutex> lock(mutex_);
  // A ring already full refuses the block and keeps its contents, unlike one that fills up midway
  // through the loop.
  if (CountLocked() == kFull) return false;
  if (bytes == nullptr && n > 0) return false;
  const auto* in = static_cast<const uint8_t*>(bytes);
  for (uint16_t i = 0; i < n; ++i) {
    if (CountLocked() == kFull) {
      // Filled before the block's end: the ring is dropped and the rest of
      // the block is not stored.
      read_ = write_;
      return false;
    }
    storage_[write_] = in[i];
    // Wrapping with a mask works only while kSize is a power of two.
    write_ = static_cast<uint16_t>((write_ + 1) & (kSize - 1));
  }
  return true;
}

bool TSyncBuffer::Read(void* buffer, uint16_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (buffer == nullptr && n > 0) return false;
  if (CountLocked() < n) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  for (uint16_t i = 0; i < n; ++i) {
    out[i] = storage_[read_];
    read_ = static_cast<uint16_t>((read_ + 1) & (kSize - 1));
  }
  return true;
}

// ---------------------------------------------------------------------------
// CIRCULAR_BUFFER

CIRCULAR_BUFFER::CIRCULAR_BUFFER(uint16_t size) : size_(std::max<uint16_t>(size, 1)) {
  storage_.reset(new uint8_t[size_]());
}

uint16_t CIRCULAR_BUFFER::count() const {
  // Adding size_ before the subtraction keeps the difference from going below zero: write 2, read
  // 6 and size 8 give 4.
  return static_cast<uint16_t>((static_cast<uint32_t>(write_) + size_ - read_) % size_);
}

bool CIRCULAR_BUFFER::put(uint8_t byte) {
  // The last slot stays free, because filling it would make the indices equal and a full ring look
  // empty.
  if (count() == size_ - 1) return false;
  storage_[write_] = byte;
  write_ = static_cast<uint16_t>((write_ + 1u) % size_);
  return true;
}

bool CIRCULAR_BUFFER::write(const void* bytes, uint16_t n) {
  if (bytes == nullptr && n > 0) return false;
  const auto* in = static_cast<const uint8_t*>(bytes);
  for (uint16_t i = 0; i < n; ++i) {
    // Bytes accepted before the refusal stay queued, so false can mean a partly stored block.
    if (!put(in[i])) return false;
  }
  return true;
}

bool CIRCULAR_BUFFER::get(uint8_t& byte) {
  if (read_ == write_) return false;
  byte = storage_[read_];
  read_ = static_cast<uint16_t>((read_ + 1u) % size_);
  return true;
}

bool CIRCULAR_BUFFER::read(void* buffer, uint16_t n) {
  if (buffer == nullptr && n > 0) return false;
  if (count() < n) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  for (uint16_t i = 0; i < n; ++i) {
    out[i] = storage_[read_];
    read_ = static_cast<uint16_t>((read_ + 1u) % size_);
  }
  return true;
}

// ---------------------------------------------------------------------------
// TChartBuffer

TChartBuffer::TChartBuffer(uint32_t samples) : size_(std::max<uint32_t>(samples, 1)) {
  storage_.reset(new TChartSample[size_]());
}

void TChartBuffer::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  write_ = read_ = 0;
}

uint32_t TChartBuffer::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The second form counts a wrapped ring: write 2, read 6 and size 8 give 2 + 2 = 4.
  return write_ >= read_ ? write_ - read_ : write_ + (size_ - read_);
}

bool TChartBuffer::Get(TChartSample& sample) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (read_ == write_) return false;
  sample = storage_[read_];
  read_ = (read_ + 1) % size_;
  return true;
}

bool TChartBuffer::Put(const TChartSample& sample) {
  std::lock_guard<std::mutex> lock(mutex_);
  storage_[write_] = sample;
  write_ = (write_ + 1) % size_;
  if (write_ != read_) return true;
  // The ring was full: the oldest sample makes room for the new one.
  read_ = (read_ + 1) % size_;
  // False reports that an old sample was lost; the new one is stored all the same.
  return false;
}
