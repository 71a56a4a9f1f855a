/*
 * Plays the meter's side of a request and answer exchange from three in-memory stores: a 2K block,
 * RAM and a sparse flash map. The constructor fills the first two, and the setters change single
 * cells or records later. Take collects incoming bytes, cuts out complete requests, reads the
 * addressed store and returns the answers, altered while a fault is switched on. It holds the
 * mutex for its whole run, so code on another thread needs Lock() around its own access to the
 * fields.
 */
#include "sim/tem104_meter_sim.h"

#include <unistd.h>

#include <cstring>

namespace sim {

namespace {

uint8_t Tem104SimSum(const std::vector<uint8_t>& bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

}  // namespace

Tem104Meter::Tem104Meter() : mem2k(2048, 0), ram(65536, 0) {
  const char serial[] = "12345678";
  std::memcpy(mem2k.data(), serial, 8);
  mem2k[10] = 50;   // nominal diameter
  mem2k[36] = 40;   // Gmin setting
  mem2k[37] = 100;  // Gmax setting
  PutU32(mem2k, 0x152, 104104);
  PutU32(mem2k, 324, 1234);
  PutFloat(mem2k, 328, 0.5f);
  PutU32(mem2k, 348, 3600);
  mem2k[374] = 0x02;  // T1 = 0x0258 * 0.1 = 60
  mem2k[375] = 0x58;
  // The address comes to 0x180C0, the start of slot 3, so slots 0 to 2 lie before the pointer.
  SetNextDaily(0x18000 + 64 * 3);
  PutFloat(ram, 0xB8, 12.25f);
  PutFloat(ram, 0xCC, 0.6f);
}

void Tem104Meter::PutU32(std::vector<uint8_t>& at, size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) at[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void Tem104Meter::PutFloat(std::vector<uint8_t>& at, size_t offset, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  PutU32(at, offset, bits);
}

// Bytes past the 64th are dropped, as they would land in slot n + 1. A shorter record leaves the
// rest of its slot as it was.
void Tem104Meter::SetRecord(int n, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size() && i < 64; ++i) flash[0x18000u + 64u * static_cast<uint32_t>(n) + i] = bytes[i];
}

void Tem104Meter::SetNextDaily(uint32_t flash_address) { PutU32(mem2k, 444, flash_address); }

std::vector<uint8_t> Tem104Meter::Take(const std::vector<uint8_t>& chunk) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  while (!pending_.empty()) {
    if (pending_[0] != 0x55) {
      pending_.erase(pending_.begin());
      continue;
    }
    // A frame takes LEN + 7 bytes: six of header, the data and the checksum. The first test guards
    // the read of pending_[5]; an incomplete frame waits for the next call.
    if (pending_.size() < 6 || pending_.size() < static_cast<size_t>(pending_[5]) + 7) break;
    const size_t length = pending_[5];
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length + 7));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length + 7));
    if (static_cast<uint8_t>(Tem104SimSum(request, length + 7)) != 0xFF) continue;
    if (request[1] != address || request[2] != static_cast<uint8_t>(~address)) continue;
    heard.push_back(request);
    ++requests;
    const uint16_t code = static_cast<uint16_t>(request[3] << 8 | request[4]);
    std::vector<uint8_t> data;
    if (code == 0x0000) {
      data = {'T', 'E', 'M', '1', '0', '4', 0, 0};
    } else if ((code == 0x0F01 || code == 0x0C01) && length == 3) {
      const uint32_t at = static_cast<uint32_t>(request[6] << 8 | request[7]);
      const std::vector<uint8_t>& memory = code == 0x0F01 ? mem2k : ram;
      for (uint32_t i = 0; i < request[8]; ++i) data.push_back(at + i < memory.size() ? memory[at + i] : 0xFF);
    } else if (code == 0x0F03 && length == 5) {
      const uint32_t at = static_cast<uint32_t>(request[7] << 16 | request[8] << 8 | request[9]);
      for (uint32_t i = 0; i < request[10]; ++i) {
        const auto it = flash.find(at + i);
        data.push_back(it == flash.end() ? 0xFF : it->second);
      }
    } else {
      // An unknown command is already in `heard` and `requests` by now, but gets no answer and
      // uses up no fault.
      continue;
    }
    std::vector<uint8_t> answer = {0xAA, address, static_cast<uint8_t>(~address), request[3], request[4],
                                   static_cast<uint8_t>(data.size())};
    answer.insert(answer.end(), data.begin(), data.end());
    // For address 7 the model answer's bytes add up to 0x2C in the low 8 bits, so the checksum is
    // 0xD3.
    answer.push_back(static_cast<uint8_t>(0xFF - Tem104SimSum(answer, answer.size())));
    const bool faulty = fault != Fault::kNone && fault_count != 0;
    if (faulty && fault_count > 0) --fault_count;
    if (faulty) {
      switch (fault) {
        case Fault::kSilent: answer.clear(); break;
        case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); break;
        case Fault::kWrongChecksum: answer.back() ^= 1; break;
        case Fault::kWrongAddress: answer[2] ^= 0xFF; break;
        case Fault::kShort: answer.pop_back(); break;
        case Fault::kGarbled: answer[4] ^= 0x10; break;
        case Fault::kNone: break;
      }
    }
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
