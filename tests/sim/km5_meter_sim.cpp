/*
 * Answers fixed-length requests with fixed test values, so a reader can check each decoded field.
 * Take cuts the incoming bytes into 16-byte requests, checks both sums, filters by address, fills
 * the data for the command and closes the frame. A fault is applied to the finished answer.
 */
#include "sim/km5_meter_sim.h"

#include <unistd.h>

#include <cstring>

namespace sim {

namespace {

// Writes the float's bits low byte first whatever the host's byte order: 0.5 becomes 00 00 00 3F.
void Km5SimFloat(std::vector<uint8_t>& at, size_t offset, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (size_t i = 0; i < 4; ++i) at[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The frame must already have its full size, since the last two bytes are overwritten. Run it
// again after changing a byte to keep the sums valid.
void Km5SimClose(std::vector<uint8_t>& frame) {
  uint8_t x = 0, s = 0;
  for (size_t i = 0; i + 2 < frame.size(); ++i) {
    x ^= frame[i];
    s = static_cast<uint8_t>(s + frame[i]);
  }
  frame[frame.size() - 2] = x;
  frame[frame.size() - 1] = s;
}

}  // namespace

std::vector<uint8_t> Km5Meter::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  while (pending_.size() >= 16) {
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + 16);
    pending_.erase(pending_.begin(), pending_.begin() + 16);
    uint8_t x = 0, s = 0;
    for (size_t i = 0; i < 14; ++i) {
      x ^= request[i];
      s = static_cast<uint8_t>(s + request[i]);
    }
    if (request[14] != x || request[15] != s) {
      // Frames have no start mark, so after a bad sum the rest is dropped to find the boundary
      // again.
      pending_.clear();
      continue;
    }
    const uint32_t to = request[0] | request[1] << 8 | request[2] << 16 | static_cast<uint32_t>(request[3]) << 24;
    // Recorded before the filter, so requests for other meters show up here but not in `requests`.
    addresses_heard.push_back(to);
    if (to != address && to != 0x54535251) continue;
    ++requests;
    const uint8_t command = request[4];
    std::vector<uint8_t> answer(command >= 64 ? 72 : 32, 0);
    // A broadcast is answered under the broadcast address; command 0 gives the meter's own address
    // in its data.
    std::memcpy(answer.data(), request.data(), 5);
    switch (command) {
      case 0:
        for (size_t i = 0; i < 4; ++i) answer[5 + i] = static_cast<uint8_t>(address >> (8 * i));
        answer[9] = model_index;
        break;
      case 8:
        for (size_t k = 0; k < 4; ++k) answer[5 + 2 * k] = static_cast<uint8_t>(k + 1);
        break;
      case 93:
        for (size_t k = 0; k < 16; ++k) Km5SimFloat(answer, 5 + 4 * k, 10.0f * static_cast<float>(k) + 0.5f);
        break;
      case 95: {
        answer[6] = 0x15;
        answer[7] = 0x12;
        answer[10] = 0x09;
        answer[11] = 0x05;
        answer[12] = 0x00;
        for (size_t k = 0; k < 7; ++k) Km5SimFloat(answer, 13 + 4 * k, 100.0f * static_cast<float>(k + 1) + 0.25f);
        break;
      }
      // An unknown command is still answered, with zeros as data.
      default: break;
    }
    Km5SimClose(answer);
    const bool faulty = fault != Fault::kNone && fault_count != 0;
    if (faulty && fault_count > 0) --fault_count;
    if (faulty) {
      switch (fault) {
        case Fault::kSilent: answer.clear(); break;
        // Sleeps in the caller's thread, so Take itself returns late.
        case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); break;
        case Fault::kWrongChecksum: answer.back() ^= 1; break;
        case Fault::kWrongAddress:
          answer[0] ^= 1;
          // Closed again so that only the address is wrong, not the sums.
          Km5SimClose(answer);
          break;
        case Fault::kShort: answer.pop_back(); break;
        case Fault::kGarbled:
          answer[4] ^= 1;
          Km5SimClose(answer);
          break;
        case Fault::kNone: break;
      }
    }
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
