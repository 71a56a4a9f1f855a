/*
 * Passes PCM bytes between two threads as whole frames, under one lock. Write refuses what does
 * not fit, while Store drops the oldest bytes instead. Both the stored size and the capacity stay
 * multiples of the frame, so Read and the dropping never split one.
 */
#include "audio/pcm_queue.h"

#include <algorithm>

namespace audio {

// With 4-byte frames a capacity of 10 becomes 8, and 3 becomes 4. A frame size of 0 counts as 1,
// which keeps the remainders defined.
PcmQueue::PcmQueue(uint32_t frame_bytes, size_t capacity)
    : frame_(frame_bytes == 0 ? 1 : frame_bytes), capacity_(std::max<size_t>(frame_, capacity - capacity % frame_)) {}

bool PcmQueue::Write(std::span<const uint8_t> frames) {
  std::lock_guard<std::mutex> guard(lock_);
  if (frames.empty() || frames.size() % frame_ != 0 || frames.size() > capacity_ - bytes_.size()) return false;
  bytes_.insert(bytes_.end(), frames.begin(), frames.end());
  return true;
}

size_t PcmQueue::Store(std::span<const uint8_t> frames) {
  size_t dropped = frames.size() % frame_;
  frames = frames.first(frames.size() - dropped);
  if (frames.size() > capacity_) {
    dropped += frames.size() - capacity_;
    frames = frames.last(capacity_);
  }
  std::lock_guard<std::mutex> guard(lock_);
  const size_t room = capacity_ - bytes_.size();
  // With a capacity of 8, 6 bytes queued and 4 arriving, the room is 2, so the 2 oldest bytes go.
  if (frames.size() > room) {
    const size_t drop = frames.size() - room;  // whole frames: both sizes are
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(drop));
    dropped += drop;
  }
  bytes_.insert(bytes_.end(), frames.begin(), frames.end());
  return dropped;
}

size_t PcmQueue::Read(std::span<uint8_t> out) {
  std::lock_guard<std::mutex> guard(lock_);
  size_t n = std::min(out.size(), bytes_.size());
  n -= n % frame_;
  std::copy_n(bytes_.begin(), n, out.begin());
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

void PcmQueue::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  bytes_.clear();
}

size_t PcmQueue::Size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bytes_.size();
}

size_t PcmQueue::FreeSpace() const {
  std::lock_guard<std::mutex> guard(lock_);
  return capacity_ - bytes_.size();
}

}  // namespace audio
