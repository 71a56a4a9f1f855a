/*
 * Plays one meter, or a pair on neighbouring addresses, on a byte stream. Take gathers chunks in
 * pending_, cuts out whole frames, logs them in heard, and then drops those with a bad checksum or
 * a foreign address. What is left goes through one switch that changes the public fields and
 * builds the answer's data. The data is then framed, and the fault settings may spoil the frame
 * before it joins the output.
 */
#include "sim/wehrle_meter_sim.h"

#include <unistd.h>

#include <algorithm>

namespace sim {

namespace {

void WehrleSimU32(std::vector<uint8_t>& into, uint32_t value) {
  for (int i = 0; i < 4; ++i) into.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The last byte is widened before its shift, because 0x80 or more would not fit a signed int
// there.
uint32_t WehrleSimReadU32(const std::vector<uint8_t>& from, size_t at) {
  return from[at] | from[at + 1] << 8 | from[at + 2] << 16 | static_cast<uint32_t>(from[at + 3]) << 24;
}

// Header, data, checksum and end byte.
std::vector<uint8_t> WehrleSimAnswer(uint8_t command, uint32_t address, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out{0xAA, command, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                           static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(data.size())};
  out.insert(out.end(), data.begin(), data.end());
  // The sum starts at 1, not 0: AA 0E 1D 01 00 02 00 00 gives D9.
  uint8_t sum = 1;
  for (uint8_t b : out) sum = static_cast<uint8_t>(sum + b);
  out.push_back(sum);
  out.push_back(0xE5);
  return out;
}

}  // namespace

// A chunk may hold part of a request or several; an unfinished tail waits in pending_ for the next
// call, and the answers are returned joined in order.
std::vector<uint8_t> WehrleMeter::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  for (;;) {
    // Skips the leading zeros and any noise; without an 0xAA everything pending is dropped.
    const auto start = std::find(pending_.begin(), pending_.end(), uint8_t{0xAA});
    pending_.erase(pending_.begin(), start);
    // The data length is the sixth byte, so nothing can be measured before that. The 8 below is
    // the six header bytes plus checksum and end byte.
    if (pending_.size() < 6) break;
    const size_t length = pending_[5];
    if (pending_.size() < 8 + length) break;
    std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<long>(8 + length));
    // Only the 0xAA is removed, so a real request that begins inside the bytes misread as data is
    // still found.
    if (frame[7 + length] != 0xE5) {
      pending_.erase(pending_.begin());  // not a frame start after all
      continue;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(8 + length));
    uint8_t sum = 1;
    for (size_t i = 0; i < 6 + length; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
    const uint8_t command = frame[1];
    const uint32_t to = frame[2] | frame[3] << 8 | static_cast<uint32_t>(frame[4]) << 16;
    const std::vector<uint8_t> data(frame.begin() + 6, frame.begin() + static_cast<long>(6 + length));
    heard.push_back({command, to, data, frame[6 + length] == sum});
    if (frame[6 + length] != sum) continue;
    // Frames carry three address bytes, so only the low 24 bits of the address can be compared.
    const uint32_t base = address & 0xFFFFFF;
    if (to != base && !(two && to == base + 1)) continue;
    // Selects the half of the shared arrays: eight counters and four transmitters for each
    // address.
    const size_t half = to == base ? 0 : 1;
    std::vector<uint8_t> body;
    // Inside this switch, continue moves on to the next frame and so means no answer. The writes
    // that are answered fall through to the matching read and return the stored values.
    switch (command) {
      case 1:
        if (!two) continue;
        body = {status};
        break;
      case 0x81:
        // Data of another length changes nothing, yet the clock is still answered.
        if (data.size() == 5) std::copy(data.begin(), data.end(), clock.begin());
        [[fallthrough]];
      case 2: body.assign(clock.begin(), clock.end()); break;
      case 0x82:
        if (data.size() == 32)
          for (size_t i = 0; i < 8; ++i) counters[8 * half + i] = WehrleSimReadU32(data, 4 * i);
        if (half == 1) continue;
        [[fallthrough]];
      case 3:
        body.push_back(pulse_types[half]);
        // One type byte and eight inputs of 9 bytes make 73 data bytes, an 81-byte frame for the
        // single meter.
        for (size_t i = 8 * half; i < 8 * half + 8; ++i) {
          WehrleSimU32(body, counters[i]);
          WehrleSimU32(body, corrections[i]);
          body.push_back(errors[i]);
        }
        break;
      case 5:
        if (two) continue;
        body.assign(33, 0);
        body[0] = class_byte;
        break;
      case 0x83:
        if (!two && data.size() == 33) {
          class_byte = data[0];
          for (size_t i = 0; i < 8; ++i) corrections[i] = WehrleSimReadU32(data, 1 + 4 * i);
        }
        continue;
      case 0x86:
        if (!two) continue;
        // Four two-byte addresses fill the first eight bytes; the ninth is required but not read.
        if (data.size() == 9)
          for (size_t i = 0; i < 4; ++i)
            transmitters[4 * half + i].address = static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
        if (half == 1) continue;
        [[fallthrough]];
      case 12:
        if (!two) continue;
        for (size_t i = 4 * half; i < 4 * half + 4; ++i) {
          body.push_back(static_cast<uint8_t>(transmitters[i].address));
          body.push_back(static_cast<uint8_t>(transmitters[i].address >> 8));
          body.push_back(transmitters[i].quality);
        }
        body.push_back(sync_flags[half]);
        // Four transmitters of 3 bytes and the flags make 13 bytes; the resize adds one zero.
        body.resize(14, 0);
        break;
      case 13:
        if (!two) continue;
        for (const ScanEntry& e : scan_list) {
          body.push_back(static_cast<uint8_t>(e.address));
          body.push_back(static_cast<uint8_t>(e.address >> 8));
          body.push_back(e.responses);
          body.push_back(e.quality);
        }
        // Fixes the length whatever the list holds: 18 entries fit, and later ones are cut off.
        body.resize(73, 0);
        break;
      case 0x87:
        if (data.size() == 1) scan = data[0];
        [[fallthrough]];
      case 14:
        if (!two) continue;
        body = {scan};
        break;
      case 15:
        if (!two || data.size() != 1) continue;
        body.push_back(data[0]);
        // The requested channel counts within the half: channel 2 at the second address is channel
        // 10, and its month 3 reads 11003.
        for (int m = 0; m < 12; ++m) WehrleSimU32(body, Monthly(static_cast<int>(8 * half) + data[0], m));
        body.resize(49, 0);
        break;
      default: continue;
    }
    // The second meter's answers are one byte longer than the first's.
    if (two) body.push_back(0);
    std::vector<uint8_t> answer = WehrleSimAnswer(command, to, body);
    // These follow the end byte, so neither the length nor the checksum covers them.
    for (int i = 0; i < extra_bytes; ++i) answer.push_back(0);
    // Only requests that would be answered get here and use up fault_count; a negative count is
    // never lowered and lasts for ever.
    const bool faulty = fault != Fault::kNone && fault_count != 0;
    if (faulty && fault_count > 0) --fault_count;
    if (faulty) {
      switch (fault) {
        case Fault::kSilent: answer.clear(); break;
        case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); break;
        case Fault::kWrongChecksum: answer[answer.size() - 2] ^= 0x5A; break;
        // The frame is built anew, so its checksum is right and only the address gives it away.
        // Adding 2 avoids both addresses of a pair.
        case Fault::kWrongAddress: answer = WehrleSimAnswer(command, to + 2, body); break;
        case Fault::kShort: answer.pop_back(); break;
        case Fault::kGarbled:
          // Header and checksum keep their old values; only the bytes between them are inverted.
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
