/*
 * Answers an operator panel's requests from tables in memory, in one of two protocols fixed at
 * construction. Answer logs the request and has Build make the reply under the mutex, then spoils
 * that reply if a fault is due. Writes reach the tables before any fault is applied, so a row is
 * stored even when its reply is lost. The same command byte can mean different things: 0x82 writes
 * a message in the direct protocol but reads a fire or guard row in the framed one.
 */
#include "sim/uvl_panel_sim.h"

#include <chrono>
#include <thread>

namespace sim {

namespace {

// Adds modulo 256, so carries out of the byte are lost: 0xFF + 0x02 gives 0x01.
uint8_t Sum(const uint8_t* bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

uint8_t Inv(uint8_t b) { return static_cast<uint8_t>(~b); }

// The answer of a framed write: the command, then the request inverted.
std::vector<uint8_t> WriteEcho(const std::vector<uint8_t>& request) {
  // The command stays as sent: 0x81, 5, 1 comes back as 0x81, 0xFA, 0xFE.
  std::vector<uint8_t> answer{request[0]};
  for (size_t i = 1; i < request.size(); ++i) answer.push_back(Inv(request[i]));
  return answer;
}

}  // namespace

std::vector<uint8_t> UvlPanelSim::Answer(const std::vector<uint8_t>& request) {
  std::vector<uint8_t> answer;
  int delay_ms = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    if (!request.empty()) answer = Build(request);
    // A request that gets no reply anyway does not use up a fault.
    if (fault_count_ != 0 && fault_ != Fault::kNone && !answer.empty()) {
      if (fault_count_ > 0) --fault_count_;
      switch (fault_) {
        // The last byte is the sum in a row read, but the status byte in a direct write, where 1
        // becomes 2.
        case Fault::kBadSum: answer.back() = static_cast<uint8_t>(answer.back() + 1); break;
        case Fault::kShort: answer.pop_back(); break;
        case Fault::kSilent: answer.clear(); break;
        case Fault::kLate: delay_ms = late_ms_; break;
        case Fault::kGarbled:
          for (uint8_t& b : answer) b = Inv(b);
          break;
        case Fault::kNone: break;
      }
    }
  }
  // Outside the lock: the wait holds up no other caller.
  if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  return answer;
}

std::vector<uint8_t> UvlPanelSim::Build(const std::vector<uint8_t>& r) {
  const uint8_t command = r[0];
  // Returns a reference so that writes land in the table itself; any nonzero selector picks
  // `guard`.
  auto table = [this](uint8_t sel) -> std::array<std::array<uint8_t, 8>, 256>& { return sel ? guard : fire; };
  if (!framed_) {
    switch (command) {
      case 0x81: {  // fire or guard row
        if (r.size() < 3) return {};
        const auto& rec = table(r[2])[r[1]];
        std::vector<uint8_t> a(rec.begin(), rec.end());
        a.push_back(Sum(a.data(), 8));
        return a;
      }
      case 0x80:  // row write: 7 bytes, C, L
        // The sum covers bytes 1 to 10, leaving out the command. A mismatch is answered with 0 and
        // the table stays as it was.
        if (r.size() != 12 || Sum(r.data() + 1, 10) != r[11]) return {0};
        // Seven bytes are replaced; the eighth of the record keeps its old value.
        std::copy(r.begin() + 3, r.begin() + 10, table(r[2])[r[1]].begin());
        return {1};
      case 0x83:
      case 0x86: {
        // The two-byte form has the high byte first: 1, 44 is row 300.
        const int row = command == 0x83 ? r[1] : r[1] * 256 + r[2];
        std::vector<uint8_t> a(messages[static_cast<size_t>(row) % 512].begin(), messages[static_cast<size_t>(row) % 512].end());
        a.push_back(Sum(a.data(), 32));
        return a;
      }
      case 0x82:
      case 0x87: {
        const bool high = command == 0x87;
        const int row = high ? r[1] * 256 + r[2] : r[1];
        const size_t start = high ? 3 : 2;
        // The 33 bytes after the row number make 35 in all for 0x82 and 36 for 0x87.
        if (r.size() != start + 33) return {0};
        std::copy(r.begin() + static_cast<long>(start), r.begin() + static_cast<long>(start) + 32,
                  messages[static_cast<size_t>(row) % 512].begin());
        return {1};
      }
      case 0x84: {
        std::vector<uint8_t> a(journal[r[2]].begin(), journal[r[2]].end());
        a.push_back(Sum(a.data(), 8));
        return a;
      }
      default: return {};
    }
  }
  switch (command) {
    case 0x82: {
      const auto& rec = table(r[2])[r[1]];
      std::vector<uint8_t> a{0x82, Inv(r[1]), Inv(r[2])};
      // A framed row read carries seven of the record's eight bytes, and the sum skips the three
      // header bytes.
      a.insert(a.end(), rec.begin(), rec.begin() + 7);
      a.push_back(Sum(a.data() + 3, 7));
      return a;
    }
    case 0x81:
      // A wrong length gets silence here, not the 0 of the direct protocol.
      if (r.size() != 11) return {};
      std::copy(r.begin() + 3, r.begin() + 10, table(r[2])[r[1]].begin());
      return WriteEcho(r);
    case 0x84: {
      const size_t row = static_cast<size_t>(r[1] * 256 + r[2]) % 512;
      // The row bytes go back as they came, not inverted as in the replies to 0x82 and 0x85.
      std::vector<uint8_t> a{0x84, r[1], r[2]};
      a.insert(a.end(), messages[row].begin(), messages[row].end());
      a.push_back(Sum(a.data() + 3, 32));
      return a;
    }
    case 0x83: {
      if (r.size() != 36) return {};
      const size_t row = static_cast<size_t>(r[1] * 256 + r[2]) % 512;
      std::copy(r.begin() + 3, r.begin() + 35, messages[row].begin());
      return WriteEcho(r);
    }
    case 0x85: {
      std::vector<uint8_t> a{0x85, Inv(r[1]), Inv(r[2])};
      a.insert(a.end(), journal[r[2]].begin(), journal[r[2]].end());
      a.push_back(Sum(a.data() + 3, 8));
      return a;
    }
    default: return {};
  }
}

}  // namespace sim
