// A mask write of the search is never answered, and its 1 ms answer wait
// ends before its 8 bytes are on a 19200-baud line (4.2 ms); the next
// request purges the port. On a line that sends at that speed and whose
// purge drops what is not yet sent, every mask must still go out whole.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "foundation/checksums.h"
#include "gas/torvin_thread.h"
#include "link/controller_connection.h"

namespace {

// Bytes leave at 19200 baud from the moment they are written; a purge
// drops those still waiting. Nobody answers.
class SlowLine final : public TZVDConnection {
 public:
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
    Carry();
    waiting_.clear();
    return true;
  }
  bool AdapterWrite(const uint8_t* data, int32_t count) override {
    Carry();
    if (waiting_.empty()) since_ = Clock::now();
    waiting_.insert(waiting_.end(), data, data + count);
    return true;
  }
  bool AdapterGetOutQueue(int32_t* count) override {
    Carry();
    *count = static_cast<int32_t>(waiting_.size());
    return true;
  }
  bool AdapterGetInQueue(int32_t* count) override {
    Carry();
    *count = 0;
    return true;
  }
  bool AdapterWaitInput(uint32_t) override {
    Carry();
    return false;
  }
  bool AdapterRead(uint8_t*, int32_t) override { return false; }
  bool AdapterReadByte(uint8_t*) override { return false; }

  // Complete frames of function 6 to address 255 on the line: register and
  // value.
  std::vector<std::pair<uint16_t, uint16_t>> MaskWrites() {
    Carry();
    std::vector<std::pair<uint16_t, uint16_t>> found;
    for (size_t i = 0; i + 8 <= sent_.size(); ++i) {
      if (sent_[i] != 255 || sent_[i + 1] != 6) continue;
      const uint16_t crc = ModbusCrc16(&sent_[i], 6);
      if (sent_[i + 6] != (crc & 0xFF) || sent_[i + 7] != (crc >> 8)) continue;
      found.emplace_back(static_cast<uint16_t>(sent_[i + 2] << 8 | sent_[i + 3]),
                         static_cast<uint16_t>(sent_[i + 4] << 8 | sent_[i + 5]));
    }
    return found;
  }

 private:
  using Clock = std::chrono::steady_clock;
  // 10 bits a byte at 19200 baud.
  void Carry() {
    if (waiting_.empty()) return;
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - since_).count();
    const size_t gone = std::min(waiting_.size(), static_cast<size_t>(us / 520.8));
    sent_.insert(sent_.end(), waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(gone));
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(gone));
    since_ += std::chrono::microseconds(static_cast<long>(gone * 520.8));
  }
  std::vector<uint8_t> waiting_;
  std::vector<uint8_t> sent_;
  Clock::time_point since_;
};

TEST(TorvinLineTime, EveryMaskWriteLeavesWholeBeforeTheNextRequest) {
  SlowLine line;
  gas::ThreadTorvinD thread(30, 1, nullptr, nullptr, &line);
  thread.attempts = 1;
  thread.SearchBySerial();
  const auto writes = line.MaskWrites();
  int low = 0, high = 0;
  for (const auto& [reg, value] : writes) {
    low += reg == gas::kTorvinRegMaskLow;
    high += reg == gas::kTorvinRegMaskHigh;
  }
  EXPECT_EQ(high, 1);
  EXPECT_EQ(low, 10);
}

}  // namespace
