#pragma once
// Byte queues and rings that carry bytes (and chart samples) from a socket or
// serial reader to its consumer.
//
// Growable linear queues:
//   TDataStack     no lock; one thread (the buffered UDP socket)
//   TCircleBuffer  the same queue, every call under its own lock
// Fixed-size rings (they never allocate after construction):
//   TSafeBuffer      locked byte ring; a store that fills it empties it
//   TSyncBuffer      locked 2048-byte ring with 16-bit indexes
//   CIRCULAR_BUFFER  unlocked byte ring with 16-bit indexes; refuses when full
//   TChartBuffer     locked ring of chart samples; drops the oldest when full
//
// The locked containers connect one producer thread with one consumer. In
// every ring the number stored is (write - read) modulo the ring's size and
// the ring is empty when both indexes are equal.

#include <cstdint>
#include <memory>
#include <mutex>

// A growable byte queue: storage[head .. tail) holds the queued bytes,
// 0 <= head <= tail <= capacity. It grows by at least half its capacity at a
// time and moves the queued bytes to the front instead of growing when the
// gap before head is enough. Not thread-safe.
class TDataStack {
 public:
  // `limit` is the largest capacity allowed; 0 means no limit.
  TDataStack(uint32_t capacity, uint32_t limit);
  ~TDataStack() = default;
  TDataStack(const TDataStack&) = delete;
  TDataStack& operator=(const TDataStack&) = delete;

  uint32_t GetUsedSpace() const { return tail_ - head_; }
  void Clear() { head_ = tail_ = 0; }
  // Grows the storage by n bytes (0: by half the capacity) and moves the
  // queued bytes to its start. False when the limit forbids it (or n is
  // negative, or the memory cannot be had); nothing changes then.
  bool Increase(int n = 0);
  // Pointer to at least `size` free bytes at the tail, growing or compacting
  // as needed; null for size <= 0 or when growing is refused (which is
  // written to the program log).
  uint8_t* GetFreePointer(int size);
  // Marks `size` bytes written at the tail (through GetFreePointer) as
  // queued. Past the capacity (or for a negative size) nothing changes, the
  // error goes to the program log and the result is false.
  bool IncUsedSpace(int size);
  // Takes exactly n bytes from the front; false (nothing taken) for a null
  // buffer, n <= 0 or fewer than n bytes queued.
  bool Get(void* buffer, int n);

  uint32_t GetCapacity() const { return capacity_; }
  uint32_t GetLimit() const { return limit_; }

 private:
  friend class TCircleBuffer;

  // Room for `size` bytes at the tail, as GetFreePointer describes; writes
  // `refusal_line` to the program log when growing is refused.
  uint8_t* MakeRoom(int size, const char* refusal_line);
  bool Add(const void* bytes, int n);
  bool Peek(void* buffer, int n) const;
  void Skip(int n);

  std::unique_ptr<uint8_t[]> storage_;
  uint32_t head_ = 0;
  uint32_t tail_ = 0;
  uint32_t capacity_ = 0;
  uint32_t limit_ = 0;
};

// TDataStack guarded by a lock in every call. A producer that fills it with
// GetFreePointer + IncUsedSpace gets the lock released between the two
// calls: such a pair belongs to one producer thread, and no other thread may
// add to, clear or empty the queue between them. A consumer that takes the
// last queued byte (Skip) empties it, so while a consumer runs the producer
// holds Lock(true) across the pair.
class TCircleBuffer {
 public:
  TCircleBuffer(uint32_t capacity, uint32_t limit);
  ~TCircleBuffer() = default;
  TCircleBuffer(const TCircleBuffer&) = delete;
  TCircleBuffer& operator=(const TCircleBuffer&) = delete;

  uint32_t GetUsedSpace() const;
  void Clear();
  bool Increase(int n = 0);
  uint8_t* GetFreePointer(int size);
  bool IncUsedSpace(int size);
  // Appends n bytes, growing as needed; false for null bytes, n < 1 or when
  // growing is refused (written to the program log).
  bool Add(const void* bytes, int n);
  // Copies n bytes from the front without taking them; false for a null
  // buffer, n <= 0 or fewer than n bytes queued.
  bool Peek(void* buffer, int n) const;
  // Drops n bytes from the front (all of them when n is not less than the
  // number queued); nothing for n <= 0.
  void Skip(int n);
  // Enters (true) or leaves (false) the lock, to hold it across several
  // calls. Every Lock(true) needs its Lock(false) on the same thread.
  void Lock(bool enter);

  uint32_t GetCapacity() const;

 private:
  mutable std::recursive_mutex mutex_;
  TDataStack queue_;
};

// A locked byte ring of `size` bytes. A store that makes the write index meet
// the read index ("full") leaves the ring reading as empty: every byte
// stored before is lost and the call returns false, so the caller can count
// the overrun.
class TSafeBuffer {
 public:
  // A size of 0 is taken as 1 (a ring that never holds a byte).
  explicit TSafeBuffer(uint32_t size);
  ~TSafeBuffer() = default;
  TSafeBuffer(const TSafeBuffer&) = delete;
  TSafeBuffer& operator=(const TSafeBuffer&) = delete;

  void Clear();
  uint32_t GetCount() const;
  // One byte out; false when the ring is empty.
  bool GetChar(uint8_t& byte);
  // n bytes out, only when at least n are stored; otherwise nothing is
  // taken and the result is false. n = 0 takes nothing and succeeds.
  bool Get(void* buffer, int n);
  // Stores one byte; false when the store filled (and so emptied) the ring.
  bool PutChar(uint8_t byte);
  // Stores all n bytes; false when any of the stores filled the ring (the
  // bytes after that store stay stored), or for a null pointer / negative n.
  bool Put(const void* bytes, int n);
  // Enters (true) or leaves (false) the lock, to hold it across calls.
  void Lock(bool enter);

  uint32_t Size() const { return size_; }

 private:
  bool StoreLocked(uint8_t byte);
  uint32_t CountLocked() const { return write_ >= read_ ? write_ - read_ : write_ + (size_ - read_); }

  mutable std::recursive_mutex mutex_;
  std::unique_ptr<uint8_t[]> storage_;
  uint32_t size_;
  uint32_t write_ = 0;
  uint32_t read_ = 0;
};

// A locked ring of 2048 bytes with 16-bit indexes; it is full with 2047
// bytes stored.
class TSyncBuffer {
 public:
  static constexpr uint16_t kSize = 2048;

  TSyncBuffer();
  ~TSyncBuffer() = default;
  TSyncBuffer(const TSyncBuffer&) = delete;
  TSyncBuffer& operator=(const TSyncBuffer&) = delete;

  void Clear();
  uint16_t Count() const;
  // With 2047 bytes stored: false at once, nothing changes. Otherwise the
  // bytes are stored one by one; a block that fills the ring before its end
  // stops there, the ring then reads as empty and the result is false.
  bool Write(const void* bytes, uint16_t n);
  // Takes n bytes only when at least n are stored; otherwise nothing is
  // taken and the result is false.
  bool Read(void* buffer, uint16_t n);

 private:
  uint16_t CountLocked() const { return static_cast<uint16_t>((write_ - read_) & (kSize - 1)); }

  mutable std::mutex mutex_;
  uint8_t storage_[kSize] = {};
  uint16_t write_ = 0;
  uint16_t read_ = 0;
};

// The name the intercom code uses for the same ring.
using CIRCULAR_BUFFER_SYNC = TSyncBuffer;

// An unlocked byte ring of `size` bytes with 16-bit indexes; it holds at
// most size - 1 bytes and refuses a byte when full. One thread, or callers
// holding a lock of their own.
class CIRCULAR_BUFFER {
 public:
  // A size of 0 is taken as 1 (a ring that never holds a byte).
  explicit CIRCULAR_BUFFER(uint16_t size);
  ~CIRCULAR_BUFFER() = default;
  CIRCULAR_BUFFER(const CIRCULAR_BUFFER&) = delete;
  CIRCULAR_BUFFER& operator=(const CIRCULAR_BUFFER&) = delete;

  void clear() { write_ = read_ = 0; }
  uint16_t count() const;
  // Stores one byte; false (not stored) when the ring is full.
  bool put(uint8_t byte);
  // Stores byte by byte and stops with false at the first refused byte; the
  // bytes before it stay stored.
  bool write(const void* bytes, uint16_t n);
  // One byte out; false when the ring is empty.
  bool get(uint8_t& byte);
  // Takes n bytes only when at least n are stored; otherwise false.
  bool read(void* buffer, uint16_t n);

  uint16_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> storage_;
  uint16_t size_;
  uint16_t write_ = 0;
  uint16_t read_ = 0;
};

// One chart sample: a value, a date-time and a number, all filled by the
// producer (the intercom thread stores a level with its time of capture).
struct TChartSample {
  double Value = 0.0;
  double Time = 0.0;
  int32_t Number = 0;
};
static_assert(sizeof(TChartSample) == 24, "a chart sample takes 24 bytes");

// A locked ring of chart samples; full with size - 1 samples stored, and a
// sample put into a full ring replaces the oldest one (the call then
// returns false).
class TChartBuffer {
 public:
  // Every sample starts zeroed. A size of 0 is taken as 1.
  explicit TChartBuffer(uint32_t samples);
  ~TChartBuffer() = default;
  TChartBuffer(const TChartBuffer&) = delete;
  TChartBuffer& operator=(const TChartBuffer&) = delete;

  void Clear();
  uint32_t Count() const;
  // The oldest sample out; false when the ring is empty.
  bool Get(TChartSample& sample);
  // Stores the sample; false when that dropped the oldest one.
  bool Put(const TChartSample& sample);

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<TChartSample[]> storage_;
  uint32_t size_;
  uint32_t write_ = 0;
  uint32_t read_ = 0;
};
