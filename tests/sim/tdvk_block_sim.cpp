/*
 * Answers a serial byte protocol from an in-memory EPROM and a few settable fields. Feed gathers
 * incoming bytes, cuts out requests whose check byte fits and passes them to Answer, which builds
 * the proper reply and then applies the chosen fault. Feed holds the public mutex throughout, so a
 * test should take it too before touching the fields.
 */
#include "sim/tdvk_block_sim.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace sim {

namespace {

// Complement of the byte sum modulo 256: the single byte 'S' (0x53) gives 0xAC.
uint8_t TdvkSimCheck(const uint8_t* bytes, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return static_cast<uint8_t>(~sum);
}

// Whole request length with command and check byte; 0 marks a byte that starts no command.
size_t TdvkSimRequestLength(uint8_t command) {
  switch (command) {
    case 'S':
    case 'R': return 2;
    case 'E':
    case 'W':
    case '1': return 4;
    default: return 0;
  }
}

}  // namespace

std::array<uint8_t, 256> TdvkFactoryEprom() {
  std::array<uint8_t, 256> e{};
  e.fill(0xFF);
  e[0] = 0;
  e[1] = 0x5A;
  e[2] = 125;
  e[3] = 0;
  e[4] = 7;
  // Covers bytes 2 to 4: 125 + 0 + 7 = 132, whose complement is 123.
  e[5] = TdvkSimCheck(e.data() + 2, 3);
  const uint8_t radio[9] = {0x50, 0xAF, 0x20, 0xDF, 0x06, 0xF9, 0x82, 0x7D, 0xFF};
  std::memcpy(e.data() + 6, radio, sizeof radio);
  e[15] = 0xFF;
  std::memcpy(e.data() + 16, "58302947", 8);
  e[24] = TdvkSimCheck(e.data() + 16, 8);
  e[25] = 5;
  e[26] = 1;
  e[27] = 0x08;
  e[28] = 0xF7;
  e[29] = 0x07;
  e[30] = 0xF8;
  e[31] = 0xF0;
  e[32] = 24;
  // Eight 32-bit values fill 192 to 255, low byte first, each byte followed by its complement. The
  // first, 1000, is stored as E8 17 03 FC 00 FF 00 FF.
  for (int c = 0; c < 8; ++c) {
    const uint32_t value = 1000u * static_cast<uint32_t>(c + 1);
    for (int i = 0; i < 4; ++i) {
      const auto b = static_cast<uint8_t>(value >> (8 * i));
      e[static_cast<size_t>(192 + 8 * c + 2 * i)] = b;
      e[static_cast<size_t>(192 + 8 * c + 2 * i + 1)] = static_cast<uint8_t>(~b);
    }
  }
  return e;
}

TdvkBlockSim::TdvkBlockSim() : eprom(TdvkFactoryEprom()) {}

// Expects a whole, checked request and the mutex held. Writes and restarts take effect before the
// fault is applied, so they count even when the reply is suppressed.
std::vector<uint8_t> TdvkBlockSim::Answer(const std::vector<uint8_t>& r) {
  std::vector<uint8_t> out;
  switch (r[0]) {
    case 'S':
      if (status_answer) {
        out.assign(status_answer->begin(), status_answer->end());
      } else {
        out = {status, static_cast<uint8_t>(~status)};
      }
      break;
    case 'R':
      ++restarts;
      if (restart_answer) {
        out.assign(restart_answer->begin(), restart_answer->end());
      } else {
        out = {0x59, 0xA6};
      }
      break;
    case 'W':
      eprom[r[1]] = r[2];
      writes.emplace_back(r[1], r[2]);
      out = {0x59, 0xA6};
      break;
    case 'E': {
      // Returns before the fault code, so a refused read uses up neither fault_skip nor
      // fault_count.
      if (r[2] > 253) return {};
      out.push_back(r[1]);
      // Addresses wrap: 4 bytes from 254 are read at 254, 255, 0 and 1.
      for (unsigned i = 0; i < r[2]; ++i) out.push_back(eprom[(r[1] + i) & 0xFF]);
      out.push_back(TdvkSimCheck(out.data(), out.size()));
      break;
    }
    case '1': {
      const auto high = static_cast<uint8_t>(trc_answer >> 8), low = static_cast<uint8_t>(trc_answer & 0xFF);
      out = {high, low, static_cast<uint8_t>(~static_cast<uint8_t>(high + low))};
      break;
    }
    default: return {};
  }
  if (fault != Fault::kNone && fault_skip > 0) {
    --fault_skip;
    return out;
  }
  // A negative fault_count never runs out; 0 switches the fault off.
  const bool fires = fault != Fault::kNone && fault_count != 0;
  if (fires && fault_count > 0) --fault_count;
  switch (fires ? fault : Fault::kNone) {
    case Fault::kNone: break;
    case Fault::kSilent: return {};
    case Fault::kLate: std::this_thread::sleep_for(std::chrono::milliseconds(late_ms)); break;
    case Fault::kWrongChecksum: out.back() = static_cast<uint8_t>(out.back() + 1); break;
    case Fault::kWrongAddress:
      // Only 'E' answers carry an address; others go out whole, though the count is still spent.
      if (r[0] == 'E') out[0] = static_cast<uint8_t>(out[0] + 1);
      break;
    case Fault::kShort: out.resize(out.size() / 2); break;
    case Fault::kGarbled:
      for (uint8_t& b : out) b = static_cast<uint8_t>(~b);
      break;
  }
  return out;
}

std::vector<uint8_t> TdvkBlockSim::Feed(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  std::lock_guard<std::mutex> lock(mutex);
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  for (;;) {
    // A byte that starts no command is line noise.
    while (!pending_.empty() && TdvkSimRequestLength(pending_[0]) == 0) pending_.erase(pending_.begin());
    if (pending_.empty()) break;
    const size_t length = TdvkSimRequestLength(pending_[0]);
    // An unfinished request stays in pending_ until a later call completes it.
    if (pending_.size() < length) break;
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + static_cast<long>(length));
    if (request.back() != TdvkSimCheck(request.data(), length - 1)) {
      // Dropping one byte instead of the whole length lets a request that starts inside the
      // rejected bytes be found: in 0x53 0x53 0xAC the second byte begins a valid one.
      pending_.erase(pending_.begin());
      continue;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(length));
    requests.push_back(request);
    const std::vector<uint8_t> answer = Answer(request);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
