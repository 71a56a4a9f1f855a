/*
 * Turns raw line bytes into whole, checksum-proven requests and builds the answer to each from the
 * meter's public fields. Take keeps unfinished input in pending_, so a request may arrive split
 * over several calls; a request that passes its CRC goes to Answer, which fills the frame, lets
 * FaultNow decide on spoiling it and closes it with the CRC. No lock guards this state, so calls
 * and field changes must not overlap between threads.
 */
#include "sim/akron_meter_sim.h"

#include <unistd.h>

#include <cstring>

namespace sim {

uint16_t AkronSimCrc(const uint8_t* bytes, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

namespace {

void AkronSimPut32(std::vector<uint8_t>& frame, uint32_t value) {
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Copies the float's bit pattern, which AkronSimPut32 then sends low byte first; a plain cast
// would convert the value and lose the fraction.
uint32_t AkronSimBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// The request length by its function (0: not known yet, -1: no request
// starts here).
int AkronSimRequestLength(const std::vector<uint8_t>& bytes) {
  // The function is the second byte, so one byte alone decides nothing. The lengths include slave
  // and CRC: function 105 is slave, function, two bytes of record number, a count and two of CRC,
  // 7 in all.
  if (bytes.size() < 2) return 0;
  switch (bytes[1]) {
    case 101: case 102: case 103: return 4;
    case 3: return 8;
    case 105: return 7;
    default: return -1;
  }
}

}  // namespace

AkronMeter::AkronMeter() {
  // Each byte starts as its own index, which makes a shifted read visible; 35 and 39 keep that
  // value between the bytes set below.
  for (size_t i = 0; i < registers.size(); ++i) registers[i] = static_cast<uint8_t>(i);
  registers[32] = 0x45, registers[33] = 0x30, registers[34] = 0x12;
  registers[36] = 0x15, registers[37] = 0x03, registers[38] = 0x24;
  for (int d = 1; d <= 40; ++d) {
    std::array<uint8_t, 8> day{};
    // Record d holds 1000 * d + 5, so record 3 is 3005, stored as BD 0B 00 00.
    const uint32_t value = 1000u * static_cast<uint32_t>(d) + 5;
    for (int i = 0; i < 4; ++i) day[static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    day[4] = 0;  // 0.001 m3
    // Packed decimal, tens in the high half. The day stays within 1..28: record 27 gives 0x28,
    // record 28 wraps to 0x01 and record 40 gives 0x13.
    day[5] = static_cast<uint8_t>(((d % 28 + 1) / 10) << 4 | (d % 28 + 1) % 10);
    day[6] = 0x03;
    day[7] = 0x24;
    days.push_back(day);
  }
}

// Asking spends the fault: with fault_count 1 this call returns true and clears the fault. A count
// of 0 or less never runs down, so the fault stays on.
bool AkronMeter::FaultNow(Fault which) {
  if (fault != which) return false;
  if (fault_count > 0 && --fault_count == 0) fault = Fault::kNone;
  return true;
}

std::vector<uint8_t> AkronMeter::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  while (!pending_.empty()) {
    const int length = AkronSimRequestLength(pending_);
    if (length < 0) {
      // Dropping a single byte and looking again finds a request that follows noise.
      pending_.erase(pending_.begin());
      continue;
    }
    // The partial request stays in pending_ for the next chunk.
    if (length == 0 || pending_.size() < static_cast<size_t>(length)) break;
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + length);
    const uint16_t crc = AkronSimCrc(request.data(), request.size() - 2);
    if ((crc & 0xFF) != request[request.size() - 2] || (crc >> 8) != request.back()) {
      // Only the first byte goes, not the whole length, since a true request may begin inside the
      // bytes that failed.
      pending_.erase(pending_.begin());
      continue;
    }
    pending_.erase(pending_.begin(), pending_.begin() + length);
    const std::vector<uint8_t> answer = Answer(request);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

std::vector<uint8_t> AkronMeter::Answer(const std::vector<uint8_t>& request) {
  // Recorded before the slave check, so requests to other slaves are in heard too.
  heard.push_back(request);
  if (request.size() < 4 || request[0] != slave) return {};
  const uint8_t function = request[1];
  std::vector<uint8_t> frame{slave, function};
  // Replaces the whole frame, whatever was already put in it; function 102 becomes 230.
  const auto error = [&](uint8_t code) { frame = {slave, static_cast<uint8_t>(function + 0x80), code}; };
  switch (function) {
    case 101:
      frame.push_back(0);
      frame.push_back(device_type);
      frame.push_back(version);
      AkronSimPut32(frame, static_cast<uint32_t>(serial));
      break;
    case 102:
      if (error_code != 0) {
        error(error_code);
        break;
      }
      frame.push_back(0);
      AkronSimPut32(frame, AkronSimBits(velocity));
      AkronSimPut32(frame, AkronSimBits(flow));
      AkronSimPut32(frame, volume_count);
      frame.push_back(volume_code);
      AkronSimPut32(frame, static_cast<uint32_t>(minutes));
      frame.push_back(fault_code);
      break;
    case 103:
      frame.push_back(0);
      AkronSimPut32(frame, AkronSimBits(h_max));
      AkronSimPut32(frame, AkronSimBits(q_max));
      frame.push_back(pu);
      break;
    case 3:
      // Here the register number and count come high byte first, and only 20 registers from 0 are
      // served, which are the 40 bytes.
      if (request[2] != 0 || request[3] != 0 || request[4] != 0 || request[5] != 20) {
        error(2);
        break;
      }
      frame.push_back(40);
      frame.insert(frame.end(), registers.begin(), registers.end());
      break;
    case 105: {
      // Unlike function 3, the record number comes low byte first. Records count from 1, so number
      // 0 and those past the end of days get the empty record, and the answer still has count * 8
      // data bytes.
      const size_t first = static_cast<size_t>(request[2] | request[3] << 8);
      const size_t count = request[4];
      frame.push_back(static_cast<uint8_t>(count));
      for (size_t i = 0; i < count; ++i) {
        const size_t n = first + i;
        if (n >= 1 && n <= days.size()) {
          frame.insert(frame.end(), days[n - 1].begin(), days[n - 1].end());
        } else {
          const std::array<uint8_t, 8> empty{0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
          frame.insert(frame.end(), empty.begin(), empty.end());
        }
      }
      break;
    }
    default:
      error(1);
      break;
  }
  // The order matters: address and function are changed before the CRC is computed, so those
  // frames still carry a matching CRC, while wrong-checksum and short act on the finished frame.
  if (FaultNow(Fault::kSilent)) return {};
  if (FaultNow(Fault::kWrongAddress)) frame[0] = static_cast<uint8_t>(frame[0] + 1);
  if (FaultNow(Fault::kGarbled)) frame[1] = static_cast<uint8_t>(frame[1] ^ 0x10);
  const uint16_t crc = AkronSimCrc(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  if (FaultNow(Fault::kWrongChecksum)) frame.back() = static_cast<uint8_t>(frame.back() + 1);
  if (FaultNow(Fault::kShort)) frame.pop_back();
  // Sleeps in the caller's thread, so answers to later requests of the same chunk wait too.
  if (FaultNow(Fault::kLate)) ::usleep(static_cast<useconds_t>(late_ms) * 1000);
  return frame;
}

}  // namespace sim
