/*
 * Turns raw bytes from the line into Modbus RTU answers of a set of modules. Take gathers chunks,
 * cuts out whole requests and checks their CRC; Answer logs each one and picks the modules
 * concerned; ModuleAnswer carries it out on each of them, and the results are merged into one
 * frame. Faults and the held-back write answer are applied last, when the request has already
 * taken effect. Take holds the mutex throughout, so another thread should hold Lock() while it
 * touches the public state.
 */
#include "sim/kio_bus_sim.h"

#include <algorithm>

namespace sim {

namespace {

// Packs the last two decimal digits: 45 gives 0x45, 123 gives 0x23.
uint8_t SimBcd(uint32_t value) { return static_cast<uint8_t>(((value / 10) % 10) * 16 + value % 10); }

// The request's length: 8 for function 3, 9 + byte count for 16, 0 while
// unknown.
size_t KioSimRequestLength(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 2) return 0;
  // The byte count of a write is its seventh byte, so the length is unknown until that has
  // arrived.
  if (bytes[1] == 16) return bytes.size() < 7 ? 0 : 9u + bytes[6];
  // Other functions are also taken as eight bytes long, which lets ModuleAnswer refuse them with
  // exception 1.
  return 8;
}

}  // namespace

// Stores the digits as BCD, lowest pair first, with the complement of a 16-bit sum in bytes 6 and
// 7. For 12-012345 the bytes are 45 23 01 12, the sum is 0x2345 + 0x1201 = 0x3546 and the check
// 0xCAB9, so registers 77..80 read 2345 1201 0000 CAB9. Digits of the number above the sixth are
// dropped.
void KioModule::SetSerial(uint32_t prefix, uint32_t number) {
  serial = {SimBcd(number % 100), SimBcd((number / 100) % 100), SimBcd((number / 10000) % 100), SimBcd(prefix % 100),
            0, 0, 0, 0};
  const uint16_t sum = static_cast<uint16_t>((serial[1] << 8 | serial[0]) + (serial[3] << 8 | serial[2]));
  const uint16_t check = static_cast<uint16_t>(~sum);
  serial[6] = static_cast<uint8_t>(check & 0xFF);
  serial[7] = static_cast<uint8_t>(check >> 8);
  for (size_t k = 0; k < 4; ++k) regs[77 + k] = static_cast<uint16_t>(serial[2 * k + 1] << 8 | serial[2 * k]);
}

// Address 5 gives 0xFA05. Call it after each change of `address`, or register 76 keeps naming the
// old one.
void KioModule::SyncAddress() { regs[76] = static_cast<uint16_t>((static_cast<uint8_t>(~address) << 8) | address); }

KioModule KioModule::Make(uint8_t address, uint32_t prefix, uint32_t number) {
  KioModule module;
  module.address = address;
  module.SyncAddress();
  module.SetSerial(prefix, number);
  for (size_t i = 0; i < 12; ++i) {
    module.regs[12 + i] = static_cast<uint16_t>(i * 10);  // 0.00, 0.10, ... %
    module.regs[24 + i] = 237;                            // 24.0 V
    module.regs[36 + i] = 2621;                           // 20 mA
  }
  module.regs[81] = 0x00AB;
  module.regs[82] = 0x0102;
  module.regs[83] = 0x0031;
  return module;
}

// With 15 in each cell, address 253 selects every present module until a mask is written.
KioBus::KioBus() { mask.fill(15); }

// Gives the first module at the address, even one that is not present. The pointer goes into
// `modules`, so adding a module can invalidate it.
KioModule* KioBus::Module(uint8_t address) {
  for (KioModule& module : modules)
    if (module.address == address) return &module;
  return nullptr;
}

// Cell 0 is the last digit of the number: 12-012345 is matched by 5 4 3 2 1 0 2 1. A cell of 10 or
// more accepts any digit, and the check bytes are not compared.
bool KioBus::Matches(const KioModule& module) const {
  for (size_t cell = 0; cell < 8; ++cell) {
    if (mask[cell] >= 10) continue;
    const uint8_t byte = module.serial[cell / 2];
    const uint8_t nibble = (cell % 2) ? byte >> 4 : byte & 0x0F;
    if (nibble != mask[cell]) return false;
  }
  return true;
}

// The request must be whole and have passed its CRC check. The answer is returned without a CRC.
std::vector<uint8_t> KioBus::ModuleAnswer(KioModule& module, const std::vector<uint8_t>& request) {
  const uint8_t function = request[1];
  const uint16_t first = static_cast<uint16_t>(request[2] << 8 | request[3]);
  const uint16_t count = static_cast<uint16_t>(request[4] << 8 | request[5]);
  std::vector<uint8_t> answer = {request[0], function};
  const auto exception = [&](uint8_t code) { return std::vector<uint8_t>{request[0], uint8_t(function | 0x80), code}; };
  if (function == 3) {
    std::vector<uint16_t> words;
    // The range must lie wholly in one area; a read running past register 83 gets exception 2.
    if (first + count <= 84) {
      words.assign(module.regs.begin() + first, module.regs.begin() + first + count);
    } else if (first >= 0x3010 && first + count <= 0x3200) {
      words.assign(module.info.begin() + (first - 0x3010), module.info.begin() + (first - 0x3010) + count);
    } else {
      return exception(2);
    }
    answer.push_back(static_cast<uint8_t>(2 * count));
    for (uint16_t word : words) {
      answer.push_back(static_cast<uint8_t>(word >> 8));
      answer.push_back(static_cast<uint8_t>(word & 0xFF));
    }
    return answer;
  }
  if (function == 16) {
    std::vector<uint16_t> values;
    for (size_t k = 0; k < count; ++k) values.push_back(static_cast<uint16_t>(request[7 + 2 * k] << 8 | request[8 + 2 * k]));
    if (first == 0 && count == 1) {
      // Only bit 0 of each channel register changes: a control word of 0x0005 switches off
      // channels 0 and 2 and clears that bit in the other ten.
      for (size_t i = 0; i < 12; ++i) {
        const bool off = values[0] & (1u << i);
        module.regs[i] = static_cast<uint16_t>(off ? (module.regs[i] | 1) : (module.regs[i] & ~1u));
      }
      module.regs[48] = static_cast<uint16_t>((module.regs[48] & ~0x4000u) | (values[0] & 0x4000u));
    } else if (first == 1) {
      ++module.sound_resets;
    } else if (first == 8) {
      ++module.restarts;
    } else if (first == 0x3001 && count == 1) {
      const uint8_t high = static_cast<uint8_t>(values[0] >> 8);
      // 0x07F8 moves the module to address 7; a low byte that is not the complement gets exception
      // 3 and changes nothing.
      if ((values[0] & 0xFF) != static_cast<uint8_t>(~high)) return exception(3);
      module.address = high;
      // The answer still comes from the address it was asked at.
      module.SyncAddress();
    } else if (first == 0x3004 && count == 4) {
      // The byte order differs between the two places: a written 0x4523 means b0 = 45, b1 = 23,
      // and reads back from register 77 as 0x2345.
      for (size_t k = 0; k < 4; ++k) {
        module.serial[2 * k] = static_cast<uint8_t>(values[k] >> 8);
        module.serial[2 * k + 1] = static_cast<uint8_t>(values[k] & 0xFF);
        module.regs[77 + k] = static_cast<uint16_t>(module.serial[2 * k + 1] << 8 | module.serial[2 * k]);
      }
    } else if (first >= 0x3010 && first + count <= 0x3200) {
      std::copy(values.begin(), values.end(), module.info.begin() + (first - 0x3010));
    } else if (first >= 0x4200) {
      for (size_t k = 0; k < count; ++k) module.firmware[static_cast<uint16_t>(first + k)] = values[k];
    } else {
      return exception(2);
    }
    // A write is confirmed by repeating its first register and count.
    answer.push_back(request[2]);
    answer.push_back(request[3]);
    answer.push_back(request[4]);
    answer.push_back(request[5]);
    return answer;
  }
  return exception(1);
}

std::vector<uint8_t> KioBus::Answer(const std::vector<uint8_t>& request) {
  const uint8_t slave = request[0];
  const uint8_t function = request[1];
  const uint16_t first = static_cast<uint16_t>(request[2] << 8 | request[3]);
  if (function == 16) {
    Write write;
    write.slave = slave;
    write.first = first;
    const uint16_t count = static_cast<uint16_t>(request[4] << 8 | request[5]);
    for (size_t k = 0; k < count; ++k) write.values.push_back(static_cast<uint16_t>(request[7 + 2 * k] << 8 | request[8 + 2 * k]));
    // Logged before any module is chosen, so writes that nobody answers are recorded too.
    writes.push_back(write);
    if (slave == 255) {
      if (first == 9 && count == 2) {
        // Each word holds four cells, lowest nibble first: 0x2345 sets cells 0..3 to 5 4 3 2. This
        // is the layout of registers 77 and 78, so writing their values back as the mask selects
        // that module.
        for (size_t cell = 0; cell < 8; ++cell) {
          const uint16_t word = write.values[cell / 4];
          const uint8_t byte = static_cast<uint8_t>((cell % 4) < 2 ? word & 0xFF : word >> 8);
          mask[cell] = (cell % 2) ? byte >> 4 : byte & 0x0F;
        }
      }
      return {};
    }
  } else {
    reads.emplace_back(slave, first);
  }
  // The modules are chosen before any is changed, so a new address set by this request does not
  // affect who takes part.
  std::vector<KioModule*> who;
  for (KioModule& module : modules) {
    if (!module.present) continue;
    if (module.block_silent && function == 3 && first < 84) continue;
    if (slave == 0 || module.address == slave || (slave == 253 && Matches(module))) who.push_back(&module);
  }
  if (who.empty()) return {};
  std::vector<std::vector<uint8_t>> answers;
  // Every chosen module carries out the request, even when the answers then collide.
  for (KioModule* module : who) answers.push_back(ModuleAnswer(*module, request));
  return RtuCollidedAnswer(answers);
}

std::vector<uint8_t> KioBus::Take(const std::vector<uint8_t>& chunk) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  for (;;) {
    const size_t length = KioSimRequestLength(pending_);
    if (length == 0 || pending_.size() < length) break;
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    const uint16_t crc = static_cast<uint16_t>(request[length - 2] | request[length - 1] << 8);
    if (crc != Crc(request.data(), length - 2)) {
      // After a bad CRC the frame boundary is unknown, so everything gathered is dropped and the
      // next chunk starts a new request.
      pending_.clear();
      continue;
    }
    ++requests;
    // With `late_write_over` at 2, the first request after the held write is handled normally and
    // the second is swallowed. Requests that get no answer count as well.
    if (!held_.empty() && --held_for_ == 0) {
      // The held answer goes out over this request, which is lost.
      out.insert(out.end(), held_.begin(), held_.end());
      held_.clear();
      continue;
    }
    std::vector<uint8_t> answer = Answer(request);
    // Leaving here keeps unanswered requests from using up a fault or counting towards
    // `late_write`.
    if (answer.empty()) continue;
    // The write itself has already been done; only its answer waits.
    if (request[1] == 16 && late_write > 0 && ++writes_answered_ == late_write) {
      held_ = answer;
      held_for_ = late_write_over;
      continue;
    }
    PlayRtuFault(fault, fault_count, late_ms, answer);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
