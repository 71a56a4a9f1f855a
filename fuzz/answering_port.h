#pragma once
// A serial port for the fuzz targets of exchanges over a raw line: its far
// end answers the first write with the fuzz input and reports exactly what
// is waiting, so the reader never waits for bytes that have come.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/serial_port.h"

namespace fuzzport {

class AnsweringCom final : public COM {
 public:
  explicit AnsweringCom(std::vector<uint8_t> answer) : answer_(std::move(answer)) {}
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
    answered_ = true;
    return true;
  }
  bool Read(uint8_t* buffer, uint32_t count) override {
    bytes_read = 0;
    if (!open_ || Waiting() < count) return false;
    for (uint32_t i = 0; i < count; ++i) buffer[i] = answer_[position_++];
    bytes_read = count;
    return true;
  }
  bool ReadByte(uint8_t* byte) override { return Read(byte, 1); }
  uint32_t GetInQueue() override { return open_ ? Waiting() : 0; }
  bool Purge(uint32_t) override { return open_; }
  bool ClearErrors() override { return true; }
  bool EscapeFunction(uint32_t) override { return open_; }

 private:
  uint32_t Waiting() const { return answered_ ? static_cast<uint32_t>(answer_.size() - position_) : 0; }

  std::vector<uint8_t> answer_;
  size_t position_ = 0;
  bool open_ = false;
  bool answered_ = false;
};

}  // namespace fuzzport
