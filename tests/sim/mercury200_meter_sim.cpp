/*
 * Plays the meter in memory: request bytes go in, answer bytes come out, with faults on demand.
 * Take cuts frames with a right CRC off the front of the caller's buffer and hands each to Handle,
 * which logs it, applies a write or picks the reply data, and asks FaultNow whether to spoil this
 * answer. Writes change the same fields that later requests are matched and answered from, so the
 * order of requests matters.
 */
#include "sim/mercury200_meter_sim.h"

#include <algorithm>

namespace sim {

namespace {

// The data length a request carries after its command.
size_t Merc200SimDataLength(uint8_t command) {
  // The frame has no length field, so Take finds its end through this table, and Handle indexes
  // the request data relying on it. A command that carries data must be listed, or its CRC is
  // looked for too early.
  switch (command) {
    case 0x00:
    case 0x01: return 4;
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x71:
    case 0x86: return 1;
    default: return 0;
  }
}

}  // namespace

uint16_t Merc200Meter::Crc(const uint8_t* bytes, size_t count) {
  // Works from the low bit up, with 0xA001 as the reflected polynomial and no final inversion; a
  // count of zero gives 0xFFFF.
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

Merc200Meter::Merc200Meter() {
  // Handle looks here for commands its switch does not treat itself, so an entry for 0x20 or
  // 0x30..0x32 would have no effect.
  data[0x21] = {0x03, 0x12, 0x34, 0x56, 0x15, 0x12, 0x25};
  data[0x22] = {0x05, 0x50};
  data[0x23] = {0x01, 0x20};
  data[0x24] = {0x01};
  data[0x25] = {0x03};
  data[0x26] = {0x01, 0x25};
  data[0x27] = {0x00, 0x12, 0x34, 0x56, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x40};
  data[0x28] = {0x02, 0x05, 0x11, 0x22, 0x33, 0x44};
  data[0x29] = {0x03, 0x05};
  data[0x2A] = {0x05};
  data[0x2B] = {0x02, 0x10, 0x20, 0x30, 0x01, 0x02, 0x24};
  data[0x2C] = {0x02, 0x10, 0x25, 0x00, 0x01, 0x02, 0x24};
  data[0x2D] = {0x01};
  data[0x2E] = {0x04};
  data[0x2F] = {0x00, 0x07, 0x4A, 0x54};
  data[0x63] = {0x22, 0x05, 0x01, 0x25, 0x00, 0x12, 0x34};
  data[0x86] = {0x00, 0x00, 0x12, 0x34};
  data[0x60] = {0x02};
  data[0x69] = {0x00, 0x12, 0x34, 0x00, 0x00, 0x56};
  data[0x66] = {0x15, 0x06, 0x21};
  data[0x65] = {0xAB, 0xCD};
  data[0x61] = {0x01, 0x08, 0x00, 0x00, 0x10, 0x01, 0x24};
  data[0x62] = {0x01, 0x08, 0x05, 0x00, 0x10, 0x01, 0x24};
  data[0x67] = {5, 6, 7, 8};
  data[0x64] = {0x12, 0x34, 0x56};
}

std::vector<uint8_t> Merc200Meter::MonthEnergy(uint8_t month) const {
  std::vector<uint8_t> d(16, 0);
  // The last byte of each four-byte field tells month and tariff apart: month 4 puts 0x05, 0x15,
  // 0x25 and 0x35 at bytes 3, 7, 11 and 15.
  for (int t = 0; t < 4; ++t) d[static_cast<size_t>(4 * t + 3)] = static_cast<uint8_t>(month + 1 + 0x10 * t);
  return d;
}

std::vector<uint8_t> Merc200Meter::Zones(uint8_t code) const {
  std::vector<uint8_t> d(16, 0xFF);
  // A point is two bytes: the tariff less one in the top two bits above the hour, then the
  // minutes. Points not filled stay 0xFF.
  d[0] = 0x07;  // T1 at 07:00
  d[1] = 0x00;
  d[2] = 0x87;  // T3 at 07:30
  d[3] = 0x30;
  // Code 0x53 gives 0x43 0x05, so the answer shows which day type and month were asked for.
  d[4] = static_cast<uint8_t>(0x40 | (code & 0x07));  // T2 at the day type's hour
  d[5] = static_cast<uint8_t>(code >> 4);
  return d;
}

bool Merc200Meter::FaultNow() {
  // Zero means the faults are used up, while -1 never runs down. A call may use one up, so ask
  // once per answer.
  if (fault == Fault::kNone || fault_count == 0) return false;
  if (fault_count > 0) --fault_count;
  return true;
}

std::vector<uint8_t> Merc200Meter::Take(std::vector<uint8_t>& pending) {
  std::vector<uint8_t> out;
  // Seven bytes is the shortest frame (address, command, CRC), which also makes pending[4]
  // readable.
  while (pending.size() >= 7) {
    const size_t length = 5 + Merc200SimDataLength(pending[4]) + 2;
    // The rest is still to arrive; the bytes stay in pending for the next call.
    if (pending.size() < length) break;
    const uint16_t crc = Crc(pending.data(), length - 2);
    if (pending[length - 2] != (crc & 0xFF) || pending[length - 1] != (crc >> 8)) {
      pending.erase(pending.begin());  // out of step: look for the next frame
      continue;
    }
    std::vector<uint8_t> frame(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
    const std::vector<uint8_t> answer = Handle(frame);
    if (echo) out.insert(out.end(), frame.begin(), frame.end());
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

std::vector<uint8_t> Merc200Meter::Handle(const std::vector<uint8_t>& frame) {
  const uint32_t to = static_cast<uint32_t>(frame[0]) << 24 | static_cast<uint32_t>(frame[1]) << 16 |
                      static_cast<uint32_t>(frame[2]) << 8 | frame[3];
  if (to != address) return {};
  const uint8_t command = frame[4];
  const std::vector<uint8_t> request_data(frame.begin() + 5, frame.end() - 2);
  heard.push_back({command, request_data});
  if (unknown.count(command)) return {};
  std::vector<uint8_t> reply;
  switch (command) {
    case 0x00:
    case 0x01: {
      // The answer is built after this write, so 0x00 is answered under the new address.
      const uint32_t value = static_cast<uint32_t>(request_data[0]) << 24 |
                             static_cast<uint32_t>(request_data[1]) << 16 |
                             static_cast<uint32_t>(request_data[2]) << 8 | request_data[3];
      (command == 0x00 ? address : group_address) = value;
      break;
    }
    case 0x71: load_control = request_data[0]; break;
    case 0x6D:
      if (!is203) return {};
      reply = {load_control};
      break;
    case 0x20:
      reply = {static_cast<uint8_t>(group_address >> 24), static_cast<uint8_t>(group_address >> 16),
               static_cast<uint8_t>(group_address >> 8), static_cast<uint8_t>(group_address)};
      break;
    case 0x30: {
      reply.assign(16, 0xFF);
      if (request_data[0] == 0) {
        reply[0] = 0x01;
        reply[1] = 0x01;
        reply[2] = 0x08;
        reply[3] = 0x03;
      } else {
        reply[2] = 0x01;
        reply[3] = 0x05;
      }
      break;
    }
    case 0x31: reply = Zones(request_data[0]); break;
    case 0x32: reply = MonthEnergy(request_data[0]); break;
    default: {
      const auto found = data.find(command);
      if (found == data.end()) return {};
      reply = found->second;
      break;
    }
  }
  // Requests ignored above do not use up the fault count. A write has already taken effect here,
  // even if its answer is then lost.
  const bool faulty = FaultNow();
  if (faulty && fault == Fault::kSilent) return {};
  uint32_t from = address;
  // Done before the CRC is computed, so it fits: 0x00074A54 answers as 0x00064A54.
  if (faulty && fault == Fault::kWrongAddress) from ^= 0x00010000;
  if (faulty && fault == Fault::kGarbled)
    for (uint8_t& b : reply) b = static_cast<uint8_t>(~b);
  std::vector<uint8_t> answer{static_cast<uint8_t>(from >> 24), static_cast<uint8_t>(from >> 16),
                              static_cast<uint8_t>(from >> 8), static_cast<uint8_t>(from),
                              static_cast<uint8_t>(faulty && fault == Fault::kOtherCommand ? command + 1 : command)};
  answer.insert(answer.end(), reply.begin(), reply.end());
  uint16_t crc = Crc(answer.data(), answer.size());
  if (faulty && fault == Fault::kWrongChecksum) crc ^= 0x5A5A;
  answer.push_back(static_cast<uint8_t>(crc & 0xFF));
  answer.push_back(static_cast<uint8_t>(crc >> 8));
  if (faulty && fault == Fault::kShort) answer.resize(answer.size() - std::min<size_t>(4, answer.size()));
  return answer;
}

}  // namespace sim
