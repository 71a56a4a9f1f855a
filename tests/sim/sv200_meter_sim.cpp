/*
 * Plays two Modbus RTU meters whose whole readable state is the register map input. Take cuts the
 * byte stream into requests, checks the CRC and address, and gets the reply from Answer, which
 * reads registers or lets Select copy an archive record into the registers from 0x1100. A record
 * is therefore read in two steps, selection first. Take then applies the faults and adds the CRC.
 * It holds the mutex throughout, so another thread should hold Lock() while it touches the public
 * state.
 */
#include "sim/sv200_meter_sim.h"

#include <unistd.h>

#include <cstring>

namespace sim {

namespace {

// The request length of a function, from the bytes so far; 0: not known yet.
size_t Sv200SimRequestLength(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 2) return 0;
  switch (bytes[1]) {
    case 4:
    case 6: return 8;
    // Seven bytes up to and including the byte count, the data, and two of CRC: with 4 data bytes
    // the request is 13 long. Until the count itself has arrived the length is unknown.
    case 16: return bytes.size() < 7 ? 0 : 9 + static_cast<size_t>(bytes[6]);
    default: return 8;
  }
}

}  // namespace

Sv200Meter::Sv200Meter(bool vt) : vt200(vt) {
  if (!vt200) {
    // Setting a register to 0 also makes it held; one that is absent from the map makes a read
    // answer exception 2.
    for (uint16_t r = 0; r < 20; ++r) input[r] = 0;
    input[0] = 12;       // software version
    input[1] = 0x00B2;   // two channels, 20-200 mm, archives, current output
    input[2] = 4321;     // serial number
    PutFloat(3, 2.5f);   // flow 1
    PutFloat(5, 1000.0f);
    input[7] = 0x0006;
    input[8] = 100;      // hours 1
    input[9] = 0x0A0B;
    input[10] = 0x0703;  // 7 March
    input[11] = 0x180C;  // 2024, 12 h
    input[12] = 0x1E05;  // 30 min 5 s
    for (int n = 0; n < 20; ++n) {
      std::vector<uint16_t> record(18, 0);
      record[0] = 0x0318;  // March 2024
      record[1] = static_cast<uint16_t>(1 + n);
      const float volume = 10.0f + static_cast<float>(n);
      uint32_t bits = 0;
      // The record stores its float low half first, as PutFloat does for this model: 10.0f is
      // 0x41200000, giving 0x0000 and then 0x4120.
      std::memcpy(&bits, &volume, sizeof bits);
      record[2] = static_cast<uint16_t>(bits & 0xFFFF);
      record[3] = static_cast<uint16_t>(bits >> 16);
      record[4] = 24;
      records[static_cast<uint32_t>(n)] = record;
    }
  } else {
    for (uint16_t r = 0; r < 45; ++r) input[r] = 0;
    for (uint16_t r = 0x1300; r < 0x1324; ++r) input[r] = 0;
    input[0] = 3;
    input[1] = 0x0034;
    input[2] = 777;
    PutFloat(3, 10.0f);
    input[21] = 0x0081;
    input[22] = 0x0005;
    input[23] = 0x0F1E;
    input[24] = 0x0703;  // day 7, month 3
    input[25] = 0x180C;  // 2024, 12 h
    input[26] = 0x1E05;
    input[32] = 0x0004;
    PutFloat(0x1300, 100.0f);
  }
  // Both models hold these 64 registers from the start, so a read before any selection gives
  // zeros, not an exception.
  for (uint16_t r = 0x1100; r < 0x1140; ++r) input[r] = 0;
}

uint16_t Sv200Meter::Crc(const uint8_t* bytes, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// 2.5f is 0x40200000: register reg gets 0x0000 and the next 0x4020, or the other way round when
// vt200 is set. The constructor relies on vt200 being set before its first call.
void Sv200Meter::PutFloat(uint16_t reg, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const uint16_t high = static_cast<uint16_t>(bits >> 16), low = static_cast<uint16_t>(bits & 0xFFFF);
  input[reg] = vt200 ? high : low;
  input[static_cast<uint16_t>(reg + 1)] = vt200 ? low : high;
}

void Sv200Meter::Select(uint32_t key) {
  ++selections;
  const auto it = records.find(key);
  // Cleared before the lookup, so neither an unknown key nor a record shorter than the last one
  // leaves old values behind. An unknown key is not refused: the window just reads as zeros.
  for (uint16_t r = 0; r < 0x40; ++r) input[static_cast<uint16_t>(0x1100 + r)] = 0;
  if (it == records.end()) return;
  for (size_t i = 0; i < it->second.size() && i < 0x40; ++i)
    input[static_cast<uint16_t>(0x1100 + i)] = it->second[i];
}

// Gives the address, function and data without a CRC, which Take adds once the content faults are
// in. Take has checked the CRC and address and made sure that the request has its full length.
std::vector<uint8_t> Sv200Meter::Answer(const std::vector<uint8_t>& request) {
  const uint8_t function = request[1];
  const auto exception = [&](uint8_t code) { return std::vector<uint8_t>{address, static_cast<uint8_t>(function | 0x80), code}; };
  const uint16_t start = static_cast<uint16_t>(request[2] << 8 | request[3]);
  if (function == 4) {
    const uint16_t count = static_cast<uint16_t>(request[4] << 8 | request[5]);
    // 125 registers are 250 bytes, which still fits the one-byte count in the answer.
    if (count == 0 || count > 125) return exception(3);
    std::vector<uint8_t> answer = {address, 4, static_cast<uint8_t>(2 * count)};
    for (uint16_t i = 0; i < count; ++i) {
      const auto it = input.find(static_cast<uint16_t>(start + i));
      // One missing register refuses the whole read: with registers 0 to 19 held, 3 registers from
      // 18 give exception 2 and no partial data.
      if (it == input.end()) return exception(2);
      answer.push_back(static_cast<uint8_t>(it->second >> 8));
      answer.push_back(static_cast<uint8_t>(it->second & 0xFF));
    }
    return answer;
  }
  if (function == 6 && !vt200 && start == 0x1100) {
    // A count of 2 refuses two selections and lets the third through; a negative one is never
    // counted down.
    if (busy_selections != 0) {
      if (busy_selections > 0) --busy_selections;
      return exception(6);
    }
    Select(static_cast<uint32_t>(request[4] << 8 | request[5]));
    return std::vector<uint8_t>(request.begin(), request.begin() + 6);
  }
  // A byte count of 4 also means that the request is 13 bytes long, so the data bytes read below
  // exist.
  if (function == 16 && vt200 && start == 0x1100 && request[5] == 2 && request[6] == 4) {
    if (busy_selections != 0) {
      if (busy_selections > 0) --busy_selections;
      return exception(6);
    }
    // 7 March 2024 arrives as 07 03 18 00 and gives the key 0x070318; the fourth byte plays no
    // part.
    Select(static_cast<uint32_t>(request[7]) << 16 | static_cast<uint32_t>(request[8]) << 8 | request[9]);
    return std::vector<uint8_t>(request.begin(), request.begin() + 6);
  }
  // A selection meant for the other model ends up here too, as does a write to another register.
  if (function == 4 || function == 6 || function == 16) return exception(2);
  return exception(1);
}

std::vector<uint8_t> Sv200Meter::Take(const std::vector<uint8_t>& chunk) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  for (;;) {
    const size_t length = Sv200SimRequestLength(pending_);
    if (length == 0 || pending_.size() < length) break;
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    const uint16_t crc = static_cast<uint16_t>(request[length - 2] | request[length - 1] << 8);
    if (crc != Crc(request.data(), length - 2)) {
      // The length came from the function byte, which may itself be damaged, so the end of this
      // request is uncertain and everything buffered goes. The empty buffer then ends the loop.
      pending_.clear();
      continue;
    }
    if (request[0] != address) continue;
    heard.push_back(request);
    ++requests;
    std::vector<uint8_t> answer = Answer(request);
    // Replaces the reply after Answer has run, so a selection has still taken place.
    if (exception_answer >= 0)
      answer = {address, static_cast<uint8_t>(request[1] | 0x80), static_cast<uint8_t>(exception_answer)};
    // The echo fault works on the reply without its address, so that byte is cut off here and put
    // back in front afterwards.
    std::vector<uint8_t> pdu(answer.begin() + 1, answer.end());
    PlayEchoFault(echo_fault, pdu, write_before_);
    answer.resize(1);
    answer.insert(answer.end(), pdu.begin(), pdu.end());
    const bool faulty = fault != Fault::kNone && fault_count != 0;
    if (faulty && fault_count > 0) --fault_count;
    // Both changes come before the CRC is computed, so the receiver gets a valid frame with wrong
    // content. A function 4 answer turns into 3, any other into 4.
    if (faulty && fault == Fault::kWrongAddress) answer[0] = static_cast<uint8_t>(answer[0] + 1);
    if (faulty && fault == Fault::kGarbled) answer[1] = static_cast<uint8_t>(answer[1] == 4 ? 3 : 4);
    const uint16_t answer_crc = Crc(answer.data(), answer.size());
    answer.push_back(static_cast<uint8_t>(answer_crc & 0xFF));
    answer.push_back(static_cast<uint8_t>(answer_crc >> 8));
    // These need the finished frame: the wrong checksum flips a bit in the CRC's high byte, and
    // the short answer loses that byte. The late sleep keeps the mutex, so a holder of Lock()
    // elsewhere has to wait it out.
    if (faulty) {
      switch (fault) {
        case Fault::kSilent: answer.clear(); break;
        case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); break;
        case Fault::kWrongChecksum: answer.back() ^= 1; break;
        case Fault::kShort: answer.pop_back(); break;
        default: break;
      }
    }
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
