#pragma once
// The fire and guard operator panel (УВЛ) as its configuration window sees
// it: fire and guard tables of 256 records, 512 messages of 32 bytes and a
// journal of 256 records, answering the row requests of the direct variant
// or, behind a line adapter, of the framed one. Faults, each for a number
// of answers: a bad sum, short answers (the last byte lost), silence, late
// answers (after `late_ms`) and garbled answers (every byte inverted, the
// sum too).

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sim {

class UvlPanelSim {
 public:
  enum class Fault { kNone, kBadSum, kShort, kSilent, kLate, kGarbled };
  static constexpr int kDefaultLateMs = 1500;

  explicit UvlPanelSim(bool framed) : framed_(framed) {}

  // The length of a direct request by its command byte; an unknown byte is
  // taken alone and left unanswered.
  static size_t DirectRequestLength(uint8_t command) {
    switch (command) {
      case 0x81:  // fire or guard row read
      case 0x86:  // message read above 255
      case 0x84:  // journal read
        return 3;
      case 0x83: return 2;   // message read
      case 0x80: return 12;  // fire or guard row write
      case 0x82: return 35;  // message write
      case 0x87: return 36;  // message write above 255
      default: return 1;
    }
  }

  // The answer to one request (empty: no answer); a late answer comes
  // back after `late_ms`.
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  // `count` answers spoilt (-1: every answer).
  void SetFault(Fault fault, int count, int late_ms = kDefaultLateMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = fault;
    fault_count_ = count;
    late_ms_ = late_ms;
  }
  // Every request received, in order.
  std::vector<std::vector<uint8_t>> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  std::array<std::array<uint8_t, 8>, 256> fire{};
  std::array<std::array<uint8_t, 8>, 256> guard{};
  std::array<std::array<uint8_t, 32>, 512> messages{};
  std::array<std::array<uint8_t, 8>, 256> journal{};

 private:
  std::vector<uint8_t> Build(const std::vector<uint8_t>& request);
  bool framed_;
  mutable std::mutex mutex_;
  Fault fault_ = Fault::kNone;
  int fault_count_ = 0;
  int late_ms_ = kDefaultLateMs;
  std::vector<std::vector<uint8_t>> requests_;
};

}  // namespace sim
