#include "sim/wehrle_meter_sim.h"

#include <unistd.h>

#include <algorithm>

namespace sim {

namespace {

void WehrleSimU32(std::vector<uint8_t>& into, uint32_t value) {
  for (int i = 0; i < 4; ++i) into.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t WehrleSimReadU32(const std::vector<uint8_t>& from, size_t at) {
  return from[at] | from[at + 1] << 8 | from[at + 2] << 16 | static_cast<uint32_t>(from[at + 3]) << 24;
}

// Header, data, checksum and end byte.
std::vector<uint8_t> WehrleSimAnswer(uint8_t command, uint32_t address, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out{0xAA, command, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                           static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(data.size())};
  out.insert(out.end(), data.begin(), data.end());
  uint8_t sum = 1;
  for (uint8_t b : out) sum = static_cast<uint8_t>(sum + b);
  out.push_back(sum);
  out.push_back(0xE5);
  return out;
}

}  // namespace

std::vector<uint8_t> WehrleMeter::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  for (;;) {
    const auto start = std::find(pending_.begin(), pending_.end(), uint8_t{0xAA});
    pending_.erase(pending_.begin(), start);
    if (pending_.size() < 6) break;
    const size_t length = pending_[5];
    if (pending_.size() < 8 + length) break;
    std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<long>(8 + length));
    uint8_t sum = 1;
    for (size_t i = 0; i < 6 + length; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
    if (frame[6 + length] != sum || frame[7 + length] != 0xE5) {
      pending_.erase(pending_.begin());  // not a frame start after all
      continue;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(8 + length));
    const uint8_t command = frame[1];
    const uint32_t to = frame[2] | frame[3] << 8 | static_cast<uint32_t>(frame[4]) << 16;
    const std::vector<uint8_t> data(frame.begin() + 6, frame.begin() + static_cast<long>(6 + length));
    heard.push_back({command, to, data});
    if (to != (address & 0xFFFFFF)) continue;
    std::vector<uint8_t> body;
    switch (command) {
      case 0x81:
        if (data.size() == 5) std::copy(data.begin(), data.end(), clock.begin());
        [[fallthrough]];
      case 2: body.assign(clock.begin(), clock.end()); break;
      case 0x82:
        if (data.size() == 32)
          for (size_t i = 0; i < 8; ++i) counters[i] = WehrleSimReadU32(data, 4 * i);
        [[fallthrough]];
      case 3:
        body.push_back(pulse_type);
        for (size_t i = 0; i < 8; ++i) {
          WehrleSimU32(body, counters[i]);
          WehrleSimU32(body, corrections[i]);
          body.push_back(errors[i]);
        }
        break;
      case 5:
        body.assign(33, 0);
        body[0] = class_byte;
        break;
      case 0x83:
        if (data.size() == 33) {
          class_byte = data[0];
          for (size_t i = 0; i < 8; ++i) corrections[i] = WehrleSimReadU32(data, 1 + 4 * i);
        }
        continue;
      default: continue;
    }
    std::vector<uint8_t> answer = WehrleSimAnswer(command, to, body);
    for (int i = 0; i < extra_bytes; ++i) answer.push_back(0);
    const bool faulty = fault != Fault::kNone && fault_count != 0;
    if (faulty && fault_count > 0) --fault_count;
    if (faulty) {
      switch (fault) {
        case Fault::kSilent: answer.clear(); break;
        case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); break;
        case Fault::kWrongChecksum: answer[answer.size() - 2] ^= 0x5A; break;
        case Fault::kWrongAddress: answer = WehrleSimAnswer(command, to + 1, body); break;
        case Fault::kShort: answer.pop_back(); break;
        case Fault::kGarbled:
          for (size_t i = 6; i + 2 < answer.size(); ++i) answer[i] = static_cast<uint8_t>(~answer[i]);
          break;
        case Fault::kNone: break;
      }
    }
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
