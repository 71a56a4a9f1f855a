#pragma once
// A serial port for the fuzz targets of sessions that make many exchanges
// over a raw line: each write lets the next piece of the fuzz input arrive
// (its first byte says how many bytes follow, cut at the end of the input);
// bytes not yet read stay waiting, a purge throws them away, and once the
// input is used up nothing more arrives. It reports exactly what is
// waiting, so a reader never waits for bytes that have come, and it keeps
// waiting for input short (a silent line costs its time-out, no more).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "foundation/serial_port.h"

namespace fuzzport {

class ChunkedCom final : public COM {
 public:
  ChunkedCom(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool IsOpen() override { return open_; }
  bool OpenByName() override { return open_ = true; }
  bool Close() override {
    open_ = false;
    return true;
  }
  bool SetTimeout(uint32_t ms) override {
    timeout = ms;
    return true;
  }
  bool Write(const uint8_t*, uint32_t count) override {
    bytes_written = count;
    if (!open_) return false;
    ++writes_;
    if (at_ < size_) {
      const size_t announced = data_[at_++];
      const size_t n = std::min(announced, size_ - at_);
      waiting_.insert(waiting_.end(), data_ + at_, data_ + at_ + n);
      at_ += n;
    }
    return true;
  }
  bool Read(uint8_t* buffer, uint32_t count) override {
    bytes_read = 0;
    if (!open_ || waiting_.size() < count) return false;
    std::copy_n(waiting_.begin(), count, buffer);
    waiting_.erase(waiting_.begin(), waiting_.begin() + count);
    bytes_read = count;
    return true;
  }
  bool ReadByte(uint8_t* byte) override { return Read(byte, 1); }
  uint32_t GetInQueue() override { return open_ ? static_cast<uint32_t>(waiting_.size()) : 0; }
  bool Purge(uint32_t) override {
    waiting_.clear();
    return open_;
  }
  bool ClearErrors() override { return true; }
  bool EscapeFunction(uint32_t) override { return open_; }
  bool WaitInput(uint32_t) override { return open_ && !waiting_.empty(); }

  // Requests written so far.
  size_t writes() const { return writes_; }
  bool used_up() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  size_t writes_ = 0;
  std::deque<uint8_t> waiting_;
  bool open_ = false;
};

}  // namespace fuzzport
