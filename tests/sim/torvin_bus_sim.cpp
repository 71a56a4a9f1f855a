/*
 * Simulates sensors that share one Modbus RTU line. Take cuts the incoming bytes into requests and
 * checks their CRC, Answer picks the sensors that a slave address reaches, and SensorAnswer
 * carries the request out on each of them before RtuCollidedAnswer makes one answer of theirs.
 * Faults are played on that answer last, when writes have already taken effect. Protected
 * registers need their unlock word in register 4095 by the write just before.
 */
#include "sim/torvin_bus_sim.h"

#include <algorithm>

namespace sim {

namespace {

// The sensors' own words (unlock and commands), as their firmware has them.
constexpr uint16_t kSimTorvinUnlockFirmware = 0xA55A;
constexpr uint16_t kSimTorvinUnlockCheck = 0x3CC3;
constexpr uint16_t kSimTorvinCheckCommand = 0x0F0F;
constexpr uint16_t kSimTorvinUnlockRestart = 0x5AA5;
constexpr uint16_t kSimTorvinRestartCommand = 0xB00B;
constexpr uint16_t kSimTorvinUnlockSerialLow = 0x1E51;
constexpr uint16_t kSimTorvinUnlockSerialHigh = 0x1E52;
constexpr size_t kSimTorvinMemory = 0x8000;

}  // namespace

// Packs the serial number as one decimal digit per four bits, the last digit lowest: 12345678
// gives 0x5678 in register 1 and 0x1234 in register 2. Digits beyond eight are dropped.
TorvinSensor TorvinSensor::Make(uint8_t address, uint32_t serial) {
  TorvinSensor sensor;
  sensor.regs[0] = address;
  uint32_t packed = 0;
  for (int cell = 0; cell < 8; ++cell) {
    packed |= (serial % 10) << (4 * cell);
    serial /= 10;
  }
  sensor.regs[1] = static_cast<uint16_t>(packed & 0xFFFF);
  sensor.regs[2] = static_cast<uint16_t>(packed >> 16);
  sensor.regs[3] = 0x0148;   // 20.5 °C
  sensor.regs[4] = 10132;    // 1013.2 mbar
  sensor.regs[5] = 215;      // 21.5 °C
  sensor.regs[6] = 8192;     // 50 %
  sensor.regs[7] = 8192;     // 42.5 °C
  sensor.regs[8] = 0x0102;   // 1.2
  sensor.regs[10] = 0x0D01;  // hardware identifier
  sensor.regs[13] = 0x0035;
  sensor.settings = {20, 40, 60, 0, 0, 0};
  sensor.memory.assign(kSimTorvinMemory, 0xFF);
  // The pattern repeats every 256 bytes, so the area at 0x2200 starts out equal to the one at
  // 0x0200, and a restart for update without new data changes nothing. The upper half stays 0xFF.
  for (size_t i = 0; i < 0x4000; ++i) sensor.memory[i] = static_cast<uint8_t>(i * 7 + 3);
  return sensor;
}

// Undoes the packing in Make, starting from the highest digit.
uint32_t TorvinSensor::Serial() const {
  const uint32_t packed = regs[1] | static_cast<uint32_t>(regs[2]) << 16;
  uint32_t number = 0;
  for (int cell = 7; cell >= 0; --cell) number = number * 10 + ((packed >> (4 * cell)) & 0x0F);
  return number;
}

// A mask cell of 10 or more fits any digit, so every sensor matches until a mask is written.
TorvinBus::TorvinBus() { mask.fill(15); }

// When several sensors have the same address, the first one is returned. The pointer leads into
// `sensors` itself.
TorvinSensor* TorvinBus::Sensor(uint8_t address) {
  for (TorvinSensor& sensor : sensors)
    if (sensor.Address() == address) return &sensor;
  return nullptr;
}

// Cell 0 stands for the last decimal digit: a mask of 8, 7 and six times 15 matches the serial
// numbers that end in 78.
bool TorvinBus::Matches(const TorvinSensor& sensor) const {
  const uint32_t packed = sensor.regs[1] | static_cast<uint32_t>(sensor.regs[2]) << 16;
  for (size_t cell = 0; cell < 8; ++cell) {
    if (mask[cell] >= 10) continue;
    if (((packed >> (4 * cell)) & 0x0F) != mask[cell]) return false;
  }
  return true;
}

// Expects a request of at least six bytes; the answers made here carry no CRC.
std::vector<uint8_t> TorvinBus::SensorAnswer(TorvinSensor& s, const std::vector<uint8_t>& request) {
  const uint8_t function = request[1];
  const uint16_t reg = static_cast<uint16_t>(request[2] << 8 | request[3]);
  const uint16_t value = static_cast<uint16_t>(request[4] << 8 | request[5]);
  const auto exception = [&](uint8_t code) { return std::vector<uint8_t>{request[0], uint8_t(function | 0x80), code}; };
  if (function == 3) {
    const uint16_t count = value;
    if (count == 0 || count > 125) return exception(3);
    std::vector<uint16_t> words;
    // One register that cannot be read refuses the whole request: three registers from 1030 reach
    // 1032 and give exception 2.
    for (uint16_t k = 0; k < count; ++k) {
      const uint16_t r = static_cast<uint16_t>(reg + k);
      if (r < 14) {
        words.push_back(s.regs[r]);
      } else if (r >= 1026 && r <= 1031) {
        words.push_back(s.settings[r - 1026]);
      } else if (r == 4092 && s.check_asked) {
        words.push_back(s.ready_value);
      } else if ((r == 4088 || r == 4089) && count == 1 && s.firmware_open) {
        // Each read moves the pointer on by two bytes, so repeated reads of the same register walk
        // through the memory, low byte first, and wrap at 0x8000.
        const size_t at = s.pointer;
        words.push_back(static_cast<uint16_t>(s.memory[at % kSimTorvinMemory] | s.memory[(at + 1) % kSimTorvinMemory] << 8));
        s.pointer = static_cast<uint16_t>(s.pointer + 2);
      } else {
        return exception(2);
      }
    }
    std::vector<uint8_t> answer = {request[0], function, static_cast<uint8_t>(2 * count)};
    for (uint16_t word : words) {
      answer.push_back(static_cast<uint8_t>(word >> 8));
      answer.push_back(static_cast<uint8_t>(word & 0xFF));
    }
    return answer;
  }
  if (function != 6) return exception(1);
  const uint16_t unlock = s.unlock;
  // Any write uses up the unlock word, even one that is then refused; reads leave it in place.
  s.unlock = 0;
  switch (reg) {
    case 0:
      if (value < 1 || value > 247) return exception(3);
      // Only 1..247 gets here, so the high byte becomes 0 and the sensor no longer answers to
      // slave 248.
      s.regs[0] = value;
      break;
    case 1:
    case 2:
      // Each half has its own unlock word, so a new serial number takes four writes: unlock, low
      // half, unlock, high half.
      if (unlock != (reg == 1 ? kSimTorvinUnlockSerialLow : kSimTorvinUnlockSerialHigh)) return exception(4);
      s.regs[reg] = value;
      break;
    case 13:
    case 14: s.regs[reg] = value; break;
    case 1026: case 1027: case 1028: case 1029: case 1030: case 1031: s.settings[reg - 1026] = value; break;
    case 4087:
      if (unlock != kSimTorvinUnlockFirmware) return exception(4);
      s.firmware_open = true;
      // The value is the byte offset where the next word goes: after 0x2200 the first word fills
      // 0x2200 and 0x2201.
      s.pointer = value;
      break;
    case 4088:
    case 4089:
      if (!s.firmware_open) return exception(4);
      s.memory[s.pointer % kSimTorvinMemory] = static_cast<uint8_t>(value & 0xFF);
      s.memory[(s.pointer + 1) % kSimTorvinMemory] = static_cast<uint8_t>(value >> 8);
      s.pointer = static_cast<uint16_t>(s.pointer + 2);
      break;
    case 4092:
      if (unlock != kSimTorvinUnlockCheck || value != kSimTorvinCheckCommand) return exception(4);
      s.check_asked = true;
      break;
    case 4093:
      if (unlock != kSimTorvinUnlockRestart || value != kSimTorvinRestartCommand) return exception(4);
      // The staged lower half takes its place.
      std::copy(s.memory.begin() + 0x2200, s.memory.begin() + 0x4000, s.memory.begin() + 0x0200);
      ++s.restarts_for_update;
      s.firmware_open = false;
      s.check_asked = false;
      break;
    case 4094:
      // Needs no unlock word, takes any value and leaves the memory as it is.
      ++s.restarts;
      s.firmware_open = false;
      break;
    case 4095: s.unlock = value; break;
    default: return exception(2);
  }
  // A write is confirmed by its own first six bytes, so a changed address shows only in later
  // answers.
  return std::vector<uint8_t>(request.begin(), request.begin() + 6);
}

std::vector<uint8_t> TorvinBus::Answer(const std::vector<uint8_t>& request) {
  Request heard;
  heard.slave = request[0];
  heard.function = request[1];
  heard.reg = static_cast<uint16_t>(request[2] << 8 | request[3]);
  heard.value = static_cast<uint16_t>(request[4] << 8 | request[5]);
  requests.push_back(heard);
  const uint8_t slave = heard.slave;
  if (slave == 255) {
    if (heard.function == 6 && (heard.reg == 1024 || heard.reg == 1025)) {
      const size_t base = heard.reg == 1024 ? 0 : 4;
      // Register 1024 fills cells 0..3 and 1025 cells 4..7, lowest four bits first: 0xFF78 in 1024
      // gives 8, 7, 15, 15.
      for (size_t k = 0; k < 4; ++k) mask[base + k] = static_cast<uint8_t>((heard.value >> (4 * k)) & 0x0F);
    }
    return {};
  }
  std::vector<TorvinSensor*> who;
  for (TorvinSensor& sensor : sensors) {
    if (!sensor.present) continue;
    if (sensor.status_silent && heard.function == 3 && heard.reg < 14) continue;
    // Slave 0 reaches all sensors, 248 those with 0xF8 in the high byte of register 0, 253 those
    // that fit the mask.
    const bool here = slave == 0 || (slave == 248 && (sensor.regs[0] >> 8) == 0xF8) ||
                      (slave == 253 && Matches(sensor)) || (slave != 248 && slave != 253 && sensor.Address() == slave);
    if (here) who.push_back(&sensor);
  }
  if (who.empty()) return {};
  std::vector<std::vector<uint8_t>> answers;
  // Every sensor reached carries the request out, so a write to slave 0 changes them all.
  for (TorvinSensor* sensor : who) answers.push_back(SensorAnswer(*sensor, request));
  return RtuCollidedAnswer(answers);
}

std::vector<uint8_t> TorvinBus::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  // Both functions have 8-byte requests.
  while (pending_.size() >= 8) {
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + 8);
    pending_.erase(pending_.begin(), pending_.begin() + 8);
    const uint16_t crc = static_cast<uint16_t>(request[6] | request[7] << 8);
    if (crc != Crc(request.data(), 6)) {
      // After a wrong CRC the start of the next request is unknown, so all waiting bytes are
      // dropped.
      pending_.clear();
      continue;
    }
    // Lost before Answer, so the request is neither noted nor carried out; with `lose_every` at 3
    // these are the 3rd, 6th, 9th and so on.
    if (lose_every > 0 && ++requests_on_line % lose_every == 0) continue;
    std::vector<uint8_t> answer = Answer(request);
    if (answer.empty()) continue;
    const uint16_t reg = static_cast<uint16_t>(request[2] << 8 | request[3]);
    for (FaultOnce& once : faults_once) {
      // Only answered requests with this function and register raise `heard`, and the fault plays
      // at the `nth` alone.
      if (once.function != request[1] || once.reg != reg || ++once.heard != once.nth) continue;
      int one = 1;
      PlayRtuFault(once.fault, one, once.late_ms, answer);
    }
    if (answer.empty()) continue;
    // Counts reads and writes of the firmware words together, and only while `late_word` is set.
    if ((reg == 4088 || reg == 4089) && late_word > 0 && ++words_heard == late_word) {
      int one = 1;
      PlayRtuFault(Fault::kLate, one, late_word_ms, answer);
    }
    PlayRtuFault(fault, fault_count, late_ms, answer);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
