/*
 * Plays the charger's side of the serial line. Feed collects incoming bytes, cuts whole requests
 * out of them, logs each one and joins the replies that Answer builds. Answer updates the state
 * record, composes the reply and only then applies a fault, so a silent or shortened reply still
 * leaves its switching done. Both run under the mutex, a late reply's sleep included.
 */
#include "sim/charger_sim.h"

#include <chrono>
#include <thread>

namespace sim {

// The length is 2 header bytes plus 65 points of 6 bytes, 392, padded with zeros to 394. Point 10,
// for example, is code 40 at 121000 Hz, low byte first.
std::vector<uint8_t> ChargerSweepAnswer(uint8_t channel) {
  std::vector<uint8_t> out = {0x01, channel};
  for (int i = 0; i < 65; ++i) {
    const uint32_t hz = 120000u + 100u * static_cast<uint32_t>(i);
    out.push_back(static_cast<uint8_t>(i == 40 ? 255 : 4 * i));
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(hz >> (8 * b)));
    out.push_back(i == 64 ? 160 : 0);
  }
  out.resize(394, 0);
  return out;
}

// Multi-byte values lie low byte first: 70125 is 0x111ED, stored as ED 11 01.
ChargerSim::ChargerSim() {
  // Channel 1: card 10-125's number 70125, 4.12 V and 3.70 V, 65535 s,
  // 128.5 kHz, 255 (300 mA); the card ready; channel 1 may be switched on.
  record = {0x50, 0x02, 0xED, 0x11, 0x01, 0x9C, 0x01, 0x72, 0x01, 0xFF, 0xFF, 0xF4, 0xF5, 0x01, 0x00, 0xFF,
            0,    0,    0,    0,    0,    0,    0,    0,    0,    0x00, 0x00, 0x00, 0x00, 17};
}

std::vector<uint8_t> ChargerSim::Answer(const std::vector<uint8_t>& r) {
  std::vector<uint8_t> out;
  if (r[1] == 0xFE) {
    number = static_cast<uint16_t>(r[2] | r[3] << 8);
    year = r[4];
    out = {0x01, 0xFE};
  } else if (r[1] == 1 || r[1] == 2) {
    out = ChargerSweepAnswer(r[1]);
  } else if (r[1] >= 3 && r[1] <= 7) {
    // 4/5 channel 1 off/on, 6/7 channel 2: "may switch on" while off.
    if (r[1] == 4) record[0] |= 0x10;
    if (r[1] == 5) record[0] &= static_cast<uint8_t>(~0x10);
    if (r[1] == 6) record[0] |= 0x20;
    if (r[1] == 7) record[0] &= static_cast<uint8_t>(~0x20);
    out = {0x01, 0x03};
    out.insert(out.end(), record.begin(), record.end());
    out.push_back(0);
  } else {
    return {};
  }
  // Codes without an answer have returned above and use up no count; a negative count is not
  // reduced.
  const bool fires = fault != Fault::kNone && fault_count != 0;
  if (fires && fault_count > 0) --fault_count;
  switch (fires ? fault : Fault::kNone) {
    case Fault::kNone: break;
    case Fault::kSilent: return {};
    case Fault::kLate: std::this_thread::sleep_for(std::chrono::milliseconds(late_ms)); break;
    case Fault::kShort: out.resize(out.size() / 2); break;
    case Fault::kGarbled: out[1] = static_cast<uint8_t>(out[1] ^ 0x80); break;
    case Fault::kWrongAddress:
      if (r[1] == 1 || r[1] == 2) out[1] = static_cast<uint8_t>(3 - r[1]);
      break;
  }
  return out;
}

std::vector<uint8_t> ChargerSim::Feed(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  std::lock_guard<std::mutex> lock(mutex);
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  for (;;) {
    while (!pending_.empty() && pending_[0] != 0x01) pending_.erase(pending_.begin());
    if (pending_.size() < 2) break;
    // An identifier request has four bytes after its code; an incomplete one waits in pending_ for
    // the next Feed.
    const size_t length = pending_[1] == 0xFE ? 6 : 2;
    if (pending_.size() < length) break;
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + static_cast<long>(length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(length));
    requests.push_back(request);
    const std::vector<uint8_t> answer = Answer(request);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
