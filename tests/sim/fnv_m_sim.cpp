/*
 * Splits the incoming byte stream into block frames and byte triples and answers both. Feed
 * collects bytes in pending_, which outlives the call, so a frame or triple may arrive in pieces.
 * Frames go to TakeFrame while the mutex is held; triples are set aside and passed to the line
 * model after it is released.
 */
#include "sim/fnv_m_sim.h"

#include <utility>

namespace sim {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kType = 4;
constexpr size_t kHeader = 6;

// Sums from index 1 up to but not including end: 1B 04 01 05 10 00 gives 1A.
uint8_t SumAfterEsc(const std::vector<uint8_t>& f, size_t end) {
  uint8_t s = 0;
  for (size_t i = 1; i < end; ++i) s = static_cast<uint8_t>(s + f[i]);
  return s;
}

}  // namespace

void FnvMSim::SetBlockDevice(uint8_t address, BlockDevice device) {
  std::lock_guard<std::mutex> lock(mutex_);
  devices_[address] = std::move(device);
}

void FnvMSim::SetFault(Fault fault, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = fault;
  fault_count_ = count;
}

void FnvMSim::SetFaultCommands(std::set<uint8_t> commands) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_commands_ = std::move(commands);
}

std::vector<std::vector<uint8_t>> FnvMSim::Frames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

std::vector<uint8_t> FnvMSim::Feed(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  std::vector<std::vector<uint8_t>> triples;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint8_t b : bytes) {
      pending_.push_back(b);
      // A lone 0x1B may still start either form, so it waits as a frame. If the second byte is not
      // 4, the bytes go on as a triple: 1B 05 07 completes one.
      const bool frame = pending_[0] == kEsc && (pending_.size() < 2 || pending_[1] == kType);
      if (frame) {
        if (pending_.size() < kHeader) continue;
        if (pending_[5] > 64) {  // not a frame the controller takes
          pending_.clear();
          continue;
        }
        // The length byte counts data only, so a frame with 2 data bytes is complete at 6 + 2 + 1
        // = 9.
        if (pending_.size() < kHeader + pending_[5] + 1u) continue;
        std::vector<uint8_t> answer = TakeFrame(pending_);
        out.insert(out.end(), answer.begin(), answer.end());
        pending_.clear();
      } else if (pending_.size() == 3) {
        triples.push_back(pending_);
        pending_.clear();
      }
    }
  }
  // The line model has a lock of its own.
  for (const auto& t : triples) {
    std::vector<uint8_t> a = line_.Triple(t[0], t[1], t[2]);
    out.insert(out.end(), a.begin(), a.end());
  }
  return out;
}

// Called with mutex_ held, as is the device's function, which therefore must not call back into
// this object's locking methods.
std::vector<uint8_t> FnvMSim::TakeFrame(const std::vector<uint8_t>& frame) {
  // Recorded before the check, so frames that get no answer are listed too.
  frames_.push_back(frame);
  const size_t end = frame.size() - 1;
  if (SumAfterEsc(frame, end) != frame[end]) return {};
  auto it = devices_.find(frame[3]);
  if (it == devices_.end()) return {};
  std::vector<uint8_t> data(frame.begin() + kHeader, frame.begin() + static_cast<long>(end));
  std::optional<std::vector<uint8_t>> reply = it->second(frame[4], data);
  if (!reply) return {};
  if (reply->size() > 64) reply->resize(64);
  std::vector<uint8_t> answer{kEsc, kType, frame[2], frame[3], frame[4], static_cast<uint8_t>(reply->size())};
  answer.insert(answer.end(), reply->begin(), reply->end());
  answer.push_back(SumAfterEsc(answer, answer.size()));
  // Reached only when there is an answer to spoil, so unanswered frames and other commands do not
  // use up the count.
  if (fault_ != Fault::kNone && fault_count_ != 0 && (fault_commands_.empty() || fault_commands_.count(frame[4]))) {
    if (fault_count_ > 0) --fault_count_;
    if (fault_ == Fault::kBadSum) answer.back() ^= 0x55;
    if (fault_ == Fault::kWrongSequence) {
      answer[2] = static_cast<uint8_t>(answer[2] + 1);
      // The sum is made anew so that the sequence number is the one thing wrong.
      answer.back() = SumAfterEsc(answer, answer.size() - 1);
    }
  }
  return answer;
}

}  // namespace sim
