#pragma once
// The fire and guard operator panel (УВЛ) as its configuration window sees
// it: fire and guard tables of 256 records, 512 messages of 32 bytes and a
// journal of 256 records, answering the row requests of the direct variant
// or, behind a line adapter, of the framed one. Faults: answers with a bad
// sum, short answers and silence, each for a number of answers.

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sim {

class UvlPanelSim {
 public:
  enum class Fault { kNone, kBadSum, kShort, kSilent };

  explicit UvlPanelSim(bool framed) : framed_(framed) {}

  // The answer to one request (empty: no answer).
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  void SetFault(Fault fault, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = fault;
    fault_count_ = count;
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
  std::vector<std::vector<uint8_t>> requests_;
};

}  // namespace sim
