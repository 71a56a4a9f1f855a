#pragma once
// A bounded queue of PCM frames between a sound device's thread and the
// stream's owner, under its own lock. It holds whole frames only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace audio {

class PcmQueue {
 public:
  // Holds at most `capacity` bytes, rounded down to whole frames (at least
  // one frame).
  PcmQueue(uint32_t frame_bytes, size_t capacity);

  // Playing side: queues the bytes when they are whole frames and fit, all
  // or nothing.
  bool Write(std::span<const uint8_t> frames);
  // Capturing side: queues the whole frames of `frames` (a device never
  // waits), dropping the oldest queued frames to make room, and, when
  // `frames` alone is larger than the queue, its own oldest frames too; a
  // part of a frame at the end is dropped. Returns the number of bytes
  // dropped.
  size_t Store(std::span<const uint8_t> frames);
  // Takes as many whole frames as fit into `out`, oldest first; the number
  // of bytes taken.
  size_t Read(std::span<uint8_t> out);
  void Clear();

  size_t Size() const;
  size_t FreeSpace() const;
  size_t Capacity() const { return capacity_; }

 private:
  const uint32_t frame_;
  const size_t capacity_;
  mutable std::mutex lock_;
  std::deque<uint8_t> bytes_;
};

}  // namespace audio
