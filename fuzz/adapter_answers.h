#pragma once
// A controller connection whose instrument behind the line adapter answers
// from the fuzz input: every request written takes one byte n and then
// (at most) the next n bytes as its answer, which the adapter then holds in
// its input queue; once the input is used up nothing answers. The queue is
// emptied by a purge and taken by reads; nothing is ever waited for. The
// line exchanges and block transfers are not answered. Used by the fuzz
// targets of instruments reached through the adapter.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "link/controller_connection.h"

namespace fuzzadapter {

class AdapterAnswers final : public TZVDConnection {
 public:
  AdapterAnswers(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ReadBlock(uint8_t, uint8_t*, int32_t, int32_t) override { return false; }
  bool WriteBlock(uint8_t, const uint8_t*, int32_t, int32_t) override { return false; }
  bool Transact(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) override { return false; }
  bool DirectLineCommand(uint8_t, uint8_t, uint8_t, uint16_t*, uint16_t*) override { return false; }
  bool SetPortString(const std::string&) override { return true; }
  bool Open() override { return true; }
  bool Close() override { return true; }
  bool Connect() override { return true; }

  bool AdapterOpen(int32_t, int32_t, int32_t, int32_t, int32_t) override { return true; }
  bool AdapterPurge() override {
    queue_.clear();
    return true;
  }
  bool AdapterGetInQueue(int32_t* count) override {
    *count = static_cast<int32_t>(queue_.size());
    return true;
  }
  bool AdapterGetOutQueue(int32_t* count) override {
    *count = 0;
    return true;
  }
  bool AdapterWaitInput(uint32_t) override { return !queue_.empty(); }
  bool AdapterSetRTS(bool) override { return true; }
  bool AdapterSetDTR(bool) override { return true; }
  bool AdapterWrite(const uint8_t*, int32_t count) override {
    if (count <= 0) return true;
    ++requests_;
    if (at_ >= size_) return true;
    const size_t n = std::min<size_t>(data_[at_], size_ - at_ - 1);
    queue_.insert(queue_.end(), data_ + at_ + 1, data_ + at_ + 1 + n);
    at_ += 1 + n;
    return true;
  }
  bool AdapterWriteByte(uint8_t byte) override { return AdapterWrite(&byte, 1); }
  bool AdapterRead(uint8_t* buffer, int32_t count) override {
    if (count < 0 || static_cast<size_t>(count) > queue_.size()) return false;
    std::memcpy(buffer, queue_.data(), static_cast<size_t>(count));
    queue_.erase(queue_.begin(), queue_.begin() + count);
    return true;
  }
  bool AdapterReadByte(uint8_t* byte) override { return AdapterRead(byte, 1); }
  std::string AdapterDescribe(size_t) override { return "fuzz"; }

  size_t requests() const { return requests_; }
  bool used_up() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  size_t requests_ = 0;
  std::vector<uint8_t> queue_;
};

}  // namespace fuzzadapter
