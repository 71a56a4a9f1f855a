/*
 * Turns a byte stream into checked frames and answers those meant for one of the simulated
 * regulators. Take keeps an incomplete frame in `pending_` for the next call and may answer
 * several frames in one go. A frame is logged once its checksums match, even if its address or
 * command then leaves it unanswered. Nothing here locks, so calls and changes to the settings must
 * not overlap.
 */
#include "sim/velgur_regulator_sim.h"

#include <unistd.h>

namespace sim {

VelgurRegulators::VelgurRegulators() {
  // Automatic mode, pressure, pump 1 on, the three sensors in order.
  for (int bit : {21, 5, 6, 29, 30, 31}) SetStatusBit(bit, true);
  parameters = {{0, 7168}, {1, 5760}, {4, 7040}, {5, 8960}, {8, 640}, {13, 256}};
}

uint8_t VelgurRegulators::Ks1(const uint8_t* bytes, size_t n) {
  unsigned s = 0x55;
  for (size_t i = 0; i < n; ++i) {
    s += bytes[i];
    // The sum is at most 510 here, so one subtraction is enough: 0x55 + 0xFF = 340 becomes 85.
    if (s > 255) s -= 255;
  }
  return static_cast<uint8_t>(s);
}

uint8_t VelgurRegulators::Ks2(const uint8_t* bytes, size_t n) {
  uint8_t s = 0xAA;
  for (size_t i = 0; i < n; ++i) s = static_cast<uint8_t>(s ^ bytes[i]);
  return s;
}

// Bits count from the lowest bit of byte 0, so bit 21 is bit 5 of byte 2.
void VelgurRegulators::SetStatusBit(int bit, bool on) {
  uint8_t& b = status[static_cast<size_t>(bit / 8)];
  b = static_cast<uint8_t>(on ? b | (1 << (bit % 8)) : b & ~(1 << (bit % 8)));
}

std::vector<uint8_t> VelgurRegulators::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  while (!pending_.empty()) {
    // Bytes are dropped one by one until a possible frame start.
    if (pending_[0] != 0x01) {
      pending_.erase(pending_.begin());
      continue;
    }
    // The 4 covers the start byte, the length and two checksums: a length of 2 needs 6 bytes.
    if (pending_.size() < 2 || pending_.size() < static_cast<size_t>(pending_[1]) + 4) break;
    const size_t length = pending_[1];
    std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length + 4));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length + 4));
    if (length < 2 || Ks1(&frame[2], length) != frame[length + 2] || Ks2(&frame[2], length) != frame[length + 3])
      continue;
    requests.push_back(frame);
    // The top three bits must be 101 and the low five are the address: 0xA5 is address 5.
    if ((frame[2] & 0xE0) != 0xA0 || !addresses.count(frame[2] & 0x1F)) continue;
    const uint8_t command = frame[3];
    std::vector<uint8_t> body = {command};
    if (command == 0x24) {
      body.insert(body.end(), status.begin(), status.end());
    } else if (command == 0x22 && length >= 3) {
      const uint8_t parameter = frame[4];
      // An unknown parameter reads as 0; checking first keeps the lookup from adding it to the
      // map.
      const uint16_t value = parameters.count(parameter) ? parameters[parameter] : 0;
      body.push_back(parameter);
      body.push_back(static_cast<uint8_t>(value & 0xFF));
      body.push_back(static_cast<uint8_t>(value >> 8));
    } else if (command != 0x00) {
      continue;
    }
    Fault f = Fault::kNone;
    if (fault_count != 0) {
      f = fault;
      if (f != Fault::kNone && fault_count > 0) --fault_count;
    }
    if (f == Fault::kSilent) continue;
    // Changed before the checksums are made, so they match the wrong command: 0x24 goes out as
    // 0x64.
    if (f == Fault::kGarbled) body[0] = static_cast<uint8_t>(command ^ 0x40);
    std::vector<uint8_t> answer = {0x01, static_cast<uint8_t>(body.size())};
    answer.insert(answer.end(), body.begin(), body.end());
    answer.push_back(Ks1(body.data(), body.size()));
    answer.push_back(Ks2(body.data(), body.size()));
    if (f == Fault::kWrongChecksum) answer[answer.size() - 2] = static_cast<uint8_t>(answer[answer.size() - 2] + 1);
    if (f == Fault::kShort) answer.resize(answer.size() - 2);
    // The wait also holds back answers already gathered in this call.
    if (f == Fault::kLate) ::usleep(static_cast<useconds_t>(late_ms) * 1000);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
