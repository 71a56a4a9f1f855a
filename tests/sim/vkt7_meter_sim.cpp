/*
 * Answers a heat calculator's identification request. Take gathers bytes, looks for the FF FF
 * lead-in, checks the 10-byte frame's CRC and address, and builds a 19-byte body from the public
 * fields before adding the CRC. Bytes short of a full request wait in pending_ for the next call.
 */
#include "sim/vkt7_meter_sim.h"

#include <unistd.h>

namespace sim {

namespace {

uint16_t Vkt7SimCrc(const uint8_t* bytes, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

}  // namespace

std::vector<uint8_t> Vkt7Meter::Take(const std::vector<uint8_t>& chunk) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  while (pending_.size() >= 10) {
    if (pending_[0] != 0xFF || pending_[1] != 0xFF) {
      // Dropping one byte at a time finds the next FF FF after noise without losing a request that
      // follows it.
      pending_.erase(pending_.begin());
      continue;
    }
    const std::vector<uint8_t> request(pending_.begin(), pending_.begin() + 10);
    pending_.erase(pending_.begin(), pending_.begin() + 10);
    // The two lead-in bytes are outside the CRC.
    const uint16_t crc = Vkt7SimCrc(request.data() + 2, 6);
    if (request[8] != (crc & 0xFF) || request[9] != (crc >> 8)) continue;
    if (request[2] != address || request[3] != 0x03) continue;
    ++requests;
    std::vector<uint8_t> answer(19, 0);
    answer[0] = address;
    answer[1] = 0x03;
    answer[2] = 16;
    answer[3] = version;
    // A shorter serial leaves zero bytes behind it, and a longer one is cut at 8 characters.
    for (size_t i = 0; i < 8 && i < serial.size(); ++i) answer[8 + i] = static_cast<uint8_t>(serial[i]);
    answer[18] = model;
    const bool faulty = fault != Fault::kNone && fault_count != 0;
    if (faulty && fault_count > 0) --fault_count;
    if (faulty && fault == Fault::kWrongAddress) answer[0] = static_cast<uint8_t>(address + 1);
    // The padding comes before the CRC, so the 70-byte answer has a valid CRC over all 68 bytes.
    if (faulty && fault == Fault::kGarbled) answer.resize(68, 0x55);
    const uint16_t answer_crc = Vkt7SimCrc(answer.data(), answer.size());
    answer.push_back(static_cast<uint8_t>(answer_crc & 0xFF));
    answer.push_back(static_cast<uint8_t>(answer_crc >> 8));
    if (faulty) {
      switch (fault) {
        case Fault::kSilent: answer.clear(); break;
        case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); break;
        case Fault::kWrongChecksum: answer.back() ^= 1; break;
        // Cutting the 21 bytes to 15 removes the CRC, the model and the last serial characters.
        case Fault::kShort: answer.resize(15); break;
        default: break;
      }
    }
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
