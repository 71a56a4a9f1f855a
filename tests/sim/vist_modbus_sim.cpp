/*
 * Answers Modbus RTU requests from register maps and archive files that the constructor fills with
 * fixed sample data. Take collects bytes until VistModbusSimRequestLength says a frame is
 * complete, checks its CRC and address, and lets Answer build the reply body. It then adds the CRC
 * and applies the current fault, partly before and partly after that CRC. Unfinished frames stay
 * in pending_ for the next call.
 */
#include "sim/vist_modbus_sim.h"

#include <unistd.h>

#include <string>

namespace sim {

namespace {

// Gives the full frame length with its CRC, or 0 while too few bytes are there to tell. Function
// 20 carries its own byte count: 7 means 12 bytes, the other five being address, function, count
// and CRC. Other functions are taken as 8 bytes long, so an unsupported one still reaches Answer
// and gets exception 1.
size_t VistModbusSimRequestLength(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 2) return 0;
  switch (bytes[1]) {
    case 20: return bytes.size() < 3 ? 0 : 5 + static_cast<size_t>(bytes[2]);
    default: return 8;
  }
}

}  // namespace

VistModbusMeter::VistModbusMeter(int heat_systems) {
  // A register has to exist in the map to be readable, so the whole block is created as zeros: 99
  // registers for the 198 bytes below.
  for (uint16_t r = 0; r < 99; ++r) holding[r] = 0;
  std::vector<uint8_t> common(198, 0);
  const std::string version = "2.07", model = "VIST-T", serial = "00123";
  for (size_t i = 0; i < version.size(); ++i) common[4 + i] = static_cast<uint8_t>(version[i]);
  for (size_t i = 0; i < model.size(); ++i) common[25 + i] = static_cast<uint8_t>(model[i]);
  for (size_t i = 0; i < serial.size(); ++i) common[46 + i] = static_cast<uint8_t>(serial[i]);
  common[82] = 25;   // report day
  common[90] = 1;    // RS-485
  common[96] = 5;    // network number
  common[105] = 0x1F;  // T/s 1 temperature setting 0x1F40 = 8000 -> 80.00
  common[106] = 0x40;
  common[197] = static_cast<uint8_t>(heat_systems);
  PutBytes(holding, 0, 0, common);
  // The three blocks are filled whatever heat_systems is. Each covers 76 registers, the first 99
  // to 174, and reading on past 174 gives exception 2.
  for (uint16_t base : {uint16_t{99}, uint16_t{284}, uint16_t{469}}) {
    std::vector<uint8_t> spec(152, 0);
    const std::string name = "Boiler N1";
    for (size_t i = 0; i < name.size() && i < 12; ++i) spec[i] = static_cast<uint8_t>(name[i]);
    spec[15] = 0x05;   // type bits 0 and 2
    spec[16] = 1;      // channel 1: Cu50
    spec[18] = 0x03;   // electromagnetic, cut-off below
    spec[16 + 29] = 25;
    spec[116] = 0x01;  // dT 0x0190 = 400 -> 4.00
    spec[117] = 0x90;
    PutBytes(holding, base, 0, spec);
  }
  for (uint16_t base : {uint16_t{654}, uint16_t{658}, uint16_t{663}}) PutBytes(holding, base, 0, std::vector<uint8_t>(10, 0));
  // The clock: 12:30:05 on 07/03/24.
  PutBytes(input, 0, 0, {12, 30, 5, 7, 3, 24});
  const uint16_t starts[3][8] = {{256, 512, 774, 546, 800, 1024, 1042, 1076},
                                 {1280, 1536, 1798, 1570, 1824, 2048, 2066, 2100},
                                 {2304, 2560, 2822, 2594, 2848, 3072, 3090, 3124}};
  const uint16_t counts[8] = {4, 10, 12, 3, 2, 6, 12, 3};
  // The second limit keeps n inside the starts table when the constructor is given more than three
  // systems; byte 197 still reports the number given.
  for (int n = 0; n < heat_systems && n < 3; ++n) {
    // Zeroing creates the registers of each block, so a read of the whole block succeeds although
    // only some of its values are set afterwards.
    for (int b = 0; b < 8; ++b)
      for (uint16_t r = 0; r < counts[b]; ++r) input[static_cast<uint16_t>(starts[n][b] + r)] = 0;
    // Settings: temperature 1 and volume flow 1 present, set decimals 3.
    PutBytes(input, starts[n][1], 0, {0, 0, 0x00, 0x41, 0, 3, 0, 0, 0, 0, 0, 2, 0x1A, 0x0A});
    PutBytes(input, starts[n][2], 0, {0, 0, 0x30, 0x39});  // 12345 -> 12.345
  }
  // Archive file 0: the header (48 words) and three records.
  std::vector<uint8_t> header(96, 0);
  header[5] = 1;
  header[11] = 3;
  header[9] = 0x03;  // parameter mask bits 0, 1 (at byte 6..9: 00 00 00 03)
  header[58] = 3;
  std::vector<uint16_t> header_words = Words(header);
  // The header has to go in first, because a record's number is its index here: 0 is the header
  // and 1 to 3 are the data records.
  files[0].push_back(header_words);
  for (int r = 0; r < 3; ++r) {
    std::vector<uint8_t> record(8, 0);
    // The records differ in this byte alone: 25, 26 and 27, that is 0.25, 0.26 and 0.27 h.
    record[1] = static_cast<uint8_t>(25 + r);   // working time 0.25 h
    record[2] = 0;
    record[3] = 0;
    record[4] = 0x04;
    record[5] = 0xD2;  // volume 1234 -> 1.234
    files[0].push_back(Words(record));
  }
}

uint16_t VistModbusMeter::Crc(const uint8_t* bytes, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// The offset counts bytes, not registers, and an odd one lands in a low half. With first 99, byte
// 15 goes to the low half of register 106. The other half keeps its value, and a register not yet
// in the map starts from 0.
void VistModbusMeter::PutBytes(std::map<uint16_t, uint16_t>& registers, uint16_t first, size_t offset,
                               const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t at = offset + i;
    const uint16_t reg = static_cast<uint16_t>(first + at / 2);
    uint16_t& value = registers[reg];
    if (at % 2 == 0) {
      value = static_cast<uint16_t>((value & 0x00FF) | bytes[i] << 8);
    } else {
      value = static_cast<uint16_t>((value & 0xFF00) | bytes[i]);
    }
  }
}

// Packs bytes high half first, so 04 D2 becomes 0x04D2. An odd last byte fills a high half and
// leaves the low half 0.
std::vector<uint16_t> VistModbusMeter::Words(const std::vector<uint8_t>& bytes) {
  std::vector<uint16_t> words((bytes.size() + 1) / 2, 0);
  for (size_t i = 0; i < bytes.size(); ++i)
    words[i / 2] = static_cast<uint16_t>(words[i / 2] | (i % 2 == 0 ? bytes[i] << 8 : bytes[i]));
  return words;
}

// Expects a complete frame whose length and CRC Take has checked, since it indexes the request
// without size checks. The result has no CRC; Take appends it.
std::vector<uint8_t> VistModbusMeter::Answer(const std::vector<uint8_t>& request) {
  const uint8_t function = request[1];
  const auto exception = [&](uint8_t code) {
    return std::vector<uint8_t>{address, static_cast<uint8_t>(function | 0x80), code};
  };
  if (function == 3 || function == 4) {
    const std::map<uint16_t, uint16_t>& registers = function == 3 ? holding : input;
    const uint16_t start = static_cast<uint16_t>(request[2] << 8 | request[3]);
    const uint16_t count = static_cast<uint16_t>(request[4] << 8 | request[5]);
    // At 125 registers the byte count is 250, which still fits its single byte.
    if (count == 0 || count > 125) return exception(3);
    std::vector<uint8_t> answer = {address, function, static_cast<uint8_t>(2 * count)};
    for (uint16_t i = 0; i < count; ++i) {
      const auto it = registers.find(static_cast<uint16_t>(start + i));
      // One absent register turns the whole read into an exception, and the values gathered so far
      // are dropped.
      if (it == registers.end()) return exception(2);
      answer.push_back(static_cast<uint8_t>(it->second >> 8));
      answer.push_back(static_cast<uint8_t>(it->second & 0xFF));
    }
    return answer;
  }
  if (function == 6) {
    const uint16_t reg = static_cast<uint16_t>(request[2] << 8 | request[3]);
    if (reg != 0 && reg != 2) return exception(2);
    // A write is only logged; holding keeps its old value, so reading the register back does not
    // show it.
    writes.emplace_back(reg, static_cast<uint16_t>(request[4] << 8 | request[5]));
    return std::vector<uint8_t>(request.begin(), request.begin() + 6);
  }
  if (function == 20) {
    // Accepts a single group of reference type 6. A byte count of 7 also guarantees the 12-byte
    // frame that the indexes up to 9 below rely on.
    if (request[2] != 7 || request[3] != 6) return exception(3);
    const uint16_t file = static_cast<uint16_t>(request[4] << 8 | request[5]);
    const uint16_t record = static_cast<uint16_t>(request[6] << 8 | request[7]);
    const uint16_t count = static_cast<uint16_t>(request[8] << 8 | request[9]);
    const auto it = files.find(file);
    if (it == files.end() || record >= it->second.size() || count > 124) return exception(2);
    // The outer length counts the inner length byte, the type and the data. Ten words give 22,
    // then 21, then 20 data bytes.
    std::vector<uint8_t> answer = {address, 20, static_cast<uint8_t>(2 + 2 * count),
                                   static_cast<uint8_t>(1 + 2 * count), 6};
    const std::vector<uint16_t>& words = it->second[record];
    for (uint16_t i = 0; i < count; ++i) {
      // Words past the end of a record read as 0, so asking for 10 words of a 4-word record gives
      // 6 zero words.
      const uint16_t w = i < words.size() ? words[i] : 0;
      answer.push_back(static_cast<uint8_t>(w >> 8));
      answer.push_back(static_cast<uint8_t>(w & 0xFF));
    }
    return answer;
  }
  return exception(1);
}

std::vector<uint8_t> VistModbusMeter::Take(const std::vector<uint8_t>& chunk) {
  // The lock is held for the whole call, including the sleep of a late answer, so a caller of
  // Lock() waits that long too.
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  for (;;) {
    const size_t length = VistModbusSimRequestLength(pending_);
    if (length == 0 || pending_.size() < length) break;
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    const uint16_t crc = static_cast<uint16_t>(request[length - 2] | request[length - 1] << 8);
    if (crc != Crc(request.data(), length - 2)) {
      // After a bad CRC the frame boundaries can't be relied on, so everything received is dropped
      // and the next call starts afresh.
      pending_.clear();
      continue;
    }
    if (request[0] != address) continue;
    ++requests;
    functions_heard.push_back(request[1]);
    std::vector<uint8_t> answer = Answer(request);
    const bool faulty = fault != Fault::kNone && fault_count != 0;
    // A count of 2 spoils two answers and then stops at 0, while -1 is never counted down and
    // spoils them all.
    if (faulty && fault_count > 0) --fault_count;
    // This and the garbled change come before the CRC is computed, so the frame arrives with a
    // valid CRC and the reader has to notice the wrong address or function itself.
    if (faulty && fault == Fault::kWrongAddress) answer[0] = static_cast<uint8_t>(answer[0] + 1);
    if (faulty && fault == Fault::kGarbled) answer[1] = static_cast<uint8_t>(answer[1] ^ 0x01);
    const uint16_t answer_crc = Crc(answer.data(), answer.size());
    answer.push_back(static_cast<uint8_t>(answer_crc & 0xFF));
    answer.push_back(static_cast<uint8_t>(answer_crc >> 8));
    if (faulty) {
      // These faults act on the finished frame: flipping a bit of the last byte or removing it
      // hits the CRC and leaves the body intact.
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
