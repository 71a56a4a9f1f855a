/*
 * Plays a Modbus slave whose registers live in a map. Take gathers the incoming chunks, cuts them
 * into requests of fixed length and hands each to Answer, which reads or writes the registers and
 * frames the reply. Take then applies the line fault to the finished frame, while PlayEchoFault
 * works earlier, on the bare PDU, before the checksum is made. The settings and logs are plain
 * fields used without a lock, so change or read them only while Take is not running.
 */
#include "sim/ecl_regulator_sim.h"

#include <unistd.h>

namespace sim {

namespace {

void EclSimPutCrc(std::vector<uint8_t>& frame) {
  const uint16_t crc = EclRegulator::Crc(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
}

}  // namespace

uint16_t EclRegulator::Crc(const uint8_t* bytes, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

void EclRegulator::SetClock(uint16_t hour, uint16_t minute, uint16_t day, uint16_t month, uint16_t year,
                            uint16_t summer) {
  // Assigning through the map also creates these registers; a clock register that was never set
  // answers exception 2.
  registers[64044] = hour;
  registers[64045] = minute;
  registers[64046] = day;
  registers[64047] = month;
  registers[64048] = year;
  registers[10197] = summer;
}

std::vector<uint8_t> EclRegulator::Take(const std::vector<uint8_t>& chunk) {
  // A chunk may end anywhere in a frame; a rest shorter than one request waits here for the next
  // call.
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  // Both functions' requests are 8 bytes (RTU) or 12 bytes (TCP framing).
  const size_t length = tcp_framing ? 12 : 8;
  while (pending_.size() >= length) {
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    // The CRC covers the first 6 bytes and comes low byte first. TCP framing has no CRC, so its
    // requests go on unchecked.
    if (!tcp_framing && Crc(request.data(), 6) != (request[6] | (request[7] << 8))) {
      pending_.clear();  // a broken frame: the line is resynchronised
      break;
    }
    // Logged before Answer looks at the address, so requests for other slaves are in the list too.
    requests.push_back(request);
    std::vector<uint8_t> answer = Answer(request);
    // A request without an answer uses up no fault, since the count is touched only below.
    if (answer.empty()) continue;
    Fault f = Fault::kNone;
    if (fault_count != 0) {
      f = fault;
      if (f != Fault::kNone && fault_count > 0) --fault_count;
    }
    switch (f) {
      case Fault::kSilent: continue;
      case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); break;
      case Fault::kWrongChecksum: answer.back() ^= 0x5A; break;
      case Fault::kWrongAddress:
        if (tcp_framing) answer[6] ^= 0x01;
        else {
          answer[0] ^= 0x01;
          // The old CRC is cut off and made anew, so the address is the only thing wrong with the
          // frame.
          answer.resize(answer.size() - 2);
          EclSimPutCrc(answer);
        }
        break;
      case Fault::kShort: answer.resize(answer.size() - 2); break;
      case Fault::kGarbled:
        if (tcp_framing) answer[7] = 0x03;
        else {
          answer[1] = 0x03;
          answer.resize(answer.size() - 2);
          EclSimPutCrc(answer);
        }
        break;
      case Fault::kExtraBytes:
        answer.push_back(0x00);
        answer.push_back(0x00);
        break;
      case Fault::kNone: break;
    }
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

std::vector<uint8_t> EclRegulator::Answer(const std::vector<uint8_t>& request) {
  const size_t head = tcp_framing ? 6 : 0;  // the unit identifier's place
  if (request[head] != slave) return {};
  const uint8_t function = request[head + 1];
  const uint16_t address = static_cast<uint16_t>((request[head + 2] << 8) | request[head + 3]);
  const uint16_t word = static_cast<uint16_t>((request[head + 4] << 8) | request[head + 5]);
  std::vector<uint8_t> pdu;
  if (function == 4) {
    if (reads_silent) return {};
    // For a read, word is the number of registers. At most 125 keeps the byte count, 2 x 125 =
    // 250, within one byte. One missing register refuses the whole read.
    bool held = word >= 1 && word <= 125;
    for (uint16_t k = 0; held && k < word; ++k) held = registers.count(static_cast<uint16_t>(address + k)) != 0;
    if (!held) {
      pdu = {0x84, 0x02};
    } else {
      pdu = {0x04, static_cast<uint8_t>(2 * word)};
      for (uint16_t k = 0; k < word; ++k) {
        const uint16_t v = registers[static_cast<uint16_t>(address + k)];
        pdu.push_back(static_cast<uint8_t>(v >> 8));
        pdu.push_back(static_cast<uint8_t>(v & 0xFF));
      }
    }
  } else if (function == 6) {
    // A write never creates a register; only those already in the map are taken.
    if (!registers.count(address)) {
      pdu = {0x86, 0x02};
    } else {
      registers[address] = word;
      writes.emplace_back(address, word);
      pdu.assign(request.begin() + static_cast<std::ptrdiff_t>(head + 1),
                 request.begin() + static_cast<std::ptrdiff_t>(head + 6));
    }
  } else {
    pdu = {static_cast<uint8_t>(function | 0x80), 0x01};
  }
  PlayEchoFault(echo_fault, pdu, write_before_);
  std::vector<uint8_t> answer;
  if (tcp_framing) {
    // The MBAP length counts the unit identifier and the PDU: the 5-byte echo of a write gives 6.
    const uint16_t length = static_cast<uint16_t>(pdu.size() + 1);
    answer = {request[0], request[1], 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF),
              slave};
    answer.insert(answer.end(), pdu.begin(), pdu.end());
  } else {
    answer.push_back(slave);
    answer.insert(answer.end(), pdu.begin(), pdu.end());
    EclSimPutCrc(answer);
  }
  return answer;
}

}  // namespace sim
